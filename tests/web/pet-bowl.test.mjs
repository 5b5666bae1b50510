// The bowl's pure part: the spot search, what the shuffle learns, the arcs of crumbs and drips,
// the meal's limits and the fade that a new meal outlives.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as B from '../../web/3d/lib/pet/bowlcore.js';

const seq = (...xs) => { let i = 0; return () => xs[i++ % xs.length]; };

test('the spot: a clear side through the spacing rule, taken at random', () => {
  const spot = (x) => x;
  const both = B.sideSpot({ x: 500, CAT_PX: 100, floor: [95, 905], spot, rnd: seq(0, 0.9) });
  assert.equal(both.off, 260);
  assert.equal(both.x, 240, 'the left candidate by the second random number');
  const right = B.sideSpot({ x: 150, CAT_PX: 100, floor: [95, 905], spot, rnd: seq(0.5, 0.1) });
  assert.equal(right.x, 150 + 330, 'the left side has no room: the right');
  const taken = B.sideSpot({ x: 500, CAT_PX: 100, floor: [95, 905], spot: (x) => (x > 500 ? null : x - 12), rnd: seq(0, 0) });
  assert.equal(taken.x, 228, 'the spacing rule moves it off a pet; the right side is taken');
  const none = B.sideSpot({ x: 500, CAT_PX: 100, floor: [95, 905], spot: () => null, rnd: seq(0) });
  assert.equal(none.x, null);
});

test('the stance search: cheapest stance on her stretch, turning when she must', () => {
  const base = { x: 500, face: 1, seg: [300, 700], M: 16, reachX: 84, turnRun: 30, rimClear: () => true };
  const here = B.stanceSearch({ ...base, free: () => true });
  assert.deepEqual([here.stance, here.face, here.cost], [500, 1, 0]);
  // pets close on her right: no rim clear ahead that way, she turns (a free turning spot)
  const left = B.stanceSearch({ ...base, free: () => true, rimClear: (bx) => bx < 500 });
  assert.equal(left.face, -1);
  assert.ok(left.cost >= 1000 && left.cost < 2000 && left.turn);
  // only a quarter margin frees a spot
  const tight = B.stanceSearch({ ...base, free: (x, m) => m < 16 && x === 520 });
  assert.equal(tight.stance, 520);
  assert.equal(B.stanceSearch({ ...base, free: () => false }), null);
});

test('the learned run-out stays within 6..40 and the turn run within 0..60', () => {
  assert.equal(B.learnRunOut(16, 2), 14.4);
  assert.equal(B.learnRunOut(16, 25), 25);
  assert.equal(B.learnRunOut(6, 0), 6);
  assert.equal(B.learnRunOut(40, 90), 40);
  let r = 16;
  for (let i = 0; i < 50; i++) r = B.learnRunOut(r, 0);
  assert.equal(r, 6);
  assert.equal(B.learnTurnRun(-5), 0);
  assert.equal(B.learnTurnRun(75), 60);
  assert.equal(B.learnTurnRun(31), 31);
});

test('the bowl profile: rim at the top, inner floor below it, nothing past the rim', () => {
  assert.ok(Math.abs(B.RIM_R - 0.2125) < 1e-12);
  assert.ok(Math.abs(B.INNER_R - 0.17) < 1e-12);
  assert.ok(B.solidTop(B.RIM_R) > B.solidTop(B.INNER_R));
  assert.equal(B.solidTop(B.RIM_R + 0.01), -Infinity);
  assert.ok(Math.abs(B.solidTop(0) - 0.016 * 1.35) < 1e-12);
});

test('a crumb from a mouth just above the rim gets retried arcs, and none when nothing clears', () => {
  const U = 200;
  const G = 2600;
  const rimTop = B.solidTop(B.RIM_R) * U;
  // from just above the rim, across it to the inside: a flat throw would clip the rim
  const from = [B.RIM_R * U + 2, rimTop + 1, 0];
  const to = [0.05 * U, 0.05 * U, 0];
  const arc = B.throwArc(from, to, 0, { G, U, extra: 2 });
  assert.ok(arc && arc.vy >= 20, `a flat throw clips the rim; retried until it clears (vy ${arc && arc.vy})`);
  assert.equal(B.throwArc([0, 0.02 * U, 0], [B.RIM_R * U + 5, -1, 0], 0, { G, U, extra: 100 }), null, 'never clear: no bit');
});

test('at most 7 crumbs and 12 drips a meal', () => {
  const b = B.makeBudget();
  let crumbs = 0;
  let drips = 0;
  for (let i = 0; i < 30; i++) { if (b.take('crumb')) crumbs++; if (b.take('drip')) drips++; }
  assert.deepEqual([crumbs, drips], [7, 12]);
});

test('a new feed while the old bowl still fades is not hidden by the old fade\'s end', () => {
  const s = B.makeShowing();
  s.show();
  s.leave(1.2);
  assert.equal(s.step(0.6), false);
  s.show();
  assert.equal(s.step(1), false);
  assert.equal(s.shown, true);
  assert.equal(s.fade, 1);
  s.leave(0.8);
  assert.equal(s.step(0.5), false);
  assert.equal(s.step(0.5), true);
  assert.equal(s.shown, false);
});

test('the pop-in overshoots a little and never vanishes', () => {
  assert.equal(B.popScale(0), 0.01);
  assert.ok(B.popScale(0.7) > 0.7);
  assert.equal(B.popScale(1), 1);
});

// Runs a meal's clips frame by frame through the bit clock: [clip, seconds] in turn; answers each
// bit with the time into its clip.
function meal(kind, clips, between) {
  const k = B.makeBitClock(between, () => 0.5);
  const out = [];
  let now = 0;
  clips.forEach(([clip, secs], run) => {
    for (let t = 0; t < secs - 1e-9; t += 1 / 30) { for (const bit of k.due(clip, kind, now)) out.push({ bit, clip, into: t, run }); now += 1 / 30; }
  });
  return out;
}

test('the meal\'s bits keep each clip\'s rhythm from the clip\'s start, in every bout', () => {
  const bout = (clip) => [['EatDrink_start', 1.5], [clip, 4.5], ['EatDrink_end', 1], ['Idle_1', 1]];
  for (const [name, between] of [['earliest', (a) => a], ['latest', (a, b) => b]]) {
    const food = meal('food', [...bout('Eating'), ...bout('Eating'), ...bout('Eating')], between);
    assert.ok(food.every((b) => b.bit === 'crumb' && b.clip === 'Eating'), name);
    // each bout's first crumb 0.8 to 1.6 s into it, then every 1.4 to 3 s
    const firsts = food.filter((b, i) => i === 0 || b.run !== food[i - 1].run);
    assert.equal(firsts.length, 3, `${name}: a first crumb in every bout`);
    for (const b of firsts) assert.ok(b.into >= 0.8 - 1e-9 && b.into <= 1.6 + 0.04, `${name}: first crumb ${b.into.toFixed(2)} s in`);
    const water = meal('water', [...bout('Drinking'), ...bout('Drinking')], between);
    const ripples = water.filter((b) => b.bit === 'ripple');
    for (const [i, b] of ripples.entries()) {
      const gap = i && ripples[i - 1].run === b.run ? b.into - ripples[i - 1].into : b.into;
      assert.ok(b.clip === 'Drinking' && gap >= 0.35 - 1e-9 && gap <= 0.6 + 0.04, `${name}: a ripple ${gap.toFixed(2)} s after the last or the clip's start`);
    }
    const drips = water.filter((b) => b.bit === 'drip' && b.clip === 'Drinking');
    for (const b of drips.filter((d, i) => i === 0 || d.run !== drips[i - 1].run)) assert.ok(b.into >= 0.6 - 1e-9 && b.into <= 1.2 + 0.04, `${name}: first drip ${b.into.toFixed(2)} s in`);
    // the head up: 2 drips to come (rnd 0.5), off the chin after each bout
    assert.equal(water.filter((b) => b.bit === 'drip' && b.clip !== 'Drinking').length, 4, name);
  }
});

test('a resting crumb falls onto the sinking food under g, faster as it goes, and stops on it', () => {
  const g = 2600, dt = 1 / 30;
  let [y, v] = [40, 0];
  const ys = [];
  for (let i = 0; i < 6; i++) { [y, v] = B.fallOnto(y, v, 0, g, dt); ys.push(y); }
  const drops = ys.map((q, i) => (i ? ys[i - 1] : 40) - q);
  for (let i = 1; i < 4; i++) assert.ok(drops[i] > drops[i - 1], `it speeds up: ${drops.map((d) => d.toFixed(2))}`);
  assert.ok(Math.abs(40 - ys[3] - 0.5 * g * (4 * dt) ** 2) < 0.5 * g * dt * dt * 4 + 1, 'about ½ g t² in t');
  assert.deepEqual(B.fallOnto(ys[5], v, 0, g, dt), [0, 0], 'it lands on the food and stops');
  // on the food as it sinks a little each frame: it follows it down, never under it
  [y, v] = [10, 0];
  for (let i = 0; i < 60; i++) { const top = 10 - 0.05 * i; [y, v] = B.fallOnto(y, v, top, g, dt); assert.ok(y >= top && y - top < 0.06); }
});
