// The stray-pixel judge the drawing benchmark and the Hoop's desktop test use: captures held
// against the stage's trace of what it drew (page points, y up; the window 100 px high here).
import test from 'node:test';
import assert from 'node:assert/strict';
import { traceOf, capturesOf, judge, shapeTraceOf, judgeShapes, tallyShapes } from './lib/ghosts.mjs';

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

// The judge by silhouettes. A pet's canvas 60x60 at page x 0, top 60 (window rows 40..99); her
// frame at 1000 ms a 10x10 block at canvas columns 10..19, rows 10..19 (window rows 50..59), her
// next at 1030 ms the same 8 columns to the right; a menu's rounded box and a hoop's ring beside.
const block = (c0, c1, r0, r1) => Array.from({ length: 60 }, (_, r) => (r >= r0 && r <= r1 ? `${c0},${c1 - c0 + 1}` : '')).join(';');
const trace = [
  'held 900 {"pets":{"cat":[0,60,0,60],"birds":[150,190,0,10]},"shapes":[{"r":[120,180,40,80,15]},{"e":[100,50,5,20,0,2,0]}]}',
  `shape 1000 cat 0 60 1 60 60 ${block(10, 19, 10, 19)}`,
  `shape 1030 cat 0 60 1 60 60 ${block(18, 27, 10, 19)}`,
  'stage-1: held 1010 {"pets":{},"shapes":[]}',
].join('\n');
const rows = (x0, x1, y0 = 50, y1 = 59) => Array.from({ length: y1 - y0 + 1 }, (_, i) => `${y0 + i} ${x0} ${x1}`).join(' ');

test('a capture is judged against the silhouette of her own that best explains it', () => {
  const cases = [
    // what the window showed, strays, missing
    ['her frame as drawn', `1040 ${rows(18, 27)}`, 0, []],
    ['her frame and a copy one frame behind', `1040 ${rows(10, 27)}`, 60, []],
    ['a blank', '1040', 0, ['cat']],
    ['her older frame, still held within 33 ms', `1050 ${rows(10, 19)}`, 0, []],
    ['a third of her frame', `1040 ${rows(18, 27, 50, 53)}`, 0, ['cat']],
    ['within 2 px of her frame', `1040 ${rows(16, 29, 48, 61)}`, 0, []],
    ['the menu inside its rounded box, and 1 px past its side', `1040 ${rows(18, 27)} 40 150 150 40 181 181`, 0, []],
    ["a pixel in the menu box's corner, past the rounding", `1040 ${rows(18, 27)} 21 121 121`, 1, []],
    ['3 px past the menu box', `1040 ${rows(18, 27)} 40 184 184`, 1, []],
    ["on the hoop's ring, and in the air inside it", `1040 ${rows(18, 27)} 49 105 105 49 100 100`, 1, []],
    ["inside a flock's box (it reports no silhouette)", `1040 ${rows(18, 27)} 95 160 170`, 0, []],
  ];
  const caps = capturesOf(['200 100', ...cases.map(([, c]) => `${c} ;0`)].join('\n'));
  const judged = judgeShapes(caps, shapeTraceOf(trace));
  for (const [i, [what, , stray, missing]] of cases.entries()) {
    assert.equal(judged[i].stray, stray, what);
    assert.deepEqual(judged[i].missing, missing, what);
  }
  assert.deepEqual(tallyShapes(judged), { captures: cases.length, withStrays: 4, missing: 2, cut: 0, mostStray: 60 });
  // the old judge, by the boxes, takes the copy behind for part of her box
  const old = judge(caps, traceOf('stage: drawn 900 [[0,60,0,60]] [[120,180,40,80]]'));
  assert.equal(old[1].stray, 0);
});

test('a pet her own page drew at less than half of her usual silhouette is cut, unless the screen cuts her canvas', () => {
  // the cat's canvas lies inside the window, the dog's at its left edge with her pixels up to it;
  // each draws three whole frames, then one of two rows only (a collar with no body)
  const t = [
    'held 900 {"pets":{"cat":[60,120,0,60],"dog":[0,60,0,60]},"shapes":[]}',
    ...[[1000, 10], [1100, 12], [1200, 14]].flatMap(([ms, c]) => [`shape ${ms} cat 60 60 1 60 60 ${block(c, c + 9, 10, 19)}`, `shape ${ms} dog 0 60 1 60 60 ${block(0, c - 1, 10, 19)}`]),
    `shape 1300 cat 60 60 1 60 60 ${block(14, 23, 18, 19)}`,
    `shape 1300 dog 0 60 1 60 60 ${block(0, 5, 18, 19)}`,
  ].join('\n');
  const caps = capturesOf(['200 100', `1210 ${rows(74, 83)} ${rows(0, 13)} ;0`, `1310 ${rows(74, 83, 58, 59)} ${rows(0, 5, 58, 59)} ;0`].join('\n'));
  const judged = judgeShapes(caps, shapeTraceOf(t));
  assert.deepEqual(judged.map((j) => [j.stray, j.missing, j.cut]), [[0, [], []], [0, [], ['cat']]]);
  assert.equal(tallyShapes(judged).cut, 1);
});
