// The desktop tests' aim at an item of the pet menu's capsule, as found on the screen: well inside
// the item the page drew there, whatever number of items the view has.
import test from 'node:test';
import assert from 'node:assert/strict';
import { load, memoryStore } from './lib/load.mjs';
import { itemX } from '../desktop/lib/pixels.mjs';

const { WendlefoxMenu: W } = load('stage-menu.js');
const OFF = { on: false, timed: false, left: 0, until: 0, expired: false, picked: null };
const HOOP = { canAdd: true, canJump: false, canCourse: false, canRound: false, hasHoop: false };

test('an item aimed at lies well inside the item drawn there, in views of six to eight items', () => {
  const cases = [
    ['main', null, null],
    ['more', null, null],
    ['more', HOOP, null],
    ['more', HOOP, { show: true, on: false }],
  ];
  for (const [view, hoop, play] of cases) {
    const items = W.itemsFor('cat-dodozir', view, OFF, play, memoryStore(), hoop);
    // the capsule as drawn: 24 px items inside 2 px of padding; the screen finds its glass a pixel
    // or two short of its rounded ends
    const left = 400;
    const right = left + items.length * 24 + 4 - 1;
    for (const [l, r] of [[left, right], [left + 1, right - 1], [left + 2, right - 1]]) {
      const c = { left: l, right: r, top: 650, bottom: 677 };
      for (const [i, want] of [[-1, items.length - 1], [-2, items.length - 2], [2, 2]]) {
        const from = left + 2 + want * 24;
        const x = itemX(c, i);
        assert.ok(x >= from + 4 && x <= from + 20, `${view} of ${items.length} (${l}..${r}): item ${i} at ${x}, drawn ${from}..${from + 24}`);
      }
    }
  }
});
