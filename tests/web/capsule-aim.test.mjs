// The desktop tests' aim at an item of the pet menu's capsule, as found on the screen: well inside
// the item the page drew there, whatever number of items the view has.
import test from 'node:test';
import assert from 'node:assert/strict';
import { load, memoryStore } from './lib/load.mjs';
import { itemX, capsuleNear } from '../desktop/lib/pixels.mjs';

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

// A capsule of n items on a grey desktop, as the page draws it: rounded glass with a shadow, an
// icon stroke in each item, and the hover ring of the item the pointer rests on.
function capsulePicture(n, hot, left = 400, top = 650) {
  const w = n * 24 + 4;
  const h = 28;
  const r = h / 2;
  const inGlass = (px, py) => {
    if (px < left || px >= left + w || py < top || py >= top + h) return false;
    const cx = Math.min(Math.max(px + 0.5, left + r), left + w - r);
    return (px + 0.5 - cx) ** 2 + (py + 0.5 - top - r) ** 2 <= r * r;
  };
  const at = (px, py) => {
    if (!inGlass(px, py)) {
      const shade = px >= left - 8 && px < left + w + 8 && py >= top - 2 && py < top + h + 10;
      return shade ? [80, 80, 84] : [128, 128, 128];
    }
    const i = Math.floor((px - left - 2) / 24);
    const x0 = left + 2 + i * 24;
    const y0 = top + 2;
    if (i === hot && i >= 0 && i < n && py >= y0 && py < y0 + 24 && (px < x0 + 2 || px >= x0 + 22 || py < y0 + 2 || py >= y0 + 22)) return [224, 120, 40];
    if (i >= 0 && i < n && py >= y0 + 5 && py < y0 + 19 && (px === x0 + 11 || px === x0 + 12)) return [21, 22, 44];
    return [232, 232, 236];
  };
  return { pic: { w: 1280, h: 800, at }, edges: [left, left + w - 1] };
}

test('the capsule is found whole while the pointer rests on one of its items', () => {
  for (const n of [6, 7, 8]) {
    for (const hot of [null, 0, n - 2, n - 1]) {
      const { pic, edges } = capsulePicture(n, hot);
      const c = capsuleNear(pic, { cx: edges[0] + 60, bottom: 760 });
      assert.ok(c, `${n} items, item ${hot} hot: found`);
      assert.ok(Math.abs(c.left - edges[0]) <= 3 && Math.abs(c.right - edges[1]) <= 3,
        `${n} items, item ${hot} hot: ${c.left}..${c.right}, drawn ${edges[0]}..${edges[1]}`);
      const from = edges[0] + 2 + (n - 2) * 24;
      const x = itemX(c, -2);
      assert.ok(x >= from + 4 && x <= from + 20, `${n} items, item ${hot} hot: the one before the last aimed at ${x}, drawn ${from}..${from + 24}`);
    }
  }
});
