// Command words on the pet page: what a word hands on to the climb library; when a click is answered.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installWords } from '../../web/3d/lib/petwords.js';
import * as Pause from '../../web/3d/lib/chill-pause.js';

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

// A click on the pet: refused while she is mid-air, on a TimeOut seat, or in the pause a menu word
// took from a seat; a home seat alone lets it through. The page's rule for its life loop may or may
// not count a home as Chill; the click's does not follow it.
test('a click answers unless she is mid-air, on a TimeOut seat, or in a seat\'s pause', () => {
  const seat = { on: true, mode: 'win', win: 3, x: 200, need: 0 };
  const cases = [
    ['no seat', { chill: { on: false } }, true],
    ['a TimeOut seat', { chill: seat }, false],
    ['TimeOut with no seat', { chill: { ...seat, win: null } }, false],
    ['a home seat', { chill: { ...seat, home: true } }, true],
    ['a home seat, paused by a menu word', { chill: { ...seat, home: true }, chillPauseEnd: Pause.pauseUntil(0) }, false],
    ['a TimeOut seat, paused by a menu word', { chill: seat, chillPauseEnd: Pause.pauseUntil(0) }, false],
    ['a home seat, the pause over', { chill: { ...seat, home: true }, chillPauseEnd: Pause.pauseUntil(-100) }, true],
    ['mid-air', { chill: { on: false }, locked: true }, false],
  ];
  const lifeRules = { 'a home is no Chill': (c) => c.on && !c.home, 'a home is Chill': (c) => c.on };
  for (const [rule, chillOn] of Object.entries(lifeRules)) {
    for (const [what, s, answers] of cases) {
      const ran = [];
      const S = { locked: false, pose: 'stand', chill: { on: false }, chillPauseEnd: Pause.NO_PAUSE, clock: 0, away: true, ...s };
      const P = {
        V: { look: {} }, S, tasks: { label: 'life' }, ptr: {}, CAT_PX: 100, log: () => {}, rnd: () => 0,
        chillOn: () => chillOn(S.chill), inChill: () => S.chill.on && !S.chill.home, chillPaused: () => Pause.chillPaused(S.clock, S.chillPauseEnd),
        run: (gen, label) => ran.push(label),
      };
      installWords(P);
      P.clickCat();
      assert.deepEqual(ran, answers ? ['cmd click'] : [], `${what} (${rule})`);
      assert.equal(S.away, !answers, `${what} (${rule}): away cleared only by an answer`);
    }
  }
});
