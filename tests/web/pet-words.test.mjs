// Command words on the pet page: what a word hands on to the climb library.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installWords } from '../../web/3d/lib/petwords.js';

// A page on the floor whose climb library notes what it is asked for; a task runs up to its first
// question to the library.
function wordsPage() {
  const asked = [];
  const S = { locked: false, pose: 'stand', quiet: null, chill: { on: false }, away: false, pending: null, clock: 0, pos: { x: 300 } };
  const climb = {
    pickGap: (kind) => { asked.push(kind); return { kind: 'leap', id: 3 }; },
    *up(way) { asked.push(['up', way.id]); },
  };
  const P = {
    V: { look: {} }, S, tasks: { label: 'life' }, ptr: {}, CAT_PX: 100, climb, log: () => {}, rnd: () => 0,
    chillOn: () => false, inChill: () => false, chillPaused: () => false, onFloor: () => true,
    run: (gen) => { for (let r = gen.next(); !r.done; r = gen.next()); },
  };
  installWords(P);
  return { P, asked };
}

test('climb and jump hand their variant to the way up, and nothing when none is given', () => {
  const cases = [
    ['climb', undefined], ['climb wallhop', 'wallhop'], ['jump chimney', 'chimney'], ['jump', undefined],
  ];
  for (const [word, variant] of cases) {
    const { P, asked } = wordsPage();
    P.command(word);
    assert.deepEqual(asked, [variant, ['up', 3]], word);
  }
});
