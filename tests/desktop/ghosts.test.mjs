// The stray-pixel judge the drawing benchmark and the Hoop's desktop test use: captures held
// against the stage's trace of what it drew (page points, y up; the window 100 px high here).
import test from 'node:test';
import assert from 'node:assert/strict';
import { traceOf, capturesOf, judge } from './lib/ghosts.mjs';

const log = [
  'stage: drawn 1000 [[10,30,60,90]] []',
  'cat-dodozir: something else',
  'stage: drawn 1200 [[50,70,60,90]] [[0,5,0,5]]',
].join('\n');

test('a capture is judged against what the stage held drawn within 33 ms of it', () => {
  const trace = traceOf(log);
  assert.equal(trace.length, 2);
  // rows 10..40 are y-up 60..90 in a window 100 high
  const caps = capturesOf([
    '200 100',
    '1100 20 12 28 ;17',          // inside the first box
    '1100 20 34 34 ;1',           // 4 px right of it: within the slack
    '1100 20 35 36 ;2',           // 5 and 6 px right of it: strays
    '1190 20 12 28 ;17',          // the old box still held: it changes 10 ms later
    '1300 20 12 28 ;17',          // the old place 100 ms after the change: strays, and she is lost
    '1300 97 1 2 ;2',             // the directors' box (y up 0..5: rows 95..100)
    '1300 ;0',                    // nothing drawn
  ].join('\n'));
  const j = judge(caps, trace);
  assert.deepEqual(j.map((q) => q.stray), [0, 0, 2, 0, 17, 0, 0]);
  assert.deepEqual(j.map((q) => q.hers), [17, 0, 0, 17, 0, 0, 0]);
});
