// The Hoop's jump planner: arcs that clear the ring, its refusals and their texts, the run-up
// that shrinks to fit, the order the ways are tried in, the clip's moments in the air.
import test from 'node:test';
import assert from 'node:assert/strict';
import {
  planArc, planRun, planWays, opening, body, breedOf, BREEDS, WHY, JUMP, jumpMoments, airClipTime, pushAt,
  ringPitchCap, flightPitch, STYLES, checkOrder, wallCut, FIT, planLevel, cachedArc, arcCacheSize, ARC_CACHE, planRoll, WAYS, planSpot, pushTol, ringCut, STEEP, pitchOf, TAIL, mixWays, lapPace, waitOwned,
  ringGroup, closeFlight, runOnFrom, RUN,
} from '../../web/3d/lib/hoop/hoop.js';

const G = 2600;
const H = 80;
// a floor ring as the stage names it: foot on the floor at 40, lowest point 36 up
const FLOOR = 40;
const ring = (x, over = {}) => ({ x, y: FLOOR + 36 + 64, r: 64, tilt: 0, h: 0, ...over });
const base = (over = {}) => ({ ring: ring(500), dir: 1, gy: FLOOR, H, G: G * 0.47, vFly: 250, breed: BREEDS.pitbull, fit: FIT['dog-pitbull'], ...over });

// Every flight step with the body at a ring's plane: the body inside the opening (of every ring
// of a group, each seen).
function clears(a, arc) {
  const b = body(a.H, a.fit, a.tuck || 1);
  return (a.ring.rings || [a.ring]).every((ring) => {
    const open = opening(ring);
    let seen = 0;
    for (let i = 0; i <= 200; i++) {
      const t = (arc.T * i) / 200;
      const x = arc.x0 + a.dir * arc.vx * t;
      if (Math.abs(x - ring.x) > b.len / 2) continue;
      const y = a.gy + b.mid + arc.vy * t - (arc.G * t * t) / 2;
      seen++;
      if (Math.abs(y - ring.y) + b.half > open + 1e-6) return false;
    }
    return seen > 0;
  });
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

test('with no room on the floor a screen side is opened, a side a hoop walls never; on a window top she jumps down past its end', () => {
  const env = { G, vRun: 250, vTrot: 120, J: JUMP.dog };
  const a = { ring: ring(500), dir: 1, gy: FLOOR, H, breed: BREEDS.pitbull, fit: FIT['dog-pitbull'] };
  const step = 0.5 * 1.2 * H;
  // [span, open sides, the side opened or null for none, or the refusal]
  const cases = [
    ['room enough: nothing opened', [0, 2000], [true, true], null],
    ['the run-out short: the right opened', [0, 560], [false, true], 1],
    ['the run-up short: the left opened, behind her first', [450, 2000], [true, true], -1],
    ['the run-up short but a hoop walls that side', [450, 2000], [false, true], WHY.room],
    ['both sides cramped: one side is never enough', [450, 560], [true, true], WHY.room],
  ];
  for (const [name, span, open, want] of cases) {
    const r = planLevel(a, span, env, { open });
    if (typeof want === 'string') { assert.equal(r.why, want, name); continue; }
    assert.ok(r.plan, `${name}: ${r.why}`);
    assert.equal(r.open ? r.open.side : null, want, name);
    if (!r.open) continue;
    // opened by whole half body lengths, no more than it takes: the plan lies on the stretch now
    const k = r.open.side < 0 ? (span[0] - r.open.lo) / step : (r.open.hi - span[1]) / step;
    assert.ok(Number.isInteger(Math.round(k * 1e6) / 1e6) && k >= 1 && k <= 24, `${name}: ${k}`);
    const xs = [r.plan.xr, r.plan.xs, r.plan.xe];
    assert.ok(xs.every((x) => x >= r.open.lo - 1e-6 && x <= r.open.hi + 1e-6), `${name}: ${xs}`);
    const less = planWays(a, r.open.side < 0 ? [r.open.lo + step, span[1]] : [span[0], r.open.hi - step], env);
    assert.equal(less.plan, undefined, `${name}: a half body length less would do`);
  }

  // a window top at 300 ending 60 past a ring on it; the floor at 40 below
  const top = 300;
  const w = { ...a, ring: ring(500, { y: top + 100 }), gy: top };
  const down = (landSpan, dropAt = 560) => ({ down: { landSpan, dropAt, landGy: FLOOR } });
  const flight = planLevel(w, [100, 560], env, down([0, 2000]));
  assert.ok(flight.plan && flight.plan.down, flight.why);
  const f = flight.plan;
  if (f.down.flight) {
    // the flight goes on down: landed on the floor past the end, her body already over the end when
    // the arc was back at the window's height, clear of the ring all the way through
    assert.equal(f.arc.landGy, FLOOR);
    assert.ok(f.arc.x1 > 560 && f.arc.xg > 560 - 0.5 * 1.2 * H, JSON.stringify(f.arc));
    assert.ok(clears({ ...w, tuck: flight.tuck }, f.arc));
  } else assert.ok(f.arc.x1 <= 560 - 0.5 * 1.2 * H && f.xe >= 560 + 0.5 * 1.2 * H);
  assert.ok(f.xr >= 100 && f.xs <= 560, 'the run-up on the window');
  // the floor below walled short by a hoop: no room to come down there
  assert.equal(planLevel(w, [100, 560], env, down([0, 580])).why, WHY.room);
});

test('arcs are remembered by their arguments, and forgotten past the cap', () => {
  const a = { ...base(), vFly: 241 };
  const one = cachedArc(a);
  assert.equal(cachedArc({ ...a, ring: { ...a.ring } }), one);
  assert.notEqual(cachedArc({ ...a, vFly: 242 }), one);
  assert.deepEqual(cachedArc({ ...a, vFly: 242 }), planArc({ ...a, vFly: 242 }));
  // rings too small for her fail at once: cheap to fill the cache with
  for (let i = 0; i <= ARC_CACHE; i++) cachedArc({ ...a, ring: ring(i, { r: 1 }) });
  assert.ok(arcCacheSize() <= ARC_CACHE && arcCacheSize() > 0);
});

test('rolling on from a landing: the jump is taken ahead of her, a slower way as the ring comes near, none when it is on her', () => {
  const env = { G, vRun: 250, vTrot: 120, J: JUMP.dog };
  const a = { ring: ring(1000), dir: 1, gy: FLOOR, H, breed: BREEDS.pitbull, fit: FIT['dog-pitbull'] };
  const names = WAYS.map((w) => w.name);
  // [her distance to the ring, the way]
  const cases = [[800, 'run'], [300, 'run'], [200, 'trot hop'], [100, 'standing spring'], [60, null], [30, null]];
  for (const [gap, want] of cases) {
    const x = 1000 - gap;
    const r = planRoll(a, x, [0, 2000], env);
    assert.equal(r.plan ? r.way.name : null, want, `${gap}: ${r.why}`);
    if (!r.plan) { assert.equal(r.why, WHY.room); continue; }
    assert.ok(names.indexOf(want) < 6);
    // the take-off ramp begins ahead of her and the run part of a run's run-up fits before it
    assert.ok(r.plan.xs >= x && r.plan.arc.x0 - x >= r.plan.dTake * (want === 'run' ? 1 : 0.25), JSON.stringify({ gap, xs: r.plan.xs, x0: r.plan.arc.x0 }));
    if (want === 'run') assert.ok(r.plan.arc.x0 - x >= r.plan.dTake + (2 / 3) * 1.5 * 1.2 * H);
  }
  // right to left alike
  assert.equal(planRoll({ ...a, dir: -1 }, 1000 + 400, [0, 2000], env).way.name, 'run');
});

// Where her tail's end crosses the ring's plane (its reach behind her feet, the nearer and the
// farther): in the air, and the band of its heights there inside the opening; or null when it
// crosses with her feet down.
function tailCrossings(a, arc) {
  return a.tail.back.map((back) => {
    const t = ((a.ring.x + a.dir * back * a.H - arc.x0) * a.dir) / arc.vx;
    if (t > arc.T) return null;
    const fy = a.gy + arc.vy * t - (arc.G * t * t) / 2;
    const b = t < arc.T / 2 ? a.tail.rise : a.tail.fall;
    return [fy + b[0] * a.H, fy + b[1] * a.H];
  });
}

test('a long tail passes inside the ring too: she lands far enough on for its end to cross in the air', () => {
  // Dodozir's numbers on her page (and every other cat whose tail was measured, on them):
  // trotting on from a landing into the next ring, and a ring of her own from a stand
  const env = { G: 2600, vRun: 447, vTrot: 220, J: JUMP.cat };
  const cat = (id) => ({ H: 94.6, breed: breedOf(id), fit: FIT[id], dir: 1, gy: FLOOR });
  const cases = [
    ['rolling on', (a) => planRoll(a, 829, [0, 1400], env), 1000],
    ['from a stand', (a) => planWays(a, [0, 1400], env), 560],
    ['from a stand, leftwards', (a) => planWays({ ...a, dir: -1 }, [0, 1400], env), 560],
  ];
  for (const id of Object.keys(TAIL)) {
    for (const [what, plan, x] of cases) {
      const a = { ...cat(id), ring: ring(x), tail: TAIL[id] };
      const r = plan(a);
      assert.ok(r.plan, `${id} ${what}: ${r.why}`);
      const ad = { ...a, dir: r.plan.arc.x1 > r.plan.arc.x0 ? 1 : -1 };
      const open = opening(a.ring);
      for (const c of tailCrossings(ad, r.plan.arc)) {
        assert.ok(c, `${id} ${what}: her tail crosses with her feet down`);
        assert.ok(c[0] >= a.ring.y - open && c[1] <= a.ring.y + open, `${id} ${what}: ${c.map(Math.round)}`);
      }
    }
  }
  // without the tail the roll lands as soon as her body is clear, her tail's end still behind the
  // ring: down under the rim
  for (const id of ['cat-dodozir', 'cat-donskoy']) {
    const bare = planRoll({ ...cat(id), ring: ring(1000) }, 829, [0, 1400], env);
    assert.ok(tailCrossings({ ...cat(id), ring: ring(1000), tail: TAIL[id] }, bare.plan.arc).includes(null), id);
  }
});

test('a course\'s variety: the other ways that fit as well land, stop and start no further on, one per way', () => {
  const env = { G, vRun: 250, vTrot: 120, J: JUMP.dog };
  const a = { ring: ring(700), dir: 1, gy: FLOOR, H, breed: BREEDS.pitbull, fit: FIT['dog-pitbull'] };
  // [the stretch, the ways wanted beside the first choice]
  const cases = [
    [[0, 1400], ['run', 'run, short stop', 'trot hop', 'pounce', 'standing spring']],
    [[560, 860], ['standing spring']],
  ];
  for (const [span, want] of cases) {
    for (const dir of [1, -1]) {
      const b = { ...a, dir };
      const first = planWays(b, span, env);
      const list = mixWays(b, span, env, first);
      assert.deepEqual(list.map((r) => r.way.name), want, `${span} ${dir}`);
      assert.equal(list[0], first);
      for (const { plan } of list) {
        assert.ok((plan.arc.x1 - first.plan.arc.x1) * dir <= 1 && (plan.xe - first.plan.xe) * dir <= 1);
        assert.ok((first.plan.xr - plan.xr) * dir <= 1);
      }
    }
  }
  // rolling on: each takes off ahead of her, no faster than the first choice; near the ring only
  // the first choice is left
  for (const [x, want] of [[300, ['run', 'run, short stop', 'trot hop', 'pounce', 'standing spring']], [450, ['trot hop']]]) {
    const first = planRoll(a, x, [0, 1400], env);
    const rolls = mixWays(a, [0, 1400], env, first, { x });
    assert.deepEqual(rolls.map((r) => r.way.name), want, String(x));
    for (const r of rolls) {
      assert.ok(r.plan.arc.vx <= Math.max(first.plan.arc.vx, 1.5 * 120) && r.plan.arc.x0 > x, r.way.name);
      assert.ok(r.plan.arc.x1 <= first.plan.arc.x1 + 1 && r.plan.xe <= first.plan.xe + 1, r.way.name);
    }
  }
  // the order's chance comes with it, clamped
  assert.equal(checkOrder({ op: 'hoop', id: 3, chain: true, course: [ring(700)], mix: 7 }).mix, 1);
  assert.equal(checkOrder({ op: 'hoop', id: 3, hoop: ring(700) }).mix, 0);
});

test('a lap\'s pace holds unless the change from trot to run would then jerk: a short room on slow frames', () => {
  const run = { vA: 220, vB: 447, vRun: 447 };
  // [lap pace, room left for the change, frame step, the pace played]
  const cases = [
    [1.2, 300, 1 / 60, 1.2],
    [1.2, 40, 1 / 60, 1.2],
    [1.1, 300, 1 / 15, 1.1],
    [1.2, 30, 1 / 15, 1],
    [1.2, 60, 1 / 15, 1.03],
    [1, 30, 1 / 15, 1],
  ];
  for (const [pace, room, dt, want] of cases) assert.equal(lapPace(pace, { ...run, room, dt }), want, `${pace} ${room} ${dt}`);
  // no change of gait (a trot run-up): nothing to jerk
  assert.equal(lapPace(1.2, { vA: 220, vB: 220, vRun: 447, room: 10, dt: 1 / 15 }), 1.2);
});

test('a spring from the very spot she stands on: its mark within the push tolerance of her, or none', () => {
  const env = { G, vRun: 250, vTrot: 120, J: JUMP.dog };
  const a = { ring: ring(500), dir: 1, gy: FLOOR, H, breed: BREEDS.pitbull, fit: FIT['dog-pitbull'] };
  // the standing spring a short stretch gives, and spots around its mark
  const mark = planWays(a, [400, 2000], env);
  assert.equal(mark.way.name, 'standing spring');
  for (const [off, fits] of [[0, true], [-6, true], [5, true], [-30, true], [-200, false]]) {
    const x = mark.plan.xr + off;
    const r = planSpot(a, x, [300, 2000], env);
    assert.equal(!!r.plan, fits, `${off}: ${r.why}`);
    if (!r.plan) continue;
    assert.ok(Math.abs(r.plan.xr - x) <= pushTol(r.plan.arc.vx), `${off}: mark ${r.plan.xr} for ${x}`);
    assert.equal(r.plan.L, 0);
    assert.ok(clears({ ...a, tuck: r.tuck }, r.plan.arc), `${off}: clears the ring`);
  }
});

test('the ring plane\'s cut through her turned body, and the steep springs when no level jump fits', () => {
  const b = { len: 96, mid: 50, half: 30 };
  // a ring at 140 opening 64; [feet x, feet y, the opening left (null: the plane misses her)]
  for (const [fx, fy, want] of [[500, 40, -16], [500, 60, 4], [700, 40, null], [549, 40, null]]) {
    assert.equal(ringCut(500, 140, 64, fx, fy, 1, 0, b), want, `${fx},${fy}`);
  }
  // nose up: at the plane ahead of her feet the body is higher than level
  const up = ringCut(500, 140, 64, 470, 40, 1, 0.4, b);
  const level = ringCut(500, 140, 64, 470, 40, 1, 0, b);
  assert.ok(up > level, `${up} ${level}`);
  // mirrored heading, mirrored cut
  assert.ok(Math.abs(ringCut(500, 140, 64, 530, 40, -1, 0.4, b) - up) < 1e-9);

  // a floor ring with only a few body lengths of floor about it: no level way, a steep spring
  const env = { G, vRun: 250, vTrot: 120, J: JUMP.dog };
  for (const id of ['dog-pitbull', 'cat-dodozir']) {
    const a = { ring: ring(500, { y: FLOOR + 130 }), dir: 1, gy: FLOOR, H, breed: breedOf(id), fit: FIT[id] };
    const span = [430, 600];
    assert.equal(planWays(a, span, env).why, WHY.room, id);
    const r = planWays(a, span, env, { ways: STEEP });
    assert.ok(r.plan && r.way.pitched, `${id}: ${r.why}`);
    // every step of the flight near the plane: the turned body inside the opening
    const bb = body(H, FIT[id], r.tuck);
    const arc = r.plan.arc;
    let seen = 0;
    for (let i = 0; i <= 400; i++) {
      const t = (arc.T * i) / 400;
      const m = ringCut(500, a.ring.y, opening(a.ring), arc.x0 + arc.vx * t, FLOOR + arc.vy * t - (arc.G * t * t) / 2, 1, pitchOf(arc.vy - arc.G * t, arc.vx), bb);
      if (m === null) continue;
      seen++;
      assert.ok(m >= -1e-6, `${id}: ${m} at ${t}`);
    }
    assert.ok(seen > 0);
    assert.ok([r.plan.xr, r.plan.xe].every((x) => x >= span[0] && x <= span[1]));
  }
});

test('a wait for her order ends false when the order is taken back in any of its frames, the last one too', () => {
  // 0.1 s at 30 frames a second; the take-back lands between two of its frames, or after the last
  const frames = (takenBackAt) => {
    let owned = true;
    let k = 0;
    const g = waitOwned(() => owned, 0.1, () => 1 / 30);
    for (let r = g.next(); ; r = g.next()) {
      if (r.done) return { result: r.value, frames: k };
      k++;
      if (k === takenBackAt) owned = false;
    }
  };
  const n = frames(0).frames;
  assert.deepEqual(frames(0), { result: true, frames: n });
  for (let at = 1; at <= n; at++) assert.equal(frames(at).result, false, `taken back in frame ${at} of ${n}`);
});

// Dodozir's numbers on her page, and the floor about her: the other hoops wall it (half a body
// length and a little off each), as the page does
const DZ = { H: 94.6, breed: breedOf('cat-dodozir'), fit: FIT['cat-dodozir'], tail: TAIL['cat-dodozir'], gy: FLOOR };
const DZ_ENV = { G: 2600, vRun: 447, vTrot: 220, J: JUMP.cat };
const DZ_LEN = 1.2 * DZ.H;
function floorSpan(ring, hoops) {
  let lo = 0;
  let hi = 1400;
  for (const w of hoops) {
    if ((ring.rings || [ring]).some((r) => Math.abs(r.x - w.x) <= 1)) continue;
    if (w.x < ring.x) lo = Math.max(lo, w.x + DZ_LEN / 2 + 10); else hi = Math.min(hi, w.x - DZ_LEN / 2 - 10);
  }
  return [lo, hi];
}

test('close rings in one flight: the arc clears every ring of the group, taking off before the first and landing past the last', () => {
  // [pet, the rings' x, heading]
  const cases = [
    ['cat-dodozir', [600, 800], 1],
    ['cat-dodozir', [600, 800], -1],
    ['dog-pitbull', [600, 760], 1],
    ['dog-toyterrier', [600, 700], -1],
    ['dog-pitbull', [600, 700, 800], 1],
  ];
  for (const [id, xs, dir] of cases) {
    const g = ringGroup(xs.map((x) => ring(x)));
    assert.deepEqual([g.x, g.y, g.r, g.tilt, g.rings.length], [(xs[0] + xs.at(-1)) / 2, FLOOR + 100, 64, 0, xs.length]);
    const a = { ring: g, dir, gy: FLOOR, H: 80, breed: breedOf(id), fit: FIT[id], tail: TAIL[id] || null };
    const r = planWays(a, [0, 1400], { G, vRun: 250, vTrot: 120, J: id.startsWith('cat') ? JUMP.cat : JUMP.dog });
    assert.ok(r.plan, `${id} ${xs}: ${r.why}`);
    const arc = r.plan.arc;
    assert.ok(clears({ ...a, tuck: r.tuck }, arc), `${id} ${xs} ${dir}`);
    const first = dir > 0 ? xs[0] : xs.at(-1);
    const last = dir > 0 ? xs.at(-1) : xs[0];
    const len = 1.2 * 80;
    assert.ok((first - arc.x0) * dir >= 0.5 * len && (arc.x1 - last) * dir >= 0.5 * len, `${id} ${xs} ${dir}: ${arc.x0} ${arc.x1}`);
  }
  // a ring narrower than the others: the group opens only as wide as it
  assert.equal(ringGroup([ring(600), ring(700, { tilt: 35 })]).r, opening(ring(700, { tilt: 35 })));
  // her body turned with the arc takes one ring at a time
  const g = ringGroup([ring(600), ring(700)]);
  assert.equal(planArc(base({ ring: g, pitched: true })).why, 'a steep spring takes one ring at a time');
  assert.equal(planWays({ ...base({ ring: g }), G: undefined }, [550, 760], { G, vRun: 250, vTrot: 120, J: JUMP.dog }, { ways: STEEP }).why, WHY.group);
});

test('rolling on into a group: a take-off near ahead of her, flown from her trot on a ramp neither too short nor too hard', () => {
  const g = ringGroup([ring(700), ring(900)]);
  const a = { ...DZ, ring: g, dir: 1 };
  // [her x, the way (null: none takes off ahead of her)]
  const cases = [[300, 'run'], [560, 'group roll'], [600, null]];
  for (const [x, want] of cases) {
    const r = planRoll(a, x, [0, 1400], DZ_ENV);
    assert.equal(r.plan ? r.way.name : null, want, `${x}: ${r.why}`);
    if (!r.plan) continue;
    const arc = r.plan.arc;
    assert.ok(arc.x0 > x && clears({ ...a, tuck: r.tuck }, arc), String(x));
    if (want !== 'group roll') continue;
    assert.ok(arc.x0 - x <= 2 * DZ_LEN && (arc.x0 - x) % RUN.rollStepPt === 0, String(arc.x0 - x));
    const ramp = Math.min(JUMP.cat.lift - JUMP.cat.from, (2 * (arc.x0 - x)) / (DZ_ENV.vTrot + arc.vx));
    assert.ok(ramp >= RUN.rollRampMin && (arc.vx - DZ_ENV.vTrot) / ramp <= RUN.rollAccel, `${ramp} ${arc.vx}`);
  }
  // rings at different heights: no take-off is searched for them
  const uneven = ringGroup([ring(700), ring(900, { y: FLOOR + 100 + 24, h: 1 })]);
  assert.equal(planRoll({ ...DZ, ring: uneven, dir: 1 }, 560, [0, 1400], DZ_ENV).plan, undefined);
});

test('which rings go in one flight: close ones together, a far one alone, all by the order\'s chance, a walled one with the next', () => {
  const planFor = (x) => (r) => {
    const a = { ...DZ, ring: r, dir: x <= r.x ? 1 : -1 };
    return { ...planLevel(a, floorSpan(r, HOOPS), DZ_ENV), vTrot: DZ_ENV.vTrot };
  };
  const tooNear = (p, next, d) => !planRoll({ ...DZ, ring: next, dir: d }, runOnFrom(p.plan, d, DZ_ENV.vTrot), floorSpan(next, HOOPS), DZ_ENV).plan;
  let HOOPS;
  // [what, the order's x, other hoops' x, her x, on the floor, together and the chance drawn, the
  // rings of the flight, n, why]
  const cases = [
    ['two close rings', [600, 800], [], 300, true, [0, 0.5], [600, 800], 2, 'room'],
    ['two close rings, leftwards', [800, 600], [], 1100, true, [0, 0.5], [600, 800], 2, 'room'],
    ['a hoop not in the order walls the landing', [500, 1000], [640], 200, true, [0, 0.5], [500, 640], 1, 'room'],
    ['as walled, the order\'s one ring', [500], [640], 200, true, [0, 0.5], [500], 1, null],
    ['the next within 2.4 body lengths', [500, 750], [], 200, false, [0, 0.5], [500, 750], 2, 'near'],
    ['the next too near to run on into, on the floor', [500, 830], [], 200, true, [0, 0.5], [500, 830], 2, 'near'],
    ['as near on a window top', [500, 830], [], 200, false, [0, 0.5], [500], 1, null],
    ['a group that would leave her too near the next', [500, 750, 1000], [], 200, true, [0, 0.5], [500], 1, null],
    ['a group that leaves her room for the next', [500, 750, 1100], [], 200, true, [0, 0.5], [500, 750], 2, 'near'],
    ['a ring she runs on into', [500, 950], [], 200, true, [0, 0.5], [500], 1, null],
    ['a far ring', [500, 1100], [], 200, true, [0, 0.5], [500], 1, null],
    ['by the order\'s chance', [500, 900], [], 200, true, [1, 0], [500, 900], 2, 'chance'],
    ['the chance not drawn', [500, 900], [], 200, true, [0.3, 0.5], [500], 1, null],
  ];
  for (const [what, xs, others, x, floor, [together, drawn], want, n, why] of cases) {
    const rings = xs.map((v) => ring(v));
    HOOPS = rings.concat(others.map((v) => ring(v)));
    const walls = HOOPS.map((r) => ({ ...r, foot: FLOOR }));
    const f = closeFlight(rings, 0, { x, gy: FLOOR, walls, len: DZ_LEN, floor, together, plan: planFor(x), tooNear, random: () => drawn });
    assert.deepEqual([(f.ring.rings || [f.ring]).map((r) => r.x), f.n, f.why], [want, n, why], what);
    if (f.ring.rings) assert.ok(planFor(x)(f.ring).plan, what);
  }
});
