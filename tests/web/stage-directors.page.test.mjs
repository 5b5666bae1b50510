// The stage's directors in headless Chromium under the program's content policy: they load as
// script files, plug into the stage tick, and the pet menu's TimeOut and Play together reach them.
// Stub pet pages post a chill report through the real page bridge and record what they are told.
import test from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, fakeShell, until } from './lib/pages.mjs';

const SCREEN = { w: 1280, h: 720, floor: 40, menu: 0, left: 0, right: 1280, seamL: 0, seamR: 0 };
const WIN = { id: 7, x0: 100, x1: 700, top: 500, bottom: 100, app: '' };

function stubPage() {
  return `<!doctype html><html><head><meta charset="utf-8"><title>stub</title></head><body>
<script src="../host.js"></script>
<script>
window.__calls = [];
for (const n of ['catCommand', 'chillPlan']) window[n] = (a) => __calls.push([n, JSON.parse(JSON.stringify(a))]);
__deskHost.post('ready', 1);
</script></body></html>`;
}

let server;
let browser;
test.before(async () => {
  const overrides = { '/3d/cat-dodozir/index.html': { body: stubPage() }, '/3d/dog-pug/index.html': { body: stubPage() } };
  [server, browser] = await Promise.all([startServer({ overrides }), launch()]);
});
test.after(async () => { await browser.close(); await server.close(); });

const frameOf = (page, id) => page.frames().find((f) => f.url().includes(`/3d/${id}/`));
const heard = async (page, id) => (frameOf(page, id) ? frameOf(page, id).evaluate(() => window.__calls).catch(() => []) : []);
const logs = (page) => page.evaluate(() => window.__invokes.filter((i) => i.args.name === 'log').map((i) => i.args.v));

test('the directors load under the content policy and tell pet pages seats and command words', async (t) => {
  const context = await browser.newContext({ viewport: { width: SCREEN.w, height: SCREEN.h } });
  t.after(() => context.close());
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) errors.push(m.text()); });
  page.on('response', (r) => { if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) errors.push(`${r.status()} ${r.url()}`); });
  await page.addInitScript(() => {
    window.__csp = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__csp.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  await fakeShell(page);
  await page.goto(`${server.origin}/stage.html`);
  await until(() => page.evaluate(() => window.__invokes.some((i) => i.args.name === 'ready')), { what: 'stage ready' });
  assert.deepEqual(await page.evaluate(() => [typeof WendlefoxChill.plan, typeof WendlefoxTogether.live.toggle, typeof WendlefoxWiggle.create]),
    ['function', 'function', 'function']);

  await page.evaluate(({ s, w }) => { stageScreen(s); stageWindows([w]); stageCast(['cat-dodozir', 'dog-pug']); }, { s: SCREEN, w: WIN });
  await until(() => frameOf(page, 'dog-pug') && frameOf(page, 'dog-pug').evaluate(() => !!window.__calls).catch(() => false), { what: 'pug up' });
  const cat = frameOf(page, 'cat-dodozir');
  const pug = frameOf(page, 'dog-pug');
  await cat.evaluate(() => __deskHost.post('chill', { w: 120, ways: [[7, 100, 700]], at: null, busy: false }));
  await pug.evaluate(() => __deskHost.post('chill', { w: 120, ways: [], at: null, busy: false }));
  await pug.evaluate(() => { __deskHost.post('rect', [900, 1000, 40, 140]); __deskHost.post('menu', 1); });

  // TimeOut from the pet menu: More, TimeOut, 15 min.
  await page.click('.wf-capsule [aria-label="More"]');
  await page.click('.wf-capsule [aria-label="TimeOut"]');
  await page.click('.wf-capsule [aria-label="15 min"]');
  await until(async () => (await heard(page, 'cat-dodozir')).some((c) => c[0] === 'chillPlan'), { what: 'a seat told' });
  assert.deepEqual((await heard(page, 'cat-dodozir')).filter((c) => c[0] === 'chillPlan'),
    [['chillPlan', { on: true, mode: 'win', win: 7, x: 160, need: 0 }]]);
  await until(async () => (await heard(page, 'dog-pug')).some((c) => c[0] === 'chillPlan'), { what: 'no seat told' });
  assert.deepEqual((await heard(page, 'dog-pug')).filter((c) => c[0] === 'chillPlan'),
    [['chillPlan', { on: true, mode: 'win', win: null, x: 0, need: 0 }]]);
  assert.ok((await logs(page)).includes('stage: chill on'));

  // Play together from the menu: TimeOut pauses and both quadrupeds hear their call word.
  await pug.evaluate(() => __deskHost.post('menu', 1));
  await page.click('.wf-capsule [aria-label="More"]');
  await page.click('.wf-capsule [aria-label="Play together"]');
  await until(async () => (await heard(page, 'dog-pug')).some((c) => c[0] === 'catCommand'), { what: 'the call word' });
  assert.deepEqual((await heard(page, 'dog-pug')).filter((c) => c[0] === 'catCommand'), [['catCommand', 'clip Bark']]);
  assert.deepEqual((await heard(page, 'cat-dodozir')).filter((c) => c[0] === 'catCommand'), [['catCommand', 'clip Idle_3']]);
  await until(async () => (await logs(page)).includes('stage: chill off'), { what: 'TimeOut frozen by Playtime' });
  assert.ok((await logs(page)).includes('stage: playtime call in: 2 pets'));
  assert.equal(await page.evaluate(() => WendlefoxTogether.live.endsAt() - Date.now() > 80000), true, 'two pets: 90 s');

  assert.deepEqual(await page.evaluate(() => window.__csp), []);
  assert.deepEqual(errors, []);
});
