// The Hoop on the real stage page (tests/web/lib/hoopstagepage.mjs): a hoop added from the pet menu,
// a jump ordered and reported, and a quiet spell keeping the pets from playing with it.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { until } from './lib/pages.mjs';
import { SCREEN, shots, logs, waitLog, frameOf, open, pick, heard, hoopBoxes } from './lib/hoopstagepage.mjs';

test('a hoop added from the pet menu stands on the floor, joins the rects and is told to the pets; Jump through is ordered and reported', async (t) => {
  const page = await open(t);
  await pick(page, 'dog-pug', ['More', 'Hoop', 'Add hoop']);
  await waitLog(page, /^stage: hoop h1 placed$/);
  assert.equal(await page.locator('.hp-b[data-hoop="h1"]').count(), 1);
  assert.equal(await page.locator('.hp-f[data-hoop="h1"]').count(), 1);
  // the back layer lies under every pet frame, the front over them
  const z = await page.evaluate(() => [...document.getElementById('stage').children].map((e) => [e.tagName.toLowerCase(), Number(getComputedStyle(e).zIndex)]));
  assert.deepEqual(z[0], ['svg', 0]);
  const frames = z.filter(([tag]) => tag === 'iframe').map(([, n]) => n);
  const front = z.filter(([tag]) => tag === 'svg')[1][1];
  assert.ok(frames.length && frames.every((n) => n > 0 && n < front), JSON.stringify(z));
  const boxes = await hoopBoxes(page);
  assert.equal(boxes.length, 1);
  // 704 on a 1,920 screen: the row's left spot
  assert.ok(boxes[0][0] < 704 && boxes[0][1] > 704 && boxes[0][2] === 38, JSON.stringify(boxes));
  const layout = (await heard(page, 'dog-pug')).filter((m) => m.op === 'layout').at(-1);
  assert.deepEqual(layout.hoops, [{ x: 704, y: 140, tilt: 0, r: 64, h: 0, foot: 40 }]);
  await page.screenshot({ path: path.join(shots, 'hoop-stage-one.png') });

  await frameOf(page, 'dog-pug').evaluate(() => { window.__answer = true; });
  for (let i = 0; i < 3; i++) {
    await pick(page, 'dog-pug', ['More', 'Hoop', 'Jump through']);
    await until(async () => (await heard(page, 'dog-pug')).filter((m) => m.op === 'hoop').length === i + 1, { what: `order ${i + 1}` });
    await until(async () => (await page.evaluate(() => window.WendlefoxHoopMenu.info('dog-pug').canJump)), { what: `jump ${i + 1} done` });
  }
  const order = (await heard(page, 'dog-pug')).find((m) => m.op === 'hoop');
  assert.deepEqual([order.id, order.from, order.hoop.x, order.shyRefuse], [1, 'L', 704, 0]);
  assert.match((await logs(page)).find((l) => l.startsWith('stage: hoop order 1')), /^stage: hoop order 1 to dog-pug \(shy(, clip)?, L\)$/);
  await waitLog(page, /^stage: dog-pug is now learning at the hoop$/);
  const saved = await page.evaluate(() => JSON.parse(localStorage.getItem('wendlefox.hoop.3d')));
  assert.equal(saved.pets['dog-pug'].jumps, 3);
});

test('a quiet spell keeps the pets from playing with the hoop on their own until it is over, not only while the window is up', async (t) => {
  const page = await open(t);
  await pick(page, 'dog-pug', ['More', 'Hoop', 'Add hoop']);
  await waitLog(page, /^stage: hoop h1 placed$/);
  // a full-screen window (over the taskbar too, so not a maximised one) starts a spell after its hold
  await page.evaluate((w) => stageWindows([w]), { id: 9, x0: 0, x1: SCREEN.w, top: SCREEN.h, bottom: 0, app: 'player' });
  await waitLog(page, /^stage: quiet: an app fills the screen; dog-pug stays$/);
  // she stands on the hoop's level now: only the spell keeps her from playing
  await frameOf(page, 'dog-pug').evaluate(() => __deskHost.post('rect', [250, 350, 40, 130]));
  await waitLog(page, /^stage: hoop self-play waits \(quiet\)$/);
  // the window goes; the spell winds down (the screen clear for a while) before she may play
  await page.evaluate(() => stageWindows([]));
  await waitLog(page, /^stage: dog-pug goes to play with the hoop$/);
  const lines = await logs(page);
  const over = lines.indexOf('stage: quiet over');
  assert.ok(over >= 0 && over < lines.indexOf('stage: dog-pug goes to play with the hoop'), lines.slice(-12).join('\n'));
});
