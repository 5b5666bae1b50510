// The flock pages on a HiDPI screen: birds, bats and butterflies are drawn at the screen's pixels
// per point up to two, the canvas still covers the box the page posts as drawn, the fairy dust's
// points grow with the pixels, and a press on a resting butterfly still lands on it.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openFlock, until, SCREEN } from './lib/flockstage.mjs';
import { assertDrawnIsCanvas } from './lib/pages.mjs';
import { skip, browser, server, win, flies, stepUntil } from './lib/bflypage.mjs';

// per page: its listeners' prefix and its list of flyers
const KINDS = {
  'birds-europe': { pre: 'bird', shown: () => window.FLOCK_OBJ.birds.filter((b) => b.shown).length },
  'bats-colony': { pre: 'bat', shown: () => window.BATS.filter((b) => b.shown).length },
  'bfly-garden': { pre: 'bfly', shown: () => window.FLIES.filter((b) => b.shown).length },
};

// The canvas's drawing buffer against its size in points, after a draw with the flock in sight.
async function drawnAt(s, id) {
  const { pre, shown } = KINDS[id];
  await s.eval(id, ([p, scr, w]) => { window[`${p}Screen`](scr); window[`${p}Windows`](w); }, [pre, SCREEN, [win(1, 150, 300, 700, 250)]]);
  await until(async () => (await s.eval(id, (src) => { window.STEP(30); return (0, eval)(src)(); }, `(${shown})`)) > 0 || null,
    { timeout: 120000, what: `${id}: a flyer in sight` });
  const got = await s.eval(id, () => {
    const c = window.SNAP();
    const r = c.getBoundingClientRect();
    return { w: c.width, h: c.height, cw: r.width, ch: r.height };
  });
  await assertDrawnIsCanvas(s.page, id);
  return got;
}

test('each flock page draws at the screen\'s pixels per point, two at most, over the box it posts', { skip, timeout: 600000 }, async () => {
  for (const [id, scale, ratio] of [['birds-europe', 2, 2], ['bats-colony', 2, 2], ['bfly-garden', 2, 2], ['birds-europe', 3, 2]]) {
    const s = await openFlock(browser, server, { pets: [id], scale, readyTimeout: 120000, query: 'manual&seed=4' });
    try {
      const c = await drawnAt(s, id);
      assert.ok(c.cw >= 1 && c.ch >= 1, `${id}: ${JSON.stringify(c)}`);
      assert.deepEqual([c.w, c.h], [Math.round(c.cw * ratio), Math.round(c.ch * ratio)], `${id} at ${scale}: ${JSON.stringify(c)}`);
      assert.deepEqual(s.errors, [], id);
    } finally { await s.close(); }
  }
});

test('at two pixels a point the fairy dust\'s points grow with the pixels, and a press on a resting butterfly picks it up', { skip, timeout: 240000 }, async () => {
  const id = 'bfly-garden';
  const s = await openFlock(browser, server, { pets: [id], scale: 2, readyTimeout: 120000, query: 'manual&seed=4&side=0&cursor=0&flit=0' });
  try {
    const dust = await s.eval(id, () => window.DUST.mat.uniforms.uRatio.value);
    assert.equal(dust, 2, 'the dust\'s point size follows the pixel ratio');
    await s.eval(id, ([scr, w]) => { window.bflyScreen(scr); window.bflyWindows(w); }, [SCREEN, [win(1, 150, 300, 700, 250)]]);
    const rest = await stepUntil(s, id, (f, sw) => sw.state === 'rest', 'the flock resting');
    const b = rest.find((x) => x.state === 'rest');
    await s.eval(id, ([x, y]) => { window.bflyPointer(x + 10, 600 - y); window.STEP(1, true); }, [b.x, b.y]);
    await until(async () => { const r = await s.posts('rect', id); return r.length && r[r.length - 1].v; }, { what: 'a press box' });
    // a real press, through the browser's scaled input, where the butterfly rests (points)
    await s.page.mouse.move(b.x + 10, b.y);
    await s.page.mouse.down();
    await until(async () => (await s.posts('grab', id)).some((p) => p.v === true), { what: 'grab true' });
    assert.equal((await flies(s, id)).filter((x) => x.held).length, 1);
    await s.page.mouse.up();
    assert.deepEqual(s.errors, []);
  } finally { await s.close(); }
});
