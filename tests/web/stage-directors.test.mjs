// The directors as the stage tick drives them: TimeOut seats and its clock frozen by Playtime,
// homes, quiet words, the Playtime call-in and the toy handed on after a refusal. The stage is a
// stand-in with the same surface as the stage page's `live`; time and chance are injected.
import test from 'node:test';
import assert from 'node:assert/strict';
import { load, memoryStore, plain } from './lib/load.mjs';

const SCREEN = { w: 1280, h: 720, floor: 40, menu: 0, left: 0, right: 1280, seamL: 0, seamR: 0 };
const KIND = { 'cat-dodozir': 'cat', 'dog-pug': 'dog', 'dog-beagle': 'dog', 'birds-europe': 'bird' };
const MIN = 60000;

// A fresh page context with the three directors plugged into a stand-in stage.
function stage({ ids, windows = [], hour = 12, random = () => 0.5 }) {
  const g = load(['settings3d.js', 'stage-chill.js', 'stage-together.js', 'stage-wiggle.js']);
  const store = memoryStore();
  let now = 1e6;
  const pets = new Map(ids.map((id) => [id, {
    id, kind: KIND[id], ready: true, chill: null, rect: null, grab: false, lastChill: '', homeOff: false, frame: { style: {} },
  }]));
  const calls = [];
  const lines = [];
  const input = { screen: SCREEN, windows, pointer: null, down: undefined, idle: 1, keys: null, keysAt: NaN };
  const live = {
    pets, input, prefs: { saver: false, overFullscreen: false },
    order: () => ids.slice(),
    readyIds: () => ids.filter((id) => pets.get(id) && pets.get(id).ready),
    log: (l) => lines.push(l),
    call: (id, what, arg) => calls.push([id, what, plain(arg)]),
    store: () => store,
  };
  const clock = () => now;
  const d = {
    play: g.WendlefoxTogether.onStage(live),
    chill: g.WendlefoxChill.onStage(live, { random, clock, hour: () => hour }),
    wiggle: g.WendlefoxWiggle.onStage(live, { random, clock }),
  };
  const tick = () => { for (const k of ['play', 'chill', 'wiggle']) d[k].tick(now); };
  return {
    g, store, pets, calls, lines, input, d, live,
    get now() { return now; },
    // Runs the 250 ms tick for ms milliseconds.
    run(ms) { const end = now + ms; while (now < end) { now += 250; tick(); } },
    report(id, r) { pets.get(id).chill = g.WendlefoxChill.sanitizeReport(r); },
    told: (what) => calls.filter((c) => c[1] === what),
    S3: g.WendlefoxSettings3d,
  };
}

const WIN = { id: 7, x0: 100, x1: 700, top: 500, bottom: 100, app: '' };

test('TimeOut seats every pet with a way; a pet with no seat lives on the floor; off tells them off once', () => {
  const s = stage({ ids: ['cat-dodozir', 'dog-pug', 'dog-beagle'], windows: [WIN] });
  s.report('cat-dodozir', { w: 120, ways: [[7, 100, 700]], at: null });
  s.report('dog-pug', { w: 120, ways: [], at: null });
  s.run(1000);
  assert.deepEqual(s.told('chill'), [], 'TimeOut off, nobody home yet: nothing told');
  s.S3.startChill(s.store, 15, s.now);
  s.run(1000);
  assert.deepEqual(s.told('chill'), [
    ['cat-dodozir', 'chill', { on: true, mode: 'win', win: 7, x: 160, need: 0 }],
    ['dog-pug', 'chill', { on: true, mode: 'win', win: null, x: 0, need: 0 }],
    ['dog-beagle', 'chill', { on: true, mode: 'win', win: null, x: 0, need: 0 }],
  ], 'told once each, the beagle with no report too');
  assert.ok(s.lines.includes('stage: chill on'));
  s.calls.length = 0;
  s.S3.stopChill(s.store);
  s.run(1000);
  assert.deepEqual(s.told('chill').map((c) => [c[0], c[2].on]), [['cat-dodozir', false], ['dog-pug', false], ['dog-beagle', false]]);
  assert.ok(s.lines.includes('stage: chill off'));
});

test('pets that cannot climb yet: nobody is sent anywhere for ten minutes, with few lines', () => {
  const s = stage({ ids: ['cat-dodozir', 'dog-pug'], windows: [WIN] });
  for (const id of ['cat-dodozir', 'dog-pug']) s.report(id, { w: 150, ways: [], at: null });
  s.run(10 * MIN);
  assert.deepEqual(s.calls, []);
  assert.ok(s.lines.every((l) => /^stage: home (cat-dodozir|dog-pug) (home|trip)$/.test(l)), s.lines.join('\n'));
  assert.ok(s.lines.length <= 12, `${s.lines.length} lines`);
  s.S3.startChill(s.store, 0, s.now);
  s.run(MIN);
  assert.equal(s.told('chill').length, 2, 'TimeOut: each told once that it has no seat');
});

test('homes: a pet at home is told its home seat; a home given up is not asked again until the next', () => {
  const s = stage({ ids: ['dog-pug'], windows: [WIN], random: () => 0 });
  s.report('dog-pug', { w: 120, ways: [[7, 100, 700]], at: null });
  s.run(19750);
  assert.deepEqual(s.told('chill'), []);
  s.run(500);
  assert.deepEqual(s.told('chill'), [['dog-pug', 'chill', { on: true, mode: 'win', win: 7, x: 160, need: 0, home: true }]]);
  assert.ok(s.lines.includes('stage: home dog-pug home'));
  s.pets.get('dog-pug').homeOff = true;
  s.run(500);
  assert.ok(s.lines.includes('stage: home dog-pug given up, none until its next home'));
  assert.equal(s.told('chill').at(-1)[2].on, false);
  const n = s.calls.length;
  s.run(60000);
  assert.equal(s.calls.length, n, 'no home seat again within this home');
});

test('TimeOut with 10 minutes left and a 2-minute Playtime ends 2 minutes later', () => {
  const s = stage({ ids: ['cat-dodozir', 'dog-pug', 'dog-beagle'] });
  s.S3.startChill(s.store, 15, s.now - 5 * MIN);
  const end = s.S3.chillState(s.store, s.now).until;
  s.run(500);
  s.g.WendlefoxTogether.live.toggle(s.now);
  s.run(1000);
  assert.ok(s.told('chill').every((c) => c[2].on === false || c[2].win === null), 'nobody is held on a seat while they play');
  assert.ok(s.lines.includes('stage: chill off'));
  s.run(120000);
  assert.ok(s.lines.includes('stage: play end'));
  const moved = s.S3.chillState(s.store, s.now).until - end;
  assert.ok(moved >= 120000 - 250 && moved <= 120000, `moved by ${moved} ms (the stage sees Playtime on its tick)`);
});

test('an expired TimeOut waits while a pet is in the hand', () => {
  const s = stage({ ids: ['dog-pug'] });
  s.S3.startChill(s.store, 15, s.now);
  s.run(500);
  s.pets.get('dog-pug').grab = true;
  s.run(15 * MIN);
  assert.equal(JSON.parse(s.store.getItem('wendlefox.settings.3d')).chill, true, 'not cleared while held');
  assert.equal(s.lines.filter((l) => l.startsWith('stage: chill')).join(), 'stage: chill on');
  s.pets.get('dog-pug').grab = false;
  s.run(250);
  assert.equal(JSON.parse(s.store.getItem('wendlefox.settings.3d')).chill, false);
  assert.equal(s.lines.at(-1), 'stage: chill off');
});

test('quiet: a full-screen program sends all but the cat out by the nearer side, unless they may stay', () => {
  const full = { id: 9, x0: 0, x1: 1280, top: 720, bottom: 0, app: '' };
  for (const over of [false, true]) {
    const s = stage({ ids: ['cat-dodozir', 'dog-pug', 'dog-beagle'], windows: [full] });
    s.live.prefs.overFullscreen = over;
    s.pets.get('dog-pug').rect = [1000, 1100, 40, 140];
    s.pets.get('dog-beagle').rect = [100, 200, 40, 140];
    s.run(10000);
    const words = s.told('command').map((c) => `${c[0]} ${c[2]}`);
    assert.deepEqual(words, over ? [] : ['dog-pug quiet out right', 'dog-beagle quiet out left']);
    if (!over) assert.ok(s.lines.includes('stage: dog-pug told: quiet out right'));
  }
});

test('Playtime: 120 s for three ready pets; the bird has no call word; typing skips everyone', () => {
  const s = stage({ ids: ['cat-dodozir', 'dog-pug', 'birds-europe'] });
  const T = s.g.WendlefoxTogether.live;
  s.run(250);
  assert.deepEqual(plain(T.item()), { show: true, on: false });
  assert.equal(T.toggle(s.now), 'start');
  assert.equal(T.endsAt() - s.now, 120000);
  s.run(250);
  assert.deepEqual(s.told('command').map((c) => [c[0], c[2]]), [['cat-dodozir', 'clip Idle_3'], ['dog-pug', 'clip Bark']]);
  assert.ok(s.lines.includes('stage: playtime call: birds-europe skipped (no call word)'));
  assert.ok(s.lines.includes('stage: playtime call in: 2 pets'));
  s.pets.get('dog-pug').ready = false;
  s.pets.get('birds-europe').ready = false;
  s.run(250);
  assert.equal(T.running(), false, 'one pet left ends it on the next tick');
  assert.ok(s.lines.includes('stage: playtime sequence ended after 0 chases started'));

  const typing = stage({ ids: ['cat-dodozir', 'dog-pug'] });
  typing.input.keys = 2;
  typing.input.keysAt = typing.now;
  typing.run(250);
  assert.equal(typing.g.WendlefoxTogether.live.toggle(typing.now), 'start');
  assert.equal(typing.g.WendlefoxTogether.live.endsAt() - typing.now, 90000, 'two pets: 90 s');
  typing.run(250);
  assert.deepEqual(typing.told('command'), []);
  assert.ok(typing.lines.includes('stage: playtime call: dog-pug skipped (the user is typing)'));
});

test('Playtime needs two ready pets; the toggle stops it', () => {
  const T = load('stage-together.js').WendlefoxTogether.createLive();
  T.setCount(1);
  assert.deepEqual(plain(T.item()), { show: false, on: false });
  assert.equal(T.toggle(0), null);
  T.setCount(2.5);
  assert.equal(T.count(), 0, 'not a whole number');
  T.setCount(2);
  assert.equal(T.toggle(0), 'start');
  assert.equal(T.tick({ now: 89999 }), null);
  assert.equal(T.tick({ now: 90000 }), 'end');
  T.toggle(100000);
  assert.equal(T.toggle(100000), 'stop');
  assert.deepEqual(plain(T.drain()), ['start', 'end', 'start', 'stop']);
});

test('pointer play: a refused toy passes to one other pet; a press stops a young toy', () => {
  const s = stage({ ids: ['dog-pug', 'dog-beagle'], random: () => 0 });
  s.pets.get('dog-pug').rect = [890, 990, 40, 140];
  s.pets.get('dog-beagle').rect = [200, 300, 40, 140];
  s.input.keys = 30;
  s.input.keysAt = s.now;
  // Circle for one second, then rest.
  for (let t = 0; t <= 1000; t += 16) {
    const a = (t / 500) * 2 * Math.PI;
    s.live.input.pointer = [640 + 100 * Math.cos(a), 200 + 100 * Math.sin(a)];
    s.d.wiggle.pointer(...s.live.input.pointer, false, false);
  }
  assert.equal(s.g.WendlefoxWiggle.playing(), true);
  s.run(2000);
  assert.ok(s.lines.includes('stage: wiggle, dog-pug is asked to play'), s.lines.join('\n'));
  assert.deepEqual(s.told('command').map((c) => [c[0], c[2]]), [['dog-pug', 'toy']]);
  s.d.wiggle.post('dog-pug', 'log', { log: 'toy refused: pose lie' });
  assert.ok(s.lines.includes('stage: dog-pug refused the toy, dog-beagle is asked instead'));
  s.d.wiggle.post('dog-beagle', 'log', { log: 'toy refused: busy: feed' });
  assert.ok(s.lines.includes('stage: dog-beagle refused the toy, nobody else to ask (nothing spent)'));
  assert.equal(s.told('command').length, 2);
});

test('pets sent out in a quiet spell come back when the user lets them stay over full-screen programs', () => {
  const full = { id: 9, x0: 0, x1: 1280, top: 720, bottom: 0, app: '' };
  const s = stage({ ids: ['cat-dodozir', 'dog-pug'], windows: [full] });
  s.pets.get('dog-pug').rect = [1000, 1100, 40, 140];
  s.run(6000);
  assert.deepEqual(s.told('command').map((c) => c[2]), ['quiet out right']);
  s.live.prefs.overFullscreen = true;
  s.run(10000);
  assert.deepEqual(s.told('command').map((c) => c[2]), ['quiet out right', 'quiet in right']);
  s.run(1000);
  assert.equal(s.lines.at(-1), 'stage: quiet over');
});

test('of two pets still on the floor, the later one is sent home early when that moves nobody at home', () => {
  const s = stage({ ids: ['dog-pug', 'dog-beagle'], windows: [WIN], random: () => 1 });
  for (const id of ['dog-pug', 'dog-beagle']) s.report(id, { w: 120, ways: [[7, 100, 700]], at: null });
  s.pets.get('dog-pug').rect = [300, 400, 40, 140];
  s.run(1000);
  s.pets.get('dog-beagle').rect = [800, 900, 40, 140];
  s.run(5250);
  assert.equal(s.lines.some((l) => l.startsWith('stage: director')), false, 'the pug settled 6 s ago, the beagle not yet');
  s.run(1000);
  assert.deepEqual(s.lines.filter((l) => l.startsWith('stage: director')), ['stage: director sends dog-beagle home (one still on the floor at a time)']);
  assert.deepEqual(s.told('chill'), [['dog-beagle', 'chill', { on: true, mode: 'win', win: 7, x: 160, need: 0, home: true }]]);
  s.run(10000);
  assert.equal(s.lines.filter((l) => l.startsWith('stage: director')).length, 1, 'the pug keeps the floor');
});

test('the user back after 10 minutes away: everyone starts again with a first trip', () => {
  const s = stage({ ids: ['dog-pug'], windows: [WIN], random: () => 0 });
  s.report('dog-pug', { w: 120, ways: [[7, 100, 700]], at: null });
  s.run(30000);
  assert.equal(s.told('chill').at(-1)[2].home, true);
  s.input.idle = 600;
  s.run(1000);
  s.input.idle = 0.5;
  s.run(250);
  assert.ok(s.lines.includes('stage: day: the user is back, everyone out one by one'));
  assert.equal(s.told('chill').at(-1)[2].on, false, 'on a first trip again');
  const late = stage({ ids: ['dog-pug'], windows: [WIN], hour: 23 });
  late.report('dog-pug', { w: 120, ways: [[7, 100, 700]], at: null });
  late.input.idle = 600;
  late.run(1000);
  late.input.idle = 0.5;
  late.run(1000);
  assert.equal(late.lines.some((l) => l.includes('the user is back')), false, 'not at 23:00');
});

test('a window closed under a pet at home holds its next home seat back for 3 s', () => {
  const other = { id: 8, x0: 800, x1: 1200, top: 400, bottom: 100, app: '' };
  const s = stage({ ids: ['dog-pug'], windows: [WIN, other], random: () => 0 });
  s.report('dog-pug', { w: 120, ways: [[7, 100, 700], [8, 800, 1200]], at: null });
  s.run(20250);
  s.report('dog-pug', { w: 120, ways: [[8, 800, 1200]], at: [7, 160] });
  s.run(250);
  const n = s.calls.length;
  s.d.chill.windows([other], s.input.windows);
  s.input.windows = [other];
  s.run(2750);
  assert.equal(s.calls.length, n, 'it hops off on its own first');
  s.run(500);
  assert.deepEqual(s.told('chill').at(-1)[2], { on: true, mode: 'win', win: 8, x: 860, need: 0, home: true });
});

test('a maximised window sends nobody away; a page that comes up again is sent out again', () => {
  const max = { id: 9, x0: 0, x1: 1280, top: 720, bottom: 40, app: '' };
  const s = stage({ ids: ['cat-dodozir', 'dog-pug'], windows: [max] });
  s.pets.get('dog-pug').rect = [1000, 1100, 40, 140];
  s.run(20000);
  assert.deepEqual(s.told('command'), []);
  s.input.windows = [{ ...max, bottom: 0 }];
  s.run(5000);
  assert.deepEqual(s.told('command').map((c) => c[2]), ['quiet out right']);
  s.d.chill.ready('dog-pug');
  s.run(4000);
  assert.deepEqual(s.told('command').map((c) => c[2]), ['quiet out right', 'quiet out right']);
});
