// The Hoop on the real stage page in headless Chromium, with stub pet pages that record their hoop
// orders and answer them: a hoop added from the pet menu, a jump ordered and reported, a course
// with its count and banner, a hoop carried and dropped clear of the other, a hoop's capsule.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch, fakeShell, until, buildDir } from './lib/pages.mjs';

const SCREEN = { w: 1920, h: 720, floor: 40, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
const shots = path.join(buildDir, 'shots');

// A stub quadruped page: records every hoop message; with `answer` it says ready and then jumped
// for every ring of every order.
function stubPage() {
  return `<!doctype html><html><head><meta charset="utf-8"><title>stub</title></head><body>
<script src="../host.js"></script>
<script>
window.__hoop = [];
window.__answer = false;
for (const n of ['catScreen', 'catWindows', 'catMouse', 'catIdle', 'catCommand', 'catLetGo', 'chillPlan']) window[n] = () => {};
window.hoopOrder = (m) => {
  window.__hoop.push(JSON.parse(JSON.stringify(m)));
  if (!window.__answer || m.op !== 'hoop') return;
  __deskHost.post('hoop', [m.id, 'ready']);
  const wait = Math.max(0, m.at - Date.now());
  setTimeout(() => {
    if (m.chain) m.course.forEach((r, k) => setTimeout(() => __deskHost.post('hoop', [m.id, 'jumped', k]), 100 * (k + 1)));
    else __deskHost.post('hoop', [m.id, 'jumped']);
  }, wait);
};
__deskHost.post('ready', 1);
</script></body></html>`;
}

const overrides = {
  '/3d/dog-pug/index.html': { body: stubPage() },
  '/3d/dog-beagle/index.html': { body: stubPage() },
};

let server;
let browser;
test.before(async () => {
  [server, browser] = await Promise.all([startServer({ overrides }), launch()]);
  fs.mkdirSync(shots, { recursive: true });
});
test.after(async () => { await browser.close(); await server.close(); });

const posts = (page, name) => page.evaluate((n) => window.__invokes
  .filter((i) => i.name === 'stage_post' && i.args.name === n).map((i) => i.args.v), name);
const logs = (page) => posts(page, 'log');
const waitLog = (page, re) => until(async () => (await logs(page)).find((l) => re.test(l)), { what: `log ${re}` });
const frameOf = (page, id) => page.frames().find((f) => f.url().includes(`/3d/${id}/`));

async function open(t, pets = ['dog-pug']) {
  const context = await browser.newContext({ viewport: { width: SCREEN.w, height: SCREEN.h } });
  t.after(() => context.close());
  const page = await context.newPage();
  await fakeShell(page);
  await page.goto(`${server.origin}/stage.html`);
  await until(() => page.evaluate(() => window.__invokes.some((i) => i.args.name === 'ready')), { what: 'stage ready' });
  await page.evaluate(([s, list]) => { stageScreen(s); stageWindows([]); stageCast(list); }, [SCREEN, pets]);
  for (const [i, id] of pets.entries()) {
    await until(() => frameOf(page, id) && frameOf(page, id).evaluate(() => !!window.__hoop).catch(() => false), { what: `${id} up` });
    // standing above the floor's level, so no pet goes to play with a hoop on its own meanwhile
    const x = 300 + 1300 * i;
    await frameOf(page, id).evaluate((r) => __deskHost.post('rect', r), [x - 50, x + 50, 300, 390]);
  }
  return page;
}

// Opens a capsule and picks items by their labels, one view after another.
async function pick(page, id, labels) {
  await frameOf(page, id).evaluate(() => __deskHost.post('menu', 1));
  for (const label of labels) {
    const btn = page.locator(`.wf-capsule.shown .wf-item[aria-label="${label}"]`);
    await btn.waitFor();
    await btn.click();
  }
}
const heard = (page, id) => frameOf(page, id).evaluate(() => window.__hoop);
const hoopBoxes = async (page) => (await posts(page, 'rects')).at(-1).slice(1);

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
  await pick(page, 'dog-pug', ['More', 'Hoop', 'Course']);
  const seen = await until(async () => {
    const counts = await page.evaluate(() => window.__counts);
    return counts.includes('1') && counts;
  }, { what: 'the count down to 1', timeout: 8000, interval: 50 });
  assert.ok(seen.includes('3') && seen.includes('2'), seen.join());
  const order = (await heard(page, 'dog-pug')).find((m) => m.op === 'hoop');
  assert.deepEqual([order.chain, order.course.map((r) => r.x)], [true, [704, 1216]]);
  const banner = await until(() => page.evaluate(() => {
    const b = document.querySelector('.hp-banner');
    return b.classList.contains('show') ? b.textContent : null;
  }), { what: 'the course banner', timeout: 8000 });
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
