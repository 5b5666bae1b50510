// The Hoop's jump planner: arcs that clear the ring, its refusals and their texts, the run-up
// that shrinks to fit, the order the ways are tried in, the clip's moments in the air.
import test from 'node:test';
import assert from 'node:assert/strict';
import {
  planArc, planRun, planWays, opening, body, breedOf, BREEDS, WHY, JUMP, jumpMoments, airClipTime, pushAt,
  ringPitchCap, flightPitch, STYLES, checkOrder, wallCut, FIT,
} from '../../web/3d/lib/hoop.js';

const G = 2600;
const H = 80;
// a floor ring as the stage names it: foot on the floor at 40, lowest point 36 up
const FLOOR = 40;
const ring = (x, over = {}) => ({ x, y: FLOOR + 36 + 64, r: 64, tilt: 0, h: 0, ...over });
const base = (over = {}) => ({ ring: ring(500), dir: 1, gy: FLOOR, H, G: G * 0.47, vFly: 250, breed: BREEDS.pitbull, fit: FIT['dog-pitbull'], ...over });

// Every flight step with the body at the ring's plane: the body inside the opening.
function clears(a, arc) {
  const b = body(a.H, a.fit, a.tuck || 1);
  const open = opening(a.ring);
  let seen = 0;
  for (let i = 0; i <= 200; i++) {
    const t = (arc.T * i) / 200;
    const x = arc.x0 + a.dir * arc.vx * t;
    if (Math.abs(x - a.ring.x) > b.len / 2) continue;
    const y = a.gy + b.mid + arc.vy * t - (arc.G * t * t) / 2;
    seen++;
    if (Math.abs(y - a.ring.y) + b.half > open + 1e-6) return false;
  }
  return seen > 0;
}

test('a ring standing on the floor is jumped, the body inside the opening all the way through', () => {
  for (const [id, dir] of [['dog-pitbull', 1], ['dog-toyterrier', -1], ['cat-dodozir', 1]]) {
    const a = base({ breed: breedOf(id), fit: FIT[id], dir });
    const r = planArc(a);
    assert.ok(r.arc, `${id}: ${r.why}`);
    assert.ok(r.arc.c > 0, 'her feet leave the ground to pass');
    assert.ok(clears(a, r.arc), id);
    // take-off before the ring, landing clear past it, the way she goes
    assert.ok((500 - r.arc.x0) * dir > 0 && (r.arc.x1 - 500) * dir >= 0.5 * 1.2 * H);
  }
});

test('refusals carry their texts', () => {
  // a 35-degree ring opens 52.4: a body half of 66 fails at full height and passes tucked 0.85
  const tilted = ring(500, { tilt: 35 });
  assert.equal(Math.round(opening(tilted) * 10) / 10, 52.4);
  const big = { H: 132, fit: [0.5, 0.5], ring: tilted };
  assert.equal(planArc(base(big)).why, WHY.small);
  assert.notEqual(planArc(base({ ...big, tuck: 0.85 })).why, WHY.small);
  // a ring whose centre stands 2.3 H above her surface
  assert.equal(planArc(base({ ring: ring(500, { y: FLOOR + 2.3 * H }) })).why, WHY.high);
  // a ring far below her feet (she stands on a top above it)
  assert.equal(planArc(base({ gy: FLOOR + 200 })).why, WHY.low);
});

test('a pit bull wants a run-up of 3 body lengths; on a short floor it shrinks by quarters to 1.5', () => {
  const a = base();
  const o = { vUp: 250, vFly: 250, vTrot: 120, take: 0.317, land: 0.316, carry: 0.25, outBL: 0.6, runBL: 3, minBL: 1.5 };
  const roomy = planRun(a, [0, 2000], o);
  assert.equal(roomy.plan.L, 3);
  const len = 1.2 * H;
  const tight = planRun(a, [roomy.plan.xs - 2 * len + 1, 2000], o);
  assert.equal(tight.plan.L, 1.75);
  const none = planRun(a, [roomy.plan.xs - 1.2 * len, 2000], o);
  assert.equal(none.why, WHY.room);
  assert.ok(none.room > 1.5 * len);
});

test('the ways are tried in order: the run with room, a shorter way without, no room at all refused', () => {
  const env = { G, vRun: 250, vTrot: 120, J: JUMP.dog };
  const a = { ring: ring(500), dir: 1, gy: FLOOR, H, breed: BREEDS.pitbull, fit: FIT['dog-pitbull'] };
  const wide = planWays(a, [0, 2000], env);
  assert.equal(wide.way.name, 'run');
  assert.equal(wide.G, G * STYLES.mid.hang);
  // the stretch behind the ring shortened step by step: the way changes, never to a faster one
  const order = ['run', 'run, short stop', 'trot hop', 'pounce', 'stand hop', 'standing spring', 'rising spring', 'high rising spring', 'pop up'];
  let last = 0;
  const seen = [];
  for (let lo = 0; lo < 500; lo += 10) {
    const r = planWays(a, [lo, 2000], env);
    if (!r.plan) { assert.equal(r.why, WHY.room); break; }
    const i = order.indexOf(r.way.name);
    assert.ok(i >= last, `${r.way.name} after ${order[last]} at ${lo}`);
    last = i;
    if (!seen.includes(r.way.name)) seen.push(r.way.name);
  }
  assert.ok(seen.length >= 3, seen.join(', '));
  // a ring too high for any way ends the search with its own reason
  assert.equal(planWays({ ...a, ring: ring(500, { y: FLOOR + 3 * H }) }, [0, 2000], env).why, WHY.high);
});

test('the clip in the air: lift at take-off, touch at landing; the push fades out; the pitch is capped in the ring', () => {
  for (const J of [JUMP.cat, JUMP.dog]) {
    for (const T of [0.4, 0.9, 3]) {
      assert.ok(Math.abs(airClipTime(J, 0, T) - J.lift) < 1e-9);
      assert.ok(Math.abs(airClipTime(J, T, T) - J.touch) < 1e-9);
      let prev = -1;
      for (let i = 0; i <= 50; i++) { const c = airClipTime(J, (T * i) / 50, T); assert.ok(c >= prev - 1e-9); prev = c; }
    }
    assert.equal(pushAt(J, -0.1), 0);
    assert.equal(pushAt(J, 1), 0);
    assert.ok(pushAt(J, 4 / 120) > 0.19);
  }
  // the generated clips end at 1.5 s, the cats' moments, for dogs too
  assert.equal(jumpMoments(1.5), JUMP.cat);
  assert.equal(jumpMoments(1.583), JUMP.dog);
  const len = 96;
  assert.ok(ringPitchCap(500, 500, len, 1) < 0.03);
  assert.ok(Math.abs(ringPitchCap(500 + 2 * len, 500, len, 1) - Math.PI / 2) < 1e-9);
  assert.ok(flightPitch(STYLES.cat, 0, 1) < 0 && flightPitch(STYLES.cat, 1, 1) > 0);
});

test('orders and layouts from the stage are checked', () => {
  const good = { id: 4, op: 'hoop', hoop: { x: 500, y: 140, r: 64, tilt: 50 }, from: 'L', level: 'wizard', at: 1, pace: 2 };
  const o = checkOrder(good);
  assert.deepEqual([o.rings[0].tilt, o.level, o.pace, o.chain], [35, 'learning', 1.2, false]);
  for (const bad of [{ ...good, id: 0 }, { ...good, op: 'x' }, { ...good, hoop: { x: 1, y: 2, r: 0 } },
    { ...good, chain: true, course: [] }, { ...good, chain: true, course: Array(9).fill(good.hoop) }]) {
    assert.equal(checkOrder(bad), null, JSON.stringify(bad));
  }
  // a hoop walls the floor on her side, never past where she stands
  const walls = [{ x: 600, foot: 40, r: 64, tilt: 0 }, { x: 200, foot: 300, r: 64, tilt: 0 }];
  const pad = () => 50;
  assert.deepEqual(wallCut(0, 1000, 300, 40, walls, pad), [0, 550]);
  assert.deepEqual(wallCut(0, 1000, 700, 40, walls, pad), [650, 1000]);
  assert.deepEqual(wallCut(0, 1000, 580, 40, walls, pad), [0, 580]);
});
