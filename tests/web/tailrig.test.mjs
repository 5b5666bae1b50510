// The lion's tail chain in the wall run: the springs swing behind a push and past a stop, hold the
// phase's shape, stay between over the back and the hang, fade in and out with the move, and never
// go into the floor or the window.
import test from 'node:test';
import assert from 'node:assert/strict';
import { TAIL, SHAPES, newTail, stepTail, keepOut, jointsOf, wrap } from '../../web/3d/lib/wallrun/tailrig.js';

const RAD = Math.PI / 180;
const LENS = [12, 11, 10, 14];
// facing right: the back line points left (pi); turning counter-clockwise from it goes down, to the belly
const BACK = Math.PI;
const hang = (deg) => deg.map((d) => BACK + d * RAD);
const offDeg = (a) => wrap(a - BACK) / RAD;
const frame = (s, o) => stepTail(s, { dt: 1 / 60, slow: 1, moving: true, phase: 'runup', root: [0, 100], back: BACK, belly: 1,
  clip: hang([50, 55, 60, 60]), lens: LENS, height: 50, G: 2600, floor: -1000, wall: null, ...o });

test('the tail swings behind a sudden push and past a sudden stop', () => {
  const s = newTail();
  // hanging well inside its limits, so both swings show; facing right, behind is up toward the back
  const step = (o) => frame(s, { clip: hang([20, 25, 30, 30]), ...o });
  const tip = (r) => offDeg(r.angles.at(-1));
  let x = 0;
  let r;
  for (let k = 0; k < 90; k++) r = step({ root: [x, 100] });
  const rest = tip(r);
  // a push to the right: 0 to 300 pt/s in 0.1 s
  let v = 0;
  let behind = rest;
  for (let k = 0; k < 6; k++) { v += 50; x += v / 60; r = step({ root: [x, 100] }); behind = Math.min(behind, tip(r)); }
  for (let k = 0; k < 40; k++) { x += v / 60; r = step({ root: [x, 100] }); behind = Math.min(behind, tip(r)); }
  // and a sudden stop, as sudden as the push
  let past = -Infinity;
  for (let k = 0; k < 40; k++) { v = Math.max(0, v - 50); x += v / 60; r = step({ root: [x, 100] }); past = Math.max(past, tip(r)); }
  assert.ok(behind < rest - 5, `behind the push: tip ${behind.toFixed(1)} deg off the back against ${rest.toFixed(1)} at rest`);
  assert.ok(past > rest + 5, `past the stop: tip ${past.toFixed(1)} deg against ${rest.toFixed(1)}`);
  // and it comes back to rest
  for (let k = 0; k < 120; k++) r = step({ root: [x, 100] });
  assert.ok(Math.abs(tip(r) - rest) < 0.5, `settled (${tip(r)} vs ${rest})`);
});

test('each phase holds its shape, and the chain stays between over the back and the hang', () => {
  for (const [phase, shape] of [['coil', 'crouch'], ['flight', 'air'], ['settle', 'stand'], ['wall', 'wall']]) {
    const s = newTail();
    let r;
    for (let k = 0; k < 120; k++) r = frame(s, { phase });
    const got = r.angles.map(offDeg);
    SHAPES[shape].deg.forEach((d, i) => assert.ok(Math.abs(got[i] - d) < 0.5, `${phase}: bone ${i} at ${got[i].toFixed(1)} deg, shape ${d}`));
  }
  // shaken hard every frame: never more than `over` above the back, nor past the shape + `under`
  const s = newTail();
  let x = 0;
  let y = 100;
  for (let k = 0; k < 600; k++) {
    const phase = ['runup', 'wall', 'coil', 'flight'][Math.floor(k / 150)];
    x += 25 * Math.sin(k * 1.7);
    y += 25 * Math.cos(k * 2.3);
    const r = frame(s, { phase, root: [x, y] });
    const hi = (phase === 'runup' ? TAIL.holdDeg : Math.max(...SHAPES[phase === 'wall' ? 'wall' : phase === 'coil' ? 'crouch' : 'air'].deg, TAIL.holdDeg)) + TAIL.under;
    for (const a of r.angles) {
      const o = offDeg(a);
      assert.ok(o >= -TAIL.over - 1e-6 && o <= Math.max(hi, 60 + TAIL.under) + 1e-6, `frame ${k} ${phase}: ${o.toFixed(1)} deg off the back`);
    }
  }
});

test('the chain fades in over a move\'s start and back to the clip at its end', () => {
  const s = newTail();
  const clip = hang([50, 55, 60, 60]);
  let r = frame(s, { phase: 'coil' });
  assert.ok(r.weight > 0 && r.weight < 0.1, `weight after one frame ${r.weight}`);
  for (let k = 0; k < 60; k++) r = frame(s, { phase: 'coil' });
  assert.equal(r.weight, 1);
  const n = Math.ceil(TAIL.fade * 60) + 1;
  for (let k = 0; k < n; k++) r = frame(s, { moving: false, phase: null });
  assert.equal(r.weight, 0);
  assert.deepEqual(r.angles, clip);
  // the next move starts from the clip, not from the old springs
  r = frame(s, { phase: 'wall' });
  r.angles.forEach((a, i) => assert.ok(Math.abs(wrap(a - clip[i])) < 0.05));
});

test('no joint nor the tuft goes under the floor (clear of it on the wall) nor into the window', () => {
  // a tail hanging straight down from 20 pt over the floor, 47 pt long
  const down = [-90, -90, -90, -90].map((d) => d * RAD);
  for (const [what, o, check] of [
    ['the floor', { phase: 'settle', floor: 80 }, (p) => p[1] >= 80 - 1e-6],
    ['clear of the floor on the wall', { phase: 'wall', floor: 80 }, (p) => p[1] >= 80 + TAIL.clear * 50 - 1e-6],
    ['the window\'s side', { phase: 'settle', floor: -1000, wall: { x: 6, d: 1, top: 300 } }, (p) => p[0] <= 6 + 1e-6],
    ['the window\'s top past its side', { phase: 'settle', floor: -1000, root: [20, 100], wall: { x: 6, d: 1, top: 90 } }, (p) => p[0] <= 6 + 1e-6 || p[1] >= 90 - 1e-6],
  ]) {
    const s = newTail();
    let r;
    const root = o.root || [0, 100];
    for (let k = 0; k < 30; k++) {
      r = frame(s, { clip: down, ...o, root });
      for (const p of jointsOf(root, r.angles, LENS).slice(1)) assert.ok(check(p), `${what}: ${JSON.stringify(p)}`);
    }
  }
});

test('keepOut turns a bone by the least angle out, never down through the floor', () => {
  // one bone of 10 from (0, 5), floor at 0
  const cases = [
    // pointing straight down: out to either side onto the floor line, the nearer way
    { a: -80 * RAD, want: -Math.asin(0.5) },
    { a: -100 * RAD, want: Math.PI + Math.asin(0.5) },
    // already out: untouched
    { a: 10 * RAD, want: 10 * RAD },
  ];
  for (const { a, want } of cases) {
    const [got] = keepOut([0, 5], [a], [10], { floor: 0 });
    assert.ok(Math.abs(wrap(got - want)) < 1e-9, `${a / RAD} -> ${got / RAD}, want ${want / RAD}`);
  }
  // into the window's side (the window past x 4): onto its side line, the end over the floor
  const [w] = keepOut([0, 50], [-20 * RAD], [10], { floor: 0, wall: { x: 4, d: 1, top: 100 } });
  assert.ok(Math.abs(Math.cos(w) * 10 - 4) < 1e-9, `on the side line (${w / RAD})`);
  assert.ok(Math.sin(w) < 0, 'the nearer way, down the side');
  // hanging toward the floor beside a window whose side is right there: lifted up, not swept under
  const [u] = keepOut([0, 3], [-60 * RAD], [10], { floor: 0, wall: { x: 2, d: 1, top: 100 } });
  const e = [10 * Math.cos(u), 3 + 10 * Math.sin(u)];
  assert.ok(e[1] >= -1e-9 && e[0] <= 2 + 1e-9, `out of both (${e})`);
});

test('a tail the floor would throw over the back bends at its root instead, unless nothing else clears the floor', () => {
  // the back line steep down toward the tail (rearing onto a wall), four bones of 10 lying 10
  // degrees toward the belly off it, the floor under their end
  const back = -120 * RAD;
  const over = { back, belly: 1, deg: TAIL.over };
  const lens = [10, 10, 10, 10];
  const along = lens.map(() => back + 10 * RAD);
  const off = (a) => wrap(a - back) / RAD;
  for (const [what, rootY, held] of [
    ['room to bend at the root', 30, true],
    ['too low for that: the floor wins', 12, false],
  ]) {
    const root = [0, rootY];
    const got = keepOut(root, along, lens, { floor: 0, over });
    for (const p of jointsOf(root, got, lens).slice(1)) assert.ok(p[1] >= -1e-6, `${what}: a joint under the floor ${p}`);
    const worst = Math.min(...got.map(off));
    if (held) assert.ok(worst >= -TAIL.over - 1e-6, `${what}: ${got.map((a) => off(a).toFixed(1))} deg off the back`);
    else assert.ok(worst < -TAIL.over, `${what}: ${got.map((a) => off(a).toFixed(1))}`);
  }
  // without the limit the floor alone throws the last bone far over the back
  const loose = keepOut([0, 30], along, lens, { floor: 0 });
  assert.ok(off(loose[3]) < -30, `${loose.map((a) => off(a).toFixed(1))}`);
});
