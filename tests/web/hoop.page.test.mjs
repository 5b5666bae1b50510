// The Hoop on a pet page in headless Chromium inside the fake stage, the ring drawn by the stage's
// own drawing (far half behind the pet's frame, near half over it): Dodozir on her generated art
// runs at a floor hoop and jumps through it; the fixture dog, without the running jump clip, jumps
// on the same arc with the older clips, from the side she stands on; a take-back stops her.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch, until, buildDir, assetRoot, repo } from './lib/pages.mjs';
import { fixtureOverrides, wallDogOverrides, openPet, SCREEN } from './lib/petstage.mjs';
import { keepFrames, writeStrip } from './lib/climbstrip.mjs';
import { planWays, planLevel, breedOf, FIT, STEEP, WHY, RUN as RUNK } from '../../web/3d/lib/hoop.js';

const shots = path.join(buildDir, 'shots');
const herArt = fs.existsSync(path.join(assetRoot, '3d/cat-dodozir/catsimple_fur.glb'));
// the other cats' art comes in packs, served as the pack store would
const packs = path.join(buildDir, 'art', 'packs');
const packed = (id) => fs.existsSync(path.join(packs, id, 'designs.json'));
const W = 1400;
const SCR = { ...SCREEN, w: W, right: W };
const RING = { x: 700, y: 140, tilt: 0, r: 64, h: 0 };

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

async function open(id, x, { ring = RING, foot = 40, wins = [], rings = [ring] } = {}) {
  const pet = await openPet(browser, server, { pet: id, w: W, h: SCR.h });
  await pet.call('catScreen', SCR);
  await pet.waitLog(/started: screen/, 20000);
  const f = await pet.frameReady();
  pet.eval = (fn, arg) => answered(f.evaluate(fn, arg));
  const posts = pet.posts;
  pet.posts = (name) => answered(posts(name));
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
  await until(() => pet.eval(() => window.__hoop.samples >= 20), { timeout: 240000, what: 'her standing height settled' });
  pet.hoopLog = async () => (await pet.logs()).filter((l) => / hoop: /.test(l));
  pet.reports = async () => (await pet.posts('hoop')).map((p) => p.v);
  return pet;
}

const order = (id, over = {}) => ({ id, op: 'hoop', hoop: RING, from: 'L', clip: false, level: 'learning', at: Date.now() + 400, shyRefuse: 0, ...over });

// Every bone (or every bone `only` names) crosses the ring's plane inside its opening: where a
// bone passes the plane between two frames of the jump (its clips), its height there is taken
// between the two (a window about the plane would miss a fast bone, and judge a slow one by where
// it was before the plane). `phase`: only frames of that hoop phase. `at`: the crossings seen;
// `crossed`: the bones seen crossing.
function inside(flight, only = null, ring = RING, phase = null) {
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
async function course(pet, id, rings, shot, look) {
  await pet.call('hoopOrder', order(id, { chain: true, course: rings, i: 0, hoop: undefined }));
  await strip(pet, shot, { ring: rings[0], rings, ...look });
  await until(async () => (await pet.reports()).length > rings.length || (await pet.reports()).some((r) => r[1] === 'refused'), { timeout: 90000, what: 'her reports' });
  const lines = await pet.hoopLog();
  assert.deepEqual(await pet.reports(), [[id, 'ready'], ...rings.map((_, k) => [id, 'jumped', k])], lines.join('\n'));
  return lines;
}

// Her body and her tail's end, in her jump, inside each of the rings.
function throughEach(flight, rings) {
  for (const ring of rings) {
    const { at, out, crossed } = inside(flight, null, ring);
    assert.ok(at >= 1, `a frame at ${ring.x}`);
    assert.ok(crossed.has('tail_end'), `her tail's end crosses the ring at ${ring.x} in her jump: ${[...crossed].join(' ')}`);
    assert.deepEqual(out, [], `her body and tail inside the ring at ${ring.x}`);
  }
}

// Every frame the page draws from the run on, and a strip of the flight: the frames in the air
// (her run-up and run-out move her in the air pose too) from the last before the take-off on.
async function strip(pet, name, { ring = RING, rings = [ring], region = { x0: RING.x - 220, x1: RING.x + 220, y0: 20, y1: 300 }, wins = [], n = 10 } = {}) {
  await until(async () => (await pet.hoopLog()).some((l) => /hoop: run /.test(l)), { timeout: 90000, what: 'the run' });
  const f = await pet.frameReady();
  await f.evaluate(() => { window.__pet.__stripAll = true; });
  await keepFrames(f);
  await until(async () => (await pet.hoopLog()).some((l) => /hoop: runout/.test(l)), { timeout: 90000, what: 'the run-out' });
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

test('Dodozir runs at a hoop on the floor and jumps through it in her running jump', { skip: herArt ? false : 'no generated art for her (run scripts/build)' }, async () => {
  const pet = await open('cat-dodozir', 300);
  try {
    await pet.call('hoopOrder', order(1));
    await strip(pet, 'hoop-dodozir');
    await until(async () => (await pet.reports()).some((r) => r[1] === 'jumped' || r[1] === 'refused'), { timeout: 90000, what: 'her report' });
    assert.deepEqual(await pet.reports(), [[1, 'ready'], [1, 'jumped']]);
    const steps = (await pet.hoopLog()).map((l) => l.match(/hoop: (\w+)/)[1]);
    assert.deepEqual(steps.filter((k) => ['start', 'plan', 'run', 'takeoff', 'cross', 'land', 'runout', 'end'].includes(k)),
      ['start', 'plan', 'run', 'takeoff', 'cross', 'land', 'runout', 'end']);
    assert.ok((await pet.logs()).some((l) => /clip JumpRun_IP {2}\[hoop\]/.test(l)), 'her running jump clip played');
    const flight = await pet.eval(() => window.__flight);
    const { at, out, crossed } = inside(flight);
    assert.ok(at >= 1, 'a frame at the ring');
    // her tail's end too, while she is still in her jump
    assert.ok(crossed.has('tail_end'), [...crossed].join(' '));
    assert.deepEqual(out, [], 'her body and tail inside the opening');
    // she went left to right past the ring and stands on the floor again
    const end = flight.at(-1);
    assert.ok(end.x > RING.x + 60, JSON.stringify(end));
    assert.notEqual(await pet.eval(() => window.__pet.S.pose), 'air');
    assert.equal(await pet.eval(() => window.__hoop.own), null);
    assert.deepEqual(pet.errors.filter((e) => !/404/.test(e)), []);
  } finally {
    await pet.close();
  }
});

// the pack cats' long tails, measured on their own jumps, pass inside the ring as well as Dodozir's
for (const id of ['cat-panther', 'cat-sphynx']) {
  test(`${id} jumps a floor hoop with her body and her tail's end inside the ring`, { skip: packed(id) ? false : 'no generated packs (run scripts/build)' }, async () => {
    const pet = await open(id, 300);
    try {
      await pet.call('hoopOrder', order(61));
      await strip(pet, `hoop-${id}`);
      await until(async () => (await pet.reports()).some((r) => r[1] === 'jumped' || r[1] === 'refused'), { timeout: 90000, what: 'her report' });
      assert.deepEqual(await pet.reports(), [[61, 'ready'], [61, 'jumped']], (await pet.hoopLog()).join('\n'));
      throughEach(await pet.eval(() => window.__flight), [RING]);
    } finally {
      await pet.close();
    }
  });
}

test('the dog without the running jump clip jumps from the side she stands on with the older clips', async () => {
  const pet = await open('dog-beagle', 1100);
  try {
    // the order names the left side; she stands right of the ring and jumps right to left
    await pet.call('hoopOrder', order(3, { from: 'L' }));
    await strip(pet, 'hoop-dog');
    await until(async () => (await pet.reports()).some((r) => r[1] !== 'ready'), { timeout: 90000, what: 'a report' });
    assert.deepEqual(await pet.reports(), [[3, 'ready'], [3, 'jumped']]);
    const plan = JSON.parse((await pet.hoopLog()).find((l) => /hoop: plan/.test(l)).split('hoop: plan ')[1]);
    assert.equal(plan.dir, -1);
    const logs = await pet.logs();
    assert.ok(logs.some((l) => /clip JumpStart_F_IP {2}\[hoop\]/.test(l)) && logs.some((l) => /clip JumpAir_(low|high)_F {2}\[hoop\]/.test(l)), 'the older clips');
    assert.ok(!logs.some((l) => /guard: refused/.test(l)), logs.filter((l) => /guard/.test(l)).join('\n'));
    const flight = await pet.eval(() => window.__flight);
    // the fixture's build is not the beagle's the fit was measured on: its trunk and head pass
    // inside; its stretched fore paws may graze the rim (its root bone is the ground point
    // between her paws, no part of her body)
    const { at, out } = inside(flight, /^(Spine|spine|neck|head)/);
    assert.ok(at >= 1);
    assert.deepEqual(out, []);
    assert.ok(flight.at(-1).x < RING.x - 60);
    // outside a hoop task her jump clips are refused again
    assert.equal(await pet.eval(() => window.__pet.climb.jumpAllowed('JumpAir_low_F')), false);
  } finally {
    await pet.close();
  }
});

test('a take-back during the run stops her at once and nothing is posted; a hoop walls her walks', async () => {
  const pet = await open('dog-beagle', 300);
  try {
    await pet.call('hoopOrder', order(5));
    await until(async () => (await pet.hoopLog()).some((l) => /hoop: run /.test(l)), { timeout: 90000, what: 'the run' });
    await pet.call('hoopOrder', { id: 5, op: 'end' });
    // the order is dropped at once, its task at her next frame
    await until(() => pet.eval(() => window.__hoop.own === null && window.__pet.tasks.label !== 'hoop'), { what: 'the order and its task ended' });
    assert.deepEqual(await pet.reports(), [[5, 'ready']]);
    // on the floor and free; her own life, back at once, may already have her lying down
    const s = await pet.eval(() => ({ air: window.__pet.S.pose === 'air', y: window.__pet.S.pos.y, locked: window.__pet.S.locked }));
    assert.deepEqual(s, { air: false, y: 40, locked: false });
    // back in her own life the floor ends short of the hoop on her side
    const fb = await pet.eval(() => window.__pet.floorBounds());
    assert.ok(fb[1] < RING.x - 30, JSON.stringify(fb));
    // an order older than one she has had is ignored; a bad one too
    await pet.call('hoopOrder', order(4));
    await pet.call('hoopOrder', { ...order(6), hoop: { x: 1, y: 2, r: -1 } });
    assert.equal(await pet.eval(() => window.__hoop.pending), null);
  } finally {
    await pet.close();
  }
});

test('a ring on a window top: the dog runs up the wall onto that top and jumps the ring there', async () => {
  const WIN = { id: 7, x0: 380, x1: 1240, top: 260, bottom: 60, app: 'editor' };
  const ring = { x: 810, y: WIN.top + 36 + 64, tilt: 0, r: 64, h: 0 };
  const pet = await open('dog-beagle', 150, { ring, foot: WIN.top, wins: [WIN] });
  try {
    await pet.waitLog(/wall run: measured catch/);
    await pet.call('hoopOrder', order(8, { hoop: ring }));
    await until(async () => (await pet.reports()).some((r) => r[1] !== 'ready'), { timeout: 180000, what: 'a report' });
    const lines = await pet.hoopLog();
    assert.deepEqual(await pet.reports(), [[8, 'ready'], [8, 'jumped']], lines.join('\n'));
    assert.ok(lines.some((l) => /hoop: way \{"id":8,"up":7/.test(l)), lines.join('\n'));
    const s = await pet.eval(() => ({ support: { ...window.__pet.S.support }, x: window.__pet.S.pos.x, y: window.__pet.S.pos.y }));
    assert.deepEqual([s.support.kind, s.support.id, s.y], ['win', 7, WIN.top]);
    await pet.page.screenshot({ path: path.join(shots, 'hoop-dog-top.png') });
  } finally {
    await pet.close();
  }
});

test('with no room to land on the floor the dog runs out past the screen side and trots back in', async () => {
  // she stands right of a ring close to the screen's left side: the landing and the run-out lie
  // past it
  const ring = { ...RING, x: 150 };
  const pet = await open('dog-beagle', 600, { ring });
  try {
    await pet.call('hoopOrder', order(11, { hoop: ring }));
    await strip(pet, 'hoop-dog-edge', { ring, region: { x0: -200, x1: 440, y0: 20, y1: 300 } });
    await until(async () => (await pet.reports()).some((r) => r[1] !== 'ready'), { timeout: 90000, what: 'a report' });
    const lines = await pet.hoopLog();
    assert.deepEqual(await pet.reports(), [[11, 'ready'], [11, 'jumped']], lines.join('\n'));
    const plan = JSON.parse(lines.find((l) => /hoop: plan/.test(l)).split('hoop: plan ')[1]);
    assert.deepEqual([plan.dir, plan.open], [-1, -1], JSON.stringify(plan));
    const flight = await pet.eval(() => window.__flight);
    assert.ok(Math.min(...flight.map((f) => f.x)) < 0, 'past the screen side');
    const { at, out } = inside(flight, /^(Spine|spine|neck|head)/, ring);
    assert.ok(at >= 1);
    assert.deepEqual(out, []);
    // the side is closed again and she is back inside the floor
    await until(() => pet.eval(() => window.__hoop.own === null), { what: 'the order over' });
    await until(() => pet.eval(() => window.__pet.S.pos.x >= window.__pet.floorBounds()[0] - 8), { what: 'back in' });
    assert.equal(await pet.eval(() => window.__pet.S.open), null);
  } finally {
    await pet.close();
  }
});

test('left just outside her bounds beside a hoop near the screen side, she walks all the way back in and her page goes on', async () => {
  // the hoop leaves her a stretch of a few points between the screen side and the ring; she
  // stands outside it by more than the slack her life allows, but less than a walk's own
  // stopping distance
  const ring = { ...RING, x: 150 };
  const pet = await open('dog-beagle', 40, { ring });
  try {
    const at = await pet.eval(() => {
      const P = window.__pet;
      const mb = P.moveBounds();
      P.S.pos.x = mb[0] - 12;
      return { mb, clock: P.S.clock };
    });
    // whatever she was doing, her life comes back to where she stands
    await until(() => pet.eval(() => {
      const P = window.__pet;
      const mb = P.moveBounds();
      return P.S.pos.x >= mb[0] - 8 && P.S.pos.x <= mb[1] + 8;
    }), { timeout: 150000, what: `her back inside ${at.mb.map(Math.round)}` });
    const now = await pet.eval(() => window.__pet.S.clock);
    await until(() => pet.eval((t) => window.__pet.S.clock > t + 1, now), { what: 'her life going on' });
    const corners = (await pet.logs()).filter((l) => /^corner:/.test(l));
    assert.ok(corners.length <= 2, corners.slice(0, 3).join('\n'));
  } finally {
    await pet.close();
  }
});

test('on a window top with no room past the ring the dog jumps down past its end onto the floor', async () => {
  const WIN = { id: 7, x0: 200, x1: 760, top: 200, bottom: 60, app: 'editor' };
  const ring = { x: 700, y: WIN.top + 36 + 64, tilt: 0, r: 64, h: 0 };
  const pet = await open('dog-beagle', 400, { ring, foot: WIN.top, wins: [WIN] });
  try {
    // she stands on the window's top
    await pet.eval((w) => {
      const S = window.__pet.S;
      S.support = { kind: 'win', id: w.id, x0: w.x0, top: w.top };
      S.pos.x = 400;
      S.pos.y = w.top;
    }, WIN);
    await pet.call('hoopOrder', order(12, { hoop: ring }));
    await strip(pet, 'hoop-dog-down', { ring, region: { x0: 380, x1: 1100, y0: 20, y1: 380 }, wins: [WIN] });
    await until(async () => (await pet.reports()).some((r) => r[1] !== 'ready'), { timeout: 90000, what: 'a report' });
    const lines = await pet.hoopLog();
    assert.deepEqual(await pet.reports(), [[12, 'ready'], [12, 'jumped']], lines.join('\n'));
    const plan = JSON.parse(lines.find((l) => /hoop: plan/.test(l)).split('hoop: plan ')[1]);
    assert.ok(['flight', 'run-out'].includes(plan.down), JSON.stringify(plan));
    assert.ok(lines.some((l) => /hoop: down /.test(l)));
    assert.ok((await pet.posts('poll')).some((p) => p.v === false), 'poll false on the floor');
    const flight = await pet.eval(() => window.__flight);
    const { at, out } = inside(flight, /^(Spine|spine|neck|head)/, ring);
    assert.ok(at >= 1);
    assert.deepEqual(out, []);
    const s = await pet.eval(() => ({ kind: window.__pet.S.support.kind, x: window.__pet.S.pos.x, y: window.__pet.S.pos.y }));
    assert.deepEqual([s.kind, s.y], ['floor', 40]);
    assert.ok(s.x > WIN.x1, JSON.stringify(s));
  } finally {
    await pet.close();
  }
});

test('the way round: with no room on her side of a ring on a window top, she goes down the end behind her, up the wall beyond the ring and jumps back through it', async () => {
  const WIN = { id: 7, x0: 500, x1: 900, top: 200, bottom: 60, app: 'editor' };
  const ringAt = (x) => ({ x, y: WIN.top + 36 + 64, tilt: 0, r: 64, h: 0 });
  const pet = await open('dog-beagle', 200, { ring: ringAt(700), foot: WIN.top, wins: [WIN] });
  try {
    await pet.waitLog(/wall run: measured catch/);
    // where the ring stands: the nearest to the top's left end from which, by the planner on her
    // own numbers, no level jump fits from her side and one back from beyond it does
    const me = await pet.eval(() => {
      const P = window.__pet;
      const M = P.MOVE_S;
      return { H: window.__hoop.height(), G: M.G, CAT_PX: M.CAT_PX, run: M.speedOf('Run_F_IP'), trot: M.speedOf('Trot_F_IP'), fb: P.floorBounds() };
    });
    const env = { G: me.G, vRun: me.run * RUNK.groundK, vTrot: me.trot * RUNK.groundK, J: null };
    const span = [WIN.x0 + 0.4 * me.CAT_PX, WIN.x1 - 0.4 * me.CAT_PX];
    const down = (dropAt) => ({ down: { landSpan: me.fb, dropAt, landGy: 40 } });
    const fits = (x, dir) => planLevel({ ring: ringAt(x), dir, gy: WIN.top, H: me.H, breed: breedOf('dog-beagle'), fit: FIT['dog-beagle'] },
      span, env, down(dir > 0 ? WIN.x1 : WIN.x0));
    let g = 10;
    while (g < 200 && !(fits(WIN.x0 + g, 1).why === WHY.room && fits(WIN.x0 + g, -1).plan)) g += 2;
    assert.ok(g < 200, JSON.stringify(me));
    const ring = ringAt(WIN.x0 + g);
    await pet.call('hoopOrder', { op: 'layout', hoops: [{ ...ring, foot: WIN.top }] });
    await pet.eval(([w, x]) => {
      const S = window.__pet.S;
      S.support = { kind: 'win', id: w.id, x0: w.x0, top: w.top };
      S.pos.x = x;
      S.pos.y = w.top;
    }, [WIN, WIN.x0 + g / 2]);
    await pet.call('hoopOrder', order(41, { hoop: ring }));
    await until(async () => (await pet.reports()).some((r) => r[1] !== 'ready'), { timeout: 240000, what: 'a report' });
    const lines = await pet.hoopLog();
    assert.deepEqual(await pet.reports(), [[41, 'ready'], [41, 'jumped']], lines.join('\n'));
    const steps = lines.map((l) => l.match(/hoop: (\w+)/)[1]);
    const at = (k) => steps.indexOf(k);
    assert.ok(at('round') >= 0 && at('round') < at('way') && at('way') < at('plan'), steps.join(' '));
    assert.ok(lines.some((l) => /hoop: way \{"id":41,"down":7/.test(l)) && lines.some((l) => /hoop: way \{"id":41,"up":7/.test(l)), lines.join('\n'));
    const plan = JSON.parse(lines.find((l) => /hoop: plan/.test(l)).split('hoop: plan ')[1]);
    assert.equal(plan.dir, -1, JSON.stringify(plan));
    const flight = await pet.eval(() => window.__flight);
    // only her jump at the ring: her way down the end behind her passes under a ring that close to it
    const { at: seen, out } = inside(flight, /^(Spine|spine|neck|head)/, ring, 'jump');
    assert.ok(seen >= 1);
    assert.deepEqual(out, []);
  } finally {
    await pet.close();
  }
});

// [what, the order's mix, the strip's name]: with mix 1 and the page's chance held at 0.99 every ring
// takes the last of the ways that fit as well as the first choice
for (const [what, mix, shot] of [['', 0, 'hoop-dodozir-roll'], [', each ring by another way that fits as well', 1, 'hoop-dodozir-mix']]) {
test(`a course of two rings: Dodozir lands from the first and trots on into the second without a stop${what}`, { skip: herArt ? false : 'no generated art for her (run scripts/build)' }, async () => {
  const rings = [{ ...RING, x: 560 }, { ...RING, x: 1000 }];
  const pet = await open('cat-dodozir', 200, { rings });
  try {
    if (mix) await pet.eval(() => { Math.random = () => 0.99; });
    await pet.call('hoopOrder', order(21, { chain: true, course: rings, i: 0, hoop: undefined, mix }));
    await strip(pet, shot, { ring: rings[0], rings, region: { x0: 300, x1: 1300, y0: 20, y1: 300 }, n: 14 });
    await until(async () => (await pet.reports()).length >= 3 || (await pet.reports()).some((r) => r[1] === 'refused'), { timeout: 90000, what: 'her reports' });
    const lines = await pet.hoopLog();
    assert.deepEqual(await pet.reports(), [[21, 'ready'], [21, 'jumped', 0], [21, 'jumped', 1]], lines.join('\n'));
    const steps = lines.map((l) => l.match(/hoop: (\w+)/)[1]);
    // from the first landing to the second take-off: a roll, no run-out, no new run-up
    const between = steps.slice(steps.indexOf('land'), steps.lastIndexOf('takeoff'));
    assert.ok(between.includes('roll') && !between.includes('runout') && !between.includes('run'), between.join(' '));
    const mixes = lines.filter((l) => / hoop: mix /.test(l)).map((l) => JSON.parse(l.split('hoop: mix ')[1]));
    if (mix) assert.ok(mixes.length >= 1 && mixes.every((m) => m.way === m.of.at(-1) && m.of.length >= 2), lines.join('\n'));
    else assert.deepEqual(mixes, []);
    const flight = await pet.eval(() => window.__flight);
    throughEach(flight, rings);
    // she never stood still between the two rings
    const mid = flight.filter((f) => f.x > rings[0].x + 60 && f.x < rings[1].x - 60);
    assert.ok(mid.length > 3 && mid.every((f, i) => !/Idle/.test(f.clip || '') && (i === 0 || f.x >= mid[i - 1].x)),
      JSON.stringify(mid.map((f) => [Math.round(f.x), f.clip])));
  } finally {
    await pet.close();
  }
});
}

test('two rings close together: Dodozir passes both in one flight and the page reports each jumped', { skip: herArt ? false : 'no generated art for her (run scripts/build)' }, async () => {
  const rings = [{ ...RING, x: 600 }, { ...RING, x: 800 }];
  const pet = await open('cat-dodozir', 300, { rings });
  try {
    const lines = await course(pet, 51, rings, 'hoop-dodozir-group', { region: { x0: 300, x1: 1200, y0: 20, y1: 300 }, n: 12 });
    const steps = lines.map((l) => l.match(/hoop: (\w+)/)[1]);
    assert.deepEqual(steps.filter((k) => ['group', 'takeoff', 'land'].includes(k)), ['group', 'takeoff', 'land'], lines.join('\n'));
    const group = JSON.parse(lines.find((l) => / hoop: group /.test(l)).split('hoop: group ')[1]);
    assert.deepEqual([group.rings, group.n], [[600, 800], 2]);
    const flight = await pet.eval(() => window.__flight);
    throughEach(flight, rings);
    // one flight: her feet leave the floor once, before the first ring, and are down again past the last
    const up = flight.filter((f) => f.y > 40.5);
    assert.ok(up.length > 3 && up[0].x < rings[0].x && up.at(-1).x > rings[1].x, JSON.stringify(up.map((f) => Math.round(f.x))));
    const i0 = flight.indexOf(up[0]);
    assert.ok(flight.slice(i0, flight.indexOf(up.at(-1)) + 1).every((f) => f.y > 40.5), 'down between the rings');
    assert.deepEqual(pet.errors.filter((e) => !/404/.test(e)), []);
  } finally {
    await pet.close();
  }
});

test('trotting on from a landing into two close rings: Dodozir takes off ahead of her without a stop and passes both in one flight', { skip: herArt ? false : 'no generated art for her (run scripts/build)' }, async () => {
  const rings = [{ ...RING, x: 500 }, { ...RING, x: 940 }, { ...RING, x: 1140 }];
  const pet = await open('cat-dodozir', 200, { rings });
  try {
    const lines = await course(pet, 52, rings, 'hoop-dodozir-group-roll', { region: { x0: 250, x1: 1400, y0: 20, y1: 300 }, n: 16 });
    const group = JSON.parse(lines.find((l) => / hoop: group /.test(l)).split('hoop: group ')[1]);
    assert.deepEqual([group.rings, group.n, group.roll], [[940, 1140], 2, true], lines.join('\n'));
    const steps = lines.map((l) => l.match(/hoop: (\w+)/)[1]);
    assert.equal(steps.filter((k) => k === 'takeoff').length, 2, steps.join(' '));
    const between = steps.slice(steps.indexOf('land'), steps.lastIndexOf('takeoff'));
    assert.ok(between.includes('roll') && !between.includes('runout') && !between.includes('run'), between.join(' '));
    const roll = JSON.parse(lines.find((l) => / hoop: roll /.test(l)).split('hoop: roll ')[1]);
    assert.ok(roll.take > roll.x, JSON.stringify(roll));
    throughEach(await pet.eval(() => window.__flight), rings);
  } finally {
    await pet.close();
  }
});

test('hoops close on both sides leave no room for a level jump: the dog springs steeply, her body turned with the arc', async () => {
  const pet = await open('dog-beagle', 300);
  try {
    // the stretch about the ring where no level way fits but a steep spring does, by the planner
    // on her own numbers; the two other hoops wall it (so no screen side can be opened either)
    const me = await pet.eval(() => {
      const P = window.__pet;
      const M = P.MOVE_S;
      return { H: window.__hoop.height(), G: M.G, CAT_PX: M.CAT_PX, run: M.speedOf('Run_F_IP'), trot: M.speedOf('Trot_F_IP') };
    });
    const env = { G: me.G, vRun: me.run * RUNK.groundK, vTrot: me.trot * RUNK.groundK, J: null };
    const a = { ring: RING, dir: 1, gy: 40, H: me.H, breed: breedOf('dog-beagle'), fit: FIT['dog-beagle'] };
    // (the stretch is narrow: scanned finely, its middle taken)
    const steepOnly = (x) => planWays(a, [RING.x - x, RING.x + x], env).why === WHY.room && !!planWays(a, [RING.x - x, RING.x + x], env, { ways: STEEP }).plan;
    let w = 0.5 * 1.2 * me.H;
    while (w < 600 && !steepOnly(w)) w += 0.5;
    assert.ok(w < 600, JSON.stringify(me));
    let w1 = w;
    while (steepOnly(w1 + 0.5)) w1 += 0.5;
    w = (w + w1) / 2;
    const pad = 0.6 * me.H + 0.1 * me.CAT_PX;
    const rings = [{ ...RING, x: RING.x - w - pad }, RING, { ...RING, x: RING.x + w + pad }];
    await pet.call('hoopOrder', { op: 'layout', hoops: rings.map((r) => ({ ...r, foot: 40 })) });
    await pet.eval((x) => { window.__pet.S.pos.x = x; }, RING.x - w / 2);
    await pet.call('hoopOrder', order(31));
    await until(async () => (await pet.hoopLog()).some((l) => /hoop: (run|refuse) /.test(l)), { timeout: 90000, what: 'the run or a refusal' });
    assert.ok(!(await pet.hoopLog()).some((l) => /hoop: refuse /.test(l)), `${(await pet.hoopLog()).join('\n')} ${w}`);
    await strip(pet, 'hoop-dog-steep', { rings, region: { x0: RING.x - w - 120, x1: RING.x + w + 120, y0: 20, y1: 300 } });
    await until(async () => (await pet.reports()).some((r) => r[1] !== 'ready'), { timeout: 90000, what: 'a report' });
    const lines = await pet.hoopLog();
    assert.deepEqual(await pet.reports(), [[31, 'ready'], [31, 'jumped']], lines.join('\n'));
    const plan = JSON.parse(lines.find((l) => /hoop: plan/.test(l)).split('hoop: plan ')[1]);
    assert.equal(plan.way, 'steep spring', JSON.stringify(plan));
    const flight = await pet.eval(() => window.__flight);
    const { at, out } = inside(flight, /^(Spine|spine|neck|head)/);
    assert.ok(at >= 1);
    assert.deepEqual(out, []);
  } finally {
    await pet.close();
  }
});
