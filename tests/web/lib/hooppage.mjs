// The Hoop's page tests' common part: a pet page in headless Chromium inside the fake stage, the ring
// drawn by the stage's own drawing (far half behind the pet's frame, near half over it), her flight
// recorded frame by frame, and its checks. A test file importing this module gets the browser and
// the server for its tests; the tests are spread over several files to run side by side.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch, until, buildDir, assetRoot, repo } from './pages.mjs';
import { fixtureOverrides, wallDogOverrides, openPet, SCREEN } from './petstage.mjs';
import { keepFrames, writeStrip } from './climbstrip.mjs';

export const shots = path.join(buildDir, 'shots');
export const herArt = fs.existsSync(path.join(assetRoot, '3d/cat-dodozir/catsimple_fur.glb'));
// the other cats' art comes in packs, served as the pack store would
export const packs = path.join(buildDir, 'art', 'packs');
export const packed = (id) => fs.existsSync(path.join(packs, id, 'designs.json'));
const W = 1400;
const SCR = { ...SCREEN, w: W, right: W };
export const RING = { x: 700, y: 140, tilt: 0, r: 64, h: 0 };

let browser;
let server;
test.before(async () => {
  const o = { ...fixtureOverrides(), ...wallDogOverrides('dog-beagle') };
  // her own generated files where the build has them
  if (herArt) for (const k of Object.keys(o)) if (k.startsWith('/3d/cat-dodozir/')) delete o[k];
  browser = await launch();
  server = await startServer({ overrides: o, packs });
  fs.mkdirSync(shots, { recursive: true });
});
test.after(async () => { await browser?.close(); await server?.close(); });

// A page whose frame never ends answers nothing until it runs out of memory: a question it
// has not answered in two minutes fails the test.
const ANSWER_S = 120;
function answered(p) {
  let timer;
  const late = new Promise((_, no) => { timer = setTimeout(() => no(new Error(`the page did not answer in ${ANSWER_S} s: a frame that never ends?`)), ANSWER_S * 1000); });
  return Promise.race([p, late]).finally(() => clearTimeout(timer));
}

// Her numbers as the Hoop's planner reads them, her height held from now on: it is the median of
// her latest standing heights, which moves by tenths of a point as she walks or stands, and a way
// laid out to fit a stretch a point wide must be planned with the height it was laid out for.
export async function herNumbers(pet) {
  await pet.until(() => pet.eval(() => window.__hoop.samples >= 5 || null), { timeout: 60000, what: 'her standing height sampled' });
  return pet.eval(() => {
    const P = window.__pet;
    const M = P.MOVE_S;
    const H = window.__hoop.height();
    window.__hoop.hold(H);
    return { H, G: M.G, CAT_PX: M.CAT_PX, run: M.speedOf('Run_F_IP'), trot: M.speedOf('Trot_F_IP'), fb: P.floorBounds() };
  });
}

export async function open(id, x, { ring = RING, foot = 40, wins = [], rings = [ring] } = {}) {
  const pet = await openPet(browser, server, { pet: id, w: W, h: SCR.h });
  await pet.call('catScreen', SCR);
  await pet.waitLog(/started: screen/, 20000);
  const f = await pet.frameReady();
  pet.eval = (fn, arg) => answered(f.evaluate(fn, arg));
  const posts = pet.posts;
  pet.posts = (name) => answered(posts(name));
  // A wait on what her frames do. A loaded machine runs fewer of them, each cut to 0.1 s, so her
  // clock then runs slower than the wall's: the deadline stretches with the load and lasts at
  // least as long on her own clock.
  pet.until = async (fn, { timeout = 30000, what } = {}) => {
    const clock = () => pet.eval(() => window.__pet.S.clock);
    const c0 = await clock();
    return until(fn, { timeout, what, forLoad: true, behind: async () => (await clock()) - c0 < timeout / 1000 });
  };
  // the stage's drawing of the ring over the fake stage
  for (const file of ['stage-hoop.js', 'stage-hoop-art.js']) await pet.page.evaluate(fs.readFileSync(path.join(repo, 'web', file), 'utf8'));
  await pet.page.evaluate(([h, rs, y, ws]) => {
    for (const w of ws) {
      const d = document.createElement('div');
      Object.assign(d.style, { position: 'fixed', left: `${w.x0}px`, width: `${w.x1 - w.x0}px`, top: `${h - w.top}px`,
        height: `${w.top - w.bottom}px`, background: '#d8d2c4', border: '2px solid #555', boxSizing: 'border-box' });
      document.body.insertBefore(d, document.body.firstChild);
    }
    const art = window.WendlefoxHoopArt.create({ host: document.body, screenH: h });
    art.draw(rs.map((r, i) => ({ id: `h${i + 1}`, x: r.x, y, surface: y === 40 ? 'floor' : 1, ox: 0, tilt: r.tilt, height: r.h, look: 'classic' })));
  }, [SCR.h, rings, foot, wins]);
  if (wins.length) await pet.call('catWindows', wins);
  // every frame the hoop owns her: where she is and her body box
  await pet.eval((x0) => {
    const P = window.__pet;
    P.S.pos.x = x0;
    window.__flight = [];
    // every hoop report with the page's clock when it was posted (as the hoop's events keep it)
    window.__told = [];
    const post = P.MOVE_S.post;
    P.MOVE_S.post = (name, v) => {
      if (name === 'hoop') window.__told.push({ v, t: Number(P.S.clock.toFixed(2)) });
      return post(name, v);
    };
    const base = P.climb.afterFrame;
    P.climb.afterFrame = () => {
      base();
      // her own life takes no way up or down meanwhile: her last leap is always now
      P.S.lastLeap = P.S.clock;
      const o = window.__hoop.own;
      if (!o || !P.S.box) return;
      // every bone of her skeleton, where the frame drew it
      const bones = [];
      P.model.traverse((b) => {
        if (!b.isBone) return;
        const v = b.getWorldPosition(new b.position.constructor());
        bones.push([b.name, v.x, v.y]);
      });
      window.__flight.push({ phase: o.phase, x: P.S.pos.x, y: P.S.pos.y, pose: P.S.pose, box: { ...P.S.box }, clip: P.S.curName, bones });
    };
  }, x);
  await pet.call('hoopOrder', { op: 'layout', hoops: rings.map((r) => ({ ...r, foot })) });
  // A pet that has lived a while on the desktop: her standing height settled from many standing
  // frames. Ordered at once, a slow page would plan on a handful of frames or her box of the moment
  // (a raised tail, a crouch), and the arc would be aimed for a pet of another size. Left to her
  // life she may sit or lie down for minutes first: she is stood up and held standing until then.
  await pet.eval(() => {
    const P = window.__pet;
    P.run((function* settle() {
      yield* P.toStand();
      yield* P.halt();
      while (window.__hoop.samples < 20) yield;
    })(), 'settle');
  });
  await pet.until(() => pet.eval(() => window.__hoop.samples >= 20), { timeout: 240000, what: 'her standing height settled' });
  pet.hoopLog = async () => (await pet.logs()).filter((l) => / hoop: /.test(l));
  // the order over: a landing is told before her run-out, so where she stops comes later
  pet.over = () => pet.until(() => pet.eval(() => window.__hoop.own === null && window.__hoop.pending === null), { timeout: 90000, what: 'the order over' });
  pet.reports = async () => (await pet.posts('hoop')).map((p) => p.v);
  return pet;
}

export const order = (id, over = {}) => ({ id, op: 'hoop', hoop: RING, from: 'L', clip: false, level: 'learning', at: Date.now() + 400, shyRefuse: 0, ...over });

// Every bone (or every bone `only` names) crosses the ring's plane inside its opening: where a
// bone passes the plane between two frames of the jump (its clips), its height there is taken
// between the two (a window about the plane would miss a fast bone, and judge a slow one by where
// it was before the plane). `phase`: only frames of that hoop phase. `at`: the crossings seen;
// `crossed`: the bones seen crossing.
export function inside(flight, only = null, ring = RING, phase = null) {
  let at = 0;
  const out = [];
  const crossed = new Set();
  for (let k = 1; k < flight.length; k++) {
    const a = flight[k - 1];
    const b = flight[k];
    if (!/Jump/.test(a.clip || '') || !/Jump/.test(b.clip || '')) continue;
    if (phase && (a.phase !== phase || b.phase !== phase)) continue;
    b.bones.forEach(([name, x1, y1], i) => {
      const [n0, x0, y0] = a.bones[i] || [];
      if (n0 !== name || (only && !only.test(name)) || (x0 - ring.x) * (x1 - ring.x) > 0 || x0 === x1) return;
      at += 1;
      crossed.add(name);
      const y = y0 + ((ring.x - x0) / (x1 - x0)) * (y1 - y0);
      if (Math.abs(y - ring.y) > ring.r) out.push({ name, y: Math.round(y), between: [[Math.round(x0), Math.round(y0)], [Math.round(x1), Math.round(y1)]] });
    });
  }
  return { at, out, crossed };
}

// A course ordered and its strip written: every ring reported jumped in turn. Her log.
export async function course(pet, id, rings, shot, look) {
  await pet.call('hoopOrder', order(id, { chain: true, course: rings, i: 0, hoop: undefined }));
  await strip(pet, shot, { ring: rings[0], rings, ...look });
  await pet.until(async () => (await pet.reports()).length > rings.length || (await pet.reports()).some((r) => r[1] === 'refused'), { timeout: 90000, what: 'her reports' });
  const lines = await pet.hoopLog();
  assert.deepEqual(await pet.reports(), [[id, 'ready'], ...rings.map((_, k) => [id, 'jumped', k])], lines.join('\n'));
  return lines;
}

// Her body and her tail's end, in her jump, inside each of the rings.
export function throughEach(flight, rings) {
  for (const ring of rings) {
    const { at, out, crossed } = inside(flight, null, ring);
    assert.ok(at >= 1, `a frame at ${ring.x}`);
    assert.ok(crossed.has('tail_end'), `her tail's end crosses the ring at ${ring.x} in her jump: ${[...crossed].join(' ')}`);
    assert.deepEqual(out, [], `her body and tail inside the ring at ${ring.x}`);
  }
}

// Every frame the page draws from the run on, and a strip of the flight: the frames in the air
// (her run-up and run-out move her in the air pose too) from the last before the take-off on.
export async function strip(pet, name, { ring = RING, rings = [ring], region = { x0: RING.x - 220, x1: RING.x + 220, y0: 20, y1: 300 }, wins = [], n = 10 } = {}) {
  await pet.until(async () => (await pet.hoopLog()).some((l) => /hoop: run /.test(l)), { timeout: 90000, what: 'the run' });
  const f = await pet.frameReady();
  await f.evaluate(() => { window.__pet.__stripAll = true; });
  await keepFrames(f);
  await pet.until(async () => (await pet.hoopLog()).some((l) => /hoop: runout/.test(l)), { timeout: 90000, what: 'the run-out' });
  const pick = (F) => {
    const a = F.findIndex((x) => /Jump/.test(x.clip || ''));
    const b = F.findLastIndex((x) => /Jump/.test(x.clip || ''));
    if (a < 0) return [0];
    const out = [];
    for (let k = 0; k < N; k++) out.push(Math.round(Math.max(0, a - 1) + ((b + 1 - Math.max(0, a - 1)) * k) / (N - 1)));
    return [...new Set(out)].filter((i) => i < F.length);
  };
  await writeStrip(f, path.join(shots, `${name}-strip.png`), {
    region, pick: pick.toString().replace(/\bN\b/g, String(n)), scr: SCR, all: true, wins, rings: rings.map((r) => ({ x: r.x, y: r.y, r: r.r, rx: 20 })),
  });
  await f.evaluate(() => { window.__pet.__stripAll = false; window.__pet.__strip.length = 0; });
}
