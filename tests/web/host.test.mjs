// The page bridge against a fake window: which posts reach the stage, the mouse filter, and frame
// pacing on an injected clock.
import test from 'node:test';
import assert from 'node:assert/strict';
import { load, plain } from './lib/load.mjs';

function bridge({ path = '/3d/dog-pug/index.html', stage = true, cap = 0, drives = {} } = {}) {
  const clock = { t: 1000 };
  const posts = [];
  const timers = [];
  const listeners = {};
  const w = {
    location: { pathname: path },
    performance: { now: () => clock.t },
    addEventListener(type, fn, capture) { assert.equal(capture, true, `${type} is taken in the capture phase`); (listeners[type] ||= []).push(fn); },
    setTimeout(fn, delay) { timers.push({ fn, delay }); return timers.length; },
  };
  w.parent = stage ? { __stage: { post: (...a) => posts.push(a), frameCap: () => cap, ...drives } } : w;
  w.window = w;
  load('3d/host.js', w);
  const fire = (type, init) => {
    const e = { type, button: 0, ctrlKey: false, ...init, prevented: false, stopped: false };
    e.preventDefault = () => { e.prevented = true; };
    e.stopImmediatePropagation = () => { e.stopped = true; };
    for (const fn of listeners[type] || []) fn(e);
    return e;
  };
  return { w, clock, posts, timers, fire };
}

test('the pet id comes from the address; only the stage names reach the stage', () => {
  const b = bridge({ path: '/3d/dog%2Dbeagle/index.html' });
  assert.equal(b.w.__deskHost.id, 'dog-beagle');
  assert.equal(bridge({ path: '/index.html' }).w.__deskHost.id, '');
  assert.equal(bridge({ path: '/3d/%E0%A4%A/index.html' }).w.__deskHost.id, '');
  b.w.__deskHost.post('dance', 1);
  b.w.__deskHost.post('tagplay', 1);
  b.w.__deskHost.post('homeOff', true);
  b.w.__deskHost.post('ready');
  assert.deepEqual(plain(b.posts.map((p) => p.slice(0, 3))), [['dog-beagle', 'homeOff', true], ['dog-beagle', 'ready', null]]);
  assert.equal(b.posts[0][3], b.w, 'tagged with the page window');
  const alone = bridge({ stage: false });
  alone.w.__deskHost.post('ready', 1);
  assert.equal(alone.posts.length, 0, 'a page outside a stage posts nothing');
});

test('mouse filter: a right press asks for the menu, the page sees neither it nor its release', () => {
  const b = bridge();
  const down = b.fire('pointerdown', { button: 2 });
  assert.ok(down.prevented && down.stopped);
  assert.deepEqual(plain(b.posts.map((p) => [p[1], p[2]])), [['log', 'press button 2: menu'], ['menu', 1]]);
  assert.ok(b.fire('mousedown', { button: 2 }).stopped);
  assert.equal(b.posts.length, 2, 'the mouse event after the pointer event reports nothing again');
  assert.ok(b.fire('pointerup', { button: 2 }).stopped);
  assert.ok(b.fire('auxclick', { button: 2 }).stopped);

  b.posts.length = 0;
  b.fire('pointerdown', { button: 1 });
  assert.deepEqual(plain(b.posts.map((p) => [p[1], p[2]])), [['log', 'press button 1: ignored']]);

  b.posts.length = 0;
  assert.ok(b.fire('pointerdown', { button: 0, ctrlKey: true }).stopped);
  assert.deepEqual(plain(b.posts.map((p) => p[2])), ['press button 0 ctrl: menu', 1]);
  assert.ok(b.fire('pointerup', { button: 0 }).stopped, 'the release of a swallowed primary press');
  assert.ok(b.fire('click', { button: 0 }).stopped);

  b.posts.length = 0;
  const plainPress = b.fire('pointerdown', { button: 0 });
  assert.ok(!plainPress.prevented && !plainPress.stopped);
  assert.equal(b.posts.length, 0);
  assert.ok(!b.fire('pointerup', { button: 0, ctrlKey: true }).stopped, 'Control pressed meanwhile keeps the release');
  assert.ok(!b.fire('mouseup', { button: 0, ctrlKey: true }).stopped);
  assert.ok(!b.fire('click', { button: 0 }).stopped);
  assert.ok(b.fire('contextmenu', { button: 2 }).prevented);
});

// Runs a page frame loop asking for 30 frames a second, each frame taking `took` ms.
function run(b, { frames, took = 5, late = () => 0 }) {
  const starts = [];
  function frame() {
    starts.push(b.clock.t);
    b.clock.t += took;
    b.w.setTimeout(frame, 1000 / 30 - took);
  }
  b.w.setTimeout(frame, 0);
  for (let i = 0; i < frames; i++) {
    const { fn, delay } = b.timers.shift();
    b.clock.t += delay + late(i);
    fn();
  }
  return starts;
}

test('frame pacing: Battery saver holds a page to 15 frames a second', () => {
  const b = bridge({ cap: 15 });
  const starts = run(b, { frames: 31 });
  assert.ok(Math.abs(starts.at(-1) - starts[0] - 2000) < 1, `30 beats in 2 s, got ${starts.at(-1) - starts[0]}`);
});

test('frame pacing: a late timer keeps the beat, a suspended page restarts it without a burst', () => {
  const b = bridge({ cap: 0 });
  const starts = run(b, { frames: 31, late: (i) => (i % 2 ? 4 : 1) });
  assert.ok(Math.abs(starts[30] - starts[0] - 1000) <= 4, `30 frames a second, got ${starts[30] - starts[0]} ms for 30`);
  const c = bridge({ cap: 0 });
  const s2 = run(c, { frames: 20, late: (i) => (i === 10 ? 1000 : 0) });
  const gaps = s2.slice(12).map((t, i) => t - s2[11 + i]);
  assert.ok(gaps.every((g) => g > 30), `no burst after the pause: ${gaps}`);
  const other = [];
  c.w.setTimeout(function notFrame() {}, 7);
  other.push(c.timers.at(-1).delay);
  assert.deepEqual(other, [7], 'other timers pass through unchanged');
});

test('a stage that says it drives the frames takes her step; else the page keeps its own timer', () => {
  const taken = [];
  const frames = (...a) => { taken.push(a); return true; };
  const step = () => 20;
  const b = bridge({ drives: { drives: true, frames } });
  assert.equal(b.w.__deskHost.drive(step), true);
  assert.deepEqual(taken, [['dog-pug', step, b.w]], 'her id, her step and her window');
  const cases = [
    ['no stage', { stage: false }],
    ['a stage that does not drive (the page tests\' fake one)', {}],
    ['a stage that drives, not this page', { drives: { drives: true, frames: () => false } }],
    ['the flag without the entry', { drives: { drives: true } }],
    ['a stage going away', { drives: { drives: true, frames: () => { throw new Error('gone'); } } }],
    ['a flag that is not true', { drives: { drives: 1, frames } }],
  ];
  for (const [what, opts] of cases) assert.equal(bridge(opts).w.__deskHost.drive(step), false, what);
  assert.equal(b.w.__deskHost.drive('not a step'), false);
});
