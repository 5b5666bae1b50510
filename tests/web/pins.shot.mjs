// Pictures of Dodozir turning on the spot, walking and scratching with her own generated model
// (the build's art), the pins and the scratch reach on or off, with what they did: how far a planted
// paw slid, how far the knees turned out, how straight the legs got, how far the turn was held back,
// the steps the pins took, the paw's gap to the ear, and the layers' cost.
// Run by hand: her full model is slow in software WebGL, so the suite uses the small fixture.
//   node tests/web/pins.shot.mjs [on|off]   (writes build/shots/pins-<on|off>-*.png)
import path from 'node:path';
import { openPet, until, SCREEN, herArt } from './lib/petstage.mjs';

const mode = process.argv[2] === 'off' ? 'off' : 'on';
const { server, browser, shots } = await herArt();

// Samples every frame inside the page, after the pins: how far a planted paw slid along the line
// since the last frame and each leg's stretch (paw to the top of its leg over its standing length).
function sampler(on) {
  const P = window.__pet;
  P.pawPinsOn = on;
  const claws = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'].map((n) => P.model.getObjectByName(n));
  const hips = ['hip_fL', 'hip_fR', 'hip_bL', 'hip_bR'].map((n) => P.model.getObjectByName(n));
  const out = { bend: 0, frames: 0, turning: 0, walking: 0, slide: 0, slides: [], stretch: 0, prev: null, xs: [] };
  window.__pinSample = out;
  // the layers' own cost; off, the scratch reach is left out too
  out.cost = {};
  for (const name of ['pawPins', 'scratchReach']) {
    const f = on ? P.layers[name] : () => {};
    const c = { n: 0, ms: 0 };
    out.cost[name] = c;
    P.layers[name] = (...a) => { const t0 = performance.now(); f(...a); c.ms += performance.now() - t0; c.n++; };
  }
  // the hind paw's gap to the ear while she scratches, in head lengths
  const w = (n) => P.model.getObjectByName(n).getWorldPosition(claws[0].position.clone());
  out.gaps = [];
  P.V.frameHook = () => {
    const paws = P.layers.pins.paws;
    const at = claws.map((c) => c.getWorldPosition(c.position.clone()));
    if (out.prev && P.S.turning !== null) {
      paws.forEach((p, j) => {
        if (p.pinned && out.prev.pinned[j]) { const s = Math.abs(at[j].x - out.prev.at[j].x); out.slide = Math.max(out.slide, s); out.slides.push(s); }
      });
    }
    const legs = claws.map((c, j) => at[j].distanceTo(hips[j].getWorldPosition(hips[j].position.clone())));
    if (P.S.turning !== null) {
      // how far each leg's bend leaves the body's side plane (a knee turned out shows here)
      const side = at[0].clone().set(1, 0, 0).applyQuaternion(P.holder.quaternion);
      ['fL', 'fR', 'bL', 'bR'].forEach((l) => {
        const w = (n) => P.model.getObjectByName(`${n}_${l}`).getWorldPosition(at[0].clone());
        const n = w('leg').sub(w('hip')).cross(w('foot').sub(w('leg')));
        if (n.length() < 1e-6) return;
        out.bend = Math.max(out.bend, (Math.acos(Math.min(1, Math.abs(n.normalize().dot(side)))) * 180) / Math.PI);
      });
    }
    // how straight a leg gets while she turns or walks: paw to hip over the leg's own length
    if (P.S.turning !== null || P.moverPlaying()) {
      const seg = (a, b) => P.model.getObjectByName(a).getWorldPosition(at[0].clone()).distanceTo(P.model.getObjectByName(b).getWorldPosition(at[0].clone()));
      ['fL', 'fR', 'bL', 'bR'].forEach((l, j) => {
        out.stretch = Math.max(out.stretch, legs[j] / (seg(`hip_${l}`, `leg_${l}`) + seg(`leg_${l}`, `foot_${l}`) + seg(`foot_${l}`, `claw_${l}`)));
      });
    }
    out.prev = { at, pinned: paws.map((p) => p.pinned) };
    if (P.S.curName === 'Scratching') out.gaps.push(w('claw_bL').distanceTo(w('ear_1L')) / w('head').distanceTo(w('ear_1L')));
    out.frames++;
    if (P.S.turning !== null) out.turning++;
    else if (P.moverPlaying()) out.walking++;
    if (P.S.turning !== null || out.walking === 1) out.xs.push(Math.round(P.S.pos.x));
  };
}

let logsOf = null;
try {
  const pet = await openPet(browser, server, { query: 'x=500&size=l' });
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started: screen/, 60000);
  const frame = await pet.frameReady();
  await frame.evaluate(sampler, mode === 'on');
  const box = async () => (await pet.posts('rect')).at(-1).v;
  logsOf = pet;
  const shot = async (name) => {
    const px = await frame.evaluate(() => window.__pet.S.pos.x);
    const x = Math.round(Math.min(SCREEN.w - 440, Math.max(0, px - 220)));
    const file = path.join(shots, `pins-${mode}-${name}.png`);
    await pet.page.screenshot({ path: file, clip: { x, y: SCREEN.h - SCREEN.floor - 170, width: 440, height: 185 }, timeout: 120000 });
    console.log(`wrote ${file}`);
  };
  await shot('standing');
  // a turn on the spot, then a short walk, with nothing else in the way
  await frame.evaluate(() => {
    const P = window.__pet;
    P.run((function* turnWalk() {
      yield* P.halt();
      yield* P.wait(0.3);
      yield* P.turnTo(-1);
      yield* P.walkTo(P.S.pos.x - 250);
      yield* P.wait(1000);
    })(), 'cmd pins');
  });
  await until(() => frame.evaluate(() => window.__pet.S.turning !== null), { timeout: 60000, what: 'the turn' });
  for (let i = 0; i < 4; i++) {
    await until(() => frame.evaluate((n) => window.__pinSample.turning >= n, 3 + 6 * i), { timeout: 60000, what: `turn frame ${i}` });
    await shot(`turn-${i}`);
  }
  await pet.waitLog(/turned to face left/, 60000);
  for (let i = 0; i < 2; i++) {
    await until(() => frame.evaluate((n) => window.__pinSample.walking >= n, 4 + 8 * i), { timeout: 60000, what: 'walk frames' });
    await shot(`walk-${i}`);
  }
  await pet.call('catCommand', 'clip Scratching');
  await until(() => frame.evaluate(() => window.__pinSample.gaps.length >= 30), { timeout: 60000, what: 'the scratch' });
  await shot('scratch');
  await until(() => frame.evaluate(() => window.__pinSample.gaps.length >= 60), { timeout: 60000, what: 'the scratch' });
  const s = await frame.evaluate(() => ({ ...window.__pinSample, prev: null, stats: { ...window.__pet.layers.pinStats },
    ms: window.__pet.stats.ms / window.__pet.stats.frames }));
  const slides = s.slides.sort((a, b) => a - b);
  const per = (c) => `${(c.ms / Math.max(1, c.n)).toFixed(3)} ms a call (${c.n} calls)`;
  console.log(`scratch: paw to ear at least ${Math.min(...s.gaps).toFixed(2)} head lengths; pawPins ${per(s.cost.pawPins)}, scratchReach ${per(s.cost.scratchReach)}`);
  console.log(`frames ${s.frames}, turning ${s.turning}; pinned paws slid at most ${s.slide.toFixed(2)} pt in a frame` +
    ` (turning: median ${(slides[slides.length >> 1] || 0).toFixed(2)}, 90% ${(slides[Math.floor(slides.length * 0.9)] || 0).toFixed(2)});` +
    ` knees off the side plane at most ${s.bend.toFixed(1)} deg; legs at most ${(100 * s.stretch).toFixed(0)}% straight; pins ${JSON.stringify(s.stats)}; ${s.ms.toFixed(0)} ms a frame; x while turning ${s.xs.join(' ')}${s.error ? `; error ${s.error}` : ''}`);
  const errs = (await pet.logs()).filter((l) => /error/.test(l));
  if (errs.length) console.log(errs.join('\n'));
  await pet.close();
} catch (e) {
  console.log(`${e.message}; the page's last lines:`);
  if (logsOf) console.log((await logsOf.logs()).slice(-25).join('\n'));
  process.exitCode = 1;
} finally {
  await browser.close();
  await server.close();
}
