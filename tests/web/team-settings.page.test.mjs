// The bar page in headless Chromium with a fake native side (tests/web/lib/teampage.mjs): its length
// and way, pets put away and arriving, looks, settings, apps, and the drag that swallows a click.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openBar, invokes, pageName, press, waitPage, shelfStill, until } from './lib/bar.mjs';
import { server, browser, label, lastPlace } from './lib/teampage.mjs';

test('the measured length asks to be placed within 280..682', async () => {
  const { page, context } = await openBar(browser, server, {});
  try {
    await until(async () => (await lastPlace(page))?.length === 682, { what: 'home at 682' });
    assert.equal((await lastPlace(page)).dock, 'bottom');
    await press(page, 'More');
    await until(async () => (await lastPlace(page))?.length === 280, { what: 'More at 280' });
    await press(page, 'Settings');
    const settings = (await lastPlace(page)).length;
    assert.ok(settings > 280 && settings <= 682, `settings ${settings}`);
    // The Settings row's eight tiles fit the longest bar whole, in the fallback font too.
    await shelfStill(page);
    // the fade follows the row's size at the page's next frame after the shelf settles
    let fit = null;
    await until(async () => {
      fit = await page.evaluate(() => {
        const middle = document.querySelector('#bar-content .middle');
        return { shelf: document.getElementById('team-shelf').getBoundingClientRect().width, scroll: middle.scrollWidth, client: middle.clientWidth, fade: middle.classList.contains('fade-end') };
      });
      return fit.scroll <= fit.client && !fit.fade;
    }, { what: 'the Settings row whole at 682, unfaded' }).catch((e) => assert.fail(`${e.message}: ${JSON.stringify(fit)}`));
    for (const call of await invokes(page, 'team_place')) {
      assert.ok(Number.isInteger(call.args.length) && call.args.length >= 280 && call.args.length <= 682, JSON.stringify(call.args));
    }
    // The shelf follows the length, never wider than the window less 18.
    const shelf = await page.evaluate(() => document.getElementById('team-shelf').getBoundingClientRect().height);
    assert.equal(shelf, 64);
    await page.setViewportSize({ width: 400, height: 82 });
    await until(async () => (await page.evaluate(() => document.getElementById('team-shelf').getBoundingClientRect().width)) === 382,
      { what: 'shelf at the window width less 18' });
  } finally {
    await context.close();
  }
});

test('turning the bar upright places it upright and remembers the way; a refused turn comes back', async () => {
  const { page, context } = await openBar(browser, server, { word: 'settings' });
  try {
    await press(page, 'More settings: Theme, Bar');
    await press(page, 'Bar: Flat');
    await press(page, 'Upright');
    await until(async () => (await lastPlace(page))?.dock === 'left', { what: 'upright place' });
    assert.equal(await page.evaluate(() => localStorage.getItem('wendlefox.teamDock')), '"left"');
    assert.equal(await page.evaluate(() => document.body.dataset.dock), 'left');
    assert.equal(await page.evaluate(() => document.getElementById('bar-content').getAttribute('aria-orientation')), 'vertical');
    await waitPage(page, 'settings-more');
    // The native side would size the window for the upright bar.
    await page.setViewportSize({ width: 82, height: 400 });

    await page.evaluate(() => { window.__fail.team_place = 'no screen'; });
    await press(page, 'Bar: Upright');
    await press(page, 'Flat');
    await until(() => page.evaluate(() => !document.getElementById('bar-status').hidden), { what: 'status' });
    assert.equal(await page.evaluate(() => document.getElementById('bar-status').textContent), 'Couldn\u2019t turn the bar.');
    assert.equal(await page.evaluate(() => document.body.dataset.dock), 'left');
    assert.equal(await page.evaluate(() => localStorage.getItem('wendlefox.teamDock')), '"left"');
  } finally {
    await context.close();
  }
});

test('pets are put away and brought out from their page; a failure says so', async () => {
  const { page, context } = await openBar(browser, server, { word: 'pet:dog-pug' });
  try {
    const sw = label(page, 'Out on desk');
    assert.equal(await sw.getAttribute('aria-checked'), 'true');
    await sw.click();
    await until(async () => (await label(page, 'Out on desk').getAttribute('aria-checked')) === 'false', { what: 'put away' });
    assert.deepEqual((await invokes(page, 'stage_away')).at(-1).args, { id: 'dog-pug', away: true });
    await label(page, 'Out on desk').click();
    await until(async () => (await label(page, 'Out on desk').getAttribute('aria-checked')) === 'true', { what: 'brought out' });
    assert.deepEqual((await invokes(page, 'stage_away')).at(-1).args, { id: 'dog-pug', away: false });

    await page.evaluate(() => { window.__fail.stage_away = 'not now'; });
    await label(page, 'Out on desk').click();
    await until(() => page.evaluate(() => document.getElementById('bar-status').textContent === 'Couldn\u2019t put that pet away.'), { what: 'status' });
    assert.equal(await label(page, 'Out on desk').getAttribute('aria-checked'), 'true');

    await press(page, 'Back');
    const tile = label(page, 'Pug: Out');
    assert.match(await tile.getAttribute('class'), /is-out/);
  } finally {
    await context.close();
  }
});

test('arriving pets and the art event', async () => {
  const { page, context } = await openBar(browser, server, {
    word: 'pets', art: { pets: { 'dog-pug': { ready: false, got: 1, all: 4 } } },
  });
  try {
    await until(() => label(page, 'Pug: Downloading 25%').count(), { what: 'arriving line' });
    await page.evaluate(() => window.__shell.__deliver({ event: 'art', payload: { pets: 5 } }));
    assert.equal(await label(page, 'Pug: Downloading 25%').count(), 1, 'a bad art event changes nothing');
    await page.evaluate(() => window.__shell.__deliver({ event: 'art', payload: { pets: { 'dog-pug': { ready: true } } } }));
    await until(() => label(page, 'Pug: Out').count(), { what: 'arrived' });
  } finally {
    await context.close();
  }
});

test('looks are chosen: coats, designs and accessories', async () => {
  const { page, context } = await openBar(browser, server, {
    word: 'pet:dog-pug',
    storage: {
      'looks:dog-pug': JSON.stringify({ d: [['fawn', 'Fawn'], ['x', '<bad>'], ['black', 'Black']], a: [['hat', 'Party hat']] }),
      'design:dog-pug': 'black',
      coat: 'solidwhite',
    },
  });
  try {
    await press(page, 'Design: Black');
    await waitPage(page, 'looks');
    const radios = await page.locator('#bar-content [role="radio"]').evaluateAll((n) => n.map((b) => [b.getAttribute('aria-label'), b.getAttribute('aria-checked')]));
    assert.deepEqual(radios, [['Fawn', 'false'], ['Black', 'true']]);
    await press(page, 'Fawn');
    await waitPage(page, 'pet');
    assert.deepEqual((await invokes(page, 'stage_look')).at(-1).args, { id: 'dog-pug', key: 'design-1' });

    const hat = label(page, 'Party hat');
    assert.equal(await hat.getAttribute('aria-checked'), 'true', 'no acc key: all worn');
    await hat.click();
    assert.deepEqual((await invokes(page, 'stage_look')).at(-1).args, { id: 'dog-pug', key: 'acc-1-off' });
    await page.evaluate(() => localStorage.setItem('acc:dog-pug', 'not json'));
    await page.evaluate(() => window.__shell.__deliver({ event: 'settings-changed' }));
    assert.equal(await label(page, 'Party hat').getAttribute('aria-checked'), 'false', 'unreadable: none worn');

    await page.evaluate(() => { window.__fail.stage_look = 'not one of ours'; });
    await label(page, 'Party hat').click();
    await until(() => page.evaluate(() => document.getElementById('bar-status').textContent === 'Couldn\u2019t change that look.'), { what: 'status' });

    await page.evaluate(() => { window.__fail.stage_look = ''; window.__shell.__deliver({ event: 'team-open-page', payload: 'pet:cat-dodozir' }); });
    const chip = await page.locator('#bar-content .pet-heading img').getAttribute('src');
    assert.equal(chip, 'bar-cat-dodozir-white.webp');
    await press(page, 'Coat: Solid White');
    await press(page, 'Orange');
    await waitPage(page, 'pet');
    assert.deepEqual((await invokes(page, 'stage_look')).at(-1).args, { id: 'cat-dodozir', key: 'coat-orange' });
  } finally {
    await context.close();
  }
});

test('settings are written with their unknown fields kept and sent to the native side', async () => {
  const stored3d = { powers: true, together: 'often', future: { a: 1 }, stayOff: { apps: ['Notepad'], later: 'kept' } };
  const { page, context } = await openBar(browser, server, {
    word: 'settings',
    storage: { 'wendlefox.settings.3d': JSON.stringify(stored3d), 'wendlefox.settings': JSON.stringify({ size: 'm', extra: 9 }) },
  });
  try {
    const first = (await invokes(page, 'stage_prefs'))[0];
    assert.deepEqual(first.args.v.stayOff.apps, ['Notepad']);
    await label(page, 'Powers').click();
    const read = () => page.evaluate(() => JSON.parse(localStorage.getItem('wendlefox.settings.3d')));
    await until(async () => (await read()).powers === false, { what: 'powers off' });
    const after = await read();
    assert.deepEqual(after.future, { a: 1 });
    assert.equal(after.stayOff.later, 'kept');
    assert.equal(after.together, 'often');
    assert.equal((await invokes(page, 'stage_prefs')).at(-1).args.v.powers, false);
    assert.ok((await invokes(page, 'shell:emit')).some((e) => e.args.event === 'settings-changed'));

    await press(page, 'Size: Medium');
    await press(page, 'Small');
    await waitPage(page, 'settings');
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('wendlefox.settings'))), { size: 's', extra: 9 });

    await press(page, 'Stay off: 1 app');
    await press(page, 'Over full-screen apps');
    await until(async () => (await read()).stayOff.overFullscreen === true, { what: 'over full-screen' });
    assert.equal((await read()).stayOff.later, 'kept');
    await press(page, 'Remove Notepad');
    await until(async () => (await read()).stayOff.apps.length === 0, { what: 'removed' });

    await page.evaluate(() => { Storage.prototype.setItem = () => { throw new Error('full'); }; });
    await press(page, 'While sharing your screen');
    await until(() => page.evaluate(() => document.getElementById('bar-status').textContent === 'Couldn\u2019t save that change.'), { what: 'status' });
  } finally {
    await context.close();
  }
});

test('app names with markup are shown as text, and listed names are not offered again', async () => {
  const { page, context } = await openBar(browser, server, {
    word: 'settings',
    answers: { open_apps: ['<img src=x onerror=alert(1)>Paint', 'notepad', '  ', 'GIMP'] },
    storage: { 'wendlefox.settings.3d': JSON.stringify({ stayOff: { apps: ['Notepad'] } }) },
  });
  try {
    await press(page, 'Stay off: 1 app');
    await press(page, 'Add an app');
    await until(() => label(page, 'Add GIMP').count(), { what: 'offer' });
    const offered = await page.locator('#bar-content .middle button').evaluateAll((n) => n.map((b) => b.textContent));
    assert.deepEqual(offered, ['<img src=x onerror=alert(1)>Paint', 'GIMP']);
    assert.equal(await page.locator('#bar-content img[src="x"]').count(), 0);
    await press(page, 'Add <img src=x onerror=alert(1)>Paint');
    await waitPage(page, 'stay-off');
    const apps = await page.evaluate(() => JSON.parse(localStorage.getItem('wendlefox.settings.3d')).stayOff.apps);
    assert.deepEqual(apps, ['Notepad', '<img src=x onerror=alert(1)>Paint']);
    assert.equal((await invokes(page, 'open_apps')).length, 1);
  } finally {
    await context.close();
  }
});

test('Add an app is disabled at 32 apps; a failed listing says so', async () => {
  const apps = Array.from({ length: 32 }, (_, i) => `app${i}`);
  const { page, context } = await openBar(browser, server, {
    word: 'settings', fail: { open_apps: 'not now' },
    storage: { 'wendlefox.settings.3d': JSON.stringify({ stayOff: { apps } }) },
  });
  try {
    await press(page, 'Stay off: 32 apps');
    assert.equal(await label(page, 'Add an app').isDisabled(), true);
    await press(page, 'Remove app0');
    await until(async () => !(await label(page, 'Add an app').isDisabled()), { what: 'enabled' });
    await press(page, 'Add an app');
    await until(() => page.evaluate(() => document.getElementById('bar-status').textContent === 'Couldn\u2019t list the open apps.'), { what: 'status' });
    assert.equal(await label(page, 'No other apps are open').count(), 0);
    assert.equal(await page.locator('#bar-content .heading[data-tip="No other apps are open"]').count(), 1);
  } finally {
    await context.close();
  }
});

test('a press that travels 4 px drags the window and its click is swallowed; a shorter one clicks', async () => {
  const { page, context } = await openBar(browser, server, { word: 'settings' });
  try {
    await shelfStill(page);
    const box = await label(page, 'Back').boundingBox();
    const x = Math.round(box.x + box.width / 2);
    const y = Math.round(box.y + box.height / 2);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 3, y + 2);
    await page.mouse.up();
    assert.equal((await invokes(page, 'team_drag')).length, 0);
    await waitPage(page, 'more');
    await shelfStill(page);

    const back = await label(page, 'Back').boundingBox();
    const bx = Math.round(back.x + back.width / 2);
    const by = Math.round(back.y + back.height / 2);
    await page.mouse.move(bx, by);
    await page.mouse.down();
    await page.mouse.move(bx + 4, by);
    await page.mouse.move(bx, by);
    await page.mouse.up();
    const drags = await invokes(page, 'team_drag');
    assert.deepEqual(drags.map((d) => d.args), [{ grabX: bx, grabY: by }]);
    assert.equal(await pageName(page), 'more', 'the click that ended the drag was swallowed');
    await label(page, 'Back').focus();
    await page.keyboard.press('Enter');
    await waitPage(page, 'home');
  } finally {
    await context.close();
  }
});
