// The seating director's pure rules: seats and packing on window tops, homes and the daily rhythm,
// the floor director, quiet and the front glance.
import test from 'node:test';
import assert from 'node:assert/strict';
import { load, plain } from './lib/load.mjs';

const { WendlefoxChill: C } = load(['settings3d.js', 'stage-chill.js']);
const win = (id, x0 = 0, x1 = 500, top = 400, bottom = 100) => ({ id, x0, x1, top, bottom, app: '' });
const fixed = (v) => () => v;
const S = 1000;

test('four pets of width 100 pack from the left of a 500-point top; a fifth has no seat', () => {
  const pets = ['a', 'b', 'c', 'd', 'e'].map((id) => ({ id, w: 100, ways: [[1, 0, 500]], at: null }));
  const seats = plain(C.plan(pets, [win(1)]));
  assert.deepEqual(['a', 'b', 'c', 'd'].map((id) => [seats[id].win, Math.round(seats[id].x * 1000) / 1000]),
    [[1, 50], [1, 160], [1, 270], [1, 380]]);
  assert.equal(seats.e, undefined);
  const msgs = plain(C.decide(pets, [win(1)]));
  assert.deepEqual(msgs.e, { on: true, mode: 'win', win: null, x: 0, need: 0 });
  assert.equal(msgs.a.on, true);
  assert.equal(msgs.a.home, undefined);
});

test('a sitting pet keeps its seat within 40 points of its way, else it is seated anew', () => {
  const cases = [
    // seat x 420, width 100: its right edge 470 reaches 30 past the way's end 440: kept.
    [440, 420],
    // 60 past: seated anew, inside the way.
    [410, 360],
  ];
  for (const [end, want] of cases) {
    const seats = plain(C.plan([{ id: 'a', w: 100, ways: [[1, 0, end]], at: [1, 420] }], [win(1)]));
    assert.equal(seats.a.x, want, `way ending at ${end}`);
  }
});

test('a pet sitting on a window its page lists no way for keeps that seat', () => {
  const seats = plain(C.plan([{ id: 'a', w: 100, ways: [[2, 0, 300]], at: [1, 250] }], [win(1), win(2)]));
  assert.deepEqual(seats.a, { win: 1, x: 250 });
  const gone = plain(C.plan([{ id: 'a', w: 100, ways: [[2, 0, 300]], at: [9, 250] }], [win(1), win(2)]));
  assert.deepEqual(gone.a, { win: 2, x: 50 }, 'a seat on a window that is gone is no seat');
});

test('a pet whose only way is under a sitting pet gets a seat once the repack seats everyone', () => {
  const pets = [
    { id: 'b', w: 100, ways: [[1, 100, 200]], at: null },
    { id: 'a', w: 100, ways: [[1, 0, 400]], at: [1, 150] },
  ];
  const seats = plain(C.plan(pets, [win(1)]));
  assert.equal(seats.b.x, 150);
  assert.ok(seats.a && Math.abs(seats.a.x - 150) >= 110, JSON.stringify(seats));
});

test('widest first; windows from the front; no ways, no seat', () => {
  const pets = [
    { id: 'small', w: 60, ways: [[2, 0, 200], [1, 0, 200]], at: null },
    { id: 'big', w: 180, ways: [[2, 0, 200]], at: null },
    { id: 'none', w: 100, ways: [], at: null },
  ];
  const seats = plain(C.plan(pets, [win(2), win(1)]));
  assert.deepEqual(seats.big, { win: 2, x: 90 });
  assert.equal(seats.small.win, 1, 'the front window is full for it');
  assert.equal(seats.none, undefined);
});

test('home seats: at most two a window; a third goes elsewhere or is off', () => {
  const pets = ['a', 'b', 'c'].map((id) => ({ id, w: 100, ways: [[1, 0, 500]], at: null }));
  const one = plain(C.homeMsgs(pets, [win(1)], ['z']));
  assert.deepEqual([one.a.home, one.b.home], [true, true]);
  assert.deepEqual(one.c, plain(C.OFF));
  assert.deepEqual(one.z, plain(C.OFF));
  pets[2].ways.push([2, 0, 300]);
  const two = plain(C.homeMsgs(pets, [win(1), win(2)]));
  assert.deepEqual([two.c.win, two.c.home], [2, true]);
});

test('home rhythm: first trip 20-90 s, home, trip; typing holds a pet at home', () => {
  let ph = C.homePhase(null, 0, fixed(0));
  assert.deepEqual(plain(ph), { phase: 'trip', until: 20 * S, dropped: false });
  assert.equal(C.homePhase(null, 0, fixed(1)).until, 90 * S);
  assert.equal(C.homePhase(ph, 19 * S, fixed(0)), ph, 'unchanged before its end');
  ph = C.homePhase(ph, 20 * S, fixed(0.5));
  assert.deepEqual(plain(ph), { phase: 'home', until: 20 * S + 210 * S, dropped: false });
  assert.equal(C.homePhase(ph, ph.until, fixed(0), { hold: true }), ph, 'no trip starts while the user types');
  const trip = C.homePhase(ph, ph.until, fixed(0), { hold: false });
  assert.deepEqual([trip.phase, trip.until - ph.until], ['trip', 40 * S]);
  assert.equal(C.homePhase(trip, trip.until, fixed(0), { hold: true }).phase, 'home', 'a trip under way runs on');
  const late = C.homePhase(trip, trip.until, fixed(1), { homeS: C.LATE_HOME_S });
  assert.equal(late.until - trip.until, 600 * S);
});

test('daily rhythm: away for 10 minutes and back restarts, not late at night', () => {
  const run = (hour) => {
    let d = C.dayTick(null, { idleS: 0, keysS: null, hour }, 0);
    const fired = [];
    for (let t = 1; t <= 700; t++) {
      const idle = t < 600 ? t : 0.5;
      d = C.dayTick(d.state, { idleS: idle, keysS: null, hour }, t * S);
      if (d.restart) fired.push(t);
      if (d.restart) d = { ...d, state: C.dayRestarted(d.state) };
    }
    return fired;
  };
  assert.deepEqual(run(14), [600]);
  assert.deepEqual(run(23), []);
  assert.equal(C.dayTick(null, { hour: 23 }, 0).late, true);
  assert.equal(C.dayTick(null, { hour: 5 }, 0).late, false);
});

test('daily rhythm: a sleep gap counts as away; a clock that runs back starts over', () => {
  let d = C.dayTick(null, { idleS: 1, hour: 12 }, 100 * S);
  d = C.dayTick(d.state, { idleS: 0.2, hour: 12 }, 161 * S);
  assert.equal(d.restart, true, 'the machine slept, then the user is there');
  const back = C.dayTick(d.state, { idleS: 0.2, hour: 12 }, 50 * S);
  assert.deepEqual([back.state.t, back.restart, back.state.away], [50 * S, false, false]);
  const blind = C.dayTick(C.dayTick(null, { idleS: null, hour: 12 }, 0).state, { idleS: null, hour: 12 }, 400 * S);
  assert.equal(blind.restart, false, 'no idle reading: nobody can be seen to arrive');
});

test('typing for a minute holds homes until 30 s after the last key', () => {
  let d = C.dayTick(null, { idleS: 0, keysS: 1, hour: 12 }, 0);
  const holdAt = (t, keysS) => { d = C.dayTick(d.state, { idleS: 0, keysS, hour: 12 }, t * S); return d.hold; };
  assert.equal(holdAt(1, 0.5), false);
  assert.equal(holdAt(60, 0.5), false);
  assert.equal(holdAt(61, 0.5), true);
  assert.equal(holdAt(70, 10), true, 'not typing, but the last key is only 10 s old');
  assert.equal(holdAt(89, 29), true);
  assert.equal(holdAt(90, 30), false);
  assert.equal(holdAt(91, 1), false, 'typing again starts its own minute');
});

test('floor director: of two pets standing still, the one that settled later is cut after 6 s', () => {
  const body = (id, x, over = {}) => ({ id, box: [x - 50, x + 50, 40, 140], onWin: false, busy: false, ...over });
  let r = C.floorDirector({}, [body('a', 100), body('b', 600)], 40, 0);
  r = C.floorDirector(r.track, [body('a', 110), body('b', 700)], 40, 2 * S);
  assert.deepEqual(plain(r.cut), []);
  r = C.floorDirector(r.track, [body('a', 120), body('b', 700)], 40, 8 * S - 1);
  assert.deepEqual(plain(r.cut), []);
  r = C.floorDirector(r.track, [body('a', 120), body('b', 700)], 40, 8 * S);
  assert.deepEqual(plain(r.cut), ['b']);
  const skipped = [body('c', 300, { onWin: true }), body('d', 400, { busy: true }), body('e', 500, { box: [450, 550, 60, 160] })];
  r = C.floorDirector(r.track, [body('a', 120), body('b', 700), ...skipped], 40, 9 * S);
  assert.deepEqual(Object.keys(r.track).sort(), ['a', 'b'], 'on a window, busy or in the air: not on the floor');
  assert.deepEqual(plain(C.floorDirector(r.track, [body('a', 120)], NaN, 10 * S)), { track: {}, cut: [] });
});

const SCREEN = { w: 1280, h: 720, floor: 40, menu: 0, left: 0, right: 1280, seamL: 0, seamR: 0 };

test('quiet side: the nearer open side; shut sides by a seam or a taskbar', () => {
  const at = (x) => [x - 50, x + 50, 40, 140];
  const cases = [
    [SCREEN, 200, 'left'],
    [SCREEN, 1000, 'right'],
    [SCREEN, 640, 'left'],
    [{ ...SCREEN, seamL: 1 }, 200, 'right'],
    [{ ...SCREEN, left: 60 }, 200, 'right'],
    [{ ...SCREEN, left: 60, seamR: 1 }, 200, null],
    [{ ...SCREEN, right: 1200 }, 1000, 'left'],
  ];
  for (const [screen, x, want] of cases) assert.equal(C.quietSide(at(x), screen), want, JSON.stringify([screen, x]));
});

test('full screen, not maximised', () => {
  assert.equal(C.fullScreen([win(1, 0, 1280, 720, 0)], SCREEN), true);
  assert.equal(C.fullScreen([win(1, 0, 1280, 720, 40)], SCREEN), false, 'a maximised window is everyday work');
  assert.equal(C.maximised([win(1, 0, 1280, 720, 40)], SCREEN), true);
  assert.equal(C.fullScreen([win(1, -1280, 0, 720, 0)], SCREEN), false, 'on the next monitor');
  assert.equal(C.fullScreen(null, SCREEN), false);
});

test('quiet: hold 4 s, one keeper stays, the rest leave 4 s apart, come back 4 to 8 s apart', () => {
  const box = (x) => [x - 50, x + 50, 40, 140];
  const pets = [
    { id: 'dog-pug', kind: 'dog', ready: true, box: box(200) },
    { id: 'cat-dodozir', kind: 'cat', ready: true, box: box(600) },
    { id: 'dog-beagle', kind: 'dog', ready: true, box: box(1100) },
    { id: 'birds-europe', kind: 'bird', ready: false, box: null },
  ];
  const lines = [];
  const words = [];
  let st = null;
  const step = (t, full) => {
    const r = C.quietTick(st, { full, pets, screen: SCREEN }, t, fixed(0.5));
    st = r.state;
    lines.push(...r.lines);
    words.push(...r.words.map(([id, w]) => [t, id, w]));
  };
  step(0, true);
  step(3999, true);
  assert.deepEqual(words, []);
  step(4000, true);
  assert.deepEqual(lines, ['stage: quiet: an app fills the screen; cat-dodozir stays']);
  for (let t = 4250; t <= 20000; t += 250) step(t, true);
  assert.deepEqual(words, [[4000, 'dog-pug', 'quiet out left'], [8000, 'dog-beagle', 'quiet out right']]);
  words.length = 0;
  for (let t = 20250; t <= 28250; t += 250) step(t, false);
  assert.equal(lines.at(-1), 'stage: quiet: the screen is clear; they come back');
  for (let t = 28500; t <= 40000; t += 250) step(t, false);
  assert.deepEqual(words, [[28250, 'dog-pug', 'quiet in left'], [34250, 'dog-beagle', 'quiet in right']]);
  assert.equal(lines.at(-1), 'stage: quiet over');
  assert.equal(st, null);
});

test('quiet: a short fill is no spell; pets that cannot leave stay; filled again sends them back out', () => {
  let r = C.quietTick(null, { full: true, pets: [], screen: SCREEN }, 0, fixed(0));
  r = C.quietTick(r.state, { full: false, pets: [], screen: SCREEN }, 3000, fixed(0));
  assert.equal(r.state, null);
  const shut = { ...SCREEN, left: 60, seamR: 1 };
  const pets = [{ id: 'dog-pug', kind: 'dog', ready: true, box: [150, 250, 40, 140] }, { id: 'dog-beagle', kind: 'dog', ready: true, box: [450, 550, 40, 140] }];
  let st = null;
  const said = [];
  for (let t = 0; t <= 20000; t += 250) {
    r = C.quietTick(st, { full: true, pets, screen: shut }, t, fixed(0));
    st = r.state;
    said.push(...r.words, ...r.lines);
  }
  assert.deepEqual(said, ['stage: quiet: an app fills the screen; dog-pug stays'], 'both sides shut: nobody leaves');
  st = { phase: 'in', keeper: 'dog-pug', out: [{ id: 'dog-beagle', side: 'left' }], next: 99999 };
  r = C.quietTick(st, { full: true, pets, screen: SCREEN }, 1000, fixed(0));
  assert.deepEqual(plain(r.lines), ['stage: quiet: the screen is filled again; the rest stay out']);
  assert.equal(r.state.phase, 'out');
  r = C.quietTick(st, { full: false, pets: pets.slice(0, 1), screen: SCREEN }, 1000, fixed(0));
  assert.deepEqual(plain(r.lines), ['stage: quiet over'], 'a pet no longer in the cast is forgotten');
});

test('front glance: a raise waits 1.5 s; switching back drops it; 20 s across the cast, 60 s per pet', () => {
  const A = win(1, 100, 500, 600, 200);
  const B = win(2, 700, 1100, 500, 100);
  const pets = [{ id: 'dog-pug', x: 650 }, { id: 'cat-dodozir', x: 1200 }];
  let f = C.frontSeen(null, [A, B], [B, A], 0);
  assert.deepEqual(plain(f.due), { id: 2, at: 1500, from: 1 });
  let r = C.frontTick(f, { free: true, windows: [B, A], pets }, 1499);
  assert.equal(r.word, null);
  r = C.frontTick(r.front, { free: true, windows: [B, A], pets }, 1500);
  assert.deepEqual(plain(r.word), ['dog-pug', 'glance 900 500']);
  assert.equal(r.line, 'stage: front: window 2 came to the front, dog-pug looks over');

  f = C.frontSeen(r.front, [B, A], [A, B], 2000);
  f = C.frontSeen(f, [A, B], [B, A], 2500);
  assert.equal(f.due, null, 'there and back within 1.5 s: no glance');

  f = C.frontSeen(f, [B, A], [A, B], 10000);
  r = C.frontTick(f, { free: true, windows: [A, B], pets }, 11500);
  assert.equal(r.word, null, 'within 20 s of the last glance');
  assert.equal(r.front.due, null, 'dropped, never kept');

  f = C.frontSeen(r.front, [A, B], [B, A], 30000);
  r = C.frontTick(f, { free: true, windows: [B, A], pets }, 31500);
  assert.deepEqual(plain(r.word), ['cat-dodozir', 'glance 900 500'], 'the pug glanced within 60 s');

  f = C.frontSeen(r.front, [B, A], [A], 40000);
  f = C.frontSeen(f, [A], [B], 41000);
  assert.equal(f.due, null, 'a close is no raise');
  f = C.frontSeen(f, [B, A], [A, B], 70000);
  r = C.frontTick(f, { free: false, windows: [A, B], pets }, 71500);
  assert.equal(r.line, 'stage: front: not now');
  const back = C.frontTick({ due: null, castAt: 1e12, petAt: {} }, { free: true, windows: [], pets }, 5);
  assert.equal(back.front.castAt, 5, 'a clock run back never mutes glances');
});

test('chill reports are checked; a bad one is refused', () => {
  assert.deepEqual(plain(C.sanitizeReport({ w: 120, ways: [[1, 5, 4], [1, 0, 200, 1], [2, 0, 300]], at: [2, 'x'], busy: 'yes' })),
    { w: 120, ways: [[2, 0, 300]], at: null, stuck: false, busy: false });
  for (const bad of [{ w: 0 }, { w: 601 }, { w: Infinity }, { w: 100, ways: {} }, 'x', null]) assert.equal(C.sanitizeReport(bad), null);
});
