// Screenshots of the bar's pages at the size the native side would give the window, flat and
// upright:   node tests/web/shots.mjs [name]   (writes build/shots[-name]/bar-<page>.png)
import fs from 'node:fs';
import path from 'node:path';
import { barServer, launch, openBar, fitWindow, until } from './lib/bar.mjs';
import { buildDir } from './lib/pages.mjs';

const out = path.join(buildDir, process.argv[2] ? `shots-${process.argv[2]}` : 'shots');
fs.mkdirSync(out, { recursive: true });
const server = await barServer();
const browser = await launch();
const LOOKS = {
  'looks:dog-labrador': JSON.stringify({ d: [['yellow', 'Yellow'], ['black', 'Black'], ['chocolate', 'Chocolate']], a: [['collar', 'Collar'], ['bandana', 'Bandana']] }),
};
const UPRIGHT = { 'wendlefox.teamDock': '"left"' };
const shots = [['home', null, {}], ['pets', 'pets', {}], ['pet', 'pet:cat-dodozir', {}], ['settings', 'settings', {}],
  ['home-light', null, { 'wendlefox.settings.theme': 'light' }], ['pets-upright', 'pets', UPRIGHT],
  ['labrador', 'pet:dog-labrador', LOOKS], ['labrador-upright', 'pet:dog-labrador', { ...LOOKS, ...UPRIGHT }],
  ['coats', 'pet:cat-dodozir', {}, 'Coat: Tuxedo'], ['coats-upright', 'pet:cat-dodozir', UPRIGHT, 'Coat: Tuxedo'],
  ['settings-upright', 'settings', UPRIGHT]];
try {
  for (const [name, word, storage, open] of shots) {
    const { page, context } = await openBar(browser, server, {
      word, storage, art: { pets: { 'dog-boxer': { ready: false, got: 3, all: 8 } } },
    });
    await page.evaluate(() => window.__shell.invoke('stage_away', { id: 'dog-pug', away: true }));
    await page.evaluate(() => window.__shell.__deliver({ event: 'settings-changed' }));
    await fitWindow(page);
    if (open) {
      await page.locator(`#bar-content button[aria-label="${open}"]`).click();
      await fitWindow(page);
    }
    await until(() => page.evaluate(() => document.getAnimations().length === 0 && [...document.images].every((i) => i.complete)));
    await page.screenshot({ path: path.join(out, `bar-${name}.png`), omitBackground: true });
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
