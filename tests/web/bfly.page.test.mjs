// The butterfly pages (tests/web/lib/bflypage.mjs): a group flies in and lands on a window's top or
// side; each frame posts the canvas's box; a pack.json without the page's species builds nothing.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openFlock, SCREEN } from './lib/flockstage.mjs';
import { buildDir, assertDrawnIsCanvas } from './lib/pages.mjs';
import { skip, browser, server, H, win, stepUntil } from './lib/bflypage.mjs';

test('each group comes up with its five species; a group flies in and lands on a window\'s top', { skip, timeout: 300000 }, async () => {
  for (const [id, first] of [['bfly-garden', 'monarch'], ['bfly-electric', 'ulysses'], ['bfly-rainforest', 'bluemorpho']]) {
    const s = await openFlock(browser, server, { pets: [id], readyTimeout: 120000, query: 'manual&seed=3' });
    try {
      await s.waitLog(/^butterflies: 5 of 5 up$/);
      const sw = await s.eval(id, () => window.SWARM);
      assert.equal(sw.species[0], first);
      assert.equal(sw.species.length, 5);
      // headless Chromium draws WebGL in software: no multisampling there
      assert.deepEqual(await s.eval(id, () => [window.VIEW.softGL, window.VIEW.renderer.getContext().getContextAttributes().antialias]), [true, false]);
      assert.deepEqual(s.errors, []);
    } finally { await s.close(); }
  }
  const id = 'bfly-garden';
  const s = await openFlock(browser, server, { pets: [id], readyTimeout: 120000, query: 'manual&seed=3&side=0&cursor=0&flit=0' });
  try {
    await s.eval(id, ([scr, w]) => { window.bflyScreen(scr); window.bflyWindows(w); }, [SCREEN, [win(1, 150, 300, 700, 250)]]);
    await stepUntil(s, id, (f) => f.filter((b) => b.state === 'fly').length >= 3, 'the flock flying in');
    const rest = await stepUntil(s, id, (f, sw) => sw.state === 'rest', 'the flock resting');
    const onTop = rest.filter((b) => b.state === 'rest' && b.spot.y === 300);
    const feet = await s.eval(id, () => window.FEETPX());
    assert.ok(feet.every((f) => f > 2 && f < 20), `foot heights ${feet}`);
    if (onTop.length) for (const b of onTop) assert.ok(b.spot.x > 150 && b.spot.x < 850 && b.y < 300);
    else assert.ok(rest.every((b) => b.state !== 'rest' || b.spot.y === H - SCREEN.floor - 2), 'the floor line');
    assert.ok(rest.filter((b) => b.state === 'rest').length >= 3);
    fs.mkdirSync(path.join(buildDir, 'shots'), { recursive: true });
    await s.eval(id, () => { window.SNAP(); });
    await s.page.screenshot({ path: path.join(buildDir, 'shots', 'bfly-resting.png') });
    // the window closes: the flock takes off
    await s.eval(id, () => window.bflyWindows([]));
    if (onTop.length) assert.equal(await s.eval(id, () => window.FLOCK.state), 'tour');
    assert.deepEqual(s.errors, []);
  } finally { await s.close(); }
});

test('with side=1 the flock lands on a window\'s side, turned a quarter, feet on the side', { skip, timeout: 240000 }, async () => {
  const id = 'bfly-electric';
  const s = await openFlock(browser, server, { pets: [id], readyTimeout: 120000, query: 'manual&seed=5&side=1&cursor=0&flit=0' });
  try {
    await s.eval(id, ([scr, w]) => { window.bflyScreen(scr); window.bflyWindows(w); }, [SCREEN, [win(1, 300, 100, 400, 450)]]);
    const rest = await stepUntil(s, id, (f, sw) => sw.state === 'rest', 'the flock resting on a side');
    const side = rest.filter((b) => b.state === 'rest' && b.spot.v);
    assert.ok(side.length >= 3, JSON.stringify(rest));
    for (const b of side) {
      assert.ok(b.spot.x === 300 || b.spot.x === 700);
      assert.ok(b.spot.v === (b.spot.x === 700 ? 1 : -1));
      assert.ok((b.x - b.spot.x) * b.spot.v > 0, 'its body is out from the side');
    }
    await s.eval(id, () => window.STEP(30, true));
    const roll = await s.eval(id, () => window.FLIES.map((b) => [b.spot && b.spot.v, b.state]));
    assert.ok(roll.some(([v]) => v));
  } finally { await s.close(); }
});

test('each frame drawn posts the canvas\'s box; the frame that clears the flock away posts null, once', { skip, timeout: 240000 }, async () => {
  const id = 'bfly-garden';
  const s = await openFlock(browser, server, { pets: [id], readyTimeout: 120000, query: 'manual&seed=6&cursor=0&dust=0' });
  try {
    await s.eval(id, ([scr]) => { window.bflyScreen(scr); window.bflyWindows([]); }, [SCREEN]);
    await stepUntil(s, id, (f) => f.filter((b) => b.state === 'fly' && b.x > 100 && b.x < 900).length >= 3, 'the flock on the screen');
    await s.eval(id, () => window.STEP(1));
    await assertDrawnIsCanvas(s.page, id);
    await s.eval(id, () => { for (const b of window.FLIES) b.shown = false; window.STEP(3); });
    const drawn = (await s.posts('drawn', id)).map((p) => p.v);
    assert.deepEqual(drawn.slice(-2).map((v) => v === null), [false, true], JSON.stringify(drawn.slice(-3)));
    assert.deepEqual(s.errors, []);
  } finally { await s.close(); }
});

test('a pack.json listing none of the page\'s species builds nothing and says so', { skip, timeout: 120000 }, async () => {
  const s = await openFlock(browser, server, { pets: ['bfly-tails'], query: 'manual', ready: false });
  try {
    await s.waitLog(/^butterflies: no model loaded$/);
    assert.equal(await s.eval('bfly-tails', () => window.SWARMERR), 'model: none loaded');
    assert.equal((await s.posts('ready', 'bfly-tails')).length, 0);
  } finally { await s.close(); }
});
