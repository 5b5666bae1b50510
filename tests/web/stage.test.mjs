// The stage page's pure part: the cast, load turns, the start watch, pointer routing, the summary
// for the native side, page posts and the size reloads.
import test from 'node:test';
import assert from 'node:assert/strict';
import { load, memoryStore, plain } from './lib/load.mjs';

const { WendlefoxStage: S } = load(['settings3d.js', 'stage-chill.js', 'stage.js']);
const ids = plain(S.ROSTER.map((r) => r.id));

function pets(entries) {
  return new Map(entries.map(([id, rec]) => [id, { rect: null, grab: false, poll: false, ready: false, ...rec }]));
}

test('castOf keeps the first 16 roster ids in roster order, once each', () => {
  const asked = [...ids.slice(0, 20)].reverse();
  asked.push('dog-pug', 'not-a-pet', 7, null, { id: 'dog-pug' }, 'DOG-PUG', '__proto__');
  assert.deepEqual(plain(S.castOf(asked)), ids.slice(0, 16));
  assert.deepEqual(plain(S.castOf(['bfly-electric', 'cat-dodozir', 'bfly-electric'])), ['cat-dodozir', 'bfly-electric']);
  for (const junk of [null, undefined, 'cat-dodozir', { 0: 'cat-dodozir', length: 1 }]) assert.deepEqual(plain(S.castOf(junk)), []);
  assert.equal(S.MAX, 16);
});

test('load turns: 400 ms apart, never more than 16 turns ahead, a lone pet at once', () => {
  let last = -Infinity;
  const turns = [];
  for (let i = 0; i < 3; i++) { last = S.loadAt(last, 1000); turns.push(last); }
  assert.deepEqual(turns, [1000, 1400, 1800]);
  assert.equal(S.loadAt(1800, 1500), 2200, 'a pet brought out later waits for the latest turn');
  assert.equal(S.loadAt(1800, 5000), 5000, 'that turn passed: at once');
  assert.equal(S.loadAt(1e12, 1000), 1000 + 400 * 16, 'a clock set back never pushes a load further out');
});

test('next turn: one first load under way at a time, the first waiting pet next, 400 ms after the latest', () => {
  const rec = (id, born, more = {}) => ({ id, born, ready: false, reloaded: false, ...more });
  const cases = [
    ['a lone pet at once', [rec('a', NaN)], 1000, { id: 'a', at: 1000 }],
    ['nothing waits', [rec('a', 0, { ready: true })], 1000, null],
    ['a first load under way holds the turn', [rec('a', 0), rec('b', NaN)], 19999, null],
    ['ready: the next 400 ms after its start', [rec('a', 1000, { ready: true }), rec('b', NaN)], 1100, { id: 'b', at: 1400 }],
    ['ready long ago: at once', [rec('a', 0, { ready: true }), rec('b', NaN)], 5000, { id: 'b', at: 5000 }],
    ['the start watch took over: the next goes', [rec('a', 0), rec('b', NaN)], 20000, { id: 'b', at: 20000 }],
    ['a page loaded again holds no turn', [rec('a', 15000, { reloaded: true }), rec('b', NaN)], 16000, { id: 'b', at: 16000 }],
    ['the first waiting in cast order', [rec('a', 0, { ready: true }), rec('c', NaN), rec('b', NaN)], 900, { id: 'c', at: 900 }],
    ['a later pet under way still holds it', [rec('a', NaN), rec('b', 3000)], 4000, null],
  ];
  for (const [what, recs, now, want] of cases) assert.deepEqual(plain(S.nextTurn(recs, now)), want, what);
});

test('start watch: reload once after 20 s, then only a note', () => {
  const cases = [
    [{ ready: false, watched: false, reloaded: false, born: 0 }, 19999, null],
    [{ ready: false, watched: false, reloaded: false, born: 0 }, 20000, 'reload'],
    [{ ready: true, watched: false, reloaded: false, born: 0 }, 99999, null],
    [{ ready: false, watched: false, reloaded: true, born: 5000 }, 25000, 'stuck'],
    [{ ready: false, watched: true, reloaded: true, born: 0 }, 99999, null],
    [{ ready: false, watched: false, reloaded: false, born: 10000 }, 5000, null],
  ];
  for (const [s, t, want] of cases) assert.equal(S.startCheck(s, t), want, JSON.stringify([s, t]));
});

test('pointer target: a held pet wherever it is, else the later of overlapping pets', () => {
  const order = ['cat-dodozir', 'dog-pug', 'dog-beagle'];
  const p = pets([
    ['cat-dodozir', { rect: [0, 100, 0, 100] }],
    ['dog-pug', { rect: [50, 150, 0, 100] }],
    ['dog-beagle', { rect: [500, 600, 0, 100] }],
  ]);
  assert.equal(S.target(order, p, [75, 50]), 'dog-pug');
  assert.equal(S.target(order, p, [100, 100]), 'dog-pug', 'edges count');
  assert.equal(S.target(order, p, [10, 50]), 'cat-dodozir');
  assert.equal(S.target(order, p, [300, 50]), null);
  assert.equal(S.target(order, p, null), null);
  p.get('dog-beagle').grab = true;
  assert.equal(S.target(order, p, [75, 50]), 'dog-beagle');
  assert.deepEqual(plain(S.letGo(order, p)), ['dog-beagle']);
  assert.equal(p.get('dog-beagle').grab, false);
});

test('a press where the window may still show her is hers for a while after she left it', () => {
  const order = ['cat-dodozir'];
  const p = pets([['cat-dodozir', {}]]);
  const at = (t, box) => S.take(p, 'cat-dodozir', 'rect', box, {}, t);
  at(1000, [0, 100, 0, 100]);
  at(1100, [60, 160, 0, 60]);
  assert.equal(S.target(order, p, [20, 80]), 'cat-dodozir', 'where she was a tenth of a second ago');
  assert.deepEqual(plain(S.summary(order, p).rects), [[0, 160, 0, 100]], 'the native side catches it too');
  assert.deepEqual(plain(p.get('cat-dodozir').rect), [60, 160, 0, 60], 'her own box stays hers alone');
  at(1000 + S.REACH_MS + 1, [60, 160, 0, 60]);
  assert.equal(S.target(order, p, [20, 80]), null, 'no longer, once the window shows her moved');
  assert.equal(S.target(order, p, [150, 30]), 'cat-dodozir');
  at(1500, [60, 160, 0, 60]);
  at(1550, [400, 500, 0, 60]);
  assert.equal(S.target(order, p, [300, 30]), null, 'not between the place she jumped from and the one she reached');
  assert.equal(S.target(order, p, [450, 30]), 'cat-dodozir');
  at(2000, null);
  assert.equal(S.target(order, p, [150, 30]), null, 'gone with her box');
  assert.deepEqual(plain(S.summary(order, p).rects), []);
});

test('summary: valid boxes in cast order, any held, any polling', () => {
  const order = ['cat-dodozir', 'dog-pug', 'bats-colony'];
  const p = pets([
    ['cat-dodozir', { rect: [1, 2, 3, 4], poll: true }],
    ['dog-pug', { rect: null, grab: true }],
    ['bats-colony', { rect: [5, 6, 7, 8] }],
  ]);
  assert.deepEqual(plain(S.summary(order, p)), { rects: [[1, 2, 3, 4], [5, 6, 7, 8]], grab: true, poll: true });
});

test('a post from a frame that was replaced is dropped', () => {
  const oldWin = {};
  const newWin = {};
  const p = pets([['dog-pug', { frame: { contentWindow: newWin } }]]);
  assert.equal(S.fromCurrent(p, 'dog-pug', oldWin), false);
  assert.equal(S.fromCurrent(p, 'dog-pug', newWin), true);
  assert.equal(S.fromCurrent(p, 'dog-pug', undefined), true, 'a post that names no frame');
  assert.equal(S.fromCurrent(p, 'dog-beagle', newWin), false, 'no record');
});

test('take checks every post name and copies what it keeps', () => {
  const p = pets([['dog-pug', {}]]);
  const s = p.get('dog-pug');
  const box = [1, 2, 3, 4];
  assert.deepEqual(plain(S.take(p, 'dog-pug', 'rect', box)), { stamp: true, tell: true, rect: true });
  box[0] = 99;
  assert.deepEqual(plain(s.rect), [1, 2, 3, 4], 'the box is copied');
  for (const bad of [[2, 1, 0, 0], [1, 2, 3], [1, 2, 3, NaN], '1,2,3,4', { 0: 1 }]) {
    assert.equal(S.take(p, 'dog-pug', 'rect', bad).tell, true, 'a bad rect still asks for the rects');
    assert.deepEqual(plain(s.rect), [1, 2, 3, 4], `keeps the last box after ${JSON.stringify(bad)}`);
  }
  S.take(p, 'dog-pug', 'rect', [1, 1, 2, 2]);
  assert.deepEqual(plain(s.rect), [1, 1, 2, 2], 'a zero-size box is a box');
  S.take(p, 'dog-pug', 'rect', null);
  assert.equal(s.rect, null);

  assert.equal(S.take(p, 'dog-pug', 'grab', true).held, true);
  assert.equal(S.take(p, 'dog-pug', 'grab', 'yes').held, false);
  S.take(p, 'dog-pug', 'poll', 1);
  assert.equal(s.poll, false, 'only exactly true');

  assert.equal(S.take(p, 'dog-pug', 'menu', [['feed', 'Feed']]), null, 'a list opens nothing');
  assert.equal(S.take(p, 'dog-pug', 'menu', 1).menu, true);
  assert.equal(S.take(p, 'dog-pug', 'log', 'hello').line, 'dog-pug: hello');
  assert.equal(S.take(p, 'dog-pug', 'log', { a: 1 }), null);
  assert.equal(S.take(p, 'dog-pug', 'quiet', ['gone', 'left']).line, 'dog-pug: quiet gone (left)');
  for (const bad of [['gone', 'up'], ['away', 'left'], 'gone left']) assert.equal(S.take(p, 'dog-pug', 'quiet', bad), null);
  assert.equal(S.take(p, 'dog-pug', 'homeOff', 1), null);
  assert.equal(S.take(p, 'dog-pug', 'homeOff', true).homeOff, true);
  assert.equal(s.homeOff, true);
  assert.equal(S.take(p, 'dog-pug', 'repaint', 1).repaint, true);
  assert.equal(S.take(p, 'dog-pug', 'dance', 1), null, 'an unknown name');
  assert.equal(S.take(p, 'dog-beagle', 'ready', 1), null, 'no record');
  assert.equal(S.take(p, 'dog-pug', 'ready', 1).ready, true);
  assert.equal(s.ready, true);

  S.take(p, 'dog-pug', 'apart', { rect: [0, 10, 0, 10], goal: [1, 2], since: 'x', claimT: 5 });
  assert.deepEqual(plain(s.apart), { rect: [0, 10, 0, 10], goal: null, since: 0, claimT: 5 });
  assert.equal(S.take(p, 'dog-pug', 'apart', { rect: null }), null);
  assert.deepEqual(plain(s.apart.rect), [0, 10, 0, 10]);
});

test('chill reports: a good one replaces the kept one, a bad one keeps the last good one', () => {
  const p = pets([['dog-pug', { chill: null }]]);
  const s = p.get('dog-pug');
  const ways = [[7, 10, 20], [7, 30, 20], 'x', [8, 0, 5, 9], [9, 1, 2]];
  for (let i = 0; i < 70; i++) ways.push([i, 0, 1]);
  assert.deepEqual(plain(S.take(p, 'dog-pug', 'chill', { w: 120, ways, at: [7, 15], busy: 1 })), { chill: true });
  assert.equal(s.chill.ways.length, 61, 'only the first 64 entries are read, three of them bad');
  assert.deepEqual(plain(s.chill.ways.slice(0, 3)), [[7, 10, 20], [9, 1, 2], [0, 0, 1]]);
  assert.deepEqual(plain(s.chill.at), [7, 15]);
  assert.equal(s.chill.busy, false);
  for (const bad of [{ w: 0 }, { w: 601 }, { w: 100, ways: 'none' }, { w: '100' }, null, [100]]) {
    assert.equal(S.take(p, 'dog-pug', 'chill', bad), null, JSON.stringify(bad));
  }
  assert.equal(s.chill.w, 120);
  S.take(p, 'dog-pug', 'chill', { w: 600, busy: true, at: [1] });
  assert.deepEqual(plain(s.chill), { w: 600, ways: [], at: null, stuck: false, busy: true });
});

test('hoop reports are checked; a bad one is dropped', () => {
  const p = pets([['dog-pug', {}]]);
  const cases = [
    [[3, 'ready'], [3, 'ready']],
    [[3, 'jumped', 2], [3, 'jumped', 2]],
    [[3, 'jumped', 8], [3, 'jumped']],
    [[3, 'clipped', 2], [3, 'clipped']],
    [[0, 'ready'], null],
    [[1.5, 'ready'], null],
    [[2, 'done'], null],
    [[2], null],
    ['2 ready', null],
  ];
  for (const [v, want] of cases) {
    const r = S.take(p, 'dog-pug', 'hoop', v);
    assert.deepEqual(r && plain(r.hoop), want, JSON.stringify(v));
  }
  const own = S.take(p, 'dog-pug', 'hoop', 'anything', { hoop: () => ['director'] });
  assert.deepEqual(plain(own.hoop), ['director'], "the director's own check stands in");
});

test('peersFor lists every other pet with an apart report', () => {
  const order = ['cat-dodozir', 'dog-pug', 'dog-beagle'];
  const p = pets([
    ['cat-dodozir', { apart: { rect: [0, 1, 0, 1], goal: [2, 3, 0, 1], since: 5, claimT: 6 } }],
    ['dog-pug', { apart: { rect: [0, 1, 0, 1], goal: null, since: 1, claimT: 0 } }],
    ['dog-beagle', { apart: null }],
  ]);
  assert.deepEqual(plain(S.peersFor('dog-pug', order, p)), [{ name: 'cat-dodozir', rect: [0, 1, 0, 1], goal: [2, 3, 0, 1], since: 5, claimT: 6 }]);
  assert.equal(S.peersFor('dog-beagle', order, p).length, 2);
});

test('Screens: "all" only when stored exactly so', () => {
  const cases = [[null, 'main'], ['{', 'main'], ['{"screens":"all"}', 'all'], ['{"screens":"All"}', 'main'], ['["all"]', 'main'], ['"all"', 'main']];
  for (const [raw, want] of cases) assert.equal(S.screensOf(raw), want, String(raw));
});

test('size word and page address', () => {
  const sizes = [[{}, 'l'], [{ 'wendlefox.settings': '{"size":"s"}' }, 's'], [{ 'wendlefox.settings': '{"size":"m"}' }, 'm'],
    [{ 'wendlefox.settings': '{"size":"xl"}' }, 'l'], [{ 'wendlefox.settings': 'nope' }, 'l']];
  for (const [init, want] of sizes) assert.equal(S.sizeOf(memoryStore(init)), want);
  assert.equal(S.sizeOf(memoryStore({}, { fail: true })), 'l');
  assert.equal(S.sizeOf(null), 'l');
  assert.equal(S.pageUrl('dog-pug', 'm'), '3d/dog-pug/index.html');
  assert.equal(S.pageUrl('dog-pug', 's', 412.6), '3d/dog-pug/index.html?size=s&x=413');
  assert.equal(S.pageUrl('birds-europe', 'l', NaN), '3d/birds-europe/index.html?size=l');
  assert.equal(S.pageUrl('bfly-tails', 's', 100), '3d/bfly-tails/index.html', 'a butterfly page never carries size or x');
  assert.equal(S.pageUrl('a b/c', 'm'), '3d/a%20b%2Fc/index.html');
});

test('size reload: waits for a busy pet up to 8 s, for a held pet until let go, never for butterflies', () => {
  const rec = (over) => ({ kind: 'dog', size: 'l', sizeAsked: NaN, ready: true, grab: false, chill: null, ...over });
  const free = rec({});
  assert.equal(S.sizeStep(free, 's', 1000), true);
  const busy = rec({ chill: { busy: true } });
  assert.equal(S.sizeStep(busy, 's', 1000), false);
  assert.equal(busy.sizeAsked, 1000);
  assert.equal(S.sizeStep(busy, 's', 8999), false);
  assert.equal(S.sizeStep(busy, 's', 9000), true);
  const held = rec({ grab: true });
  assert.equal(S.sizeStep(held, 's', 1000), false);
  assert.equal(S.sizeStep(held, 's', 60000), false);
  held.grab = false;
  assert.equal(S.sizeStep(held, 's', 60001), true);
  assert.equal(S.sizeStep(rec({ kind: 'butterfly' }), 's', 99999), false);
  assert.equal(S.sizeStep(rec({ ready: false }), 's', 99999), false);
  const same = rec({ sizeAsked: 5 });
  assert.equal(S.sizeStep(same, 'l', 10), false);
  assert.ok(Number.isNaN(same.sizeAsked), 'the wish is forgotten once the size matches');
});

test('the part of the window shown: round every box drawn, in window coordinates, whole past a quarter of the screen', () => {
  const scr = { w: 1600, h: 900 };
  const pad = S.PART_PAD;
  const cases = [
    ['one box', [[100, 400, 50, 300]], { x: 100 - pad, y: 900 - 300 - pad, w: 300 + 2 * pad, h: 250 + 2 * pad }],
    ['two boxes', [[100, 200, 50, 100], [300, 400, 10, 80]], { x: 100 - pad, y: 800 - pad, w: 300 + 2 * pad, h: 90 + 2 * pad }],
    ['at the corner, kept inside the window', [[-20, 100, -5, 200]], { x: 0, y: 700 - pad, w: 100 + pad, h: 200 + pad }],
    ['bad boxes skipped', [[5, 1, 0, 10], null, [0, 10, 0, 10]], { x: 0, y: 890 - pad, w: 10 + pad, h: 10 + pad }],
    ['nothing drawn: a speck', [], { x: 0, y: 0, w: 2, h: 1 }],
    ['far apart: the whole window', [[0, 100, 0, 100], [1500, 1600, 700, 800]], null],
  ];
  for (const [what, boxes, want] of cases) assert.deepEqual(plain(S.partFor(boxes, scr)), want, what);
  assert.equal(S.partFor([[0, 10, 0, 10]], null), null, 'no screen yet');
});

test('the part shown keeps its top left corner while what is drawn moves within a step of it', () => {
  const scr = { w: 1600, h: 900 };
  const step = S.PART_STEP;
  const had = { x: 500, y: 600, w: 300, h: 200 };
  const cases = [
    ['moved right and down a little: the corner stays, the far sides follow', { x: 520, y: 610, w: 300, h: 200 }, { x: 500, y: 600, w: 320, h: 210 }],
    ['moved left: the corner a step past it', { x: 490, y: 600, w: 300, h: 200 }, { x: 490 - step, y: 600, w: 300 + step, h: 200 }],
    ['up against the screen edge', { x: 30, y: 20, w: 100, h: 100 }, { x: 0, y: 0, w: 130, h: 120 }],
    ['moved right past two steps: the corner a step behind', { x: 500 + 2 * step + 1, y: 600, w: 300, h: 200 }, { x: 500 + step + 1, y: 600, w: 300 + step, h: 200 }],
    ['nothing drawn: the speck as it is', { x: 0, y: 0, w: 2, h: 1 }, { x: 0, y: 0, w: 2, h: 1 }],
    ['the whole window wanted', null, null],
    ['past a quarter of the screen kept: what is wanted', { x: 600, y: 0, w: 760, h: 470 }, { x: 600, y: 0, w: 760, h: 470 }],
  ];
  for (const [what, want, out] of cases) assert.deepEqual(plain(S.steadyPart(want, had, scr)), out, what);
  assert.deepEqual(plain(S.steadyPart(had, null, scr)), had, 'nothing shown before');
  assert.deepEqual(plain(S.steadyPart(had, { x: 0, y: 0, w: 2, h: 1 }, scr)), had, 'after a speck');
});

// One frame turn on a clock each frame moves on by its pet's `took` ms; each pet asks for her next
// frame `wait` ms after it ends (null: her page is gone; 'throw': her frame throws).
function turnOf(entries, now, pets, most = 0) {
  const clock = { t: now };
  const r = S.frameTurn(entries, now, (id) => {
    const p = pets[id] || {};
    clock.t += p.took ?? 5;
    if (p.wait === 'throw') throw new Error('her frame');
    return p.wait === undefined ? 28 : p.wait;
  }, () => clock.t, { cap: 50, gather: 16, most });
  return { ran: plain(r.ran), gone: plain(r.gone), next: r.next, end: clock.t };
}
const entry = (id, at, late = false) => ({ id, at, late });

test('frame turn: the due pets in cast order, those due within a display frame too, the next turn at the earliest next', () => {
  const entries = [entry('a', 100), entry('b', 200), entry('c', 112), entry('d', 90)];
  const r = turnOf(entries, 100, {});
  assert.deepEqual(r.ran, ['a', 'c', 'd'], 'b is not due; c is within the gather, d overdue');
  assert.deepEqual(plain(entries.map((e) => e.at)), [133, 200, 145, 123], 'each keeps her beat: due + took + wait');
  assert.equal(r.next, 123);
  assert.deepEqual(turnOf([entry('a', 500)], 100, {}), { ran: [], gone: [], next: 500, end: 100 }, 'nobody due: timed for the first');
  assert.equal(turnOf([], 100, {}).next, Infinity);
});

test('frame turn: a late turn keeps her beat, one far behind restarts it, Battery saver slows it, a bad answer is asked again later', () => {
  const a = entry('a', 100);
  turnOf([a], 120, {});
  assert.equal(a.at, 133, 'a turn 20 ms late: her next frame is still due on her beat');
  const b = entry('b', 100);
  turnOf([b], 400, {});
  assert.equal(b.at, 433, 'far behind: counted from this frame, no burst');
  const saver = entry('s', 100);
  turnOf([saver], 100, {}, 15);
  assert.ok(Math.abs(saver.at - (100 + 1000 / 15)) < 1e-9, 'Battery saver: 15 frames a second at most');
  for (const wait of [NaN, -1, 'soon', Infinity]) {
    const c = entry('c', 100);
    turnOf([c], 100, { c: { wait, took: 0 } });
    assert.equal(c.at, 100 + S.FRAME_RETRY_MS, String(wait));
  }
});

test('frame turn: past the cap the rest wait, and go first next turn', () => {
  const entries = ['a', 'b', 'c', 'd', 'e'].map((id) => entry(id, 100));
  const slow = Object.fromEntries(['a', 'b', 'c', 'd', 'e'].map((id) => [id, { took: 20 }]));
  const r1 = turnOf(entries, 100, slow);
  assert.deepEqual(r1.ran, ['a', 'b', 'c'], 'the third frame ends the turn past 50 ms');
  assert.deepEqual(plain(entries.map((e) => e.late)), [false, false, false, true, true]);
  assert.equal(r1.next, 100, 'those left are due still: the next turn at once');
  entries[0].at = 160;
  const r2 = turnOf(entries, 160, slow);
  assert.deepEqual(r2.ran, ['d', 'e', 'a'], 'the late ones first, then cast order');
  assert.deepEqual(plain(entries.map((e) => e.late)), [false, true, true, false, false], 'b and c, due too, wait their turn now');
  const one = [entry('x', 100)];
  assert.deepEqual(turnOf(one, 100, { x: { took: 500 } }).ran, ['x'], 'a turn always runs one frame');
});

test('frame turn: with no time for every frame asked, the time there is goes round by each pet\'s pace; a pet new to the turns owes nothing', () => {
  // four walking (30 a second) and four resting (12), each frame 20 ms: 8 x 20 ms asked per 33 ms
  const pets = {};
  const entries = [];
  for (const [id, fps] of [['w1', 30], ['r1', 12], ['w2', 30], ['r2', 12], ['w3', 30], ['r3', 12], ['w4', 30], ['r4', 12]]) {
    pets[id] = { took: 20, wait: 1000 / fps - 20 };
    entries.push(entry(id, 0));
  }
  const count = {};
  let now = 0;
  while (now < 20000) {
    const r = turnOf(entries, now, pets);
    for (const id of r.ran) count[id] = (count[id] || 0) + 1;
    now = Math.max(r.end, r.next);
  }
  const per = (k) => Object.keys(count).filter((id) => id[0] === k).map((id) => count[id] / 20);
  const [walking, resting] = [per('w'), per('r')];
  assert.ok(Math.abs(walking.concat(resting).reduce((a, b) => a + b) - 50) < 1, 'every ms of the turns ran a frame');
  for (const w of walking) for (const r of resting) assert.ok(w / r > 2.3 && w / r < 2.7, `walking ${w}, resting ${r} frames a second`);
  const late = entry('n', now);
  entries.push(late);
  pets.n = { took: 20, wait: 1000 / 30 - 20 };
  turnOf(entries, now, pets);
  assert.ok(late.pass <= Math.max(...entries.map((e) => e.pass)), 'she starts where the others are, not at nought ahead of them all');
});

test('frame turn: a pet whose page is gone drops out; one whose frame throws does not stop the turn', () => {
  const entries = [entry('a', 100), entry('b', 100), entry('c', 100)];
  const r = turnOf(entries, 100, { a: { wait: 'throw' }, b: { wait: null } });
  assert.deepEqual(r.ran, ['a', 'c']);
  assert.deepEqual(r.gone, ['b']);
  assert.equal(entries[0].at, r.end - 10 + S.FRAME_RETRY_MS, 'the one that threw is asked again later');
  assert.equal(r.next, 133, 'the next turn for those still in, not the one gone (still due)');
  const alone = turnOf([entry('b', 100)], 100, { b: { wait: null } });
  assert.deepEqual([alone.gone, alone.next], [['b'], Infinity]);
});

test('the stage drives its pets\' frames from its one timer', () => {
  assert.equal(S.DRIVES, true);
});
