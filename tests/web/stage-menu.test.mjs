// The pet menu's pure part: looks checks, the items of each view, placement and box matching.
import test from 'node:test';
import assert from 'node:assert/strict';
import { load, memoryStore, plain } from './lib/load.mjs';

const { WendlefoxMenu: W } = load('stage-menu.js');
const OFF = { on: false, timed: false, left: 0, until: 0, expired: false, picked: null };
const keys = (items) => plain(items).map((i) => i.key || (i.view && `view:${i.view}`) || (i.toggle && `toggle:${i.toggle}`) || `chill:${i.chillFor}`);
const labels = (items) => plain(items).map((i) => i.label);
const looks = (d, a) => JSON.stringify(a === undefined ? { d } : { d, a });
const design = (n) => [`d${n}`, `Design ${n}`];

test('looks: a bad entry keeps its place, a long or repeating list is unreadable', () => {
  const r = W.readLooks(looks([design(1), design(2), ['Bad Id', 'x'], design(4), design(5)]));
  assert.deepEqual(plain(r.d.map((e) => e && e[0])), ['d1', 'd2', null, 'd4', 'd5']);
  assert.deepEqual(plain(r.a), [], 'a absent is an empty list');
  assert.equal(W.readLooks(looks(Array.from({ length: 65 }, (_, i) => design(i + 1)))), null, '65 designs');
  assert.ok(W.readLooks(looks(Array.from({ length: 64 }, (_, i) => design(i + 1)))));
  assert.equal(W.readLooks(looks([design(1), design(1)])), null, 'a repeated id');
  assert.ok(W.readLooks(looks([design(1), ['d1', ' bad name']])), 'a repeat among bad entries does not count');
  assert.equal(W.readLooks(looks([], [['a', 'A'], ['b', 'B'], ['c', 'C'], ['d', 'D'], ['e', 'E']])), null, 'five accessories');
  for (const text of ['[]', 'nope', '"x"', '{"d":5}', '{"d":[],"a":{}}']) assert.equal(W.readLooks(text), null, text);
  const names = ['<b>hat</b>', 'hat\u202e', 'hat\n', ' hat', 'hat ', '', 'x'.repeat(81), 'a\u0085b', '\ufeffhat'];
  const bad = W.readLooks(looks(names.map((n, i) => [`id${i}`, n])));
  assert.deepEqual(plain(bad.d), names.map(() => null), 'every unsafe name is refused');
  assert.ok(W.readLooks(looks([['a', 'x'.repeat(80)], ['b', 'Café straw hat']])).d.every(Boolean));
});

test('a dog with one design shows no Design; a bad third of five designs is left out by place', () => {
  const one = memoryStore({ 'looks:dog-pug': looks([design(1)]) });
  assert.ok(!keys(W.itemsFor('dog-pug', 'main', OFF, null, one)).includes('view:coat'));
  const five = memoryStore({ 'looks:dog-pug': looks([design(1), design(2), [3, 'x'], design(4), design(5)]), 'design:dog-pug': 'd4' });
  const main = W.itemsFor('dog-pug', 'main', OFF, null, five);
  assert.deepEqual(keys(main), ['feed', 'view:coat', 'climb', 'down', 'sit', 'view:more']);
  assert.equal(main[1].label, 'Design');
  const coat = W.itemsFor('dog-pug', 'coat', OFF, null, five);
  assert.deepEqual(keys(coat), ['view:main', 'design-1', 'design-2', 'design-4', 'design-5']);
  assert.deepEqual(plain(coat.filter((i) => i.on).map((i) => i.key)), ['design-4'], 'the worn design is marked');
  assert.equal(W.wornOf('dog-pug', five), 'design-4');
  assert.deepEqual(keys(W.itemsFor('dog-pug', 'main', OFF, null, memoryStore({}, { fail: true }))), ['feed', 'climb', 'down', 'sit', 'view:more']);
});

test('accessories: all worn when nothing is stored, only the named ones otherwise, none when unreadable', () => {
  const acc = [['hat', 'Straw hat'], ['collar', 'Collar']];
  const more = (extra) => labels(W.itemsFor('dog-beagle', 'more', OFF, null, memoryStore({ 'looks:dog-beagle': looks([], acc), ...extra })));
  assert.deepEqual(more({}).slice(3, 5), ['Take off Straw hat', 'Take off Collar']);
  assert.deepEqual(more({ 'acc:dog-beagle': '["hat"]' }).slice(3, 5), ['Take off Straw hat', 'Put on Collar']);
  assert.deepEqual(more({ 'acc:dog-beagle': '{' }).slice(3, 5), ['Put on Straw hat', 'Put on Collar']);
  const items = W.itemsFor('dog-beagle', 'more', OFF, null, memoryStore({ 'looks:dog-beagle': looks([], [['x', '<i>'], ...acc]), 'acc:dog-beagle': '["collar"]' }));
  assert.deepEqual(keys(items).slice(3, 5), ['acc-2-on', 'acc-3-off'], 'the place is the accessory slot');
});

test('TimeOut: labels by minutes left, Off offered only while on', () => {
  const st = memoryStore();
  const label = (t) => W.itemsFor('cat-dodozir', 'more', t, null, st).find((i) => i.view === 'timeout');
  assert.equal(label(OFF).label, 'TimeOut');
  assert.equal(label({ on: true, timed: true, left: 61000, picked: '15' }).label, 'TimeOut: 2 min');
  assert.equal(label({ on: true, timed: true, left: 20000, picked: '15' }).label, 'TimeOut: 1 min');
  assert.equal(label({ on: true, timed: false, left: 0, picked: '0' }).label, 'TimeOut: on');
  assert.equal(label({ on: true, timed: false, left: 0, picked: '0' }).on, true);
  assert.deepEqual(labels(W.itemsFor('cat-dodozir', 'timeout', OFF, null, st)), ['Back', '15 min', '30 min', '1 hour', 'Until I stop']);
  const on = W.itemsFor('cat-dodozir', 'timeout', { on: true, timed: true, left: 5e5, picked: '30' }, null, st);
  assert.deepEqual(labels(on), ['Back', '15 min', '30 min', '1 hour', 'Until I stop', 'Off']);
  assert.deepEqual(plain(on.filter((i) => i.on).map((i) => i.label)), ['30 min']);
});

test('the common tail: Play together by its facts, the bar by a checked app name, put away', () => {
  const st = memoryStore();
  const tail = (play, app) => labels(W.itemsFor('cat-dodozir', 'more', OFF, play, st, null, app)).slice(3);
  assert.deepEqual(tail({ show: false, on: false }), ['TimeOut', 'Open Mossbright bar', 'Put Dodozir away']);
  assert.deepEqual(tail({ show: true, on: false }, 'Wendlefox'), ['TimeOut', 'Play together', 'Open Wendlefox bar', 'Put Dodozir away']);
  assert.deepEqual(tail({ show: true, on: true }, 'Moss Bright')[1], 'Stop playing');
  for (const bad of ['<b>X</b>', 'lower', 'Two  Blanks', 'A'.repeat(21), 'Trailing ', 5]) {
    assert.equal(tail(null, bad)[1], 'Open Mossbright bar', String(bad));
  }
  const hide = W.itemsFor('dog-labrador', 'more', OFF, null, st).at(-1);
  assert.deepEqual(plain(hide), { key: 'hide', label: 'Put Labrador Retriever away', icon: 'remove', danger: true });
});

test("Dodozir's views, her worn coat and the menu ids", () => {
  const st = memoryStore({ coat: 'bw_photo' });
  const main = W.itemsFor('cat-dodozir', 'main', OFF, null, st);
  assert.deepEqual(keys(main), ['feed', 'view:coat', 'climb', 'down', 'water', 'view:more']);
  assert.equal(main[1].face, 'stage-coat-bw.webp', 'the Coat item shows the worn face');
  const coat = W.itemsFor('cat-dodozir', 'coat', OFF, null, st);
  assert.deepEqual(keys(coat), ['view:main', 'coat-tuxedo', 'coat-bw', 'coat-orange', 'coat-white', 'coat-black']);
  assert.deepEqual(plain(coat.filter((i) => i.on).map((i) => i.key)), ['coat-bw']);
  assert.equal(W.wornOf('cat-dodozir', memoryStore({ coat: 'plaid' })), null);
  assert.deepEqual(keys(W.itemsFor('cat-dodozir', 'more', OFF, null, st)).slice(0, 3), ['view:main', 'come', 'pounce']);
  assert.equal(W.menuIdOf('cat-dodozir', coat[2]), 'stage:cat-dodozir:coat-bw');
  assert.equal(W.menuIdOf('cat-dodozir', coat[0]), null, 'a view item has no menu id');
  assert.equal(W.menuIdOf('birds-europe', { key: 'feed' }), null, 'flocks have no menu');
  assert.deepEqual(plain(W.itemsFor('bfly-garden', 'main', OFF, null, st)), []);
});

test('placement: above the head when it fits, else under the feet, inside the work area', () => {
  const screen = { w: 1000, h: 800, floor: 40, menu: 25, left: 0, right: 1000 };
  const above = W.place([400, 500, 40, 140], screen, 200, 28);
  assert.deepEqual(plain(above), { left: 350, top: 800 - 140 - 8 - 28, up: true });
  assert.deepEqual(plain(W.boxOf(above, 200, 28, 800)), [350, 550, 140 + 8, 140 + 8 + 28]);
  const high = W.place([400, 500, 700, 790], screen, 200, 28);
  assert.deepEqual([high.up, high.top], [false, 800 - 700 + 8], 'under its feet');
  assert.equal(W.place([400, 500, 795, 800], screen, 200, 28).top, 25 + 6, 'never under the menu bar');
  const low = W.place([400, 500, -50, 790], screen, 200, 28);
  assert.equal(low.top, 800 - 40 - 6 - 28 - 18, 'never over the taskbar');
  assert.equal(W.place([0, 40, 40, 140], screen, 200, 28).left, 6);
  assert.equal(W.place([960, 1000, 40, 140], { ...screen, right: 900 }, 200, 28).left, 900 - 6 - 200);
  assert.equal(W.place([100, 200, 40, 140], { h: 800, w: 1000 }, 50, 28).left, 125, 'no work-area edges: the screen sides');
});

test('a native close matches a box within a millionth', () => {
  const box = [350.1234567, 550.1234567, 148.5, 176.5];
  assert.equal(W.sameBox(box, box.map((v) => v + 9e-7)), true);
  assert.equal(W.sameBox(box, [box[0] + 2e-6, box[1], box[2], box[3]]), false);
  assert.equal(W.sameBox(box, box.slice(0, 3)), false);
  assert.equal(W.sameBox(box, [NaN, box[1], box[2], box[3]]), false);
  assert.equal(W.sameBox(box, 'box'), false);
});

test('every icon a menu item names is drawn', () => {
  const st = memoryStore({ 'looks:dog-pug': looks([design(1), design(2)], [['h', 'Hat']]) });
  const t = { on: true, timed: false, picked: '0' };
  for (const id of ['cat-dodozir', 'dog-pug']) {
    for (const view of ['main', 'more', 'coat', 'timeout']) {
      for (const it of W.itemsFor(id, view, t, { show: true, on: false }, st)) assert.ok(W.ICONS[it.icon], `${id} ${view} ${it.icon}`);
    }
  }
});

test('the glass is blurred only over a WebGL renderer that is not software', () => {
  for (const [name, blur] of [
    ['llvmpipe (LLVM 15.0.6, 256 bits)', false],
    ['ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)', false],
    ['Mesa softpipe', false],
    ['', false],
    [undefined, false],
    ['ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 Direct3D11 vs_5_0 ps_5_0)', true],
    ['Mesa Intel(R) UHD Graphics 620 (KBL GT2)', true],
  ]) assert.equal(W.blurAffordable(name), blur, String(name));
});
