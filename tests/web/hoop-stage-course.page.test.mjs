// The Hoop on the real stage page (tests/web/lib/hoopstagepage.mjs): a course with its count and
// banner, a hoop carried and dropped clear of the other, a hoop's capsule.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { until } from './lib/pages.mjs';
import { SCREEN, shots, posts, waitLog, frameOf, open, pick, heard, hoopBoxes, watchBanner, bannerShown } from './lib/hoopstagepage.mjs';

test('a course from the menu shows 3-2-1 and, when every ring is jumped, the banner with its time', async (t) => {
  const page = await open(t, ['dog-pug', 'dog-beagle']);
  await pick(page, 'dog-pug', ['More', 'Hoop', 'Add hoop']);
  await pick(page, 'dog-pug', ['More', 'Hoop', 'Add hoop']);
  await waitLog(page, /^stage: hoop h2 placed$/);
  await frameOf(page, 'dog-pug').evaluate(() => { window.__answer = true; });
  // every number the count shows, however briefly (a loaded page is read too seldom to see each)
  await page.evaluate(() => {
    const el = document.querySelector('.hp-count');
    window.__counts = [];
    new MutationObserver(() => { if (el.textContent) window.__counts.push(el.textContent); })
      .observe(el, { childList: true, characterData: true, subtree: true });
  });
  await watchBanner(page);
  await pick(page, 'dog-pug', ['More', 'Hoop', 'Course']);
  const seen = await until(async () => {
    const counts = await page.evaluate(() => window.__counts);
    return counts.includes('1') && counts;
  }, { what: 'the count down to 1', timeout: 8000, interval: 50 });
  assert.ok(seen.includes('3') && seen.includes('2'), seen.join());
  const order = (await heard(page, 'dog-pug')).find((m) => m.op === 'hoop');
  assert.deepEqual([order.chain, order.course.map((r) => r.x)], [true, [704, 1216]]);
  const banner = await bannerShown(page, /./, 'the course banner');
  assert.match(banner, /^\d+\.\d s {2}clean {3}\d+ pts {3}Best ever!$/);
  await waitLog(page, /^stage: course dog-pug \d+ ms, 0 clips, \d+ pts$/);
  await page.screenshot({ path: path.join(shots, 'hoop-stage-course.png') });
});

test('a hoop carried by its foot next to the other is dropped clear of it; a right-click opens its capsule', async (t) => {
  const page = await open(t);
  await pick(page, 'dog-pug', ['More', 'Hoop', 'Add hoop']);
  await pick(page, 'dog-pug', ['More', 'Hoop', 'Add hoop']);
  await waitLog(page, /^stage: hoop h2 placed$/);
  // h2's foot stands at (1216, floor 40): window y 680
  await page.mouse.move(1216, SCREEN.h - 40);
  await page.mouse.down();
  await until(async () => (await posts(page, 'grab')).at(-1) === true, { what: 'grab while carried' });
  await page.mouse.move(1000, SCREEN.h - 100, { steps: 5 });
  await page.mouse.move(780, SCREEN.h - 60, { steps: 5 });
  await page.mouse.up();
  const line = await waitLog(page, /^stage: hoop h2 dropped/);
  // let go at 780, 76 from h1: placed 158 from it on the drop's side, foot on the floor line
  assert.equal(line, 'stage: hoop h2 dropped at 862 40 on floor (let go at 780 60)');
  assert.equal((await posts(page, 'grab')).at(-1), false);
  await page.screenshot({ path: path.join(shots, 'hoop-stage-carried.png') });
  // the empty middle of a ring passes the press on: nothing is carried
  const before = (await posts(page, 'grab')).length;
  await page.mouse.click(704, SCREEN.h - 140);
  assert.equal((await posts(page, 'grab')).length, before);
  // the knob stands RX + 2 off the ring's centre, its disc HANDLE further out
  const knob = await page.evaluate(() => {
    const r = [...document.querySelectorAll('[data-part="knob"]')].map((c) => c.getBoundingClientRect())
      .find((b) => Math.abs(b.x - 704) < 80);
    return [r.x + r.width / 2, r.y + r.height / 2];
  });
  assert.deepEqual(knob.map(Math.round), [704 + 20 + 2 + 16, SCREEN.h - 140]);
  // the knob: 30 right and 68 up tilts by 10 and raises two steps
  await page.mouse.move(704 + 20 + 2 + 16, SCREEN.h - 140);
  await page.mouse.down();
  await page.mouse.move(704 + 20 + 2 + 16 + 30, SCREEN.h - 140 - 68, { steps: 4 });
  await page.mouse.up();
  await waitLog(page, /^stage: hoop h1 tilted at 704 40 on floor/);
  const layout = (await heard(page, 'dog-pug')).filter((m) => m.op === 'layout').at(-1);
  assert.deepEqual(layout.hoops.find((h) => h.x === 704), { x: 704, y: 188, tilt: 10, r: 64, h: 2, foot: 40 });
  await page.mouse.click(862, SCREEN.h - 140 + 64, { button: 'right' });
  const cap = page.locator('.wf-capsule.shown');
  await cap.waitFor();
  assert.equal(await cap.getAttribute('aria-label'), 'Hoop');
  assert.deepEqual(await cap.locator('.wf-item').evaluateAll((bs) => bs.map((b) => b.getAttribute('aria-label'))), ['Put away', 'Start course', 'Look', 'Add hoop']);
  await page.screenshot({ path: path.join(shots, 'hoop-stage-capsule.png') });
  await cap.locator('.wf-item[aria-label="Put away"]').click();
  await until(async () => (await hoopBoxes(page)).length === 1, { what: 'one hoop left' });
  // the window takes the mouse over the whole body box: a right-click inside the ring, or on its
  // stand, is the hoop's too (h1's ring centre stands at 188 now)
  for (const [px, py, what] of [[704, 188, 'inside the ring'], [704, 100, 'on the stand']]) {
    await until(async () => (await page.locator('.wf-capsule').count()) === 0, { what: 'the capsule gone' });
    await page.mouse.click(px, SCREEN.h - py, { button: 'right' });
    await cap.waitFor({ timeout: 5000 }).catch(() => assert.fail(`no capsule after a right-click ${what}`));
    assert.equal(await cap.getAttribute('aria-label'), 'Hoop', what);
    await page.evaluate(() => WendlefoxMenu.live.close());
  }
});

test('the jump that earns a look shows its banner; a course stopped by taking its hoop in hand shows "Course stopped"', async (t) => {
  const page = await open(t);
  const shown = (re, what) => bannerShown(page, re, what);
  await pick(page, 'dog-pug', ['More', 'Hoop', 'Add hoop']);
  await watchBanner(page);
  await waitLog(page, /^stage: hoop h1 placed$/);
  // one jump short of the twig look, as another screen's director saved it
  await page.evaluate(() => localStorage.setItem('wendlefox.hoop.3d', JSON.stringify({ v: 1, pets: {}, jumpsAll: 24, bestAll: 0, gold: false })));
  await frameOf(page, 'dog-pug').evaluate(() => { window.__answer = true; });
  await pick(page, 'dog-pug', ['More', 'Hoop', 'Jump through']);
  assert.equal(await shown(/^New hoop look: Twig$/, 'the look banner'), 'New hoop look: Twig');
  await waitLog(page, /^stage: hoop look twig unlocked$/);

  await frameOf(page, 'dog-pug').evaluate(() => { window.__answer = false; });
  await until(async () => (await page.evaluate(() => window.WendlefoxHoopMenu.info('dog-pug').canJump)), { what: 'the jump done' });
  await pick(page, 'dog-pug', ['More', 'Hoop', 'Add hoop']);
  await waitLog(page, /^stage: hoop h2 placed$/);
  await pick(page, 'dog-pug', ['More', 'Hoop', 'Course']);
  await until(async () => (await heard(page, 'dog-pug')).some((m) => m.op === 'hoop' && m.chain), { what: 'the course ordered' });
  // h1's foot in hand
  await page.mouse.move(704, SCREEN.h - 40);
  await page.mouse.down();
  assert.equal(await shown(/^Course stopped$/, 'the stopped banner'), 'Course stopped');
  await waitLog(page, /^stage: course dog-pug stopped \(hoop-moved\)$/);
  await page.mouse.up();
});
