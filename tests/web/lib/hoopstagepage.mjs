// The Hoop on the real stage page, the tests' common part: headless Chromium, with stub pet pages
// that record their hoop orders and answer them. A test file importing this module gets the browser
// and server for its tests; the tests are spread over two files to run side by side.
import test from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch, fakeShell, until, buildDir } from './pages.mjs';

export const SCREEN = { w: 1920, h: 720, floor: 40, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
export const shots = path.join(buildDir, 'shots');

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

export const posts = (page, name) => page.evaluate((n) => window.__invokes
  .filter((i) => i.name === 'stage_post' && i.args.name === n).map((i) => i.args.v), name);
export const logs = (page) => posts(page, 'log');
export const waitLog = (page, re) => until(async () => (await logs(page)).find((l) => re.test(l)), { what: `log ${re}` });
export const frameOf = (page, id) => page.frames().find((f) => f.url().includes(`/3d/${id}/`));

export async function open(t, pets = ['dog-pug']) {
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
export async function pick(page, id, labels) {
  await frameOf(page, id).evaluate(() => __deskHost.post('menu', 1));
  for (const label of labels) {
    const btn = page.locator(`.wf-capsule.shown .wf-item[aria-label="${label}"]`);
    await btn.waitFor();
    await btn.click();
  }
}
export const heard = (page, id) => frameOf(page, id).evaluate(() => window.__hoop);

// Every text the banner shows, as it shows it: it is up 3.5 s, which a loaded machine's polls may
// miss. A banner matching re, once one has shown.
export async function watchBanner(page) {
  await page.evaluate(() => {
    const b = document.querySelector('.hp-banner');
    window.__banners = [];
    const seen = () => { if (b.classList.contains('show') && b.textContent && window.__banners.at(-1) !== b.textContent) window.__banners.push(b.textContent); };
    new MutationObserver(seen).observe(b, { attributes: true, childList: true, characterData: true, subtree: true });
    seen();
  });
}
export const bannerShown = (page, re, what) => until(() => page.evaluate((src) => window.__banners.find((t) => new RegExp(src).test(t)) || null, re.source),
  { what, timeout: 8000 });
export const hoopBoxes = async (page) => (await posts(page, 'rects')).at(-1).slice(1);
