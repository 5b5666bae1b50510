#!/usr/bin/env node
// The butterflies' contact sheet: each group drawn by its own page in headless Chromium from the
// built files, flying, basking and folded on a window top, at desktop size and enlarged twice.
// Writes build/art-sheet/butterflies.png.
//
//   node art/bfly-sheet.mjs
import fs from 'node:fs';
import path from 'node:path';
import { flockServer, openFlock, launch, haveFlockArt, SCREEN } from '../tests/web/lib/flockstage.mjs';
import { buildDir } from '../tests/web/lib/pages.mjs';
import { composeSheet, snapCell } from './flock/sheet.mjs';

const PACKS = ['bfly-garden', 'bfly-electric', 'bfly-rainforest', 'bfly-tails'];
if (!PACKS.every(haveFlockArt)) {
  console.error('butterfly sheet: no generated packs (run scripts/build first)');
  process.exit(1);
}
const out = path.join(buildDir, 'art-sheet');
fs.mkdirSync(out, { recursive: true });
const win = (id, x, y, w, h) => ({ id, x0: x, x1: x + w, top: 600 - y, bottom: 600 - y - h, app: '' });
const browser = await launch();
const server = await flockServer();
const cells = [];
try {
  for (const id of PACKS) {
    const s = await openFlock(browser, server, { pets: [id], query: 'manual&seed=3&cursor=0&flit=0&side=0' });
    const grab = async (label) => cells.push(await snapCell(s, id, label, [[150, 850, 300]]));
    await s.eval(id, ([scr, w]) => { window.bflyScreen(scr); window.bflyWindows(w); }, [SCREEN, [win(1, 150, 300, 700, 250)]]);
    const inside = () => s.eval(id, () => window.FLIES.filter((b) => b.state === 'fly' && b.p.x > 150 && b.p.x < 850).length);
    for (let k = 0; k < 80 && (await inside()) < 5; k++) await s.eval(id, () => window.STEP(5, true));
    await grab('flying');
    for (let k = 0; k < 200 && (await s.eval(id, () => window.FLOCK.state)) !== 'rest'; k++) await s.eval(id, () => window.STEP(30, true));
    await s.eval(id, () => { for (const b of window.FLIES) { b.bask = false; b.baskAt = 99; b.walkAt = 99; } window.STEP(90, true); });
    await grab('folded');
    await s.eval(id, () => { for (const b of window.FLIES) { b.bask = true; b.baskAt = 99; } window.STEP(120, true); });
    await grab('basking');
    await s.close();
  }
  await composeSheet(browser, cells, path.join(out, 'butterflies.png'), { scales: [1, 2], columns: 3 });
  console.log(`butterfly sheet: ${path.join(out, 'butterflies.png')}`);
} finally {
  await browser.close();
  await server.close();
}
