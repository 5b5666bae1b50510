// The bar page's pure part: page words, looks, answers from the native side, lengths.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';
import { repo } from './lib/pages.mjs';

const src = fs.readFileSync(`${repo}/web/team.js`, 'utf8');
const sandbox = { module: { exports: {} } };
vm.runInNewContext(src, sandbox);
const T = sandbox.module.exports;
const plain = (v) => JSON.parse(JSON.stringify(v));
const CAST = ['cat-dodozir', 'dog-pug', 'bats-colony', 'birds-europe'];

test('page words build the page stack', () => {
  const cases = [
    ['pet:cat-dodozir', ['home', 'pets', 'pet']],
    ['pet:', ['home']],
    ['pets', ['home', 'pets']],
    ['settings', ['home', 'more', 'settings']],
    ['more', ['home']],
    ['world', ['home']],
    [null, ['home']],
    [7, ['home']],
  ];
  for (const [word, pages] of cases) assert.deepEqual(plain(T.stackFor(word).map((e) => e.page)), pages, String(word));
  assert.equal(T.stackFor('pet:dog-pug')[2].id, 'dog-pug');
});

test('the stored dock word', () => {
  for (const [stored, dock] of [['"left"', 'left'], ['"top"', 'top'], ['left', 'bottom'], ['"Left"', 'bottom'], [null, 'bottom']]) {
    assert.equal(T.dockOf(stored), dock, String(stored));
  }
});

function reader(map) {
  return (k) => (Object.prototype.hasOwnProperty.call(map, k) ? map[k] : null);
}

test('looks of a dog: places kept, bad entries left out, the whole list refused when it must be', () => {
  const d = [['a', 'Alpha'], ['b', 'Beta'], ['C', 'Bad id'], ['d', 'Delta']];
  const looks = T.looksOf('dog-pug', reader({ 'looks:dog-pug': JSON.stringify({ d }), 'design:dog-pug': 'd' }));
  assert.deepEqual(plain(looks.choices.map((c) => c.key)), ['design-1', 'design-2', 'design-4']);
  assert.equal(looks.choices[looks.current].name, 'Delta');
  assert.equal(looks.title, 'Design');

  const refused = [
    { d: Array.from({ length: 65 }, (_, i) => [`x${i}`, `X ${i}`]) },
    { d: [['a', 'A'], ['a', 'Again']] },
    { d: [['a', 'A']], a: [['h', 'Hat'], ['h', 'Hat']] },
    { d: [['a', 'A']], a: Array.from({ length: 5 }, (_, i) => [`h${i}`, 'Hat']) },
    { d: 'no' },
    [],
  ];
  for (const raw of refused) assert.equal(T.looksOf('dog-pug', reader({ 'looks:dog-pug': JSON.stringify(raw) })), null);
  assert.equal(T.looksOf('dog-pug', reader({ 'looks:dog-pug': '{bad' })), null);
  assert.equal(T.looksOf('birds-europe', reader({ 'looks:birds-europe': JSON.stringify({ d }) })), null);
  assert.ok(T.looksOf('bats-colony', reader({ 'looks:bats-colony': JSON.stringify({ d }) })));
});

test('look names', () => {
  const good = ['Hat', 'a'.repeat(80), 'Red & blue'];
  const bad = ['', ' Hat', 'Hat ', 'a'.repeat(81), '<b>', 'a\u200bb', 'a\u0007', 'a\ufeff', 7];
  for (const n of good) assert.equal(T.isLookName(n), true, n);
  for (const n of bad) assert.equal(T.isLookName(n), false, JSON.stringify(n));
});

test('accessories: absent means all worn, unreadable means none', () => {
  const looks = (acc) => T.looksOf('dog-pug', reader({
    'looks:dog-pug': JSON.stringify({ d: [['a', 'A']], a: [['hat', 'Hat'], ['bow', 'Bow']] }),
    ...(acc === undefined ? {} : { 'acc:dog-pug': acc }),
  })).accs.map((a) => `${a.name}:${a.worn}:${a.key}`);
  assert.deepEqual(plain(looks(undefined)), ['Hat:true:acc-1-off', 'Bow:true:acc-2-off']);
  assert.deepEqual(plain(looks('["bow"]')), ['Hat:false:acc-1-on', 'Bow:true:acc-2-off']);
  assert.deepEqual(plain(looks('[]')), ['Hat:false:acc-1-on', 'Bow:false:acc-2-on']);
  assert.deepEqual(plain(looks('{oops')), ['Hat:false:acc-1-on', 'Bow:false:acc-2-on']);
  assert.deepEqual(plain(looks('{"hat":1}')), ['Hat:false:acc-1-on', 'Bow:false:acc-2-on']);
});

test('Dodozir wears coats; an unknown stored coat shows Tuxedo and her own face', () => {
  const looks = T.looksOf('cat-dodozir', reader({ coat: 'live' }));
  assert.equal(looks.title, 'Coat');
  assert.equal(looks.choices[looks.current].key, 'coat-orange');
  assert.equal(looks.choices[looks.current].face, 'bar-cat-dodozir-orange.webp');
  const odd = T.looksOf('cat-dodozir', reader({ coat: 'plaid' }));
  assert.equal(odd.choices[odd.current].key, 'coat-tuxedo');
  assert.equal(T.faceOf('cat-dodozir', reader({ coat: 'plaid' })), 'bar-cat-dodozir.webp');
  assert.equal(T.faceOf('cat-dodozir', reader({ coat: 'solidblack' })), 'bar-cat-dodozir-black.webp');
  assert.equal(T.faceOf('dog-pug', reader({ 'design:dog-pug': 'x' })), 'bar-dog-pug.webp');
});

// A stored look is the user's text: one naming a member every object inherits is just unknown.
test('a stored look naming an inherited member shows the plain face', () => {
  for (const v of ['constructor', '__proto__', 'toString', 'hasOwnProperty']) {
    assert.equal(T.faceOf('cat-dodozir', reader({ coat: v })), 'bar-cat-dodozir.webp', v);
    assert.equal(T.faceOf('dog-pug', reader({ 'design:dog-pug': v })), 'bar-dog-pug.webp', v);
    const looks = T.looksOf('cat-dodozir', reader({ coat: v }));
    assert.equal(looks.choices[looks.current].key, 'coat-tuxedo', v);
    assert.ok(looks.choices.every((c) => typeof c.face === 'string'), v);
  }
});

test('the stage answer and the art state are taken only in shape', () => {
  assert.deepEqual(plain(T.takeStage({ wanted: false, away: ['dog-pug', 'nobody'] }, CAST)), { wanted: false, away: ['dog-pug'] });
  for (const bad of [null, [], { wanted: 'yes', away: [] }, { wanted: true }, { wanted: true, away: {} }]) {
    assert.equal(T.takeStage(bad, CAST), null);
  }
  const art = T.takeArt({ pets: { 'dog-pug': { ready: false, got: 5, all: 10 }, 'bats-colony': { ready: 1 },
    'birds-europe': { ready: false, got: -3, all: 'x' } } }, CAST);
  assert.deepEqual(plain(art), { 'dog-pug': { ready: false, got: 5, all: 10 }, 'birds-europe': { ready: false, got: 0, all: 0 } });
  assert.equal(T.takeArt({ pets: [] }, CAST), null);
  assert.equal(T.takeArt({}, CAST), null);
  assert.equal(T.arrivingLine(art['dog-pug']), 'Downloading 50%');
  assert.equal(T.arrivingLine({ got: 10, all: 10 }), 'Downloading 99%');
  assert.equal(T.arrivingLine(art['birds-europe']), 'Downloading\u2026');
  const stage = { wanted: true, away: ['cat-dodozir'] };
  assert.deepEqual(CAST.map((id) => T.isOut(stage, art, id)), [false, false, true, false]);
  assert.equal(T.isOut({ wanted: false, away: [] }, {}, 'bats-colony'), false);
});

test('lengths are whole numbers held in 280..682', () => {
  for (const [x, want] of [[0, 280], [279.2, 280], [280, 280], [300.01, 301], [682, 682], [2000, 682], [NaN, 280]]) {
    assert.equal(T.clampLength(x), want, String(x));
  }
  assert.equal(T.along([40, 40, 7]), 93);
  assert.equal(T.along([]), 0);
  assert.equal(T.stripSize(32), 1374);
  assert.equal(T.stripSize(0), 0);
});

test('TimeOut line and the apps offered', () => {
  assert.equal(T.timeoutLine({ on: false }), 'Off');
  assert.equal(T.timeoutLine({ on: true, timed: false }), 'On');
  assert.equal(T.timeoutLine({ on: true, timed: true, left: 60001 }), '2 min');
  assert.equal(T.timeoutLine({ on: true, timed: true, left: 5 }), '1 min');
  assert.deepEqual(plain(T.appOffer(['Notepad', 'GIMP', 'firefox'], ['notepad', 'Firefox'])), ['GIMP']);
  assert.deepEqual(plain(T.keepAppNames(['a', ' ', 3, '', 'b'])), ['a', 'b']);
  assert.deepEqual(plain(T.keepAppNames({ a: 1 })), []);
});
