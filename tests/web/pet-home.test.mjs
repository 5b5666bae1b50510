// The home give-up clock on the pet page: how long she may be off the window the stage made her
// home before she lives as usual again.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as C from '../../web/3d/lib/core/petcore.js';
import { installWindow } from '../../web/3d/lib/pet/petwindow.js';

// A page on a home seat on window 5, standing on the floor, with a clock the test moves.
function homePage() {
  const lines = [];
  const posts = [];
  const S = { started: true, support: { kind: 'floor' }, pose: 'stand', carry: null, chill: C.chillClean(null), homeClock: 0 };
  const P = { V: { id: 'cat' }, S, tasks: {}, CAT_PX: 100, EDGE: 0, log: (l) => lines.push(l), post: (n, v) => posts.push([n, v]) };
  installWindow(P);
  P.chillPlan({ on: true, win: 5, x: 300, home: true });
  return { P, S, lines, posts };
}

test('the home clock waits while she is in the air or carried, and gives up after 20 s off the window otherwise', (t) => {
  let now = 1000;
  t.mock.method(performance, 'now', () => now);
  const cases = [
    // [state while off for 15 s, then]: 15 s of each plus 6 s on the floor
    ['air', (S) => { S.pose = 'air'; }, false],
    ['carried', (S) => { S.carry = { at: 0 }; }, false],
    ['on the floor', () => {}, true],
  ];
  for (const [what, away, gaveUp] of cases) {
    now = 1000;
    const { P, S, posts } = homePage();
    // 10 s on the floor, 15 s in the given state, 6 s on the floor again
    const step = (ms) => { for (let e = 0; e < ms; e += 100) { now += 100; P.homeGiveUpCheck(); } };
    step(10000);
    away(S);
    step(15000);
    S.pose = 'stand'; S.carry = null;
    step(6000);
    assert.equal(posts.some(([n]) => n === 'homeOff'), gaveUp, what);
    assert.equal(S.chill.on, !gaveUp, what);
  }
  // the time in the air does not restart the clock: 10 s before and 11 s after give up
  now = 1000;
  const { P, S, lines } = homePage();
  const step = (ms) => { for (let e = 0; e < ms; e += 100) { now += 100; P.homeGiveUpCheck(); } };
  step(10000);
  S.pose = 'air';
  step(3000);
  S.pose = 'stand';
  step(10500);
  assert.ok(lines.includes('home: not on window 5 after 20 s, she lives as usual until the next home'), lines.join('\n'));
});
