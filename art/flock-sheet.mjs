#!/usr/bin/env node
// The flocks' contact sheet: each bird pack drawn by its own page in headless Chromium from the
// built files, perched on a window top and in flight, and the bat colony landing, hanging and
// flying, at desktop size and enlarged three times, with the edges they stand on or hang from.
// Writes build/art-sheet/flocks.png.
//
//   node art/flock-sheet.mjs [--build DIR]
import fs from 'node:fs';
import path from 'node:path';
import { flockServer, openFlock, launch, haveFlockArt, SCREEN } from '../tests/web/lib/flockstage.mjs';
import { buildDir } from '../tests/web/lib/pages.mjs';
import { composeSheet, snapCell } from './flock/sheet.mjs';

const PACKS = ['birds-backyard', 'birds-bluebirds', 'birds-bright', 'birds-europe'];
if (!PACKS.every(haveFlockArt) || !haveFlockArt('bats-colony')) {
  console.error('flock sheet: no generated packs (run scripts/build first)');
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
    const s = await openFlock(browser, server, { pets: [id], query: 'manual&seed=3' });
    // the page is ready at its first bird; the sheet draws the whole pack, so it waits for the rest
    await s.waitLog(/ of \d+ up/, 60000);
    await s.eval(id, ([scr, w]) => { window.birdScreen(scr); window.birdWindows(w); }, [SCREEN, [win(1, 300, 300, 400, 250)]]);
    let d = [];
    for (let k = 0; k < 200 && d.filter((b) => b[1] === 'perch').length < 5; k++) d = await s.eval(id, () => window.STEP(30));
    const grab = async (label) => cells.push(await snapCell(s, id, label, [[300, 700, 300], [0, 1000, 600 - SCREEN.floor]]));
    await grab('perched');
    await s.eval(id, () => window.FLY());
    for (let k = 0; k < 3; k++) await s.eval(id, () => window.STEP(30));
    await grab('in flight');
    await s.close();
  }
  {
    const id = 'bats-colony';
    const s = await openFlock(browser, server, { pets: [id], query: 'manual&seed=3' });
    const grab = async (label) => cells.push(await snapCell(s, id, label, [[200, 800, 300], [0, 1000, 0]]));
    await s.eval(id, ([scr, w]) => { window.batScreen(scr); window.batWindows(w); }, [{ ...SCREEN, menu: 0 }, [win(1, 200, 0, 600, 300)]]);
    // halfway through the first landing flip: the feet have the edge and the body swings under it
    await s.eval(id, () => { for (let k = 0; k < 30 * 120 && !window.BATS.some((b) => b.state === 'flip' && b.u > 0.55); k++) window.STEP(1); });
    await grab('landing');
    for (let k = 0; k < 200 && (await s.eval(id, () => window.SWARM.flock)) !== 'rest'; k++) await s.eval(id, () => window.STEP(30));
    await grab('hanging');
    for (let k = 0; k < 3; k++) await s.eval(id, () => window.STEP(30));
    await s.eval(id, () => window.TAKEOFF());
    for (let k = 0; k < 3; k++) await s.eval(id, () => window.STEP(30));
    await grab('flying');
    await s.close();
  }
  await composeSheet(browser, cells, path.join(out, 'flocks.png'), { scales: [1, 3], columns: 2 });
  console.log(`flock sheet: ${path.join(out, 'flocks.png')}`);
} finally {
  await browser.close();
  await server.close();
}
