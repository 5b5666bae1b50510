// The bar page in headless Chromium with a fake native side (tests/web/lib/teampage.mjs): its pages,
// page words, the keyboard and the theme.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openBar, invokes, pageName, press, waitPage, until } from './lib/bar.mjs';
import { server, browser, label } from './lib/teampage.mjs';

test('every page of the bar opens and returns', async () => {
  const { page, context, errors } = await openBar(browser, server, {
    storage: { 'looks:dog-pug': JSON.stringify({ d: [['a', 'Fawn'], ['b', 'Black']] }) },
  });
  try {
    const walks = [
      [['Pets'], 'pets'],
      [['Pets', 'Dodozir: Out'], 'pet'],
      [['Pets', 'Dodozir: Out', 'Coat: Tuxedo'], 'looks'],
      [['Pets', 'Pug: Out', 'Design: Fawn'], 'looks'],
      [['More'], 'more'],
      [['More', 'Settings'], 'settings'],
      [['More', 'Settings', 'Size: Large'], 'choice'],
      [['More', 'Settings', 'TimeOut: Off'], 'choice'],
      [['More', 'Settings', 'Play together: Now and then'], 'choice'],
      [['More', 'Settings', 'Battery saver: Auto'], 'choice'],
      [['More', 'Settings', 'Screens: This one'], 'choice'],
      [['More', 'Settings', 'Stay off: No apps'], 'stay-off'],
      [['More', 'Settings', 'Stay off: No apps', 'Add an app'], 'stay-off-add'],
      [['More', 'Settings', 'More settings: Theme, Bar'], 'settings-more'],
      [['More', 'Settings', 'More settings: Theme, Bar', 'Theme: Dark'], 'theme'],
      [['More', 'Settings', 'More settings: Theme, Bar', 'Bar: Flat'], 'dock'],
    ];
    for (const [path, want] of walks) {
      const seen = ['home'];
      for (const name of path) {
        await press(page, name);
        seen.push(await pageName(page));
      }
      assert.equal(seen.at(-1), want, path.join(' > '));
      for (let i = seen.length - 2; i >= 0; i--) {
        await press(page, 'Back');
        // the page changes after the press is handled, not within it
        await until(async () => (await pageName(page)) === seen[i], { timeout: 10000, what: `back from ${path.join(' > ')} to ${seen[i]}` });
      }
    }
    assert.equal((await invokes(page, 'shell:close')).length, 0);
    await page.keyboard.press('Escape');
    assert.equal((await invokes(page, 'shell:close')).length, 1, 'Escape on Home closes the bar');
    await press(page, 'Close');
    assert.equal((await invokes(page, 'shell:close')).length, 2);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('page words open their page; Escape goes back through the stack', async () => {
  const { page, context } = await openBar(browser, server, { word: 'pet:cat-dodozir' });
  try {
    assert.equal(await pageName(page), 'pet');
    await page.keyboard.press('Escape');
    assert.equal(await pageName(page), 'pets');
    await page.keyboard.press('Escape');
    assert.equal(await pageName(page), 'home');
    for (const [word, want] of [['pet:nobody', 'home'], ['settings', 'settings'], ['world', 'home'], [3, 'home']]) {
      const before = (await invokes(page, 'stage_state')).length;
      await page.evaluate((word) => window.__shell.__deliver({ event: 'team-open-page', payload: word }), word);
      assert.equal(await pageName(page), want, String(word));
      await until(async () => (await invokes(page, 'stage_state')).length > before, { what: 'stage_state' });
    }
  } finally {
    await context.close();
  }
});

test('the keyboard walks along the bar and keeps its place across pages', async () => {
  const { page, context } = await openBar(browser, server, { word: 'settings' });
  try {
    await label(page, 'Back').focus();
    await page.keyboard.press('ArrowRight');
    const focused = () => page.evaluate(() => document.activeElement.getAttribute('aria-label'));
    assert.equal(await focused(), 'Size: Large');
    await page.keyboard.press('End');
    assert.equal(await focused(), 'Close');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal(await focused(), 'Powers');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Enter');
    await waitPage(page, 'choice');
    assert.equal(await focused(), 'Off', 'focus moves into the new page');
    await page.keyboard.press('Escape');
    await waitPage(page, 'settings');
    assert.match(await focused(), /^TimeOut: /, 'focus returns to the control that opened it');
  } finally {
    await context.close();
  }
});

test('theme is stored as plain text and switches the root', async () => {
  const { page, context } = await openBar(browser, server, { storage: { 'wendlefox.settings.theme': 'light' }, word: 'settings' });
  try {
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
    await press(page, 'More settings: Theme, Bar');
    await press(page, 'Theme: Light');
    await press(page, 'Dark');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    assert.equal(await page.evaluate(() => localStorage.getItem('wendlefox.settings.theme')), 'dark');
  } finally {
    await context.close();
  }
});
