// The quadruped page's pure part: surfaces and bounds, the task runner, the reflexes' gates, the
// command words and the mid-air deferral, the clip table, and the carry's numbers.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as C from '../../web/3d/lib/core/petcore.js';

const scr = { w: 1000, h: 600, floor: 40, menu: 25, left: 0, right: 1000 };
const CAT_PX = 100;

test('the page address gives the size unit and the start x', () => {
  for (const [q, k] of [['?size=s', 0.75], ['?size=l', 1.25], ['?size=m', 1], ['?size=', 1], ['', 1], ['?size=xl', 1]]) assert.equal(C.sizeK(q), k, q);
  for (const [q, x] of [['?x=120', 120], ['?x=', null], ['?x=abc', null], ['?x=%20', null], ['', null], ['?x=-3.5', -3.5]]) assert.equal(C.startX(q), x, q);
});

test('turn rate and step take pet.json only within their ranges', () => {
  assert.deepEqual(C.turnConsts({ turn: { rate: 2, step: 1.5 } }), { rate: 2, step: 1.5 });
  assert.deepEqual(C.turnConsts({ turn: { rate: 9, step: 0.1 } }), { rate: 1.45, step: 1 });
  assert.deepEqual(C.turnConsts({ turn: { rate: '2' } }), { rate: 1.45, step: 1 });
  assert.deepEqual(C.turnConsts({}), { rate: 1.45, step: 1 });
});

test('window tops are cut by the windows in front of them and short pieces dropped', () => {
  const wins = [
    { id: 1, x0: 400, x1: 700, top: 350, bottom: 100 },   // in front, its body covers 2's top
    { id: 2, x0: 0, x1: 1000, top: 300, bottom: 50 },
    { id: 6, x0: 100, x1: 300, top: 250, bottom: 50 },    // too short a top
    { id: 3, x0: 0, x1: 500, top: 150, bottom: 0 },       // top too low (floor + 1.3 CAT_PX = 170)
    { id: 4, x0: 0, x1: 500, top: 500, bottom: 0 },       // top too high (600 - 25 - 105 = 470)
  ];
  const segs = C.topSegments(wins, scr, CAT_PX);
  assert.deepEqual(segs.map((s) => [s.id, s.a, s.b]), [[1, 400, 700], [2, 0, 370], [2, 730, 1000]]);
  // a window whose bottom is above this top + 1.05 CAT_PX does not cut it
  const high = C.topSegments([{ id: 5, x0: 300, x1: 500, top: 480, bottom: 420 }, { id: 2, x0: 100, x1: 900, top: 300, bottom: 50 }], scr, CAT_PX);
  assert.deepEqual(high.filter((s) => s.id === 2).map((s) => [s.a, s.b]), [[100, 900]]);
});

test('bounds on the floor, on a window and with an open side', () => {
  assert.deepEqual(C.floorBounds(scr, CAT_PX), [95, 905]);
  assert.deepEqual(C.moveBounds(scr, CAT_PX, 70, { support: { kind: 'floor' }, x: 500 }), [70, 930]);
  const seg = { id: 2, a: 100, b: 420, top: 300 };
  assert.deepEqual(C.moveBounds(scr, CAT_PX, 70, { support: { kind: 'win', id: 2 }, seg, x: 200 }), [150, 370]);
  assert.deepEqual(C.moveBounds(scr, CAT_PX, 70, { support: { kind: 'win', id: 2 }, seg: null, x: 200 }), [200, 200]);
  assert.deepEqual(C.targetBounds(scr, CAT_PX, { support: { kind: 'win', id: 2 }, seg, x: 200 }), [180, 340]);
  assert.deepEqual(C.targetBounds(scr, CAT_PX, { support: { kind: 'floor' }, x: 0, corridor: [10, 20] }), [10, 20]);
  const open = { side: -1, lo: -160, hi: -158 };
  assert.deepEqual(C.moveBounds(scr, CAT_PX, 70, { support: { kind: 'floor' }, x: -160, open }), [-230, 930]);
  assert.deepEqual(C.floorBounds(scr, CAT_PX, { open }), [-160, 905]);
  const wall = (lo, hi) => [lo, Math.min(hi, 600)];
  assert.deepEqual(C.floorBounds(scr, CAT_PX, { wall }), [95, 600]);
  assert.equal(C.curSeg([seg], { kind: 'win', id: 2 }, 110, CAT_PX), null);
  assert.equal(C.curSeg([seg], { kind: 'win', id: 2 }, 130, CAT_PX), seg);
});

test('motion never pushes a body past a bound and never snaps it in', () => {
  assert.equal(C.clampWidened(980, 900, 70, 930), 930);
  assert.equal(C.clampWidened(30, 20, 70, 930), 30);    // outside already: may move, not snapped
  assert.equal(C.clampWidened(10, 20, 70, 930), 20);    // but not further out
});

test('the support under a falling pet: the highest top under its lowest paw, wide enough, else the floor', () => {
  const segs = [{ id: 1, a: 100, b: 400, top: 300 }, { id: 2, a: 100, b: 400, top: 200 }, { id: 3, a: 380, b: 700, top: 250 }];
  assert.deepEqual(C.surfaceUnder(segs, 200, 320, scr, CAT_PX), { kind: 'win', id: 1, top: 300, app: undefined });
  assert.equal(C.surfaceUnder(segs, 200, 260, scr, CAT_PX).id, 2);
  assert.equal(C.surfaceUnder(segs, 360, 260, scr, CAT_PX).kind, 'floor', 'too near the end of 1 and 2, not on 3');
  assert.deepEqual(C.surfaceUnder([], 500, 900, scr, CAT_PX), { kind: 'floor', top: 40 });
});

test('a fall ends righted on its support, and at the 10 s cap whatever it is doing', () => {
  const base = { h: 0, clamped: true, y: 40, top: 40, same: true };
  assert.equal(C.fallOutcome({ ...base, t: 1 }), 'land');
  assert.equal(C.fallOutcome({ ...base, t: 1, h: 0.2 }), 'fall');
  assert.equal(C.fallOutcome({ ...base, t: 1, same: false }), 'fall');
  assert.equal(C.fallOutcome({ ...base, t: 1, clamped: false, y: 40.4 }), 'land');
  assert.equal(C.fallOutcome({ ...base, t: 1, clamped: false, y: 300 }), 'fall');
  // stuck over a support that keeps changing under it: the cap lands it
  assert.equal(C.fallOutcome({ ...base, t: 10, same: false, clamped: false, y: 300 }), 'cap');
});

test('the pointer: moved only past 2 points, travel over a span, 1.5 s of history', () => {
  const p = C.makePointer();
  p.set(100, 100, 0);
  p.set(101, 100.5, 0.1);
  assert.equal(p.movedAt, 0);
  p.set(130, 140, 0.2);
  assert.equal(p.movedAt, 0.2);
  assert.equal(p.travel(0.15, 0.2), Math.hypot(29, 39.5));
  p.set(130, 140, 2);
  assert.equal(p.hist.length, 1);
  assert.equal(p.still(3), 2.8);
});

test('the task runner steps one generator a frame and reports its end once', () => {
  const labels = [];
  const T = C.makeTasks((l) => labels.push(l));
  let steps = 0;
  T.run((function* g() { steps++; yield; steps++; })(), 'life');
  assert.equal(T.step(), false);
  assert.equal(T.step(), true);
  assert.equal(steps, 2);
  // a task that replaces itself while stepping is not reported finished
  T.run((function* h() { T.run((function* k() { yield; })(), 'pet'); })(), 'cmd click');
  assert.equal(T.step(), false);
  assert.equal(T.label, 'pet');
  assert.deepEqual(labels, ['life', 'cmd click', 'pet']);
});

const calm = {
  press: { down: false, drag: false, t0: 0 }, clock: 100, locked: false, pose: 'stand', quiet: false, task: 'life',
  away: false, idle: 0, overBody: false, travel08: 0, travel05: 0, chill: false, zone: true, lastFollow: -60,
  lastPounce: -60, dx: 300, still: 0, CAT_PX: 100, enterExitFree: false,
};

test('the reflexes act in their order, each behind its gates', () => {
  const cases = [
    [{}, null],
    [{ press: { down: true, drag: false, t0: 99.6 } }, 'pickup'],
    [{ press: { down: true, drag: false, t0: 99.8 } }, null],
    [{ press: { down: true, drag: true, t0: 0 } }, null],
    [{ locked: true, idle: 200 }, null],
    [{ pose: 'air', idle: 200 }, null],
    [{ task: 'hoop', idle: 200 }, null],
    [{ away: true, idle: 1, task: 'away' }, 'back'],
    [{ away: true, idle: 5, task: 'away', overBody: true, travel08: 99 }, null],
    [{ idle: 90 }, 'away'],
    [{ idle: 90, task: 'feed' }, null],
    [{ idle: 90, task: 'cmd sit', overBody: true, travel08: 40 }, 'pet'],
    [{ overBody: true, travel08: 31 }, 'pet'],
    [{ overBody: true, travel08: 31, task: 'pet' }, null],
    [{ travel05: 61 }, 'follow'],
    [{ travel05: 61, lastFollow: 85 }, null],
    [{ travel05: 61, dx: 120 }, null],
    [{ travel05: 61, chill: true }, null],
    [{ travel05: 61, zone: false }, null],
    [{ travel05: 61, task: 'climb' }, null],
    [{ still: 2 }, 'pounce'],
    [{ still: 2, pose: 'lie' }, null],
    [{ still: 7 }, null],
    [{ still: 2, lastPounce: 80 }, null],
    [{ still: 2, dx: 800 }, null],
    [{ still: 2, task: 'enter' }, null],
    [{ still: 2, task: 'enter', enterExitFree: true }, 'pounce'],
    [{ still: 2, quiet: true }, null],
  ];
  for (const [over, want] of cases) assert.equal(C.reflex({ ...calm, ...over }), want, JSON.stringify(over));
});

test('command words: where each goes, the Chill pause words and the mid-air deferral', () => {
  const w = (c) => C.splitWord(c);
  const calmS = { quiet: false, locked: false, air: false };
  assert.deepEqual(w('  sit   20 '), { word: 'sit', args: ['20'] });
  assert.equal(C.routeWord(w('coat live'), { ...calmS, locked: true }), 'now');
  assert.equal(C.routeWord(w('design 2'), { ...calmS, quiet: true }), 'now');
  assert.equal(C.routeWord(w('exit off'), { ...calmS, quiet: true }), 'now');
  assert.equal(C.routeWord(w('exit left'), { ...calmS, quiet: true }), 'held');
  assert.equal(C.routeWord(w('feed'), { ...calmS, locked: true }), 'defer');
  assert.equal(C.routeWord(w('feed'), { ...calmS, air: true }), 'defer');
  assert.equal(C.routeWord(w('feed'), calmS), 'run');
  assert.equal(C.pausesChill(w('feed')), true);
  assert.equal(C.pausesChill(w('feed off')), false);
  assert.equal(C.pausesChill(w('coat live')), false);
  assert.equal(C.pausesChill(w('clip Idle_3')), true);
  const kept = { word: 'feed', at: 1000 };
  assert.equal(C.pendingDue(kept, 5000, { locked: true, air: false }), null);
  assert.equal(C.pendingDue(kept, 5000, { locked: false, air: false }), 'run');
  assert.equal(C.pendingDue(kept, 11001, { locked: true, air: true }), 'drop');
  assert.equal(C.pendingDue(kept, 11001, { locked: false, air: false }), 'drop');
  assert.equal(C.pendingDue(null, 0, calmS), null);
});

// A length is a plain decimal number of seconds; anything else (negative, hexadecimal, exponent,
// empty) is the word's default, and a length past the cap is the cap.
test('sit and sleep lengths', () => {
  for (const [a, sit, sleep] of [
    [undefined, 20, 30], ['0', 20, 30], ['x', 20, 30], ['', 20, 30], [' ', 20, 30],
    ['-5', 20, 30], ['-0', 20, 30], ['0x10', 20, 30], ['1e9', 20, 30], ['+5', 20, 30], ['5.', 20, 30], ['Infinity', 20, 30],
    ['45', 45, 45], ['2.5', 2.5, 2.5], ['007', 7, 7], ['120', 120, 120],
    ['500', 120, 500], ['600', 120, 600], ['601', 120, 600], ['99999999999', 120, 600],
  ]) {
    assert.equal(C.sitSeconds(a), sit, `sit ${a}`);
    assert.equal(C.sleepSeconds(a), sleep, `sleep ${a}`);
  }
});

test('a seat plan is cleaned: only exact true counts, a seat needs finite numbers', () => {
  assert.deepEqual(C.chillClean({ on: true, win: 4, x: 300, home: true }), { on: true, win: 4, x: 300, home: true });
  assert.deepEqual(C.chillClean({ on: 1, win: 4, x: 300 }), { on: false, win: null, x: null, home: false });
  assert.deepEqual(C.chillClean({ on: true, win: 4, x: NaN, home: true }), { on: true, win: null, x: null, home: false });
  assert.deepEqual(C.chillClean({ on: true, win: 4, x: 3, home: 'yes' }).home, false);
  assert.deepEqual(C.chillClean('off').on, false);
});

test('the toy word is refused with the first reason that applies', () => {
  const s = { quiet: false, locked: false, pose: 'stand', chill: false, away: false, pressed: false, overBody: false, task: 'life',
    onFloor: true, zone: true, ptrY: 60, groundY: 40, dx: 300, CAT_PX: 100 };
  const cases = [[{}, null], [{ quiet: true, locked: true }, 'quiet'], [{ locked: true }, 'mid-air'], [{ chill: true }, 'chill'],
    [{ away: true }, 'away'], [{ pressed: true }, 'pressed'], [{ overBody: true }, 'pointer on her'], [{ task: 'cmd sit' }, 'busy: cmd sit'],
    [{ pose: 'lie' }, 'pose lie'], [{ zone: false }, 'wrong level'], [{ onFloor: false, zone: false, ptrY: 300, groundY: 100 }, null],
    [{ onFloor: false, ptrY: 330, groundY: 100 }, 'wrong level'], [{ dx: 50 }, 'out of range'], [{ dx: 950 }, 'out of range']];
  for (const [over, want] of cases) assert.equal(C.toyRefusal({ ...s, ...over }), want, JSON.stringify(over));
});

test('quiet words and the busy flag of the chill report', () => {
  assert.deepEqual(C.parseQuiet(['out', 'left']), { phase: 'out', side: 'left' });
  assert.equal(C.parseQuiet(['out']), null);
  assert.equal(C.parseQuiet(['gone', 'left']), null);
  const s = { started: true, locked: false, carried: false, pressed: false, pose: 'stand', quiet: false, task: 'life' };
  assert.equal(C.chillBusy(s), false);
  for (const over of [{ started: false }, { locked: true }, { carried: true }, { pose: 'air' }, { quiet: true }, { task: 'feed' }, { task: 'down' }]) {
    assert.equal(C.chillBusy({ ...s, ...over }), true, JSON.stringify(over));
  }
});

test('clipOf: the own turn clip, the exact name after the last bar, then the aliases', () => {
  const model = ['Armature|Idle_1', 'Walk_F_IP', 'Sitting_start', 'Attack_F', 'TurnL_calm', 'Sit_end'];
  const t = C.makeClipTable(model, { alias: C.DOG_ALIAS, chain: C.DOG_CHAIN, turn: { L: 'TurnL_calm', R: 'TurnR_missing' } });
  assert.equal(t.clipOf('Idle_1'), 'Armature|Idle_1');
  assert.equal(t.clipOf('Walk_L_IP'), 'TurnL_calm');
  assert.equal(t.clipOf('Walk_R_IP'), null);
  assert.equal(t.clipOf('Sit_start'), 'Sitting_start');
  assert.equal(t.clipOf('Attack_Crouch_IP'), 'Attack_F', 'Attack_J missing, the next alias');
  assert.equal(t.clipOf('Nope'), null);
  assert.deepEqual(t.chainOf('Trans_Sit_LieSide'), ['Sit_end', 'Lie_side_start']);
  assert.equal(t.chainOf('Sit_end'), null);
  const exact = C.makeClipTable(model);
  assert.equal(exact.clipOf('Sit_start'), null, 'exact names only: a clip she lacks is a behaviour she lacks');
  assert.equal(exact.chainOf('Trans_Sit_LieSide'), null);
  const own = C.makeClipTable(['Trans_Sit_LieSide', 'Sit_end'], { chain: C.DOG_CHAIN });
  assert.equal(own.chainOf('Trans_Sit_LieSide'), null, 'a model with the single clip plays it');
});

test('bone renames apply only where the page name is free, and ear tracks go from two clips', () => {
  assert.deepEqual(C.renamesFor(['claws_fL', 'claw_fR', 'claws_fR', 'Tail_01', 'head']), [['claws_fL', 'claw_fL'], ['Tail_01', 'tail_01']]);
  assert.equal(C.dropsEarTracks('Armature|Idle_3'), true);
  assert.equal(C.dropsEarTracks('Idle_1'), false);
});

test('weighted picks skip the last acts and follow the weights', () => {
  const table = [['a', 1], ['b', 3], ['c', 0]];
  assert.equal(C.pickWeighted(table, 0.1), 'a');
  assert.equal(C.pickWeighted(table, 0.3), 'b');
  assert.equal(C.pickWeighted(table, 0.1, ['a']), 'b');
  assert.equal(C.pickWeighted(table, 0.5, ['a', 'b']), null);
});

test('the carry: the swing stays within its limit and a release never throws up', () => {
  let a = 0;
  let w = 0;
  for (let i = 0; i < 30; i++) [a, w] = C.swingStep(a, w, 40000, 1, 1 / 30, 45);
  assert.ok(Math.abs(a) <= C.SWING_MAX + 1e-12);
  [a, w] = C.swingStep(-0.25, -5, 99999, 1, 1 / 30, 45);
  assert.equal(a, -C.SWING_MAX);
  assert.equal(w, 0);
  assert.deepEqual(C.releaseVelocity(100, 900, 100), [60, 0]);
  assert.deepEqual(C.releaseVelocity(-2000, -2000, 100), [-300, -300]);
  assert.ok(Math.abs(C.fallTime(1300) - 1) < 1e-9);
});

test('the held head looks round: a new target on its timer, toward a fast hand, else anywhere within 0.8 rad', () => {
  const s0 = C.headLookStart(5);
  assert.deepEqual(s0, { angle: 0, target: 0, next: 5.6 });
  // before its time the target stays and the head eases toward it at 4 a second
  const held = C.headLookStep({ angle: 0.2, target: 0.6, next: 6 }, { clock: 5.9, dt: 0.05, hvx: 900, hvy: 0, rnd: () => 0.99 });
  assert.deepEqual([held.target, held.next], [0.6, 6]);
  assert.ok(Math.abs(held.angle - (0.2 + 0.4 * 0.2)) < 1e-12);
  assert.equal(C.headLookStep({ angle: 0, target: 0.5, next: 9 }, { clock: 1, dt: 0.5, hvx: 0, hvy: 0, rnd: () => 0 }).angle, 0.5, 'a long step arrives, never overshoots');
  const pick = (hvx, hvy, r) => C.headLookStep({ angle: 0, target: 0, next: 2 }, { clock: 2, dt: 0, hvx, hvy, rnd: () => r });
  for (const [hvx, hvy, r, target] of [
    [300, 0, 0.5, 0.6], [-300, 0, 0.5, -0.6], [200, -200, 0.1, 0.6],   // faster than 250: toward the hand's sideways motion
    [250, 0, 0, -0.8], [100, 100, 0.999999, 0.8 * 0.999998], [0, 0, 0.5, 0],   // 250 or slower: random within 0.8 rad
  ]) assert.ok(Math.abs(pick(hvx, hvy, r).target - target) < 1e-9, `${hvx},${hvy} r ${r}`);
  assert.ok(Math.abs(pick(0, 0, 0).next - 2.8) < 1e-12);
  assert.ok(Math.abs(pick(0, 0, 0.999999).next - 4.2) < 1e-5);
  // a run: targets change every 0.8 to 2.2 s and the head never turns past them
  let r = 0.37;
  const rnd = () => (r = (r * 9301 + 0.49297) % 1);
  let s = C.headLookStart(0);
  const changes = [];
  for (let t = 0; t < 30; t += 1 / 30) {
    const next = s.next;
    s = C.headLookStep(s, { clock: t, dt: 1 / 30, hvx: 0, hvy: 0, rnd });
    if (s.next !== next) changes.push(t);
    assert.ok(Math.abs(s.angle) <= 0.8 + 1e-12);
  }
  assert.ok(Math.abs(changes[0] - 0.6) < 0.04, 'the first look 0.6 s after the pick-up');
  for (let i = 1; i < changes.length; i++) {
    const gap = changes[i] - changes[i - 1];
    assert.ok(gap >= 0.8 - 1e-9 && gap <= 2.2 + 1 / 30, `gap ${gap}`);
  }
});

test('the paws carry the body: the mean slide of planted paws under a gait, the median under a strike', () => {
  const floors = [0, 0, 0, 0];
  const at = (xs, ys, down = [true, true, true, true]) => xs.map((x, j) => (x === null ? null : { x, y: ys[j], down: down[j] }));
  const base = { floors, pace: 50, face: 1, dt: 0.1, yaw: Math.PI / 2 };
  // walking right: two planted paws slide back 2 and 4 points, two swing forward in the air
  let r = C.pawStep({ ...base, lock: true, grip: false, prev: at([0, 10, 20, 30], [0, 0, 0, 0]), now: at([-2, 6, 25, 35], [0.5, 1, 8, 8]) });
  assert.deepEqual(r.down, [true, true, false, false]);
  assert.equal(r.dx, 3);
  // no paw planted under a gait: the body goes at the pace along its yaw
  r = C.pawStep({ ...base, lock: true, grip: false, prev: at([0, 0, 0, 0], [9, 9, 9, 9]), now: at([1, 1, 1, 1], [9, 9, 9, 9]) });
  assert.deepEqual([r.down, Math.abs(r.dx - 5) < 1e-12], [[false, false, false, false], true]);
  // a paw just above its floor counts as planted only while it sweeps back fast enough (3 pt / 0.1 s > 0.4 x pace)
  r = C.pawStep({ ...base, lock: true, grip: false, prev: at([10, 10, 10, 10], [3, 3, 3, 3]), now: at([7, 9, 13, null], [3, 3, 3, 0]) });
  assert.deepEqual(r.down, [true, false, false, false]);
  // a strike rakes one paw back while three stay put: the median slide, so the body stays
  r = C.pawStep({ ...base, lock: false, grip: true, prev: at([0, 10, 20, 30], [0, 0, 0, 0]), now: at([-6, 10, 20, 30], [0, 0, 0, 0]) });
  assert.equal(Math.abs(r.dx), 0);
  assert.equal(r.lift, 0);
  // a strike that presses a paw 2.5 under its floor lifts the body by 2.5; a gait never lifts
  r = C.pawStep({ ...base, lock: false, grip: true, prev: at([0, 10, 20, 30], [0, 0, 0, 0]), now: at([0, 10, 20, 30], [0, -2.5, -1, 0]) });
  assert.equal(r.lift, 2.5);
  r = C.pawStep({ ...base, lock: true, grip: false, prev: at([0, 10, 20, 30], [0, 0, 0, 0]), now: at([0, 10, 20, 30], [0, -2.5, -1, 0]) });
  assert.equal(r.lift, 0);
  // neither gait nor strike: the paws do not move the body
  r = C.pawStep({ ...base, lock: false, grip: false, prev: at([0, 10, 20, 30], [0, 0, 0, 0]), now: at([-6, 4, 20, 30], [0, 0, 0, 0]) });
  assert.equal(r.dx, 0);
});

test('her canvas: kept while she breathes inside it, moved when she walks out of it, resized when she outgrows it or long takes a small part of it', () => {
  const G = 0.6 * CAT_PX;
  const inside = (v, p) => p.x >= v.x && p.y >= v.y && p.x + p.w <= v.x + v.w && p.y + p.h <= v.y + v.h;
  // run a list of patches through the rule; answers the views and the frames it fitted afresh
  const run = (patches, view = null) => {
    let tooBig = 0;
    const fits = [];
    const views = patches.map((p, i) => {
      const r = C.canvasView(view, p, scr, G, tooBig);
      if (r.view !== view) fits.push(i);
      view = r.view; tooBig = r.tooBig;
      assert.ok(inside(view, p), `frame ${i}: the patch lies inside the canvas`);
      assert.ok(view.x >= 0 && view.y >= 0 && view.x + view.w <= scr.w && view.y + view.h <= scr.h, `frame ${i}: within the screen`);
      return view;
    });
    return { views, fits };
  };
  const frames = (n, f) => Array.from({ length: n }, (_, i) => f(i));
  // lying and breathing: a patch 199 x 63 swelling and drifting by a pixel and a half, for 20 s
  const lying = (i, x = 400) => ({ x: x + 1.5 * Math.sin(i / 7), y: 30 + Math.sin(i / 11), w: 199 + 1.5 * Math.sin(i / 5), h: 63 + Math.cos(i / 9) });
  assert.deepEqual(run(frames(600, (i) => lying(i))).fits, [0], 'one fit, then the canvas stays as it is');
  // walking right 3 px a frame: fitted afresh only on the frames the patch left the canvas
  const walk = run(frames(230, (i) => ({ x: 100 + 3 * i, y: 35, w: 180, h: 110 })));
  assert.ok(walk.fits.length > 1 && walk.fits.length < 30, `a few fits on the way (${walk.fits.length})`);
  assert.equal(new Set(walk.views.map((v) => `${v.w}x${v.h}`)).size, 1, 'moved on the way, never resized');
  // from lying to standing the canvas grows, once
  const up = run([...frames(60, (i) => lying(i)), ...frames(60, () => ({ x: 400, y: 30, w: 190, h: 160 }))]);
  assert.deepEqual(up.fits, [0, 60]);
  // standing, then lying down: the standing canvas holds the lying patch within twice a fresh
  // fit's area, so it stays; a pet curled to a third of that is fitted afresh after 45 frames
  const stand = { x: 400, y: 30, w: 190, h: 160 };
  const st = run([stand, ...frames(100, (i) => lying(i))]);
  assert.deepEqual(st.fits, [0]);
  const small = { x: 440, y: 30, w: 60, h: 40 };
  const sm = run([stand, ...frames(100, () => small)]);
  assert.deepEqual(sm.fits, [0, 46]);
  assert.ok(sm.views.at(-1).w * sm.views.at(-1).h < st.views.at(-1).w * st.views.at(-1).h / 2);
  // at the screen's corner the fit is cut to the screen
  const corner = C.canvasView(null, { x: 5, y: 2, w: 100, h: 60 }, scr, G, 0).view;
  assert.deepEqual([corner.x, corner.y], [0, 0]);
  const far = C.canvasView(null, { x: 950, y: 500, w: 60, h: 90 }, scr, G, 0).view;
  assert.deepEqual([far.x + far.w, far.y + far.h], [scr.w, scr.h]);
  // coming in at either side, 3 px a frame, she is fitted at her whole size from the first frame:
  // the canvas is moved as she walks on, never resized as more of her comes into the screen
  for (const [from, dir] of [[-180, 1], [scr.w, -1]]) {
    let view = null;
    let tooBig = 0;
    const sizes = new Set();
    let fits = 0;
    for (let i = 0; i < 120; i++) {
      const p = { x: from + dir * 3 * i, y: 35, w: 180, h: 110 };
      const r = C.canvasView(view, p, scr, G, tooBig);
      if (r.view !== view) fits++;
      view = r.view; tooBig = r.tooBig;
      const x0 = Math.max(0, p.x);
      const x1 = Math.min(scr.w, p.x + p.w);
      if (x1 > x0) assert.ok(x0 >= view.x && x1 <= view.x + view.w, `frame ${i}: what shows of her lies inside the canvas`);
      assert.ok(view.x >= 0 && view.x + view.w <= scr.w, `frame ${i}: within the screen`);
      sizes.add(`${view.w}x${view.h}`);
    }
    assert.equal(sizes.size, 1, `coming in from ${dir > 0 ? 'the left' : 'the right'}: one size (${[...sizes]})`);
    assert.ok(fits < 15, `a few moves on the way (${fits})`);
  }
});

test('a part found once is kept while it keeps its name and stays in the model; else it is sought again', async () => {
  const THREE = await import('three');
  const node = (name, ...kids) => { const o = new THREE.Object3D(); o.name = name; if (kids.length) o.add(...kids); return o; };
  const model = node('root', node('Spine_base', node('neck', node('head'))), node('tail_02'));
  const find = C.partFinder();
  const same = (m, names) => { for (const n of names) assert.equal(find(m, n), m.getObjectByName(n), n); };
  const names = ['head', 'neck', 'tail_02', 'tail_03', 'mouth'];
  same(model, names);
  const head = model.getObjectByName('head');
  for (const change of [
    () => { head.name = 'skull'; },                                                 // renamed
    () => { model.getObjectByName('tail_02').removeFromParent(); },                 // taken out
    () => { model.getObjectByName('skull').add(node('mouth')); },                   // a part comes later
    () => { model.add(node('tail_03')); },
    () => { model.getObjectByName('neck').add(node('head')); },                     // the name again
  ]) { change(); same(model, names); }
  // another model: its own parts, not the first model's
  const other = node('root', node('neck', node('head')));
  same(other, names);
  same(model, names);
});

// Her frame rate: below the full pace only while she rests, a frame for each pixel her picture
// moves; a faster pace comes at once and is held a second.
test('her frame rate: full while busy; resting, a frame for each pixel her picture moves, within the rest and full paces', () => {
  const steps = [
    // t, away, resting, px/s, fps
    [0, false, false, 0, 30, 'busy'],
    [0.5, false, true, 5, 30, 'resting, but within a second of being busy'],
    [1.01, false, true, 5, C.REST_FPS, 'resting and creeping'],
    [1.5, true, true, 5, C.REST_FPS, 'away and creeping'],
    [2, false, true, 40, 30, 'a quick change'],
    [2.9, false, true, 2, 30, 'held after it'],
    [3.05, false, true, 2, C.REST_FPS, 'slow again'],
    [3.2, false, true, Infinity, 30, 'something else changed (a coat, a new part)'],
    [4.3, true, true, NaN, 20, 'no measure: full, away'],
    [5.4, true, true, 11, C.REST_FPS, 'under a pixel a frame at the rest pace'],
    [5.5, false, true, 18.5, 19, 'a pixel a frame'],
    [5.9, false, true, 5, 19, 'held'],
    [6.6, false, true, 5, C.REST_FPS, 'then slow'],
    [6.7, true, true, 25, 20, 'away caps it'],
    [6.8, false, false, 0, 30, 'busy again'],
  ];
  const pace = C.makeFramePace();
  for (const [t, away, resting, pxPerS, fps, what] of steps) assert.equal(pace({ t, away, resting, pxPerS }), fps, what);
});
