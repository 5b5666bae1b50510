// The butterfly flock's pure part on fixed seeds: the press box, the edges and landing places, the
// flock's life (it comes in, lands, rests, sits on the pointer and is flicked off, is picked up and
// let go), the gait's planted feet and the wing timing.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { createSwarm, flapAngle, DOWN_PH } from '../../web/3d/lib/flocks/bflyflock.js';
import { legcal, fourthBehindThird, phaseOf, solve2, makeBody, stepGait, stepLegs, wingsNow, feetOf, meshFoot, vec, STEPH, SLOW } from '../../web/3d/lib/flocks/bflybody.js';
import { randomSource } from '../../web/3d/lib/flocks/flockmath.js';
import { load, plain } from './lib/load.mjs';

const BflyHit = createRequire(import.meta.url)('../../web/3d/bfly-hit.js');
const W = 1200, H = 800, S = 104;
const win = (id, x, y, w, h) => ({ id, x0: x, x1: x + w, top: H - y, bottom: H - y - h });
function swarm(windows, { seed = 1, opts = {}, screen = { floor: 40 }, n = 5 } = {}) {
  const sw = createSwarm({ W, H, S, rand: randomSource(seed), opts, feet: () => 8 });
  for (let i = 0; i < n; i++) sw.makeFly(i, `sp${i}`);
  sw.setScreen(screen);
  sw.windows = windows;
  sw.desk();
  return sw;
}
const run = (sw, s, every) => { for (let k = 0; k < Math.round(s * 30); k++) { sw.step(1 / 30); if (every && every(sw)) return true; } return false; };

test('grabBox: the resting butterfly nearest the pointer, its square rounded inward; null otherwise', () => {
  assert.deepEqual(BflyHit.grabBox([{ x: 100, y: 100, state: 'rest', shown: true }], [100, 100], 104, 800), [49, 151, 649, 751]);
  assert.equal(BflyHit.HALF, 0.7 / Math.SQRT2);
  const r = (x, y, more = {}) => ({ x, y, state: 'rest', shown: true, cur: false, ...more });
  const cases = [
    ['no list', null, [0, 0], null],
    ['pointer not finite', [r(0, 0)], [NaN, 0], null],
    ['pointer not a list', [r(0, 0)], { x: 0, y: 0 }, null],
    ['landing makes no box', [r(10, 10, { state: 'land' })], [10, 10], null],
    ['on the pointer makes no box', [r(10, 10, { cur: true })], [10, 10], null],
    ['hidden makes no box', [r(10, 10, { shown: false })], [10, 10], null],
    ['the nearer one', [r(500, 500), r(20, 30)], [0, 0], 20],
    ['the first of equal distances', [r(10, 0), r(-10, 0)], [0, 0], 10],
  ];
  for (const [what, flies, ptr, x] of cases) {
    const box = BflyHit.grabBox(flies, ptr, 104, 800);
    if (x === null) assert.equal(box, null, what);
    else assert.equal((box[0] + box[1]) / 2, x, what);
  }
  assert.equal(BflyHit.grabBox([r(0, 0)], [0, 0], 0, 800), null, 'S not positive');
  assert.equal(BflyHit.grabBox([r(0, 0)], [0, 0], 104, NaN), null, 'H not finite');
  // the page's plain script publishes the same object
  const ctx = load('3d/bfly-hit.js', { window: {} });
  assert.deepEqual(plain(ctx.window.BflyHit.grabBox([r(100, 100)], [100, 100], 104, 800)), [49, 151, 649, 751]);
});

test('edges: window tops cut by windows in front, sides only for tall windows away from the screen edges, the floor', () => {
  const sw = swarm([win(2, 200, 200, 700, 400), win(1, 300, 300, 400, 300)]);
  const tops = sw.segs.filter((g) => g.k === 'top');
  // the front window's top at 200 whole; the back one's top at 300 lies under the front window
  assert.deepEqual(tops.map((g) => [g.y, Math.round(g.x0), Math.round(g.x1)]), [[200, Math.round(200 + 0.3 * S), Math.round(900 - 0.3 * S)]]);
  const sides = sw.segs.filter((g) => g.k === 'side');
  assert.deepEqual(sides.map((g) => [g.v, g.x]), [[-1, 200], [1, 900]], 'the back window\'s sides are behind the front one');
  for (const g of sides) { assert.equal(g.y0, 200 + 0.7 * S); assert.equal(g.y1, 600 - 0.7 * S); }
  const floor = sw.segs.filter((g) => g.k === 'floor');
  assert.ok(floor.every((g) => g.y === H - 40 - 2 && g.wt === 0.4));
  const cases = [
    ['a window 160 wide counts for nothing', [win(1, 300, 300, 160, 300)], 0, 0],
    ['a top within 0.9 S of the screen top: no top, no sides', [win(1, 300, 0.9 * S - 1, 400, 400)], 0, 0],
    ['a window no taller than 2.2 S has no sides', [win(1, 300, 300, 400, 2.2 * S)], 1, 0],
    ['a side within 1.2 S of the screen edge is left out', [win(1, 1.2 * S - 1, 300, 400, 300)], 1, 1],
  ];
  for (const [what, wins, t, s] of cases) {
    const q = swarm(wins);
    assert.equal(q.segs.filter((g) => g.k === 'top').length, t, what);
    assert.equal(q.segs.filter((g) => g.k === 'side').length, s, what);
  }
  assert.equal(swarm([win(1, 300, 300, 400, 300)], { opts: { side: 0 } }).segs.filter((g) => g.k === 'side').length, 0, 'side=0');
  // before any window list: the floor at the frame's bottom
  const bare = createSwarm({ W, H, S, rand: randomSource(1) });
  bare.desk();
  assert.ok(bare.segs.length === 1 && bare.segs[0].y === H - 2);
});

test('landSpots: a gap of 1.05 S along the winning edge, spots on the edge, none when nothing fits', () => {
  for (let seed = 1; seed <= 20; seed++) {
    const sw = swarm([win(1, 200, 300, 700, 300)], { seed });
    sw.F.L = { x: 500, y: 200 };
    const c = sw.landSpots();
    assert.ok(c && c.spots.length === 5);
    for (const p of c.spots) assert.ok(sw.onEdge(p), JSON.stringify(p));
    if (c.seg.k === 'side') continue;
    const xs = c.spots.map((p) => p.x);
    for (let j = 1; j < xs.length; j++) assert.ok(xs[j] - xs[j - 1] > 0.75 * 1.05 * S && xs[j] - xs[j - 1] < 1.3 * 1.05 * S, `seed ${seed}: ${xs}`);
  }
  const tops = [];
  for (let seed = 1; seed <= 30; seed++) { const sw = swarm([win(1, 200, 300, 700, 300)], { seed }); sw.F.L = { x: 500, y: 200 }; tops.push(sw.landSpots().seg.k); }
  assert.ok(tops.filter((k) => k === 'top').length > tops.filter((k) => k === 'floor').length, `the top wins over the floor mostly: ${tops}`);
  const only = swarm([win(1, 200, 200, 700, 450)], { opts: { side: 1 } });
  assert.equal(only.landSpots().seg.k, 'side');
  const none = swarm([win(1, 0, 0, W, H)], { screen: { floor: 0 } });
  assert.equal(none.landSpots(), null, 'a window filling the screen leaves no place');
});

test('the flock comes in, lands together on the window, rests, and takes off when the window goes', () => {
  for (const seed of [1, 2, 3]) {
    const sw = swarm([win(1, 200, 300, 700, 300)], { seed, opts: { cursor: 0, flit: 0 } });
    assert.ok(run(sw, 120, (q) => q.F.state === 'rest'), `seed ${seed}: the flock lands`);
    const resting = sw.flies.filter((b) => b.state === 'rest');
    assert.ok(resting.length >= 3, `seed ${seed}: ${resting.length} rest`);
    for (const b of resting) {
      assert.ok(sw.onEdge(b.spot));
      const r = sw.rp(b);
      assert.ok(Math.hypot(r.x - b.p.x, r.y - b.p.y) < 1e-6, 'it sits at its body place');
    }
    sw.windows = [];
    sw.desk();
    if (resting.some((b) => sw.segOf(b.spot) === null || true)) assert.equal(sw.F.state === 'rest' ? 'rest' : 'left', resting.some((b) => !sw.onEdge(b.spot)) ? 'left' : 'rest');
  }
});

test('the pointer: a butterfly sits on the still pointer, rides a slow move, and a fast one flicks it off', () => {
  const sw = swarm([], { seed: 4, opts: { cursor: 1, flit: 0 } });
  sw.F.L = { x: 600, y: 300 };
  run(sw, 3);
  sw.pointer(600, 400);
  assert.ok(run(sw, 30, (q) => q.flies.some((b) => b.cur && b.state === 'rest')), 'one sits on the pointer');
  const b = sw.flies.find((x) => x.cur);
  for (let k = 0; k < 30; k++) { sw.pointer(600 + k * 2, 400); sw.step(1 / 30); }
  assert.ok(b.cur && b.state === 'rest' && Math.abs(b.p.x - (658 + 0.04 * S)) < 1e-6, 'a slow move carries it');
  sw.pointer(658 + 25, 400); sw.step(1 / 30);
  assert.ok(b.cur, '25 points in a frame is 750 a second: under 9 S');
  sw.pointer(683 + 60, 400); sw.step(1 / 30);
  assert.ok(!b.cur && b.state === 'fly' && b.v.x > 0 && b.v.y < 0, 'flicked off forward and up');
  assert.equal(sw.F.flicks, 1);
});

test('grab holds the resting butterfly nearest within reach; release throws it with half the pointer\'s speed', () => {
  const sw = swarm([win(1, 200, 300, 700, 300)], { seed: 5, opts: { cursor: 0, flit: 0 } });
  assert.ok(run(sw, 120, (q) => q.F.state === 'rest'));
  const b = sw.flies.find((x) => x.state === 'rest');
  assert.equal(sw.grab(b.p.x + 0.71 * S, b.p.y), false, 'out of reach');
  sw.pointer(b.p.x + 10, b.p.y);
  assert.equal(sw.grab(b.p.x + 10, b.p.y), true);
  assert.equal(sw.grab(b.p.x + 10, b.p.y), false, 'only one at a time');
  assert.ok(b.held && b.cur && b.state === 'rest');
  for (let k = 1; k <= 10; k++) { sw.pointer(b.spot.x + 5, b.spot.y - 1); sw.step(1 / 30); }
  const x0 = sw.ptr.x;
  sw.pointer(x0 + 10, sw.ptr.y); sw.step(1 / 30);
  assert.ok(Math.abs(b.p.x - (x0 + 10 + 0.04 * S)) < 1e-6, 'it rides the pointer');
  sw.pointer(x0 + 20, sw.ptr.y);
  const vx = sw.ptr.vx;
  assert.equal(sw.release(), true);
  assert.ok(!b.held && !b.cur && b.state === 'fly');
  assert.ok(Math.abs(b.v.x - 0.5 * vx) < 1e-9 && b.v.y === -1.5 * S);
  assert.equal(sw.release(), false, 'nothing held');
});

test('resting: walks go forward along a window top, never on the floor; a turn round holds', () => {
  // the flock stays down long enough to walk and turn (no flits, no pointer, a long rest)
  const watch = (windows, seeds) => {
    const seen = { walks: [], turns: 0, floorWalks: 0 };
    for (const seed of seeds) {
      const sw = swarm(windows, { seed, opts: { cursor: 0, flit: 0 } });
      assert.ok(run(sw, 120, (q) => q.F.state === 'rest'), `seed ${seed}: the flock lands`);
      sw.F.restT = 1e9;
      const was = sw.flies.map((b) => ({ yawT: b.yawT, right: Math.cos(b.yv) > 0, walk: b.walk }));
      run(sw, 90, (q) => {
        q.flies.forEach((b, i) => {
          const w = was[i];
          if (b.state === 'rest' && b.walk && !w.walk) {
            const g = sw.segOf(b.spot);
            seen.walks.push({ dir: b.walk.dir, faced: Math.cos(w.yawT) > 0 ? 1 : -1, k: g && g.k });
          }
          const right = Math.cos(b.yv) > 0;
          if (b.state === 'rest' && !b.walk && !w.walk && right !== w.right) seen.turns += 1;
          was[i] = { yawT: b.yawT, right, walk: b.walk };
        });
      });
    }
    return seen;
  };
  const top = watch([win(1, 200, 300, 700, 300)], [1, 2, 3]);
  assert.ok(top.walks.length >= 3, `walks: ${JSON.stringify(top.walks)}`);
  for (const w of top.walks) assert.deepEqual([w.dir, w.k], [w.faced, 'top'], 'forward, on a top');
  assert.ok(top.walks.some((w) => w.dir > 0) && top.walks.some((w) => w.dir < 0), 'both ways over the flock');
  assert.ok(top.turns >= 2, `turned round on the spot ${top.turns} times`);
  const floor = watch([], [1, 2]);
  assert.equal(floor.walks.length, 0, 'no walks on the floor');
});

test('landing places count every butterfly, the one on the pointer too', () => {
  const sw = swarm([win(1, 100, 300, 900, 300)], { seed: 2, opts: { side: 0 } });
  sw.flies[0].cur = true;
  sw.flies[0].spot = { cur: 1, x: 50, y: 50 };
  sw.F.L = { x: 550, y: 200 };
  const c = sw.landSpots();
  assert.equal(c.seg.k, 'top');
  assert.equal(c.spots.length, 5);
});

test('the foot height: the legs\' reach at 0.85, the whole lowered by SLOW; a leg without a foot bone gets the farthest vertex on its knee bone', () => {
  assert.ok(Math.abs(feetOf(-0.2) - (0.04 + 0.16 * 0.85) * SLOW) < 1e-12);
  assert.ok(Math.abs(feetOf(-0.2, 1) - (0.04 + 0.16 * 0.85)) < 1e-12);
  // vertices: [x, y, z, weight on the knee bone]
  const verts = [[0.05, -0.02, 0.05, 1], [0.06, -0.15, 0.12, 0.6], [0.2, -0.3, 0.3, 0.4], [0.07, -0.1, 0.1, 0.5], [0, 0, 0, 0]];
  const foot = meshFoot([0, -0.03, 0.01], verts.length, (i) => verts[i][3], (i) => verts[i].slice(0, 3));
  assert.deepEqual(foot, [0.06, -0.15, 0.12], 'the far vertex weighted under 0.5 is not the foot');
  assert.equal(meshFoot([0, 0, 0], verts.length, () => 0.2, (i) => verts[i].slice(0, 3)), null);
});

test('a quick pass of the pointer near the resting flock sends it off', () => {
  const sw = swarm([win(1, 200, 300, 700, 300)], { seed: 6, opts: { cursor: 0, flit: 0 } });
  assert.ok(run(sw, 120, (q) => q.F.state === 'rest'));
  const b = sw.flies.find((x) => x.state === 'rest');
  sw.pointer(b.p.x - 200, b.p.y - 50); sw.step(1 / 30);
  sw.pointer(b.p.x - 100, b.p.y - 50); sw.step(1 / 30);
  assert.equal(sw.F.state, 'tour');
  assert.ok(sw.flies.some((x) => x.state === 'lift'));
});

test('wing timing: a beat of 6 to 8.5 a second swinging 28 ± 54 degrees, the strokes of unequal length; bursts and glides', () => {
  const up = [], down = [];
  let prev = flapAngle(0);
  for (let k = 1; k <= 1000; k++) { const a = flapAngle((k / 1000) * 2 * Math.PI); (a > prev ? up : down).push(k); prev = a; }
  assert.ok(Math.abs(down.length - up.length) > 200, `down ${down.length} up ${up.length}`);
  assert.ok(Math.abs(flapAngle(DOWN_PH) - 82) < 0.5, 'the down stroke starts with the wings up');
  const sw = swarm([], { seed: 7 });
  const b = sw.flies[0];
  assert.ok(b.hz >= 6 && b.hz <= 8.5);
  let glides = 0, was = b.burst > 0, maxA = -99, minA = 99;
  for (let k = 0; k < 30 * 20; k++) {
    sw.now += 1 / 30; sw.flap(b, 1 / 30, false);
    const now = b.burst > 0;
    if (was && !now) glides += 1;
    was = now;
    maxA = Math.max(maxA, b.ang); minA = Math.min(minA, b.ang);
  }
  assert.ok(glides >= 3, `${glides} glides in 20 s`);
  assert.ok(maxA <= 82.01 && minA >= -26.01);
  const e = swarm([], { seed: 7 }).flies[0];
  let eg = 0;
  for (let k = 0; k < 30 * 20; k++) { sw.flap(e, 1 / 30, true); if (e.glide > 0) eg += 1; }
  assert.equal(eg, 0, 'an eager flier never glides');
  // the hindwing trails the forewing in flight and follows it at rest
  const body = makeBody();
  body.angH = 0; body.angP = 0;
  const w = wingsNow(body, 60, 1 / 30, false);
  assert.ok(w.hind < w.fore && w.hind > 0 && w.flex < 0);
  assert.equal(wingsNow(body, 30, 1 / 30, true).hind, 30);
});

// A leg set like the model's: hips under the thorax, knees up and out, feet wide and low.
function cals() {
  const c = { L: [], R: [] };
  for (const side of ['L', 'R']) {
    const z = side === 'L' ? 1 : -1;
    for (let k = 0; k < 3; k++) {
      const H = [0.06 - 0.05 * k, -0.04, 0.015 * z];
      c[side].push(legcal(H, [H[0] + 0.04 - 0.04 * k, H[1] + 0.02, H[2] + 0.09 * z], [H[0] + 0.06 - 0.1 * k, H[1] - 0.15, H[2] + 0.13 * z]));
    }
  }
  return fourthBehindThird(c);
}

test('the gait: feet planted in the world stay put while the body walks; a foot out of reach takes a quick step', () => {
  const C = cals();
  const body = makeBody();
  body.tuck = 0;
  let bx = 0;
  const scale = 52;
  const ctx = (extra) => ({ state: 'rest', cals: C, dt: 1 / 30, scale, edge: null,
    toWorld: (p) => [bx + p[0] * scale, p[1] * scale, p[2] * scale], toBody: (w) => [(w[0] - bx) / scale, w[1] / scale, w[2] / scale], ...extra });
  stepLegs(body, ctx());
  const planted = {};
  let slid = 0, swings = 0;
  for (let k = 0; k < 90; k++) {
    const was = bx;
    bx += 0.28 * S / 30;
    stepGait(body, { state: 'rest', walking: true, gaitAdd: bx - was, yv: 0 }, 1 / 30, scale);
    const legs = stepLegs(body, ctx({ walking: true }));
    for (const side of ['L', 'R']) {
      legs[side].forEach((leg, k2) => {
        if (!leg) return;
        const key = side + k2, L = body.legs[side][k2];
        if (L.planted) {
          const wf = ctx().toWorld(leg.foot);
          if (planted[key] && planted[key].at === L.planted) slid = Math.max(slid, Math.hypot(wf[0] - planted[key].w[0], wf[1] - planted[key].w[1]));
          if (!planted[key] || planted[key].at !== L.planted) { planted[key] = { at: L.planted, w: wf }; swings += 1; }
        }
      });
    }
  }
  assert.ok(slid < 1e-6, `a planted foot slid ${slid} points`);
  assert.ok(swings > 12, `the feet stepped (${swings} plantings)`);
  // tripod: legs 0 and 2 of one side swing with leg 1 of the other
  assert.equal(phaseOf(0.7, 'L', 0).swing, phaseOf(0.7, 'R', 1).swing);
  assert.notEqual(phaseOf(0.7, 'L', 0).swing, phaseOf(0.7, 'L', 1).swing);
  // the body jumps away from still feet: a quick step, then planted again within reach
  const b2 = makeBody(); b2.tuck = 0;
  bx = 0;
  stepLegs(b2, ctx());
  bx = 0.15 * scale;
  stepLegs(b2, ctx());
  assert.ok(b2.legs.L.some((l) => l.quick) || b2.legs.R.some((l) => l.quick), 'a quick step starts');
  for (let k = 0; k < 12; k++) stepLegs(b2, ctx());
  for (const side of ['L', 'R']) for (let k = 0; k < 3; k++) {
    const l = b2.legs[side][k];
    assert.ok(l.planted && !l.quick);
    assert.ok(vec.len(vec.sub(ctx().toBody(l.planted), C[side][k].H)) <= 0.95 * (C[side][k].L1 + C[side][k].L2));
  }
  // an edge within reach takes the planted feet onto it
  const b3 = makeBody(); b3.tuck = 0; bx = 0;
  stepLegs(b3, ctx({ edge: { axis: 1, value: -0.12 * scale } }));
  for (const side of ['L', 'R']) for (const l of b3.legs[side].slice(0, 3)) assert.equal(l.planted[1], -0.12 * scale);
});

test('the two-bone solve keeps both lengths and bends the knee up and out', () => {
  const H = [0, 0, 0.02];
  for (const T of [[0.05, -0.1, 0.1], [0.3, -0.3, 0.3], [0, 0, 0.02]]) {
    const { knee, foot } = solve2(H, T, 0.08, 0.1, 'L');
    assert.ok(Math.abs(vec.len(vec.sub(knee, H)) - 0.08) < 1e-9);
    assert.ok(Math.abs(vec.len(vec.sub(foot, knee)) - 0.1) < 1e-9 || vec.len(vec.sub(foot, H)) >= 0.999 * 0.18 - 1e-9);
  }
  const { knee } = solve2(H, [0.0, -0.12, 0.12], 0.08, 0.1, 'L');
  const mid = [0, -0.06, 0.07];
  assert.ok(knee[1] > mid[1], 'the knee is above the line from hip to foot');
  assert.ok(STEPH === 0.055);
});
