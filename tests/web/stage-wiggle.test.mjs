// Pointer play: what counts as a wiggle, the look at a resting wiggle with its gates and limits,
// the pick, and the one other pet asked after a refusal.
import test from 'node:test';
import assert from 'node:assert/strict';
import { load, plain } from './lib/load.mjs';

const { WendlefoxWiggle: W } = load('stage-wiggle.js');
const SCREEN = { w: 1280, h: 720, floor: 40, menu: 30, left: 0, right: 1280, seamL: 0, seamR: 0 };

// A pointer circling (cx, cy) with radius r, two turns a second, one sample every 16 ms.
function circle(d, cx, cy, t0, ms = 1000, r = 100) {
  let t = t0;
  for (; t <= t0 + ms; t += 16) {
    const a = ((t - t0) / 500) * 2 * Math.PI;
    d.feed(cx + r * Math.cos(a), cy + r * Math.sin(a), t, false);
  }
  return t;
}
const dog = (id, x, over = {}) => ({ id, kind: 'dog', box: [x - 50, x + 50, 40, 140], ...over });
const ctx = (now, over = {}) => ({ now, keysS: 30, chill: false, menu: false, grab: false, idleS: 1, screen: SCREEN, pets: [dog('dog-pug', 940)], ...over });

// Waits out the rest time and looks once: the answer of the look.
function rest(d, t, c = {}) {
  const r = d.poll(ctx(t + 100, c));
  assert.equal(r, null, 'the pointer has not rested yet');
  return d.poll(ctx(t + 1700, c));
}

test('turns along one coordinate need swings of 90', () => {
  assert.equal(W.turnsOf([0, 100, 0, 100, 0]), 3);
  assert.equal(W.turnsOf([0, 80, 0, 80, 0, 80]), 0);
  assert.equal(W.turnsOf([0, 50, 100, 150, 200]), 0);
  assert.equal(W.turnsOf([0, -100, 0]), 1);
});

test('a fast circle is a wiggle; a 400-point span, a straight flick and a slow drift are not', () => {
  const samples = [];
  for (let t = 0; t <= 900; t += 16) {
    const a = (t / 300) * 2 * Math.PI;
    samples.push({ x: 500 + 100 * Math.cos(a), y: 300 + 100 * Math.sin(a), t });
  }
  const w = W.shape(samples, 900);
  assert.ok(w && Math.abs(w.cx - 500) < 2 && Math.abs(w.cy - 300) < 2, JSON.stringify(w));
  const wide = samples.map((s) => ({ ...s, x: 500 + (s.x - 500) * 2 }));
  assert.equal(W.shape(wide, 900), null, 'spans 400 points');
  const flick = [];
  for (let t = 0; t <= 900; t += 16) flick.push({ x: t, y: 300, t });
  assert.equal(W.shape(flick, 900), null);
  const slow = samples.map((s) => ({ ...s, x: 500 + (s.x - 500) / 3, y: 300 + (s.y - 300) / 3 }));
  assert.equal(W.shape(slow, 900), null, 'too short a path');
  assert.equal(W.shape(samples.slice(0, 5), 900), null);
});

test('a wiggle 300 points from a dog, then rest: the dog is invited on a 40 % first roll', () => {
  for (const [roll, want] of [[0.39, { play: 'dog-pug' }], [0.41, { refused: 'pp-chance' }]]) {
    const d = W.create(() => roll);
    const t = circle(d, 640, 200, 0);
    assert.equal(d.active(), true);
    assert.deepEqual(plain(rest(d, t)), want);
    assert.equal(d.active(), false);
  }
  const d = W.create(() => 0);
  const t = circle(d, 640, 200, 0);
  assert.deepEqual(plain(rest(d, t, { pets: [dog('dog-pug', 740)] })), { refused: 'pp-per-pet-or-range' }, '100 points off is petting');
});

test('later rolls are 25 %; 20 s without looking after a roll; a minute between plays', () => {
  let roll = 0.45;
  const d = W.create(() => roll);
  let t = circle(d, 640, 200, 0);
  assert.deepEqual(plain(rest(d, t)), { refused: 'pp-chance' });
  roll = 0.3;
  t = circle(d, 640, 200, t + 2000);
  assert.equal(d.active(), false, 'within 20 s of the roll nothing is judged');
  t = circle(d, 640, 200, 23000);
  assert.deepEqual(plain(rest(d, t)), { refused: 'pp-chance' }, '0.3 loses a later roll');
  roll = 0.2;
  t = circle(d, 640, 200, 45000);
  assert.deepEqual(plain(rest(d, t, { pets: [dog('dog-pug', 940), dog('dog-beagle', 300)] })), { play: 'dog-pug' });
  t = circle(d, 640, 200, 70000);
  assert.deepEqual(plain(rest(d, t, { pets: [dog('dog-pug', 940), dog('dog-beagle', 300)] })), { refused: 'pp-limits' });
  t = circle(d, 640, 200, 110000);
  assert.deepEqual(plain(rest(d, t, { pets: [dog('dog-pug', 940), dog('dog-beagle', 300)] })), { play: 'dog-beagle' }, 'not the same pet for 4 minutes');
});

test('at most six plays an hour', () => {
  const d = W.create(() => 0);
  let answers = [];
  for (let i = 0; i < 8; i++) {
    const t0 = i * 61000;
    const t = circle(d, 640, 200, t0);
    answers.push(plain(rest(d, t, { pets: [0, 1, 2, 3, 4, 5, 6, 7].map((k) => dog(`d${k}`, 940 + k * 20 < 1100 ? 940 + k * 20 : 340 - k * 20)) })));
  }
  answers = answers.map((a) => a.play ? 'play' : a.refused);
  assert.deepEqual(answers, ['play', 'play', 'play', 'play', 'play', 'play', 'pp-limits', 'pp-limits']);
});

test('gates, edges and a pointer that keeps moving', () => {
  const look = (c, cx = 640, cy = 300) => { const d = W.create(() => 0); const t = circle(d, cx, cy, 0); return plain(rest(d, t, c)); };
  assert.deepEqual(look({ keysS: null }), { refused: 'pp-gates:typing' }, 'no key age ever received');
  assert.deepEqual(look({ keysS: 2, chill: true, menu: true, grab: true, idleS: 90 }), { refused: 'pp-gates:typing+chill+menu+grab+away' });
  assert.deepEqual(look({ screen: null }), { refused: 'pp-no-screen' });
  assert.deepEqual(look({}, 640, 720), { refused: 'pp-edges' }, 'under the menu bar (y within the menu depth of the top)');
  const d = W.create(() => 0);
  let t = circle(d, 640, 200, 0);
  t = circle(d, 640, 200, t, 1000, 20);
  assert.equal(d.poll(ctx(t)), null, 'still moving near it: wait');
  t = circle(d, 640, 200, t, 5000, 20);
  assert.deepEqual(plain(d.poll(ctx(t))), { refused: 'pp-pending-expired' });
  const far = W.create(() => 0);
  t = circle(far, 640, 200, 0);
  far.feed(1000, 200, t + 10, false);
  assert.deepEqual(plain(far.poll(ctx(t + 20))), { refused: 'pp-leaves' });
  const pressed = W.create(() => 0);
  t = circle(pressed, 640, 200, 0);
  pressed.feed(640, 200, t + 10, true);
  assert.equal(pressed.active(), false, 'a held button drops the wiggle');
});

test('pick: the nearest pet; within 5 points the one that played longest ago', () => {
  const w = { cx: 640, cy: 200 };
  const pets = [dog('a', 940), dog('b', 337), { id: 'bird', kind: 'bird', box: [880, 940, 40, 80] }, dog('high', 900, { box: [850, 950, 600, 700] })];
  assert.equal(W.pick(pets, w, 1e6, {}), 'a', 'never played counts as time 0; equal: the nearer');
  assert.equal(W.pick(pets, w, 1e6, { a: 900000 }), 'b');
  assert.equal(W.pick([pets[0]], w, 1e6, { a: 1e6 - 240000 }), 'a', 'four minutes passed');
  assert.equal(W.pick([pets[0]], w, 1e6, { a: 1e6 - 239999 }), null);
  assert.equal(W.pick([pets[3]], w, 0, {}), null, 'she never goes up or down to it');
});

test('a refusal within 4 s passes to the next nearest pet once, spending nothing; a second passes to nobody', () => {
  const d = W.create(() => 0);
  const pets = [dog('dog-pug', 940), dog('dog-beagle', 250)];
  let t = circle(d, 640, 200, 0);
  assert.deepEqual(plain(rest(d, t, { pets })), { play: 'dog-pug' });
  const asked = t + 1700;
  assert.equal(d.refused('dog-beagle', asked + 100, pets), null, 'not the pet asked');
  assert.deepEqual(plain(d.refused('dog-pug', asked + 1000, pets)), { next: 'dog-beagle' });
  assert.deepEqual(plain(d.refused('dog-beagle', asked + 2000, pets)), { next: null });
  // Nothing was spent: another wiggle after the 20 s pause may play at once, with the pug again.
  t = circle(d, 640, 200, asked + 20000);
  assert.deepEqual(plain(rest(d, t, { pets })), { play: 'dog-pug' });
  assert.equal(d.refused('dog-pug', t + 1700 + 4001, pets), null, 'too late to be its answer');
});
