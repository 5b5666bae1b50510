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
    const grab = async (label) => {
      const png = await s.eval(id, () => window.SNAP().toDataURL('image/png'));
      const box = await s.eval(id, () => { const r = document.querySelector('canvas').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
      cells.push({ label: `${id} ${label}`, png, box });
    };
    await s.eval(id, ([scr, w]) => { window.bflyScreen(scr); window.bflyWindows(w); }, [SCREEN, [win(1, 150, 300, 700, 250)]]);
    for (let k = 0; k < 40 && (await s.eval(id, () => window.SWARM.fly)) < 5; k++) await s.eval(id, () => window.STEP(15, true));
    await s.eval(id, () => window.STEP(45, true));
    await grab('flying');
    for (let k = 0; k < 200 && (await s.eval(id, () => window.FLOCK.state)) !== 'rest'; k++) await s.eval(id, () => window.STEP(30, true));
    await s.eval(id, () => { for (const b of window.FLIES) { b.bask = false; b.baskAt = 99; b.walkAt = 99; } window.STEP(90, true); });
    await grab('folded');
    await s.eval(id, () => { for (const b of window.FLIES) { b.bask = true; b.baskAt = 99; } window.STEP(120, true); });
    await grab('basking');
    await s.close();
  }
  const page = await (await browser.newContext({ viewport: { width: 1500, height: 400 } })).newPage();
  await page.setContent('<body style="margin:0;background:#6f8fa8;font:13px sans-serif;color:#fff"><div id="g" style="display:grid;grid-template-columns:repeat(3,max-content);gap:8px;padding:8px"></div></body>');
  await page.evaluate((cs) => {
    const g = document.getElementById('g');
    for (const c of cs) {
      const d = document.createElement('div');
      d.innerHTML = `<div>${c.label}</div>`;
      for (const k of [1, 2]) {
        const img = new Image(); img.src = c.png;
        img.style.cssText = `display:block;width:${c.box[2] * k}px;height:${c.box[3] * k}px;background:#7f9fb8;margin-top:4px`;
        d.appendChild(img);
      }
      g.appendChild(d);
    }
  }, cells);
  await page.waitForFunction(() => [...document.images].every((i) => i.complete));
  await page.screenshot({ path: path.join(out, 'butterflies.png'), fullPage: true });
  console.log(`butterfly sheet: ${path.join(out, 'butterflies.png')}`);
} finally {
  await browser.close();
  await server.close();
}
