// The bar page in headless Chromium with a fake native side (tests/web/lib/teampage.mjs): every
// control of every page within reach, on a flat and an upright bar, in the window the native side
// sizes for the page's length.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openBar, press, fitWindow, waitPage } from './lib/bar.mjs';
import { server, browser } from './lib/teampage.mjs';
import { buildDir } from './lib/pages.mjs';

// The looks each pack pet's page lists, as its built designs.json gives them, worn in its longest
// design's name: the pet menu writes them so.
function castLooks() {
  const packs = path.join(buildDir, 'art', 'packs');
  const storage = {};
  for (const id of fs.readdirSync(packs)) {
    const file = path.join(packs, id, 'designs.json');
    if (!fs.existsSync(file)) continue;
    const dj = JSON.parse(fs.readFileSync(file, 'utf8'));
    const d = (dj.designs || []).map((x) => [x.id, x.name]);
    if (!d.length) continue;
    storage[`looks:${id}`] = JSON.stringify({ d, a: (dj.accessories || []).map((a) => [a.id, a.label]) });
    storage[`design:${id}`] = d.reduce((a, b) => (b[1].length > a[1].length ? b : a))[0];
  }
  return storage;
}

// Each control, scrolled into view as the keyboard brings it, that does not lie whole inside the
// shelf's glass (and the middle group's box, for the controls that scroll with it).
const outOfReach = (page) => page.evaluate(() => {
  const shelf = document.getElementById('team-shelf').getBoundingClientRect();
  const within = (r, box) => r.left >= box.left - 0.5 && r.right <= box.right + 0.5 && r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;
  const out = [];
  for (const c of document.querySelectorAll('#bar-content button, #bar-content .heading')) {
    const middle = c.closest('.middle');
    if (middle) c.scrollIntoView({ block: 'nearest', inline: 'nearest', behavior: 'instant' });
    const r = c.getBoundingClientRect();
    if (!c.getClientRects().length) continue; // not drawn on this bar (the flat Pets page's heading)
    if (!within(r, shelf) || (middle && !within(r, middle.getBoundingClientRect()))) {
      out.push(`${c.getAttribute('aria-label') || c.dataset.tip} at ${Math.round(r.left)},${Math.round(r.top)}..${Math.round(r.right)},${Math.round(r.bottom)}`);
    }
  }
  return out;
});

const WALKS = [
  ['home', []], ['pets', ['Pets']], ['pet', ['Pets', 'Labrador Retriever: Out']],
  ['looks', ['Pets', 'Labrador Retriever: Out', 'Design: Chocolate']], ['looks', ['Pets', 'Dodozir: Out', 'Coat: Tuxedo']],
  ['more', ['More']], ['settings', ['More', 'Settings']], ['choice', ['More', 'Settings', 'Size: Large']],
  ['choice', ['More', 'Settings', 'TimeOut: Off']], ['choice', ['More', 'Settings', 'Play together: Now and then']],
  ['choice', ['More', 'Settings', 'Battery saver: Auto']], ['choice', ['More', 'Settings', 'Screens: This one']],
  ['stay-off', ['More', 'Settings', 'Stay off: 2 apps']], ['stay-off-add', ['More', 'Settings', 'Stay off: 2 apps', 'Add an app']],
  ['settings-more', ['More', 'Settings', 'More settings: Theme, Bar']],
  ['theme', ['More', 'Settings', 'More settings: Theme, Bar', 'Theme: Dark']],
];

test('every control of every page is within reach on a flat and an upright bar', async () => {
  for (const dock of ['bottom', 'left', 'top', 'right']) {
    const { page, context, errors } = await openBar(browser, server, {
      answers: { open_apps: ['Notepad', 'Slides', 'A media player with a long name'] },
      storage: {
        ...castLooks(), 'wendlefox.teamDock': JSON.stringify(dock),
        'wendlefox.settings.3d': JSON.stringify({ stayOff: { apps: ['Presenter', 'Video call'] } }),
      },
    });
    try {
      for (const [want, walk] of WALKS) {
        await page.evaluate(() => window.__shell.__deliver({ event: 'team-open-page', payload: 'home' }));
        await fitWindow(page);
        for (const name of walk) {
          await press(page, name);
          await fitWindow(page);
        }
        await waitPage(page, want);
        assert.deepEqual(await outOfReach(page), [], `${dock}: ${['home', ...walk].join(' > ')}`);
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

test('each pet\u2019s page and Dodozir\u2019s coats fit the flat bar whole, the name uncut', async () => {
  const { page, context } = await openBar(browser, server, { storage: castLooks() });
  try {
    const ids = await page.evaluate(() => window.WendlefoxCharacters.cast.map((r) => r.id));
    const whole = () => page.evaluate(() => {
      const middle = document.querySelector('#bar-content .middle');
      const name = document.querySelector('#bar-content .start .heading-text');
      return { scroll: middle.scrollWidth, room: middle.clientWidth, name: name.scrollWidth <= name.clientWidth, controls: middle.children.length };
    });
    for (const id of ids) {
      await page.evaluate((id) => window.__shell.__deliver({ event: 'team-open-page', payload: `pet:${id}` }), id);
      await waitPage(page, 'pet');
      await fitWindow(page);
      const w = await whole();
      assert.ok(w.scroll <= w.room, `${id}: the row scrolls ${w.scroll} in ${w.room} with ${w.controls} controls`);
      assert.ok(w.name, `${id}: the name is cut`);
    }
    await page.evaluate(() => window.__shell.__deliver({ event: 'team-open-page', payload: 'pet:cat-dodozir' }));
    await fitWindow(page);
    await press(page, 'Coat: Tuxedo');
    await waitPage(page, 'looks');
    await fitWindow(page);
    const w = await whole();
    assert.equal(w.controls, 5);
    assert.ok(w.scroll <= w.room, `the coats scroll ${w.scroll} in ${w.room}`);
  } finally {
    await context.close();
  }
});
