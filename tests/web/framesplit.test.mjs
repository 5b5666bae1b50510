// Her minute line's split: drawn frames and time while moving and while resting, each span between
// two frames counted for the state the first of them was in.
import test from 'node:test';
import assert from 'node:assert/strict';
import { frameSplit } from '../../web/3d/lib/pet/framesplit.js';

test('frames and time are split by the state each frame left', () => {
  const s = frameSplit();
  // [ms, resting, drawn]: 3 moving frames 100 ms apart, then resting ones, one drawn
  for (const [t, resting, drawn] of [[0, false, 1], [100, false, 1], [200, false, 0], [300, true, 1], [800, true, 0], [1300, false, 1]]) s.frame(t, resting, drawn);
  assert.equal(s.line(), ', moving 3 drawn in 0.3 s, resting 1 in 1.0 s');
  // the next minute starts from the last frame: its state holds until the next one
  s.frame(1500, true, 0);
  assert.equal(s.line(), ', moving 0 drawn in 0.2 s, resting 0 in 0.0 s');
});
