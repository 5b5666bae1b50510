// Contact strips of Dodozir's ways with her own generated model: the leap from the floor, the leap
// across, the spring from in front with the catch and pull-over, and the jump down, each frame
// drawn over the windows in page points. Run by hand (her full model is slow in software WebGL):
//   node tests/web/climb.shot.mjs [leap|across|spring|down|hop|hfprof ...]   (writes build/shots/climb-*.png)
// hfprof prints the height profiles of her air clips as measured on her model, bin by bin.
import path from 'node:path';
import { openPet, until, SCREEN, herArt } from './lib/petstage.mjs';
import { keepFrames, writeStrip } from './lib/climbstrip.mjs';

const LOW = { id: 1, x0: 430, x1: 700, top: 200, bottom: 60, app: 'low' };
const HIGH = { id: 2, x0: 740, x1: 1000, top: 290, bottom: 120, app: 'high' };
const WIDE = { id: 5, x0: -20, x1: 1020, top: 420, bottom: 0, app: 'wide' };
const want = process.argv.slice(2);
const on = (k) => !want.length || want.includes(k);

const { server, browser, shots } = await herArt();
async function open(x, wins) {
  const pet = await openPet(browser, server, { query: `x=${x}` });
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started: screen/, 40000);
  const frame = await pet.frameReady();
  await frame.evaluate(() => { window.__pet.rnd = () => 0.999; });
  await pet.call('catWindows', wins);
  await keepFrames(frame);
  return { pet, frame };
}
async function runWay(frame, pick, how = 'up') {
  const n0 = await frame.evaluate(() => window.__pet.climb.events.filter((e) => e.k === 'end').length);
  await frame.evaluate(([src, h]) => {
    const P = window.__pet;
    P.__strip.length = 0;
    const way = (0, eval)(src)(P.climb);
    P.run(h === 'up' ? P.climb.up(way) : P.climb.down(way), 'climb');
  }, [pick.toString(), how]);
  return until(() => frame.evaluate((n) => window.__pet.climb.events.filter((e) => e.k === 'end')[n] || null, n0),
    { timeout: 90000, what: 'the move to end' });
}
const hopOf = (frame) => frame.evaluate(() => window.__pet.climb.events.filter((e) => ['hop', 'land', 'grab', 'front', 'pull over'].includes(e.k)).slice(-3));

try {
  if (want.includes('hfprof')) {
    const { pet, frame } = await open(500, []);
    const prof = await frame.evaluate(() => {
      const P = window.__pet;
      const { holder, model } = P;
      const out = {};
      const bins = { JumpAir_horiz: 30, JumpAir_up_F: 49, JumpAir_up: 29, JumpAir_low_F: 49, JumpDown: 51 };
      const v = new model.position.constructor();
      for (const [clip, n] of Object.entries(bins)) {
        const raw = [];
        const a = P.clipAction(clip);
        const d = a ? a.getClip().duration : 0;
        for (let i = 0; i < n; i++) {
          P.poseAt(clip, Math.min(d, i * 0.02));
          holder.position.set(0, 0, 0);
          holder.rotation.set(P.TILT ?? 0.1396, P.LIFE_YAW ?? 1.2208, 0, 'ZXY');
          holder.updateMatrixWorld(true);
          let hi = -Infinity;
          model.traverse((o) => { if (o.isBone && !/tail/i.test(o.name)) hi = Math.max(hi, o.getWorldPosition(v).y); });
          raw.push(hi);
        }
        out[clip] = raw.map((_, i) => Math.max(...raw.slice(Math.max(0, i - 1), i + 2))).map((y) => Math.round(y * 10) / 10);
      }
      return out;
    });
    for (const [k, v] of Object.entries(prof)) console.log(k, v.length, JSON.stringify(v));
    await pet.close();
  }
  if (on('leap') || on('across') || on('down')) {
    const { pet, frame } = await open(250, [LOW, HIGH]);
    const region = { x0: 150, x1: 1000, y0: 20, y1: 460 };
    console.log('leap', await runWay(frame, (c) => c.leapUpTargets().find((g) => g.id === 1 && !g.front && g.dir === 1)), await hopOf(frame));
    await writeStrip(frame, path.join(shots, 'climb-leap.png'), { region: { x0: 250, x1: 720, y0: 20, y1: 380 }, wins: [LOW, HIGH], scr: SCREEN });
    console.log('across', await runWay(frame, (c) => c.leapTargets().find((g) => g.id === 2)), await hopOf(frame));
    await writeStrip(frame, path.join(shots, 'climb-across.png'), { region: { x0: 420, x1: 1000, y0: 20, y1: 560 }, wins: [LOW, HIGH], scr: SCREEN });
    console.log('down', await runWay(frame, (c) => c.jumpPlan({ floor: true }), 'down'), await hopOf(frame));
    await writeStrip(frame, path.join(shots, 'climb-jumpdown.png'), { region, wins: [LOW, HIGH], scr: SCREEN,
      pick: (F) => {
        const air = F.map((f, i) => (f.pose === 'air' ? i : -1)).filter((i) => i >= 0);
        const fr = F.findIndex((f) => f.phase === 'front');
        const hi = F.findIndex((f) => f.phase === 'hind');
        const cr = F.findIndex((f) => f.phase === 'crouch');
        let apex = air[0];
        for (const i of air) if (F[i].y > F[apex].y) apex = i;
        return [...new Set([air[0] - 8, air[0] - 1, air[0], apex, Math.round((apex + fr) / 2), fr, hi, cr, cr + 8].filter((i) => i >= 0 && i < F.length))].sort((a, b) => a - b);
      } });
    await pet.close();
  }
  if (on('hop')) {
    // another pet standing still on the floor ahead of her (a box fed to the spacing rule)
    const { pet, frame } = await open(300, []);
    await frame.evaluate(() => {
      const peer = { name: 'Pip', rect: [520, 600, 40, 120], since: performance.timeOrigin + performance.now() - 10000, claimT: 0 };
      window.apartPeers([peer]);
      setInterval(() => window.apartPeers([peer]), 400);
    });
    const plan = await frame.evaluate(() => {
      const P = window.__pet;
      P.__strip.length = 0;
      const q = window.apart.live()[0];
      const h = P.climb.hopPlan(q);
      if (h) P.run(P.climb.over(h), 'climb');
      return h && { ox: h.ox, lx: h.lx, T: h.T, apex: h.apex };
    });
    console.log('hop plan', plan);
    if (plan) {
      await until(() => frame.evaluate(() => window.__pet.climb.events.find((e) => e.k === 'end') || null), { timeout: 60000, what: 'the hop' });
      console.log('hop', await hopOf(frame));
      await writeStrip(frame, path.join(shots, 'climb-hop.png'), { region: { x0: 250, x1: 850, y0: 20, y1: 320 }, scr: SCREEN,
        wins: [{ x0: 520, x1: 600, top: 120, bottom: 40 }] });
    }
    await pet.close();
  }
  if (on('spring')) {
    const { pet, frame } = await open(500, [WIDE]);
    console.log('spring', await runWay(frame, (c) => c.frontTargets().find((g) => g.id === 5)), await hopOf(frame));
    await writeStrip(frame, path.join(shots, 'climb-spring.png'), { region: { x0: 330, x1: 700, y0: 20, y1: 560 }, wins: [WIDE], scr: SCREEN,
      pick: (F) => {
        const air = F.findIndex((f) => f.pose === 'air');
        const cling = F.map((f, i) => (f.cling ? i : -1)).filter((i) => i >= 0);
        const c0 = cling[0];
        const c1 = cling.at(-1);
        const pull = F.findIndex((f) => f.clip === 'JumpUp3_end_IP');
        const stand = F.findIndex((f, i) => i > c1 && f.pose === 'stand');
        return [...new Set([air - 1, air, Math.round((air + c0) / 2), c0, Math.round(c0 + (pull - c0) / 3), Math.round(c0 + (2 * (pull - c0)) / 3), pull,
          Math.round((pull + stand) / 2), stand, F.length - 1].filter((i) => i >= 0 && i < F.length))].sort((a, b) => a - b);
      } });
    await pet.close();
  }
} finally {
  await browser.close();
  await server.close();
}
