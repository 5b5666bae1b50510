// A pet's silhouette for the drawing benchmark's trace: her canvas's pixels with any alpha, as the
// rows' runs, top row first, from a drawing buffer read bottom row first; and the stage's check of it.
import test from 'node:test';
import assert from 'node:assert/strict';
import { silhouetteRuns } from '../../web/3d/lib/pet/silhouette.js';
import '../../web/stage.js';

const S = globalThis.WendlefoxStage;

test('the runs of a drawing buffer, top row first', () => {
  // 4 wide, 3 high, bottom row first: alpha per pixel
  const alpha = [
    [0, 0, 0, 1],      // bottom
    [0, 0, 0, 0],
    [255, 9, 0, 200],  // top
  ];
  const rgba = new Uint8Array(alpha.flat().flatMap((a) => [7, 7, 7, a]));
  assert.equal(silhouetteRuns(rgba, 4, 3), '0,2,3,1;;3,1');
  assert.equal(silhouetteRuns(new Uint8Array(8), 1, 2), ';');
});

test('the stage takes a silhouette only whole', () => {
  const ok = { x: 10, top: 300, scale: 1, w: 4, h: 3, runs: '0,2,3,1;;3,1' };
  assert.equal(S.shapeText(ok), '10 300 1 4 3 0,2,3,1;;3,1');
  for (const bad of [null, [], { ...ok, x: NaN }, { ...ok, runs: '1 2' }, { ...ok, runs: 5 }, { ...ok, h: undefined }]) {
    assert.equal(S.shapeText(bad), null, JSON.stringify(bad));
  }
});
