// Command words on the pet page: what a word hands on to the climb library; when a click is answered.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installWords } from '../../web/3d/lib/pet/petwords.js';
import * as Pause from '../../web/3d/lib/core/chill-pause.js';
import { installWindow } from '../../web/3d/lib/pet/petwindow.js';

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

// A page standing on window `at` of a table of ways: ways[id] = { floor, any, leaps, forced }, each
// way's `to` the window it ends on (null: the floor). The library's ways run at once.
function downPage(ways, at = 1) {
  const lines = [];
  const ran = [];
  const S = { locked: false, pose: 'stand', quiet: null, chill: { on: false }, away: false, pending: null, clock: 0, pos: { x: 300 },
    support: { kind: 'win', id: at } };
  const land = (way) => { S.support = way.to === null ? { kind: 'floor' } : { kind: 'win', id: way.to }; };
  const here = () => ways[S.support.id] || {};
  const climb = {
    gapFor: (id, opt) => (id === S.support.id ? (opt.floor ? here().floor : here().any) || null : null),
    leapTargets: () => here().leaps || [],
    forcedFloorJump: () => here().forced || null,
    *up(way) { ran.push(['up', way.kind, way.to]); land(way); },
    *down(way) { ran.push(['down', way.kind, way.to]); land(way); },
  };
  const P = {
    V: { look: {} }, S, tasks: { label: 'life' }, ptr: {}, CAT_PX: 100, EDGE: 0, climb, log: (l) => lines.push(l), rnd: () => 0,
    chillOn: () => false, inChill: () => false, chillPaused: () => false, onFloor: () => S.support.kind === 'floor',
    run: (gen, label) => { ran.push(['task', label]); for (let r = gen.next(); !r.done; r = gen.next()); },
  };
  installWords(P);
  installWindow(P);
  P.deadEnd = function* deadEnd(word) { ran.push(['dead end', word]); };
  return { P, S, lines, ran };
}
const jump = (to, mode = 'direct') => ({ kind: 'jump', mode, to, id: to, target: to === null ? { kind: 'floor' } : { kind: 'win', id: to } });
const leap = (to, top) => ({ kind: 'leap', to, id: to, top, H: 1, target: { kind: 'win', id: to } });

test('coming down: straight to the floor first, else down onto anything, else a leap to the lowest top not yet stood on, else the last resort', () => {
  const cases = [
    ['a jump to the floor before one onto a window', { 1: { floor: jump(null), any: jump(2), forced: jump(null, 'forced') } },
      ['down: down, jump direct to the floor']],
    ['down onto a lower top, then from there to the floor', { 1: { any: jump(2), leaps: [leap(4, 100)] }, 2: { floor: jump(null) } },
      ['down: down, jump direct to window 2', 'down: down, jump direct to the floor']],
    ['leaps to the lowest top, never back to one stood on, then the last resort',
      { 1: { leaps: [leap(3, 300), leap(2, 150)], forced: jump(null, 'forced') }, 2: { leaps: [leap(1, 100), leap(5, 250)] }, 5: { forced: jump(null, 'forced') } },
      ['down: down, leap to window 2', 'down: down, leap to window 5', 'down: down, jump forced to the floor']],
  ];
  for (const [what, ways, steps] of cases) {
    const { P, S, lines, ran } = downPage(ways);
    P.command('down');
    assert.deepEqual(lines.filter((l) => /^down: /.test(l)), steps, what);
    assert.deepEqual(ran.filter(([k]) => k !== 'task').map(([k, kind]) => [k, kind]), steps.map((l) => (/ leap /.test(l) ? ['up', 'leap'] : ['down', 'jump'])), what);
    assert.deepEqual(ran[0], ['task', 'down'], what);
    assert.equal(S.support.kind, 'floor', what);
  }
});

test('coming down with no way: the caller says so and stops (the word down with the dead end); going round in circles stops after 8 steps', () => {
  for (const [caller, ways, last, steps] of [
    ['feed', {}, 'feed: no way down', 0],
    ['down', {}, 'down: no way down', 0],
    ['exit', { 1: { any: jump(2) }, 2: { any: jump(1) } }, 'exit: still up on a window', 8],
    ['down', { 1: { any: jump(2) }, 2: { any: jump(1) } }, 'down: still up on a window', 8],
  ]) {
    const { P, S, lines, ran } = downPage(ways);
    if (caller === 'down') P.command('down');
    else for (const r = P.comeDown(caller); !r.next().done;);
    const own = lines.filter((l) => l.startsWith(`${caller}: `));
    assert.equal(own.at(-1), last, caller);
    assert.equal(own.filter((l) => / down, /.test(l)).length, steps, caller);
    assert.deepEqual(ran.filter(([k]) => k === 'dead end'), caller === 'down' ? [['dead end', 'down']] : [], caller);
    assert.equal(S.support.kind, 'win', caller);
  }
});

test('the word leap: on a window a random leap among those that gain height, as the task climb; on the floor, or none up, it says so', () => {
  const ups = { 1: { leaps: [{ ...leap(2, 100), H: -50 }, { ...leap(3, 300), H: 30 }, { ...leap(4, 400), H: 80 }, { ...leap(5, 200), H: 0 }] } };
  for (const [r, to] of [[0, 3], [0.49, 3], [0.5, 4], [0.99, 4]]) {
    const { P, S, ran } = downPage(ups);
    P.rnd = () => r;
    P.command('leap');
    assert.deepEqual(ran, [['task', 'climb'], ['up', 'leap', to]], `rnd ${r}`);
    assert.deepEqual(S.support, { kind: 'win', id: to });
  }
  for (const [what, ways, at] of [['none up', { 1: { leaps: [{ ...leap(2, 100), H: -50 }] } }, 1], ['on the floor', ups, null]]) {
    const { P, lines, ran } = downPage(ways, at);
    if (at === null) P.S.support = { kind: 'floor' };
    P.command('leap');
    assert.equal(lines.at(-1), 'leap: no window above in reach', what);
    assert.deepEqual(ran, [], what);
  }
});
