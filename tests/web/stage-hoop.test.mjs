// The Hoop director's pure rules: where hoops stand, the orders and their clock on an injected
// time, course order, time and score, the jumpers rule, skill and streaks, the profile check.
import test from 'node:test';
import assert from 'node:assert/strict';
import { load, plain } from './lib/load.mjs';

const { WendlefoxHoop: H } = load(['stage-hoop.js']);
const SCREEN = { w: 1920, h: 1080, floor: 40, left: 0, right: 1920 };
const floorHoop = (id, x) => ({ id, x, y: 40, surface: 'floor', ox: 0, tilt: 0, height: 0, look: 'classic' });
const pet = (id, x, over = {}) => ({ id, kind: 'dog', ready: true, busy: false, grab: false, rect: [x - 40, x + 40, 40, 120], ...over });

// A director on a hand-driven clock and a fixed sequence of random numbers.
function director({ rnd = () => 0.9, profile = null, day = () => '2026-12-14' } = {}) {
  const clock = { t: 1_000_000 };
  const saved = [];
  const d = H.create({ rnd, now: () => clock.t, dayOf: day, profile, save: (p) => saved.push(p) });
  return { d, clock, saved };
}
const types = (ev) => plain(ev).map((e) => e.type);
const logs = (ev) => plain(ev).filter((e) => e.type === 'log').map((e) => e.text);

test('new hoops on a wide and a narrow screen: the row spots, then refusal', () => {
  const a = H.newHoop([], SCREEN);
  assert.deepEqual([a.id, a.x, a.y, a.surface], ['h1', 704, 40, 'floor']);
  const b = H.newHoop([a], SCREEN);
  assert.deepEqual([b.id, b.x], ['h2', 1216]);
  assert.equal(H.newHoop([a, b], SCREEN), null);
  const narrow = { ...SCREEN, w: 1200, right: 1200 };
  const c = H.newHoop([], narrow);
  assert.equal(c.x, 600);
  assert.equal(H.newHoop([c], narrow), null);
  // ids are reused: with h1 gone the next is h1 again
  assert.equal(H.newHoop([{ ...b }], SCREEN).id, 'h1');
});

test('dropping near a window top snaps onto it only inside its ends and within reach', () => {
  const wins = [{ id: 5, x0: 400, x1: 900, top: 500, bottom: 100 }];
  const h = floorHoop('h1', 704);
  const cases = [
    // [drop x, drop y, surface, x]
    [420, 560, 5, 420],
    [410, 560, 'floor', 410],
    [420, 580, 'floor', 420],
  ];
  for (const [x, y, surface, px] of cases) {
    const p = H.place(h, x, y, wins, SCREEN);
    assert.deepEqual([p.surface, p.x], [surface, px], `drop at ${x},${y}`);
    assert.equal(p.y, surface === 'floor' ? 40 : 500);
  }
  // a hoop dropped 100 points from another on the same surface stands 158 from it, the drop's side
  const other = floorHoop('h2', 1000);
  assert.equal(H.placeClear(h, [other], 900, 40, [], SCREEN).x, 1000 - 158);
  assert.equal(H.placeClear(h, [other], 1100, 40, [], SCREEN).x, 1000 + 158);
  // below the floor line a drop stays on the floor line
  assert.equal(H.placeClear(h, [other], 300, -50, [], SCREEN).y, 40);
});

test('hoops follow their windows; a closed window drops its hoop and overlapping floor hoops are laid out again', () => {
  const wins = [{ id: 5, x0: 400, x1: 900, top: 500, bottom: 100 }];
  const onWin = { ...floorHoop('h2', 720), y: 500, surface: 5, ox: 320 };
  const moved = H.followAll([onWin], [{ ...wins[0], x0: 500, x1: 1000, top: 450 }], SCREEN);
  assert.deepEqual([moved.hoops[0].x, moved.hoops[0].y, moved.moved], [820, 450, true]);
  const closed = H.followAll([floorHoop('h1', 704), onWin], [], SCREEN);
  assert.deepEqual(plain(closed.dropped), ['h2']);
  assert.deepEqual(plain(closed.gone), []);
  assert.deepEqual(plain(closed.hoops).map((h) => [h.id, h.x, h.surface]), [['h1', 704], ['h2', 1216]].map(([i, x]) => [i, x, 'floor']));
  // on a screen with room for one, the newer is put away
  const narrow = { ...SCREEN, w: 1200, right: 1200 };
  const one = H.followAll([floorHoop('h1', 600), { ...onWin, x: 650 }], [], narrow);
  assert.deepEqual(plain(one.gone), ['h2']);
  assert.deepEqual(plain(one.hoops).map((h) => h.id), ['h1']);
  // close but not overlapping: left as the user put them
  const kept = H.followAll([floorHoop('h1', 600), floorHoop('h2', 800)], [], SCREEN);
  assert.equal(kept.moved, false);
});

test('course order: a pet between two floor hoops runs the nearer side out and back, then the rest', () => {
  const hs = [floorHoop('h1', 500), floorHoop('h2', 1012)];
  assert.deepEqual(plain(H.courseOrder(hs, 910)), ['h2', 'h2', 'h1']);
  assert.deepEqual(plain(H.courseOrder(hs, 600)), ['h1', 'h1', 'h2']);
  assert.deepEqual(plain(H.courseOrder(hs, 1500)), ['h2', 'h1']);
  assert.deepEqual(plain(H.courseOrder(hs, 100)), ['h1', 'h2']);
});

test('course time and score: clips cost two seconds and the clean bonus', () => {
  assert.equal(H.courseTime(14300, 1), 16300);
  assert.equal(H.courseScore(16300, 1), 1037);
  assert.equal(H.courseScore(14300, 0), 1107);
  assert.equal(H.courseScore(130000, 0), 50);
});

test('reports are checked: whole ids, known states, a place only for jumped', () => {
  const cases = [
    [[3, 'ready'], [3, 'ready']],
    [[3, 'jumped', 2], [3, 'jumped', 2]],
    [[3, 'jumped', 8], [3, 'jumped']],
    [[3, 'ready', 2], [3, 'ready']],
    [[0, 'ready'], null], [[1.5, 'jumped'], null], [[2, 'flew'], null], [[2], null], ['2,ready', null],
  ];
  for (const [v, want] of cases) assert.deepEqual(plain(H.sanitizeReport(v)), want, JSON.stringify(v));
});

test('a damaged stored profile reads as far as it is sound', () => {
  const pets = {};
  for (let i = 0; i < 41; i++) pets[`dog-p${i}`] = { jumps: i };
  pets['dog-p3'] = { jumps: -4, streak: 'x', level: 'wizard', best: 1e12, days: ['2026-01-02', '2026-01-02', 'today', 7] };
  const p = plain(H.sanitizeProfile({ pets, jumpsAll: Infinity, bestAll: 12.7, gold: 'true' }));
  assert.equal(Object.keys(p.pets).length, 40);
  assert.equal(p.pets['dog-p40'], undefined);
  assert.deepEqual(p.pets['dog-p3'], { jumps: 0, days: ['2026-01-02'], level: 'shy', streak: 0, best: 10_000_000 });
  assert.deepEqual([p.jumpsAll, p.bestAll, p.gold], [0, 12, false]);
  for (const bad of [null, 'x', [1], 42]) assert.deepEqual(plain(H.sanitizeProfile(bad)), { v: 1, pets: {}, jumpsAll: 0, bestAll: 0, gold: false });
  assert.deepEqual(Object.keys(plain(H.sanitizeProfile({ pets: { 'Dog!': {}, ok: {} } })).pets), ['ok']);
});

test('levels need jumps on enough days and never drop', () => {
  const days = (n) => Array.from({ length: n }, (_, i) => `2026-01-${String(i + 1).padStart(2, '0')}`);
  const cases = [
    [{ jumps: 2, days: days(1) }, 'shy'],
    [{ jumps: 3, days: days(1) }, 'learning'],
    [{ jumps: 15, days: days(1) }, 'learning'],
    [{ jumps: 15, days: days(2) }, 'clean'],
    [{ jumps: 40, days: days(4) }, 'clean'],
    [{ jumps: 40, days: days(5) }, 'flourish'],
    [{ jumps: 0, days: [], level: 'clean' }, 'clean'],
  ];
  for (const [rec, want] of cases) assert.equal(H.levelOf(rec), want, JSON.stringify(rec));
});

test('an order: its geometry, side, clock and the jumped report; the 15th jump of a second day makes her clean', () => {
  const days = Array.from({ length: 14 }, () => '2026-12-13');
  const { d, clock, saved } = director({ profile: { pets: { 'dog-beagle': { jumps: 14, days, level: 'learning', streak: 0 } } } });
  d.setHoops([floorHoop('h1', 704)]);
  const ev = d.jump('dog-beagle', 'h1', { petX: 900 });
  assert.deepEqual(types(ev), ['order']);
  const o = ev[0].order;
  assert.deepEqual(plain({ ...o, clip: undefined }), {
    id: 1, op: 'hoop', hoop: { x: 704, y: 140, tilt: 0, r: 64, h: 0 }, from: 'R', level: 'learning',
    at: clock.t + 400, shyRefuse: 0,
  });
  assert.deepEqual(plain(d.report('dog-beagle', [2, 'ready'])), []);
  d.report('dog-beagle', [1, 'ready']);
  clock.t += 3000;
  const done = d.report('dog-beagle', [1, 'jumped']);
  assert.deepEqual(types(done), ['level', 'jumped']);
  assert.equal(done[0].level, 'clean');
  assert.equal(saved.at(-1).pets['dog-beagle'].jumps, 15);
  assert.deepEqual(plain(saved.at(-1).pets["dog-beagle"].days), ['2026-12-13', '2026-12-14']);
  assert.equal(d.active(), false);
});

test('two screens\' directors over one stored profile: each jump and each best adds to what the other saved', () => {
  const store = { text: null };
  const clock = { t: 1_000_000 };
  const two = [0, 1].map(() => H.create({
    rnd: () => 0.99, now: () => clock.t, dayOf: () => '2026-12-14',
    profile: store.text === null ? null : JSON.parse(store.text),
    save: (p) => { store.text = JSON.stringify(p); },
    load: () => (store.text === null ? null : JSON.parse(store.text)),
  }));
  const [a, b] = two;
  const jump = (d, pet) => {
    const o = d.jump(pet, 'h1', { petX: 900 })[0].order;
    d.report(pet, [o.id, 'ready']);
    clock.t += 3000;
    return d.report(pet, [o.id, 'jumped']);
  };
  a.setHoops([floorHoop('h1', 704)]);
  b.setHoops([floorHoop('h1', 704)]);
  for (let i = 0; i < 5; i++) jump(a, 'cat-dodozir');
  jump(b, 'dog-beagle');
  jump(b, 'dog-beagle');
  let stored = JSON.parse(store.text);
  assert.equal(stored.pets['cat-dodozir'].jumps, 5, "the first screen's pet keeps her jumps");
  assert.equal(stored.pets['cat-dodozir'].level, 'learning');
  assert.equal(stored.pets['dog-beagle'].jumps, 2);
  assert.equal(stored.jumpsAll, 7);

  // a course on each screen: the lower time stays the best of all
  a.setHoops([floorHoop('h1', 500), floorHoop('h2', 1012)]);
  b.setHoops([floorHoop('h1', 500), floorHoop('h2', 1012)]);
  const course = (d, pet, ms) => {
    const o = d.startCourse(pet, { petX: 910 }).find((e) => e.type === 'order').order;
    const go = o.at;
    d.report(pet, [o.id, 'ready']);
    clock.t = go;
    d.report(pet, [o.id, 'jumped', 0]);
    d.report(pet, [o.id, 'jumped', 1]);
    clock.t = go + ms;
    return plain(d.report(pet, [o.id, 'jumped', 2]).find((e) => e.type === 'course-end'));
  };
  assert.equal(course(b, 'dog-beagle', 14300).newAll, true);
  const slower = course(a, 'cat-dodozir', 20000);
  assert.deepEqual([slower.newPet, slower.newAll], [true, false], "not a best of all over the other screen's");
  stored = JSON.parse(store.text);
  assert.equal(stored.bestAll, 14300);
  assert.deepEqual([stored.pets['dog-beagle'].best, stored.pets['cat-dodozir'].best], [14300, 20000]);
  assert.equal(stored.jumpsAll, 13);
});

test('an unanswered order times out after 6 s and the pet rests 20 to 40 s before it plays again', () => {
  const { d, clock } = director({ rnd: () => 0 });
  d.setHoops([floorHoop('h1', 704)]);
  const pets = [pet('dog-beagle', 500)];
  const first = d.tick({ now: clock.t, pets });
  assert.deepEqual(types(first), ['order', 'log']);
  assert.equal(first[1].text, 'dog-beagle goes to play with the hoop');
  clock.t += 6000 + 400;
  assert.deepEqual(types(d.tick({ now: clock.t, pets })), []);
  clock.t += 1;
  const late = d.tick({ now: clock.t, pets });
  assert.deepEqual(types(late).slice(0, 2), ['log', 'end']);
  assert.equal(late[0].text, 'dog-beagle did not answer the hoop order in time (refused)');
  clock.t += 19000;
  d.tick({ now: clock.t, pets });
  assert.equal(d.why(), 'resting');
  clock.t += 1500;
  assert.deepEqual(types(d.tick({ now: clock.t, pets })), ['order', 'log']);
});

test('no order ever goes to a horse, a lion or a flock; they get no turn in a round', () => {
  const { d, clock } = director();
  d.setHoops([floorHoop('h1', 704)]);
  for (const id of ['horse-g10', 'lion-c2', 'birds-europe', 'bats-colony', 'bfly-garden']) {
    assert.deepEqual(plain(d.jump(id, 'h1', { petX: 100 })), [], id);
    assert.deepEqual(plain(d.startCourse(id, {})), [], id);
  }
  const pets = [pet('horse-g10', 500), pet('lion-c2', 900), { ...pet('birds-europe', 300), kind: 'bird' }];
  assert.deepEqual(plain(d.startRound({ pets })), []);
  assert.deepEqual(types(d.tick({ now: clock.t, pets })), []);
  assert.equal(d.why(), 'no pet out');
});

test('a course: 3-2-1, a chain order, one clip, its time and score and a new best', () => {
  const { d, clock, saved } = director({ rnd: () => 0.99 });
  d.setHoops([floorHoop('h1', 500), floorHoop('h2', 1012)]);
  const t0 = clock.t;
  const ev = d.startCourse('dog-beagle', { petX: 910 });
  assert.deepEqual(types(ev), ['count', 'order', 'log']);
  const o = ev[1].order;
  assert.equal(o.chain, true);
  assert.deepEqual(plain(o.course).map((r) => r.x), [1012, 1012, 500]);
  assert.deepEqual([o.at, o.from, o.i], [t0 + 3000, 'L', 0]);
  clock.t = t0 + 1100;
  assert.deepEqual(plain(d.tick({ now: clock.t, pets: [] })), [{ type: 'count', n: 2 }]);
  clock.t = t0 + 2100;
  assert.deepEqual(plain(d.tick({ now: clock.t, pets: [] })), [{ type: 'count', n: 1 }]);
  // a jump by some other pet, a place out of turn: neither counts
  d.report('dog-beagle', [o.id, 'ready']);
  assert.deepEqual(plain(d.report('dog-beagle', [o.id, 'jumped', 1])), []);
  clock.t = t0 + 3000 + 4000;
  assert.deepEqual(types(d.report('dog-beagle', [o.id, 'clipped'])), ['clip']);
  d.report('dog-beagle', [o.id, 'jumped', 0]);
  d.report('dog-beagle', [o.id, 'jumped', 1]);
  clock.t = t0 + 3000 + 14300;
  const end = d.report('dog-beagle', [o.id, 'jumped', 2]);
  const c = plain(end.find((e) => e.type === 'course-end'));
  assert.deepEqual(c, { type: 'course-end', pet: 'dog-beagle', ok: true, why: 'done', ms: 16300, clips: 1, score: 1037, newPet: true, newAll: true });
  assert.equal(saved.at(-1).bestAll, 16300);
  assert.equal(saved.at(-1).pets['dog-beagle'].jumps, 3);
  assert.equal(d.active(), false);
});

test('Jump through replaces a pet\'s own play, and does nothing while a course runs', () => {
  const { d, clock } = director({ rnd: () => 0 });
  d.setHoops([floorHoop('h1', 500), floorHoop('h2', 1012)]);
  const own = d.tick({ now: clock.t, pets: [pet('dog-beagle', 300)] });
  const ownId = own[0].order.id;
  const ev = d.jump('dog-beagle', 'h1', { petX: 300 });
  assert.deepEqual(types(ev), ['end', 'order']);
  assert.equal(ev[0].order.id, ownId);
  assert.equal(d.userActive(), true);
  d.abort('test');
  d.startCourse('dog-pug', { petX: 100 });
  assert.deepEqual(plain(d.jump('dog-beagle', 'h1', { petX: 300 })), []);
});

test('three clean jumps light the ring with fire; a clip puts it out at once', () => {
  const { d } = director({ rnd: () => 0.99 });
  d.setHoops([floorHoop('h1', 704)]);
  let glow = null;
  for (let i = 0; i < 3; i++) {
    const o = d.jump('dog-beagle', 'h1', { petX: 100 })[0].order;
    glow = d.report('dog-beagle', [o.id, 'jumped']).find((e) => e.type === 'glow') || null;
  }
  assert.equal(glow.kind, 'fire');
  assert.equal(glow.hoop, 'h1');
  const o = d.jump('dog-beagle', 'h1', { petX: 100 })[0].order;
  const out = d.report('dog-beagle', [o.id, 'clipped']);
  assert.deepEqual(plain(out.find((e) => e.type === 'glow')), { type: 'glow', hoop: 'h1', kind: null, until: 0 });
});

test('a together round asks the second pet 900 ms behind the first when it drew that', () => {
  const { d, clock } = director({ rnd: () => 0.1 });
  d.setHoops([floorHoop('h1', 704), floorHoop('h2', 1216)]);
  const pets = [pet('dog-beagle', 600), pet('dog-pug', 1300)];
  const ev = d.startRound({ pets });
  const first = ev.find((e) => e.type === 'order');
  assert.equal(first.pet, 'dog-beagle');
  d.report('dog-beagle', [first.order.id, 'ready']);
  const next = d.tick({ now: clock.t, pets }).find((e) => e.type === 'order');
  assert.equal(next.pet, 'dog-pug');
  assert.equal(next.order.at, first.order.at + 900);
  assert.equal(next.order.hoop.x, 1216);
  d.report('dog-beagle', [first.order.id, 'jumped']);
  d.report('dog-pug', [next.order.id, 'refused']);
  // the round over, the pets' own play may start on the same tick
  assert.equal(types(d.tick({ now: clock.t, pets }))[0], 'round-end');
  assert.equal(d.userActive(), false);
});

test('a pet\'s own laps: the turn, the stand with the new play\'s count, and one ring left caps the play at 4 laps', () => {
  {
    const { d, clock } = director({ rnd: () => 0 });
    d.setHoops([floorHoop('h1', 704)]);
    const pets = [pet('dog-beagle', 500)];
    let o = d.tick({ now: clock.t, pets })[0].order;
    d.report('dog-beagle', [o.id, 'ready']);
    let ev = d.report('dog-beagle', [o.id, 'jumped']);
    assert.deepEqual(logs(ev), ['dog-beagle turns for lap 2 of 2']);
    o = ev.find((e) => e.type === 'order').order;
    assert.equal(o.pace, 1.1);
    ev = d.report('dog-beagle', [o.id, 'jumped']);
    assert.deepEqual(logs(ev),
      ['dog-beagle played 2 laps', 'dog-beagle stands a moment and plays again (2 laps)']);
  }
  {
    const { d, clock } = director({ rnd: () => 0.99 });
    d.setHoops([floorHoop('h1', 500), floorHoop('h2', 1012)]);
    const pets = [pet('dog-beagle', 300)];
    const o = d.tick({ now: clock.t, pets })[0].order;
    d.report('dog-beagle', [o.id, 'jumped', 0]);
    // the first ring goes up onto a window top: the next lap has one ring left
    d.setHoops([{ ...floorHoop('h1', 500), y: 500, surface: 5 }, floorHoop('h2', 1012)]);
    const ev = d.report('dog-beagle', [o.id, 'jumped', 1]);
    assert.deepEqual(logs(ev), ['dog-beagle turns for lap 2 of 4']);
  }
});

test('while a course runs no pet plays on its own: why() says busy; a chain report without its place is not taken', () => {
  const { d, clock } = director({ rnd: () => 0.99 });
  d.setHoops([floorHoop('h1', 500), floorHoop('h2', 1012)]);
  d.tick({ now: clock.t, pets: [] });
  assert.equal(d.why(), 'no pet out');
  const o = d.startCourse('dog-beagle', { petX: 910 }).find((e) => e.type === 'order').order;
  clock.t += 1100;
  d.tick({ now: clock.t, pets: [] });
  assert.equal(d.why(), 'busy');
  d.report('dog-beagle', [o.id, 'ready']);
  assert.deepEqual(plain(d.report('dog-beagle', [o.id, 'jumped'])), []);
  assert.equal(d.job('dog-beagle').k, 0);
});

test('the course banner: time, clips or clean, score and a best; the knob: a third of the travel across, a step per 34 up, clamped', () => {
  const { WendlefoxHoopArt: A } = load(['stage-hoop.js', 'stage-hoop-art.js']);
  const end = (o) => ({ ok: true, ms: 12345, clips: 0, score: 157, newPet: false, newAll: false, ...o });
  for (const [e, line] of [
    [end({ newAll: true, newPet: true }), '12.3 s  clean   157 pts   Best ever!'],
    [end({ clips: 1, newPet: true }), '12.3 s  (1 clip)   157 pts   Her best!'],
    [end({ clips: 3, ms: 9950 }), '10.0 s  (3 clips)   157 pts'],
    [end({ ok: false, clips: 2 }), 'Course stopped'],
  ]) assert.equal(A.courseLine(e), line);
  for (const [start, dx, dy, want] of [
    [{ tilt: 0, height: 0 }, 30, 68, { tilt: 10, height: 2 }],
    [{ tilt: 0, height: 0 }, 31, 50, { tilt: 10, height: 1 }],
    [{ tilt: 5, height: 1 }, -20, -16, { tilt: -2, height: 1 }],
    [{ tilt: 30, height: 2 }, 60, 200, { tilt: 35, height: 2 }],
    [{ tilt: -30, height: 1 }, -60, -200, { tilt: -35, height: 0 }],
  ]) assert.deepEqual(plain(A.knobDrag(start, dx, dy)), want, `${JSON.stringify(start)} ${dx},${dy}`);
});
