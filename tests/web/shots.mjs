// Screenshots of the bar's pages at the size the native side would give the window:
//   node tests/web/shots.mjs   (writes build/shots/bar-<page>.png)
import fs from 'node:fs';
import path from 'node:path';
import { barServer, launch, openBar, until } from './lib/bar.mjs';
import { buildDir } from './lib/pages.mjs';

const out = path.join(buildDir, 'shots');
fs.mkdirSync(out, { recursive: true });
const server = await barServer();
const browser = await launch();
const shots = [['home', null, {}], ['pets', 'pets', {}], ['pet', 'pet:cat-dodozir', {}], ['settings', 'settings', {}],
  ['home-light', null, { 'wendlefox.settings.theme': 'light' }], ['pets-upright', 'pets', { 'wendlefox.teamDock': '"left"' }]];
try {
  for (const [name, word, storage] of shots) {
    const { page, context } = await openBar(browser, server, {
      word, storage, art: { pets: { 'dog-boxer': { ready: false, got: 3, all: 8 } } },
    });
    await page.evaluate(() => window.__shell.invoke('stage_away', { id: 'dog-pug', away: true }));
    await page.evaluate(() => window.__shell.__deliver({ event: 'settings-changed' }));
    const place = await until(() => page.evaluate(() => window.__invokes.filter((i) => i.name === 'team_place').at(-1)?.args));
    const upright = place.dock === 'left' || place.dock === 'right';
    await page.setViewportSize(upright ? { width: 82, height: place.length + 18 } : { width: place.length + 18, height: 82 });
    await until(() => page.evaluate(() => document.getAnimations().length === 0 && [...document.images].every((i) => i.complete)));
    await page.screenshot({ path: path.join(out, `bar-${name}.png`), omitBackground: true });
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
