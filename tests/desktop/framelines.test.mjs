// The cast bench's reading of the pets' minute lines: drawn frames a second moving and resting.
import test from 'node:test';
import assert from 'node:assert/strict';
import { petMinutes, rateOf } from './lib/framelines.mjs';

const log = [
  'cat-dodozir: 61.2 frames: 1800 in 60 s, 4.1 ms each, 900 drawn, 9.0 ms a render, moving 800 drawn in 40.0 s, resting 100 in 20.0 s',
  'dog-pug: 61.5 frames: 700 in 60 s, 4.0 ms each, 300 drawn, 9.0 ms a render, moving 0 drawn in 2.0 s, resting 300 in 58.0 s',
  'cat-dodozir: 121.2 frames: 1800 in 60 s, 4.1 ms each, 900 drawn, 9.0 ms a render, moving 600 drawn in 50.0 s, resting 20 in 10.0 s',
  'cat-dodozir: 181.2 frames: 1800 in 60 s, 4.1 ms each, 900 drawn, 9.0 ms a render, moving 300 drawn in 30.0 s, resting 60 in 30.0 s',
  'cat-dodozir: 30.0 frames: 10 in 60 s, 4.1 ms each, 9 drawn, 9.0 ms a render',
].join('\n');

test('each pet’s minutes are read, and her rates taken over the minutes long enough in each state', () => {
  const m = petMinutes(log);
  assert.deepEqual([...m.keys()], ['cat-dodozir', 'dog-pug']);
  assert.equal(m.get('cat-dodozir').length, 3);
  assert.deepEqual(rateOf(m.get('cat-dodozir'), 'moving'), { median: 12, lowest: 10, minutes: 3, secs: 120 });
  assert.deepEqual(rateOf(m.get('cat-dodozir'), 'resting'), { median: 2, lowest: 2, minutes: 3, secs: 60 });
  // two seconds moving are too few to give a rate
  assert.deepEqual(rateOf(m.get('dog-pug'), 'moving'), { median: null, lowest: null, minutes: 0, secs: 2 });
});
