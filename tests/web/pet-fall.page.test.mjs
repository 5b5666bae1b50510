// A dog sitting on a window top is cut along that top (what would sink under it is not drawn). Once
// she leaves the top by the air (the window closed under her, or lifted off it by hand) the cut
// must go with her: else, below the top, only her tail and what she wears are drawn (the fixture
// dog's collar), a collar and a tail hanging in the air with no body. Judged by what her page drew (her silhouette with each
// frame, as the drawing trace reads it), against her silhouette sitting on the top.
import test from 'node:test';
import assert from 'node:assert/strict';
import { petSuite, startedPet, pickUp, showWins, until, SCREEN } from './lib/petstage.mjs';

const suite = petSuite(test);
const TOP = { id: 1, x0: 380, x1: 700, top: 200, bottom: 60, app: 'top' };

// the pixels a silhouette holds
const areaOf = (sh) => sh.runs.split(';').reduce((t, row) => t + (row ? row.split(',').reduce((s, v, i) => s + (i % 2 ? Number(v) : 0), 0) : 0), 0);
// her silhouettes' lowest drawn row (page points, y up) and area, from the post at index `from`
async function shapes(pet, from = 0) {
  return (await pet.posts('shape')).slice(from).map(({ v, t }) => {
    const rows = v.runs.split(';');
    const last = rows.findLastIndex((r) => r !== '');
    return { t, area: areaOf(v), low: v.top - (last + 1) * v.scale };
  });
}
const frameOf = (pet) => pet.frameReady();
const herState = async (pet) => (await frameOf(pet)).evaluate(() => {
  const S = window.__pet.S;
  return { pose: S.pose, support: S.support.kind, y: S.pos.y, clock: S.clock };
});

// Put on the top by hand, then sitting there.
async function sittingOnTop(pet) {
  await (await frameOf(pet)).evaluate(() => { window.__pet.rnd = () => 0.999; });
  await showWins(pet, [TOP]);
  const { cx } = await pickUp(pet);
  await pet.page.mouse.move(cx, SCREEN.h - 340, { steps: 6 });
  await until(async () => (await pet.posts('rect')).at(-1).v[2] > TOP.top, { what: 'her paws above the window top' });
  await pet.page.mouse.up();
  await pet.waitLog(/pick up: landed on window 1 \(top\)/, 10000);
  await pet.waitLog(/pick up: shook off/, 10000);
  await pet.call('catCommand', 'sit 120');
  await pet.waitLog(/sit: sitting for 120 s/, 10000);
  const c0 = (await herState(pet)).clock;
  await until(async () => (await herState(pet)).clock > c0 + 1 || null, { what: 'a second of her sitting', forLoad: true });
  const sat = (await shapes(pet)).slice(-5).map((s) => s.area).sort((a, b) => a - b)[2];
  assert.ok(sat > 400, `her sitting silhouette: ${sat} px`);
  return sat;
}

const CASES = [
  {
    what: 'the window under her closed',
    async leave(pet) {
      await pet.call('catWindows', []);
      await pet.waitLog(/fall: the window closed/, 10000);
      await until(async () => { const s = await herState(pet); return s.pose !== 'air' && s.support === 'floor' && s.y < TOP.top - 100; },
        { timeout: 20000, what: 'her down on the floor', forLoad: true });
    },
  },
  {
    what: 'lifted off the top and held beside it, below its line',
    async leave(pet) {
      const { cx } = await pickUp(pet);
      await pet.page.mouse.move(cx - 260, SCREEN.h - 100, { steps: 8 });
      await until(async () => (await pet.posts('rect')).at(-1).v[3] < TOP.top - 10, { what: 'her body below the top line' });
      const c0 = (await herState(pet)).clock;
      await until(async () => (await herState(pet)).clock > c0 + 0.5 || null, { what: 'half a second held there', forLoad: true });
      await pet.page.mouse.up();
      await pet.waitLog(/pick up: landed on the floor/, 10000);
    },
  },
];

for (const c of CASES) {
  test(`sitting on a top, then ${c.what}: below the top she is drawn whole`, { timeout: 120000 }, async () => {
    const pet = await startedPet(suite.browser, suite.server, { pet: 'dog-beagle', query: 'x=540', trace: true });
    try {
      const sat = await sittingOnTop(pet);
      const from = (await pet.posts('shape')).length;
      await c.leave(pet);
      const below = (await shapes(pet, from)).filter((s) => s.low < TOP.top - 10);
      assert.ok(below.length >= 3, `frames drawn below the top: ${below.length}`);
      const cut = below.filter((s) => s.area < 0.5 * sat);
      assert.deepEqual(cut.map((s) => s.area), [], `frames below the top drawn with less than half of her (sitting: ${sat} px; below: ${below.map((s) => s.area).join(', ')})`);
    } finally { await pet.close(); }
  });
}
