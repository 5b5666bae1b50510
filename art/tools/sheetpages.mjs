// Runs contact-sheet pages in headless Chromium: each page draws its sheet and leaves it as a PNG
// data URL in window.__sheet, which is written to outDir under the page's file name.
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch } from '../../tests/web/lib/pages.mjs';

// pages: {file name: page HTML}; what: the sheet's name in messages.
export async function drawSheets({ root, packs, outDir, pages, what }) {
  const overrides = Object.fromEntries(Object.entries(pages).map(([name, body]) => [`/${name}.html`, { body, type: 'text/html' }]));
  const server = await startServer({ root, packs, overrides });
  const browser = await launch();
  try {
    fs.mkdirSync(outDir, { recursive: true });
    for (const name of Object.keys(pages)) {
      const tab = await browser.newPage({ viewport: { width: 1600, height: 1200 } });
      const errors = [];
      tab.on('pageerror', (e) => errors.push(String(e)));
      tab.on('console', (m) => { if (m.type() === 'error' && !/^Failed to load resource/.test(m.text())) errors.push(m.text()); });
      await tab.goto(`${server.origin}/${name}.html`);
      await tab.waitForFunction(() => window.__sheet, null, { timeout: 300000 }).catch(() => {
        throw new Error(`${what}: the page did not finish: ${errors.join('; ')}`);
      });
      const data = await tab.evaluate(() => window.__sheet);
      fs.writeFileSync(path.join(outDir, name), Buffer.from(data.split(',')[1], 'base64'));
      console.log(`${what}: ${path.join(outDir, name)}${errors.length ? ` (page errors: ${errors.join('; ')})` : ''}`);
      await tab.close();
    }
  } finally {
    await browser.close();
    await server.close();
  }
}
