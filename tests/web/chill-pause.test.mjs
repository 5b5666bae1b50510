// The pause rule every quadruped page shares for its seat.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as P from '../../web/3d/lib/core/chill-pause.js';

test('a menu word pauses the seat for 90 s; no pause is never paused', () => {
  const until = P.pauseUntil(10);
  assert.equal(until, 100);
  assert.equal(P.chillPaused(99.9, until), true);
  assert.equal(P.chillPaused(100, until), false);
  assert.equal(P.chillPaused(0, P.NO_PAUSE), false);
  assert.equal(P.chillPaused(0, P.endPause()), false);
  assert.equal(P.pauseStartLine('dog-pug', 'feed'), 'chill: paused for dog-pug by menu word feed (90 s)');
  assert.equal(P.pauseEndLine('dog-pug', 'seat asked'), 'chill: pause ended for dog-pug (seat asked)');
});
