// Away-life on the pet page: the climb act, on a window top, between a leap, the way down and a walk.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installLife } from '../../web/3d/lib/pet/petlife.js';

// A page gone away on window 4, long after her last leap and her arrival there, whose only away
// act is climb; `leap` is what the library's leap picker answers, `r` the page's random.
function awayPage({ leap, r }) {
  globalThis.window = globalThis.window || {};
  const took = [];
  const S = {
    press: { down: false }, locked: false, pose: 'stand', quiet: null, away: false, idle: 120, clock: 200, lastLeap: 0,
    ledgeSince: 100, support: { kind: 'win', id: 4 }, pos: { x: 300, y: 300 }, scr: { w: 1000, h: 600, floor: 40, menu: 25, left: 0, right: 1000 },
    box: null, lastFollow: -60, lastPounce: -60,
  };
  const climb = {
    pickLeap: () => leap,
    gapFor: (id) => ({ kind: 'jump', from: id }),
    *up(way) { took.push(['up', way.kind]); S.away = false; },
    *down(way) { took.push(['down', way.kind]); S.away = false; },
  };
  const walk = function* walk() { took.push(['walk']); S.away = false; };
  const P = {
    V: { awayWeights: { win: { climb: 1 }, floor: { climb: 1 } } }, S, tasks: { label: 'life' }, CAT_PX: 100, LUNGE: 100, climb,
    ptr: { x: 900, y: 40, movedAt: -60, travel: () => 0, still: () => 0 },
    rnd: () => r, between: (a) => a, log: () => {}, onFloor: () => false, chillOn: () => false, inChill: () => false, chillPaused: () => false,
    rawBounds: () => [0, 1000], groundY: () => 300, goTo: walk, walkTo: walk, toStand: walk, halt: walk, once: walk,
    run: (gen) => { for (let n = gen.next(); !n.done; n = gen.next()); },
  };
  installLife(P);
  return { P, took };
}

test('the away climb act on a window: the leap when one is rolled and there, else the way down', () => {
  const cases = [
    // leap rolled (r < 0.6) and found: the leap
    [{ leap: { kind: 'leap', H: 40 }, r: 0.1 }, ['up', 'leap']],
    // leap rolled, none there: the way down, not a walk
    [{ leap: null, r: 0.1 }, ['down', 'jump']],
    // leap not rolled: the way down
    [{ leap: { kind: 'leap', H: 40 }, r: 0.9 }, ['down', 'jump']],
  ];
  for (const [page, want] of cases) {
    const { P, took } = awayPage(page);
    P.react();
    assert.deepEqual(took[0], want, JSON.stringify(page));
  }
});
