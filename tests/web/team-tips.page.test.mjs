// The bar page in headless Chromium with a fake native side (tests/web/lib/teampage.mjs): the
// controls' tooltips, which belong to the page they were shown on.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openBar, press, shelfStill, waitPage, until } from './lib/bar.mjs';
import { server, browser, label } from './lib/teampage.mjs';

// The tip shown, with its box and the shelf's.
const tip = (page) => page.evaluate(() => {
  const t = document.getElementById('bar-tip');
  if (!t || t.hidden) return null;
  const r = t.getBoundingClientRect();
  const s = document.getElementById('team-shelf').getBoundingClientRect();
  return { text: t.textContent, left: r.left, top: r.top, right: r.right, bottom: r.bottom, shelf: { left: s.left, top: s.top, right: s.right, bottom: s.bottom } };
});

// The bar's own tip is the only one: an element carrying a title would also get the engine's
// tooltip (which headless Chromium never draws), a stale one that outlives its page.
const titled = (page) => page.evaluate(() => [...document.querySelectorAll('[title]')].map((e) => `${e.tagName.toLowerCase()}.${e.className} "${e.title}"`));

async function hover(page, name) {
  await shelfStill(page);
  await label(page, name).hover();
  const t = await until(async () => { const t = await tip(page); return t && t.text === name && t; }, { what: `the tip of ${name}` });
  assert.deepEqual(await titled(page), [], `no element of the bar carries a title (shown: the tip of ${name})`);
  return t;
}

// On the glass (the web view leaves a copy of what it hides over the window's clear margin).
const inside = (t) => t.left >= t.shelf.left && t.top >= t.shelf.top && t.right <= t.shelf.right && t.bottom <= t.shelf.bottom;
const overlaps = (a, b) => a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;

test('a tooltip is gone once its page is left, by a press or by a page the bar is sent to', async () => {
  const { page, context } = await openBar(browser, server, { word: 'settings', width: 700, height: 82 });
  try {
    const shown = await hover(page, 'Size: Large');
    assert.ok(inside(shown), `on the shelf: ${JSON.stringify(shown)}`);
    // A page sent while the pointer rests: the old page's tip does not stay over the new one.
    await page.evaluate(() => window.__shell.__deliver({ event: 'team-open-page', payload: 'pets' }));
    await waitPage(page, 'pets');
    // (the control now under the pointer may show its own tip once the pointer is seen on it)
    const notOld = async (old) => { const t = await tip(page); return !t || t.text !== old; };
    assert.ok(await notOld('Size: Large'), 'the tip left with its page');

    // Back, pressed: the tip of Back does not stay over Home's face strip.
    await hover(page, 'Back');
    await press(page, 'Back');
    await waitPage(page, 'home');
    assert.ok(await notOld('Back'), 'no tip of Back over the face strip');
    // The control now under the still pointer gets its own tip once the pointer moves.
    const box = await page.evaluate(() => {
      const b = document.querySelector('#bar-content .pet-chip').getBoundingClientRect();
      return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
    });
    await page.mouse.move(box.x, box.y);
    const next = await until(async () => { const t = await tip(page); return t && t.text !== 'Back' && t; }, { what: 'the tip of a face' });
    assert.match(next.text, /^Dodozir/);
  } finally {
    await context.close();
  }
});

test('the tip stays on the shelf on a flat and an upright bar and carries the heading\u2019s line', async () => {
  for (const [dock, width, height] of [['bottom', 700, 82], ['top', 700, 82], ['left', 82, 600]]) {
    const { page, context } = await openBar(browser, server, {
      word: 'pet:cat-dodozir', width, height, storage: { 'wendlefox.teamDock': JSON.stringify(dock) },
    });
    try {
      for (const name of ['Back', 'Out on desk', 'Close']) {
        const t = await hover(page, name);
        assert.ok(inside(t), `${dock} ${name}: ${JSON.stringify(t)}`);
        // the tip leaves the icon and the words of the control it names in sight
        const marks = await label(page, name).evaluate((b) => [...b.querySelectorAll('.icon, .word')].map((n) => n.getBoundingClientRect().toJSON()));
        assert.ok(marks.length && marks.every((m) => !overlaps(t, m)), `${dock} ${name}: the tip covers it: ${JSON.stringify([t, marks])}`);
      }
      await page.locator('#bar-content .pet-heading').hover();
      await until(async () => (await tip(page))?.text === 'Dodozir \u2014 Out', { what: 'the heading\u2019s tip' });
      await page.mouse.down();
      assert.equal(await tip(page), null, 'a press puts the tip away');
      await page.mouse.up();
    } finally {
      await context.close();
    }
  }
});
