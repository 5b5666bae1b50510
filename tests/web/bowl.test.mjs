// The bowl's pure part: the spot, what the shuffle learns, the bits' arcs, the meal's caps, the
// fade and the neck lift, with injected time and random numbers.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as B from '../../web/3d/lib/bowl.js';

// A seeded random source, and one that plays back a list.
function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const fixed = (...vals) => { let i = 0; return () => vals[Math.min(i++, vals.length - 1)]; };

const CAT_PX = 100;
const U = 190;
const LIFE_YAW = Math.PI / 2 - 0.35;
const RX = B.reachX(U, LIFE_YAW);
const FB = [95, 1905];
const base = {
  face: 1, fb: FB, tb: FB, floor: 40, CAT_PX, rimR: B.RIM_R * U, reach: RX, turnRun: B.TURN_RUN0,
  spot: (x) => x, free: () => true, others: [],
};
// The spacing rule over other pets' boxes: a pet box at x is 80 wide.
function spacing(rects) {
  const blocked = (x, m) => rects.some((r) => x - 40 < r[1] + m && r[0] < x + 40 + m);
  return {
    others: rects,
    free: (x, m = 16) => !blocked(x, m),
    spot: (x, lo, hi) => {
      for (let d = 0; d <= hi - lo + 6; d += 6) {
        if (x - d >= lo && !blocked(x - d, 16)) return x - d;
        if (x + d <= hi && !blocked(x + d, 16)) return x + d;
      }
      return null;
    },
  };
}

test('the spot: a side through the spacing rule, the random pick between both', () => {
  const right = B.bowlSpot({ ...base, x: 1000, rnd: fixed(0.5, 0.1) });
  const left = B.bowlSpot({ ...base, x: 1000, rnd: fixed(0.5, 0.9) });
  const off = (2.6 + 1.4 * 0.5) * CAT_PX;
  assert.equal(right.spot, 1000 + off);
  assert.equal(left.spot, 1000 - off);
  assert.equal(right.why, 'the way is clear');
  // at the screen's left end only the right side has room
  for (const r of [0.01, 0.5, 0.99]) {
    const p = B.bowlSpot({ ...base, x: 120, rnd: fixed(0.5, r) });
    assert.ok(p.spot > 120 + 1.5 * CAT_PX, `the bowl goes right (${p.spot})`);
  }
  // a pet where the bowl would go: the spacing rule moves the spot along that side
  const s = spacing([[1300, 1400, 40, 140]]);
  const moved = B.bowlSpot({ ...base, ...s, x: 1000, rnd: fixed(0.5, 0.1) });
  assert.ok(moved.spot > 1000 + 1.5 * CAT_PX && s.free(moved.spot), `a free spot on the right (${moved.spot})`);
  assert.ok(moved.spot < 1300 - 40 - 16 || moved.spot > 1400 + 40 + 16);
});

test('the spot: hemmed in, the stance search finds a place on her own stretch', () => {
  // pets on both sides close enough that no side spot is 1.5 CAT_PX away, the stretch is tight
  const tb = [700, 1300];
  const s = spacing([[560, 640, 40, 140], [1360, 1440, 40, 140]]);
  const p = B.bowlSpot({ ...base, ...s, tb, fb: FB, x: 1000, rnd: fixed(0.5, 0.5), spot: () => null });
  assert.equal(p.why, 'her own side');
  assert.equal(p.face, 1);
  assert.ok(p.spot > 1000, 'the bowl lies ahead of her');
  assert.equal(p.turnSpot, null);
  // facing into a row of pets: she turns first, at a turning spot
  const s2 = spacing([[1100, 1300, 40, 140]]);
  const q = B.stanceSearch({ ...base, ...s2, tb: [700, 1300], x: 1000, face: 1 });
  assert.ok(q && q.face === -1 && q.cost >= 1000 && q.cost < 2000, JSON.stringify(q));
  assert.equal(q.turnSpot, q.stance + B.TURN_RUN0);
  // nothing at all: the old spot off to one side, with the stretch named
  const none = B.bowlSpot({ ...base, x: 1000, rnd: fixed(0.5, 0.5), spot: () => null, free: () => false });
  assert.deepEqual(none.lost, FB);
  assert.ok(Math.abs(Math.abs(none.spot - 1000) - 330) < 1e-9);
});

test('the learned run-out stays within 6..40 and the turn run within 0..60', () => {
  for (const [old, covered, want] of [[16, 100, 40], [16, 0, 14.4], [6, -20, 6], [40, 12, 36], [16, NaN, 14.4]]) {
    assert.equal(B.learnRunOut(old, covered), want, `${old} ${covered}`);
  }
  let r = B.RUN_OUT0;
  const rnd = seeded(3);
  for (let i = 0; i < 500; i++) { r = B.learnRunOut(r, (rnd() - 0.3) * 200); assert.ok(r >= 6 && r <= 40); }
  for (const [d, want] of [[-5, 0], [25, 25], [90, 60], [NaN, 0]]) assert.equal(B.learnTurnRun(d), want);
});

test('a bit flies an exact arc onto its target and over the rim', () => {
  const rnd = seeded(11);
  for (let i = 0; i < 200; i++) {
    const m = { x: (rnd() - 0.5) * 60, y: 30 + rnd() * 30, z: (rnd() - 0.5) * 60 };
    const land = (i % 2 ? B.crumbTarget : B.dripTarget)(m, { U, fill: rnd(), rnd });
    const a = B.throwArc(m, land, land.vy, { U, G: 2600, extra: 2 });
    if (!a) continue;
    const end = B.arcAt(a, a.T);
    for (const k of ['x', 'y', 'z']) assert.ok(Math.abs(end[k] - land[k]) < 1e-6, `lands on ${k}`);
    for (let j = 1; j < 400; j++) {
      const p = B.arcAt(a, (j / 400) * a.T);
      const r = Math.hypot(p.x, p.z) / U;
      // checked at 96 points, so between two of them an arc may graze less than a point
      if (r >= B.FLOOR_R && r <= B.RIM_R) assert.ok(p.y >= B.topAt(r) * U + 1, `clear of the wall at r ${r}: ${p.y} over ${B.topAt(r) * U}`);
    }
  }
});

test('a crumb from a mouth just above the rim gets retried arcs, and is dropped when none clears', () => {
  const rimTop = B.topAt(B.PROFILE[4][0]) * U;
  // just outside the rim, a hair above its top, thrown to the far side of the bowl
  const m = { x: B.RIM_R * U + 2, y: rimTop + 1.5, z: 0 };
  assert.ok(B.mouthOverBowl(m, U));
  const land = { x: -0.5 * B.FLOOR_R * U, y: B.bowlFloorAt(0.5 * B.FLOOR_R, 'food', 0.3) * U, z: 0 };
  assert.equal(B.arcClears(B.arc(m, land, 0, 2600), U, B.KIBBLE_R * U / 2), false, 'a flat throw hits the rim');
  const a = B.throwArc(m, land, 0, { U, G: 2600, extra: B.KIBBLE_R * U / 2 });
  assert.ok(a && a.tries > 1, `clears after ${a && a.tries} tries`);
  assert.ok(a.vy > 20, 'thrown higher');
  // the mouth below the rim line outside the bowl: no try can rise over the wall in reach
  const low = { x: B.RIM_R * U + 0.5, y: rimTop - 6, z: 0 };
  assert.equal(B.throwArc(low, land, 0, { U, G: 2600, extra: 2 }), null);
  // the speeds it tried: 0, 20, 47, 83.5, ... six of them
  let v = 0; const tried = [];
  for (let i = 0; i < B.ARC_TRIES; i++) { tried.push(v); v = v * 1.35 + 20; }
  assert.equal(tried.length, 6);
  // and a mouth under the solid top drops nothing at all
  assert.equal(B.mouthOverBowl({ x: 0.19 * U, y: B.topAt(0.19) * U + 0.5, z: 0 }, U), false);
  assert.equal(B.mouthOverBowl({ x: B.RIM_R * U + 13, y: 80, z: 0 }, U), false);
});

test('at most 7 crumbs and 12 drips fall in one meal', () => {
  for (const kind of ['food', 'water']) {
    const K = B.makeBitClock(seeded(kind.length));
    const clip = kind === 'food' ? 'Eating' : 'Drinking';
    // a long meal of bouts and rests, 30 frames a second
    const script = [];
    for (let b = 0; b < 6; b++) script.push([clip, 12], ['EatDrink_end', 0.5], ['Idle_1', 1.2], ['Idle_3', 1]);
    let t = 0;
    let ripples = 0;
    for (const [c, len] of script) {
      for (let e = 0; e < len; e += 1 / 30) {
        t += 1 / 30;
        for (const ev of K.step({ clock: t, clip: c, kind })) { if (ev === 'ripple') ripples++; else K.count(ev); }
      }
    }
    if (kind === 'food') { assert.equal(K.crumbs, B.CRUMB_MAX); assert.equal(K.drips, 0); }
    else { assert.equal(K.drips, B.DRIP_MAX); assert.equal(K.crumbs, 0); assert.ok(ripples > 20); }
    K.reset();
    assert.equal(K.crumbs + K.drips, 0, 'a new meal counts afresh');
  }
  // the first crumb comes 0.8..1.6 s into the clip, not at once
  const K = B.makeBitClock(fixed(0));
  assert.deepEqual(K.step({ clock: 10, clip: 'Eating', kind: 'food' }), []);
  assert.deepEqual(K.step({ clock: 10.79, clip: 'Eating', kind: 'food' }), []);
  assert.deepEqual(K.step({ clock: 10.81, clip: 'Eating', kind: 'food' }), ['crumb']);
});

test('a new feed while the old bowl is still fading is not hidden by the old fade\'s end', () => {
  const s = B.makeBowlState();
  s.show('food');
  for (let i = 0; i < 30; i++) s.step(1 / 30);
  assert.ok(s.full());
  s.leave(0.8, 'interrupted');
  for (let i = 0; i < 12; i++) assert.equal(s.step(1 / 30), null);
  assert.ok(s.fade > 0 && s.fade < 1);
  s.show('water');
  const hidden = [];
  for (let i = 0; i < 90; i++) { const w = s.step(1 / 30); if (w) hidden.push(w); }
  assert.deepEqual(hidden, []);
  assert.ok(s.shown && s.fade === 1 && s.kind === 'water' && s.full());
  // its own fade hides it, once, with its own reason
  s.leave(1.2, 'done');
  s.leave(0.8, 'interrupted');
  let why = null;
  for (let i = 0; i < 60 && !why; i++) why = s.step(1 / 30);
  assert.equal(why, 'done');
  assert.equal(s.shown, false);
});

test('the pop-in overshoots a little and ends at 1', () => {
  assert.equal(B.popScale(0), 0.01);
  assert.equal(B.popScale(1), 1);
  const peak = Math.max(...Array.from({ length: 99 }, (_, i) => B.popScale((i + 1) / 100)));
  assert.ok(peak <= 1.05);
  assert.ok(B.waterY(0) > B.topAt(0), 'drained water stays above the inner floor');
});

test('the dip lifts the mouth to its height above the bowl, eased and dropped when tiny', () => {
  // a neck reaching forward and down, the mouth on the ground
  const neck = { x: 0, y: 60, z: 0 };
  const head = { x: 0, y: 30, z: 30 };
  const mouth = { x: 0, y: 5, z: 45 };
  for (const axis of [{ x: 1, y: 0, z: 0 }, { x: -1, y: 0, z: 0 }]) {
    const s = B.dipSolve({ neck, head, mouth, axis, targetY: 40 });
    assert.ok(s.angle > 0.2 && s.angle < 1.4, `angle ${s.angle}`);
    // put the lift on by hand and see the mouth at 40
    const rotX = (v, a) => ({ x: v.x, y: v.y * Math.cos(a) - v.z * Math.sin(a) * s.axis.x, z: v.z * Math.cos(a) + v.y * Math.sin(a) * s.axis.x });
    const hn = rotX({ x: 0, y: head.y - neck.y, z: head.z - neck.z }, s.angle);
    const mh = rotX({ x: 0, y: mouth.y - head.y, z: mouth.z - head.z }, s.angle * (1 - B.DIP_HEAD));
    assert.ok(Math.abs(neck.y + hn.y + mh.y - 40) < 0.01);
  }
  assert.equal(B.dipSolve({ neck, head, mouth: { x: 0, y: 50, z: 45 }, axis: { x: 1, y: 0, z: 0 }, targetY: 40 }).angle, 0);
  assert.equal(B.dipStep(0, 1, 0.1), 0.25);
  assert.equal(B.dipStep(0.25, 0, 1 / 30), 0.25 - 2.5 / 30);
  assert.equal(B.dipStep(0.002, 0.001, 0.001), 0);
});

test('a crumb bounces into the bowl or out past the rim, never onto the wall', () => {
  const rnd = seeded(5);
  for (let i = 0; i < 300; i++) {
    const land = B.crumbTarget({ x: 20 + rnd() * 20, y: 40, z: 10 }, { U, fill: rnd(), rnd });
    const q = B.bouncePoint(land, { U, rnd });
    const r = Math.hypot(q.x, q.z);
    if (land.where === 'bowl') assert.ok(r <= 0.88 * B.FLOOR_R * U + 1e-9);
    else assert.ok(r >= B.RIM_R * U + 3 - 1e-9);
  }
  assert.equal(B.rippleSize(B.WATER_R * U - 2, 0, U), null);
  assert.equal(B.rippleSize(0, 0, U), 12);
});
