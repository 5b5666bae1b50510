// The stage page in headless Chromium under the program's content policy, with a fake native side
// (window.__shell) and stub pet pages that load the real page bridge and record every listener call.
import test from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, fakeShell, until } from './lib/pages.mjs';

const SCREEN = { w: 1280, h: 720, floor: 40, menu: 0, left: 0, right: 1280, seamL: 0, seamR: 0 };
const LISTENERS = ['catScreen', 'catWindows', 'catMouse', 'catIdle', 'catCommand', 'catLetGo', 'chillPlan', 'hoopOrder'];

// A stub quadruped page: records the stage's calls, posts ready at once (or when told to).
function stubPage({ readyAtOnce = true } = {}) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>stub</title></head><body>
<script src="../host.js"></script>
<script>
window.__calls = [];
window.__loadedAt = Date.now();
for (const n of ${JSON.stringify(LISTENERS)}) window[n] = (...a) => __calls.push([n, JSON.parse(JSON.stringify(a))]);
window.apartPeers = (list) => { window.__peers = list; };
for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click', 'auxclick']) {
  addEventListener(type, () => __calls.push([type, []]));
}
window.__goReady = () => __deskHost.post('ready', 1);
if (${readyAtOnce}) __goReady();
</script></body></html>`;
}

// A stub page whose frames the stage drives: each frame is noted on the stage page with this
// page load's stamp and the parts asked so far; `throws`: every frame throws; `draws`: each frame
// posts that it drew, every `every` ms; `busy`: each frame keeps the thread that many ms.
function drivenPage({ throws = false, draws = false, every = 20, busy = 0 } = {}) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>stub</title></head><body>
<script src="../host.js"></script>
<script>
window.__stamp = Math.random();
window.__driven = __deskHost.drive(() => {
  const asked = parent.__invokes.filter((i) => i.name === 'shell:part').length;
  (parent.__frameCalls ||= []).push([__deskHost.id, window.__stamp, asked, Date.now()]);
  for (const end = performance.now() + ${busy}; performance.now() < end;);
  if (${throws}) throw new Error('her frame');
  if (${draws}) __deskHost.post('drawn', [100, 300, 40, 200]);
  return ${every};
});
__deskHost.post('ready', 1);
</script></body></html>`;
}

const overrides = {
  '/3d/dog-boxer/index.html': { body: drivenPage({ throws: true }) },
  '/3d/dog-frenchie/index.html': { body: drivenPage() },
  '/3d/dog-toyterrier/index.html': { body: drivenPage({ draws: true, every: 5 }) },
  '/3d/dog-rottweiler/index.html': { body: drivenPage({ draws: true, every: 5 }) },
  // pets whose frames keep the page's thread busy, each due again at once
  '/3d/dog-pitbull/index.html': { body: drivenPage({ draws: true, every: 0, busy: 12 }) },
  '/3d/dog-bullterrier/index.html': { body: drivenPage({ draws: true, every: 0, busy: 12 }) },
  '/3d/dog-jrterrier/index.html': { body: drivenPage({ draws: true, every: 0, busy: 12 }) },
  '/3d/cat-dodozir/index.html': { body: stubPage() },
  '/3d/dog-pug/index.html': { body: stubPage() },
  '/3d/dog-beagle/index.html': { body: stubPage({ readyAtOnce: false }) },
  '/3d/dog-labrador/index.html': { body: stubPage() },
};

let server;
let browser;
test.before(async () => { [server, browser] = await Promise.all([startServer({ overrides }), launch()]); });
test.after(async () => { await browser.close(); await server.close(); });

async function open(t, shell = {}) {
  const context = await browser.newContext({ viewport: { width: SCREEN.w, height: SCREEN.h } });
  t.after(() => context.close());
  const page = await context.newPage();
  await fakeShell(page, shell);
  await page.goto(`${server.origin}/stage.html`);
  await until(() => page.evaluate(() => window.__invokes.some((i) => i.args.name === 'ready')), { what: 'stage ready' });
  return page;
}

const posts = (page, name) => page.evaluate((n) => window.__invokes
  .filter((i) => i.name === 'stage_post' && i.args.name === n).map((i) => i.args.v), name);
const frameOf = (page, id) => page.frames().find((f) => f.url().includes(`/3d/${id}/`));
const calls = async (page, id) => (await frameOf(page, id).evaluate(() => window.__calls)).map((c) => c[0]);

async function readyFrame(page, id) {
  await until(() => frameOf(page, id) && frameOf(page, id).evaluate(() => !!window.__deskHost).catch(() => false), { what: `${id} loaded` });
  return frameOf(page, id);
}

// The stage with one pet out whose page posted its box and asked for its menu, the menu open.
async function menuOpen(t, id, rect, stored = {}) {
  const page = await open(t);
  await page.evaluate(([s, id, kv]) => {
    for (const [k, v] of Object.entries(kv)) localStorage.setItem(k, v);
    stageScreen(s);
    stageCast([id]);
  }, [SCREEN, id, stored]);
  const pet = await readyFrame(page, id);
  await pet.evaluate((r) => { __deskHost.post('rect', r); __deskHost.post('menu', 1); }, rect);
  await until(async () => (await posts(page, 'menubox')).length === 1, { what: 'open' });
  return { page, pet };
}

test('frames load one after another and hear screen, windows, pointer and idle once ready', async (t) => {
  const page = await open(t);
  await page.evaluate(() => {
    window.__srcAt = {};
    new MutationObserver((ms) => {
      for (const m of ms) if (m.attributeName === 'src') window.__srcAt[m.target.title] = Date.now();
    }).observe(document.getElementById('stage'), { subtree: true, attributes: true });
  });
  await page.evaluate((screen) => {
    stageScreen(screen);
    stageWindows([{ id: 7, x0: 100, x1: 600, top: 500, bottom: 100, app: '' }]);
    stagePointer(640.5, 300, 0);
    stageIdle(2.5);
    stageCast(['dog-labrador', 'dog-beagle', 'junk', 'dog-pug', 'cat-dodozir', 'dog-pug']);
  }, SCREEN);
  const order = await page.evaluate(() => [...document.querySelectorAll('iframe.pet')].map((f) => [f.title, f.style.zIndex]));
  assert.deepEqual(order, [['cat-dodozir', '1'], ['dog-pug', '2'], ['dog-beagle', '3'], ['dog-labrador', '4']]);
  await until(() => page.evaluate(() => Object.keys(window.__srcAt).length === 3), { what: 'three loads' });
  const born = await page.evaluate(() => Object.fromEntries([...WendlefoxStage.live.pets].map(([id, s]) => [id, s.born])));
  assert.ok(born['dog-pug'] - born['cat-dodozir'] >= 400 && born['dog-beagle'] - born['dog-pug'] >= 400, 'turns at least 400 ms apart');
  const srcAt = await page.evaluate(() => window.__srcAt);
  assert.deepEqual(Object.keys(srcAt).sort(), ['cat-dodozir', 'dog-beagle', 'dog-pug']);
  assert.ok(srcAt['dog-pug'] >= born['dog-pug'] && srcAt['dog-beagle'] >= born['dog-beagle'], 'no page loads before its turn');
  assert.equal(await page.evaluate(() => document.querySelector('iframe[title="cat-dodozir"]').getAttribute('src')), '3d/cat-dodozir/index.html?size=l');

  const pug = await readyFrame(page, 'dog-pug');
  await until(async () => (await calls(page, 'dog-pug')).includes('catIdle'), { what: 'pug told everything' });
  // the hoop layout comes after the windows (there is no hoop yet: an empty one)
  assert.deepEqual(await calls(page, 'dog-pug'), ['catScreen', 'catWindows', 'hoopOrder', 'catMouse', 'catIdle']);
  const heard = await pug.evaluate(() => window.__calls);
  assert.deepEqual(heard[0][1], [SCREEN]);
  assert.deepEqual(heard[2][1], [{ op: 'layout', hoops: [] }]);
  assert.deepEqual(heard[3][1], [640.5, 300]);
  assert.deepEqual(heard[4][1], [2.5]);

  // The beagle's page has loaded but not posted ready: it hears nothing until it does.
  const beagle = await readyFrame(page, 'dog-beagle');
  await page.evaluate(() => { stagePointer(10, 10, 0); stageIdle(3); stageCommand('dog-beagle', 'sit'); });
  assert.deepEqual(await calls(page, 'dog-beagle'), ['catCommand']);
  assert.equal(await page.evaluate(() => document.querySelector('iframe[title="dog-labrador"]').getAttribute('src')), null,
    'the next page waits while the one before it loads');
  await beagle.evaluate(() => window.__goReady());
  assert.deepEqual(await calls(page, 'dog-beagle'), ['catCommand', 'catScreen', 'catWindows', 'hoopOrder', 'catMouse', 'catIdle']);
  await readyFrame(page, 'dog-labrador');
  await page.evaluate(() => stageCommand('dog-beagle', 7));
  assert.equal((await calls(page, 'dog-beagle')).length, 6, 'a command that is not a text is not passed on');

  // Peers are relayed on the stage tick.
  await pug.evaluate(() => __deskHost.post('apart', { rect: [1, 2, 3, 4], goal: null, since: 5, claimT: 0 }));
  await until(() => beagle.evaluate(() => (window.__peers || []).length === 1), { what: 'peers relayed' });
  assert.deepEqual(await beagle.evaluate(() => window.__peers), [{ name: 'dog-pug', rect: [1, 2, 3, 4], goal: null, since: 5, claimT: 0 }]);

  // Put away: the frame goes, and a post from its old window is dropped.
  const before = (await posts(page, 'log')).length;
  await page.evaluate(() => stageCast(['cat-dodozir', 'dog-beagle']));
  await pug.evaluate(() => { try { __deskHost.post('log', 'late'); } catch { /* detached */ } }).catch(() => {});
  assert.equal(await page.evaluate(() => document.querySelectorAll('iframe.pet').length), 2);
  assert.ok(!(await posts(page, 'log')).slice(before).some((l) => l.includes('late')));
});

test('pointer input follows the posted boxes; rects, grab and poll are posted only on change', async (t) => {
  const page = await open(t);
  await page.evaluate((s) => { stageScreen(s); stageCast(['cat-dodozir', 'dog-pug']); }, SCREEN);
  assert.deepEqual([await posts(page, 'rects'), await posts(page, 'grab'), await posts(page, 'poll')], [[[]], [false], [false]]);
  const cat = await readyFrame(page, 'cat-dodozir');
  const pug = await readyFrame(page, 'dog-pug');
  await cat.evaluate(() => __deskHost.post('rect', [0, 100, 0, 100]));
  await pug.evaluate(() => { __deskHost.post('rect', [50, 150, 0, 100]); __deskHost.post('rect', [50, 150, 0, 100]); });
  await pug.evaluate(() => __deskHost.post('rect', [50, 150, 0, 'x']));
  assert.deepEqual(await posts(page, 'rects'), [[], [[0, 100, 0, 100]], [[0, 100, 0, 100], [50, 150, 0, 100]]]);

  const catching = () => page.evaluate(() => [...document.querySelectorAll('iframe.pet')]
    .filter((f) => getComputedStyle(f).pointerEvents !== 'none').map((f) => f.title));
  await page.evaluate(() => stagePointer(75, 50, 0));
  assert.deepEqual(await catching(), ['dog-pug'], 'the later pet in cast order');
  await page.evaluate(() => stagePointer(20, 50, 0));
  assert.deepEqual(await catching(), ['cat-dodozir']);
  await page.evaluate(() => stagePointer(600, 50, 0));
  assert.deepEqual(await catching(), []);
  await pug.evaluate(() => __deskHost.post('rect', [550, 650, 0, 100]));
  assert.deepEqual(await catching(), ['dog-pug'], 'a moved box takes the pointer at once');

  await cat.evaluate(() => { __deskHost.post('grab', true); __deskHost.post('grab', true); __deskHost.post('poll', true); __deskHost.post('poll', true); });
  assert.deepEqual(await catching(), ['cat-dodozir'], 'a held pet takes the pointer wherever it is');
  assert.deepEqual(await posts(page, 'grab'), [false, true]);
  assert.deepEqual(await posts(page, 'poll'), [false, true]);
  await page.evaluate(() => stageLetGo());
  assert.deepEqual(await posts(page, 'grab'), [false, true, false]);
  assert.ok((await calls(page, 'cat-dodozir')).includes('catLetGo'));
  assert.deepEqual(await catching(), ['dog-pug']);
  // The native side forgot them while the page did not answer: the same boxes are posted again.
  await page.evaluate(() => stagePostAgain());
  assert.deepEqual((await posts(page, 'rects')).at(-1), [[0, 100, 0, 100], [550, 650, 0, 100]]);
  assert.deepEqual(await posts(page, 'grab'), [false, true, false, false]);
  assert.deepEqual(await posts(page, 'screens'), ['main']);
  await pug.evaluate(() => localStorage.setItem('wendlefox.settings.3d', '{"screens":"all"}'));
  await until(async () => (await posts(page, 'screens')).length === 2, { what: 'Screens follows the storage event' });
  assert.deepEqual(await posts(page, 'screens'), ['main', 'all']);
  await cat.evaluate(() => __deskHost.post('dance', 1));
  await pug.evaluate(() => __deskHost.post('repaint', 1));
  assert.equal(await page.evaluate(() => window.__invokes.filter((i) => i.name === 'shell:repaint').length), 1, 'a repaint asked reaches the shell');
  await pug.evaluate(() => __deskHost.post('homeOff', true));
  assert.equal(await page.evaluate(() => WendlefoxStage.live.pets.get('dog-pug').homeOff), true, 'homeOff reaches the stage');
});

test('the window shows the part round what the pets drew and the open menu, asked with each frame', async (t) => {
  const page = await open(t, { parts: true });
  await page.evaluate((s) => { stageScreen(s); stageCast(['cat-dodozir', 'dog-pug']); }, SCREEN);
  const cat = await readyFrame(page, 'cat-dodozir');
  const pug = await readyFrame(page, 'dog-pug');
  const parts = () => page.evaluate(() => window.__invokes.filter((i) => i.name === 'shell:part').map(({ args: { mark, ...part } }) => part));
  const shift = () => page.evaluate(() => document.body.style.transform);
  const catAt = () => page.evaluate(() => { const r = document.querySelector('iframe[title="cat-dodozir"]').getBoundingClientRect(); return [r.left, r.top]; });
  const n0 = (await parts()).length;
  await cat.evaluate(() => __deskHost.post('drawn', [100, 300, 40, 200]));
  const one = { x: 92, y: 720 - 200 - 8, w: 216, h: 176 };
  assert.deepEqual((await parts()).slice(n0), [one]);
  assert.deepEqual(await catAt(), [-one.x, -one.y], 'the page shifted so the part keeps its screen place');
  // each part asked comes with a mark of its own, painted opaque in the part's top left pixel
  const marks = () => page.evaluate(() => window.__invokes.filter((i) => i.name === 'shell:part').map((i) => i.args.mark));
  const markShown = () => page.evaluate(() => {
    const el = document.querySelector('.part-mark');
    const r = el.getBoundingClientRect();
    return { at: [r.left, r.top, r.width, r.height], colour: getComputedStyle(el).backgroundColor };
  });
  const m1 = (await marks()).at(-1);
  // premultiplied, as the view's copy holds it: alpha 128 and each 5-bit digit d as 4d + 2
  const held = (css) => {
    const [r, g, b, a] = /rgba?\(([^)]*)\)/.exec(css)[1].split(',').map(Number);
    return [Math.round(a * 255), ...[r, g, b].map((c) => Math.floor((c * Math.round(a * 255)) / 255 / 4))];
  };
  const shownMark = await markShown();
  assert.deepEqual(shownMark.at, [0, 0, 1, 1]);
  assert.deepEqual(held(shownMark.colour), [128, (m1 >> 10) & 31, (m1 >> 5) & 31, m1 & 31], `mark ${m1} as ${shownMark.colour}`);
  await cat.evaluate(() => __deskHost.post('drawn', [100, 300, 40, 200]));
  await pug.evaluate(() => __deskHost.post('drawn', [400, 500, 40, 150]));
  const both = { x: 92, y: 512, w: 416, h: 720 - 40 + 8 - 512 };
  assert.deepEqual((await parts()).slice(n0), [one, one, both], 'asked again with each frame drawn');
  assert.equal(await shift(), `translate(-${both.x}px, -${both.y}px)`);
  assert.deepEqual((await marks()).slice(-3), [m1, m1 + 1, m1 + 2]);
  assert.deepEqual((await markShown()).at, [0, 0, 1, 1], 'the mark stays in the top left pixel of the part');
  // the page is drawn clear from each part asked until the view takes its new size (or for 100 ms at most)
  const opacity = () => page.evaluate(() => document.body.style.opacity);
  // asked and looked at in one go in the page (her posts reach the stage at once)
  const askThen = (after) => page.evaluate((after) => {
    document.querySelector('iframe[title="cat-dodozir"]').contentWindow.__deskHost.post('drawn', [100, 300, 40, 200]);
    const asked = document.body.style.opacity;
    if (after === 'resize') window.dispatchEvent(new Event('resize'));
    return [asked, document.body.style.opacity];
  }, after);
  assert.deepEqual(await askThen('resize'), ['0', ''], 'clear from the part asked until the view has its new size');
  assert.deepEqual(await askThen(), ['0', '0']);
  await until(async () => (await opacity()) === '', { what: 'shown again with no new size' });

  await cat.evaluate(() => { __deskHost.post('rect', [120, 280, 40, 180]); __deskHost.post('menu', 1); });
  assert.equal(await page.evaluate(() => WendlefoxMenu.live.id), 'cat-dodozir');
  // the menu drawn above her: the part grows to hold it, and her place on the screen stays
  const menuBox = await until(() => page.evaluate(() => WendlefoxMenu.live.box), { what: 'the menu drawn' });
  await pug.evaluate(() => __deskHost.post('drawn', [400, 500, 40, 150]));
  const withMenu = (await parts()).at(-1);
  assert.ok(withMenu.w > 0 && withMenu.x <= Math.floor(menuBox[0]) && withMenu.y <= 720 - Math.ceil(menuBox[3]), `the part ${JSON.stringify(withMenu)} holds the menu ${JSON.stringify(menuBox)}`);
  assert.equal(await shift(), `translate(-${withMenu.x}px, -${withMenu.y}px)`);
  assert.deepEqual(await catAt(), [-withMenu.x, -withMenu.y]);
  // the menu's own changes are shown from a copy made anew too: an item lit, the capsule fading out
  // (held whole in the part while it fades), and its place once it is gone
  const same = (p, q) => JSON.stringify(p) === JSON.stringify(q);
  const nLit = (await parts()).length;
  await page.evaluate(() => document.querySelector('.wf-item').dispatchEvent(new MouseEvent('mouseenter')));
  await until(async () => (await parts()).length > nLit, { what: 'the part asked again for the item lit' });
  assert.ok((await parts()).slice(nLit).every((p) => same(p, withMenu)));
  const nClose = (await parts()).length;
  await page.evaluate(() => WendlefoxMenu.live.close());
  await until(async () => same((await parts()).at(-1), both), { what: 'the part again once the menu is closed' });
  const closing = (await parts()).slice(nClose);
  const fadeEnd = closing.findIndex((p) => !same(p, withMenu));
  assert.ok(fadeEnd >= 1 && closing.slice(fadeEnd).every((p) => same(p, both)), `while it fades, then once it is gone: ${JSON.stringify(closing)}`);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.wf-capsule').length), 0, 'asked without it once it is gone');
  assert.equal(await shift(), `translate(-${both.x}px, -${both.y}px)`);
});

test('a hoop is shown in the part with the pets, made anew while it is held, and a press inside it is placed through the page\'s shift; the count before a course shows the whole window', async (t) => {
  const page = await open(t, { parts: true });
  const wide = { ...SCREEN, w: 2400, right: 2400 };
  await page.evaluate((s) => { stageScreen(s); stageCast(['cat-dodozir', 'dog-pug']); }, wide);
  const cat = await readyFrame(page, 'cat-dodozir');
  const pug = await readyFrame(page, 'dog-pug');
  const parts = () => page.evaluate(() => window.__invokes.filter((i) => i.name === 'shell:part').map(({ args: { mark, ...part } }) => part));
  await cat.evaluate(() => { __deskHost.post('rect', [100, 200, 40, 140]); __deskHost.post('drawn', [100, 200, 40, 140]); });
  await pug.evaluate(() => { __deskHost.post('rect', [260, 360, 40, 140]); __deskHost.post('drawn', [260, 360, 40, 140]); });
  assert.equal(await page.evaluate(() => WendlefoxHoopMenu.act('cat-dodozir', 'add')), true);
  // the hoop's box as the stage posts it for the mouse
  const rects = await until(async () => { const r = (await posts(page, 'rects')).at(-1); return r && r.length === 3 && r; }, { what: 'the hoop in the boxes' });
  const hoop = rects[2];
  const holds = (p, b) => p.x <= b[0] && p.x + p.w >= b[1] && p.y <= SCREEN.h - b[3] && p.y + p.h >= SCREEN.h - b[2];
  const shown = await until(async () => { const p = (await parts()).at(-1); return p && p.w && holds(p, hoop) && p; }, { what: 'a part holding the hoop' });
  assert.ok(holds(shown, [100, 360, 40, 140]), `${JSON.stringify(shown)} holds the pets too`);
  // carried by its foot it is a picture that moves: while it is held the same part is asked again
  // (made anew), not only when it grows, and once let go and still, no more (the stub pets draw
  // nothing, so every ask is the stage's own)
  const asked = async () => (await parts()).length;
  const settled = async (what) => { let n = await asked(); await until(async () => { const m = await asked(); const still = m === n; n = m; return still; }, { interval: 400, what }); };
  // pressed where it lies once it has settled, through the part shown then
  await settled('the asks ended once the new hoop is still');
  const lies = (await posts(page, 'rects')).at(-1)[2];
  const then = (await parts()).at(-1);
  const foot = [(lies[0] + lies[1] - 24) / 2 - then.x, SCREEN.h - (lies[2] + 2) - then.y];
  await page.mouse.move(foot[0], foot[1]);
  await page.mouse.down();
  const held = await asked();
  await page.mouse.move(foot[0] + 6, foot[1], { steps: 6 });
  const again = (ps) => ps.some((p, i) => i > 0 && p.w > 0 && JSON.stringify(p) === JSON.stringify(ps[i - 1]));
  await until(async () => again((await parts()).slice(held)), { what: 'the same part asked again while the hoop is held' });
  await page.mouse.up();
  await settled('the asks ended once the hoop is still');
  // a right-click inside its box where it was put, where the shifted page shows it, opens its menu
  const put = (await posts(page, 'rects')).at(-1)[2];
  const now = (await parts()).at(-1);
  const at = [(put[0] + put[1] - 24) / 2 - now.x, SCREEN.h - (put[2] + put[3]) / 2 - now.y];
  await page.mouse.click(at[0], at[1], { button: 'right' });
  await until(async () => (await posts(page, 'log')).includes('stage: menu hoop:h1 open'), { what: "the hoop's menu opened" });
  await page.evaluate(() => WendlefoxMenu.live.close());

  // a course begins with a count, drawn across the screen: the whole window while it shows (any
  // ask since, as the count may be over before a slow look)
  const from = await asked();
  assert.equal(await page.evaluate(() => WendlefoxHoopMenu.act('cat-dodozir', 'add')), true);
  assert.equal(await page.evaluate(() => WendlefoxHoopMenu.act('cat-dodozir', 'course')), true);
  await until(async () => (await parts()).slice(from).some((p) => JSON.stringify(p) === '{}'), { what: 'the whole window for the count' });
});

test('the pet menu opens above the head on right-click, posts its picks and closes as asked', async (t) => {
  const page = await open(t);
  await page.evaluate((s) => { stageScreen(s); stageCast(['cat-dodozir', 'dog-pug']); }, SCREEN);
  const pug = await readyFrame(page, 'dog-pug');
  await readyFrame(page, 'cat-dodozir');
  const rect = [1180, 1260, 40, 140];
  await pug.evaluate((r) => __deskHost.post('rect', r), rect);
  const rightClick = async (x = 1220) => {
    await page.evaluate((px) => stagePointer(px, 90, 0), x);
    await page.mouse.click(x, SCREEN.h - 90, { button: 'right' });
  };
  await rightClick();
  await until(async () => (await posts(page, 'menubox')).length === 1, { what: 'menubox' });
  const [box] = await posts(page, 'menubox');
  const cap = await page.evaluate(() => {
    const r = document.querySelector('.wf-capsule').getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, label: document.querySelector('.wf-capsule').getAttribute('aria-label') };
  });
  assert.equal(cap.label, 'Pug');
  assert.ok(Math.abs(cap.bottom - (SCREEN.h - rect[3] - 8)) < 0.5, 'just above the head');
  assert.ok(cap.right <= SCREEN.right - 6 + 0.5, 'inside the work area');
  assert.deepEqual(box.map((v) => Math.round(v * 100) / 100), [cap.left, cap.right, SCREEN.h - cap.bottom, SCREEN.h - cap.top].map((v) => Math.round(v * 100) / 100));
  const logs = await posts(page, 'log');
  assert.ok(logs.includes('dog-pug: press button 2: menu'));
  assert.ok(logs.includes('stage: menu dog-pug open'));
  assert.deepEqual(await calls(page, 'dog-pug'), ['catScreen', 'hoopOrder', 'catMouse'], 'the page never saw the press');

  // A press elsewhere on the stage page is the native side's to report: the capsule stays.
  await page.mouse.click(300, 300);
  assert.equal(await page.evaluate(() => WendlefoxMenu.live.id), 'dog-pug');

  await page.click('.wf-capsule [aria-label="Feed"]');
  assert.deepEqual(await posts(page, 'choose'), ['stage:dog-pug:feed']);
  assert.deepEqual(await posts(page, 'menubox'), [box, null]);

  await rightClick();
  await until(async () => (await posts(page, 'menubox')).length === 3, { what: 'open again' });
  await rightClick();
  await until(async () => (await posts(page, 'menubox')).length === 4, { what: 'closed by a second right-click' });
  assert.equal((await posts(page, 'menubox'))[3], null);
  assert.equal(await page.evaluate(() => WendlefoxMenu.live.id), null);

  await pug.evaluate(() => __deskHost.post('rect', [600, 680, 40, 140]));
  await rightClick(640);
  await until(async () => (await posts(page, 'menubox')).length === 5, { what: 'open a third time' });
  const third = (await posts(page, 'menubox'))[4];
  await page.evaluate((old) => stageMenuClose(old), box);
  assert.equal(await page.evaluate(() => WendlefoxMenu.live.id), 'dog-pug', 'a box of an earlier open closes nothing');
  await page.evaluate((b) => stageMenuClose(JSON.parse(JSON.stringify(b.map((v, i) => (i === 0 ? v + 4e-7 : v))))), third);
  assert.equal(await page.evaluate(() => WendlefoxMenu.live.id), null);
  assert.equal((await posts(page, 'menubox')).at(-1), null);
});

test('the capsule follows its pet in steps and keeps still while the pointer is near it', async (t) => {
  const { page, pet: pug } = await menuOpen(t, 'dog-pug', [600, 680, 40, 140]);
  await page.evaluate(() => stagePointer(100, 600, 0));
  await pug.evaluate(() => __deskHost.post('rect', [610, 690, 40, 140]));
  assert.deepEqual(await posts(page, 'menumove'), [], 'under 16 px: stays');
  await pug.evaluate(() => __deskHost.post('rect', [700, 780, 40, 140]));
  await until(async () => (await posts(page, 'menumove')).length === 1, { what: 'one move, at most every 300 ms' });
  const moved = (await posts(page, 'menumove'))[0];
  const was = (await posts(page, 'menubox'))[0];
  assert.equal(Math.round(moved[0] - was[0]), 100);
  await page.evaluate((b) => stagePointer(b[0] + 5, b[2] - 10, 0), moved);
  await pug.evaluate(() => __deskHost.post('rect', [900, 980, 40, 140]));
  assert.equal((await posts(page, 'menumove')).length, 1, 'an item being reached for stays put');
  await page.evaluate((b) => stageMenuClose(b), was);
  assert.equal(await page.evaluate(() => WendlefoxMenu.live.id), null, 'a box from before the last step still closes it');
});

test('the capsule held by a pointer near it catches up with her once the pointer leaves, and is shown there', async (t) => {
  const page = await open(t, { parts: true });
  await page.evaluate((s) => { stageScreen(s); stageCast(['dog-pug', 'dog-labrador', 'cat-dodozir']); }, SCREEN);
  const pug = await readyFrame(page, 'dog-pug');
  // two more pets, one on each side, keep the part shown as it is
  await (await readyFrame(page, 'dog-labrador')).evaluate(() => __deskHost.post('rect', [1100, 1180, 40, 140]));
  await (await readyFrame(page, 'cat-dodozir')).evaluate(() => __deskHost.post('rect', [200, 280, 40, 140]));
  await pug.evaluate(() => { __deskHost.post('rect', [600, 680, 40, 140]); __deskHost.post('menu', 1); });
  const opened = await until(() => page.evaluate(() => WendlefoxMenu.live.box), { what: 'open' });
  // the pointer on her head, under the capsule; she walks away and stops there (a still pet
  // draws nothing more)
  await page.evaluate(() => stagePointer(640, 136, 0));
  await pug.evaluate(() => __deskHost.post('rect', [900, 980, 40, 140]));
  assert.deepEqual(await posts(page, 'menumove'), [], 'held while the pointer is near it');
  const asked = () => page.evaluate(() => window.__invokes.filter((i) => i.name === 'shell:part').map((i) => i.args));
  // once the capsule's opening fade has been shown and nothing more is asked
  let before = -1;
  await until(async () => { const n = (await asked()).length; const still = n === before; before = n; return still; }, { interval: 400, what: 'the asks ended' });
  await page.evaluate(() => stagePointer(300, 400, 0));
  const [moved] = await until(async () => { const m = await posts(page, 'menumove'); return m.length === 1 && m; }, { what: 'the capsule moved to her' });
  assert.equal(Math.round(moved[0] - opened[0]), 300);
  // the window shows a copy of the page made anew with the capsule in its new place
  const holds = (p, b) => p.x <= Math.floor(b[0]) && p.x + p.w >= Math.ceil(b[1]) && p.y <= SCREEN.h - Math.ceil(b[3]) && p.y + p.h >= SCREEN.h - Math.floor(b[2]);
  await until(async () => (await asked()).slice(before).some((p) => holds(p, moved)), { timeout: 3000, what: 'a part asked holding the moved capsule' });
});

test('she stands up under her open capsule: the view picked there comes where the pointer is, and the next click is on an item', async (t) => {
  // sitting, then standing 36 points taller
  const { page, pet: pug } = await menuOpen(t, 'dog-pug', [600, 680, 40, 104]);
  const centre = (label) => page.evaluate((l) => {
    const r = document.querySelector(`.wf-capsule.shown [aria-label="${l}"]`)?.getBoundingClientRect();
    return r ? [r.left + r.width / 2, r.top + r.height / 2] : null;
  }, label);
  const more = await until(() => centre('More'), { what: 'the capsule shown' });
  // the pointer as the stage hears it (page points, y up), then her pose changes under it
  await page.evaluate(([px, py, h]) => stagePointer(px, h - py, 0), [...more, SCREEN.h]);
  await pug.evaluate(() => __deskHost.post('rect', [600, 680, 40, 140]));
  assert.deepEqual(await posts(page, 'menumove'), [], 'the capsule holds still under the pointer');
  await page.mouse.click(...more);
  await until(async () => (await posts(page, 'menubox')).length === 2, { what: 'the more view' });
  const [first, second] = await posts(page, 'menubox');
  assert.deepEqual([second[2], second[3]], [first[2], first[3]], 'the more view at the same height');
  await until(() => page.evaluate(() => !!document.querySelector('.wf-capsule.shown [aria-label="Back"]')), { what: 'the more view shown' });
  const under = await page.evaluate(([px, py]) => {
    const b = document.elementFromPoint(px, py)?.closest('.wf-item');
    return b && b.closest('.wf-capsule.shown') ? b.getAttribute('aria-label') : null;
  }, more);
  assert.ok(under, 'a click where the pointer rests lands on an item of the new view');
});

test('a page that comes back while its menu is open sends the menu box again', async (t) => {
  const { page, pet: pug } = await menuOpen(t, 'dog-pug', [600, 680, 40, 140]);
  await page.evaluate(() => stagePointer(100, 600, 0));
  await pug.evaluate(() => __deskHost.post('rect', [700, 780, 40, 140]));
  await until(async () => (await posts(page, 'menumove')).length === 1, { what: 'followed her' });
  const now = await page.evaluate(() => WendlefoxMenu.live.box);
  // The native side dropped the box while the page hung: without it clicks on the capsule fall
  // through and a press outside never closes it.
  await page.evaluate(() => stagePostAgain());
  assert.deepEqual((await posts(page, 'menubox')).at(-1), now, 'the box where the capsule is now');
  assert.deepEqual(await page.evaluate((b) => { stageMenuClose(b); return WendlefoxMenu.live.id; }, now), null,
    'and a press outside it closes it');
  const n = (await posts(page, 'menubox')).length;
  await page.evaluate(() => stagePostAgain());
  assert.equal((await posts(page, 'menubox')).length, n, 'no box once it is closed');
});

test('directors plug into the 250 ms tick in a fixed order and into the summary', async (t) => {
  const page = await open(t);
  await page.evaluate(() => {
    window.__ticks = [];
    const live = WendlefoxStage.live;
    for (const slot of ['hoop', 'wiggle', 'chill', 'play']) {
      live.plug(slot, { tick: (now, n) => window.__ticks.push([slot, n]) });
    }
    live.plug('hoop', {
      tick: (now, n) => window.__ticks.push(['hoop', n]),
      boxes: () => [[10, 20, 0, 30], [1, 0, 0, 0]],
      carrying: () => true,
      away: (id) => window.__ticks.push(['away', id]),
    });
    live.plug('dance', { tick: () => window.__ticks.push(['dance']) });
    stageCast(['dog-pug']);
  });
  await until(() => page.evaluate(() => window.__ticks.length >= 8), { what: 'two ticks' });
  const ticks = await page.evaluate(() => window.__ticks);
  const n = ticks[0][1];
  assert.deepEqual(ticks.slice(0, 8), [['play', n], ['chill', n], ['wiggle', n], ['hoop', n],
    ['play', n + 1], ['chill', n + 1], ['wiggle', n + 1], ['hoop', n + 1]]);
  assert.deepEqual((await posts(page, 'rects')).at(-1), [[10, 20, 0, 30]], "a hoop's valid box joins the rects");
  assert.deepEqual((await posts(page, 'grab')).at(-1), true, 'a carried hoop holds the grab');
  await page.evaluate(() => stageCast([]));
  assert.ok((await page.evaluate(() => window.__ticks)).some((e) => e[0] === 'away' && e[1] === 'dog-pug'));
});

test('a coat changed elsewhere repaints the open capsule in place', async (t) => {
  const { page, pet: cat } = await menuOpen(t, 'cat-dodozir', [600, 700, 40, 140], { coat: 'tuxedo' });
  await page.click('.wf-capsule [aria-label="Coat"]');
  await until(async () => (await posts(page, 'menubox')).length === 2, { what: 'coat view' });
  const marked = () => page.evaluate(() => [...document.querySelectorAll('.wf-capsule .wf-item.on')].map((b) => b.getAttribute('aria-label')));
  assert.deepEqual(await marked(), ['Tuxedo']);
  assert.equal(await page.evaluate(() => document.querySelector('[aria-label="Tuxedo"]').getAttribute('aria-checked')), 'true');
  await cat.evaluate(() => localStorage.setItem('coat', 'live'));
  await until(async () => (await marked())[0] === 'Orange', { what: 'repainted' });
  assert.equal((await posts(page, 'menubox')).length, 2, 'no new box');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => WendlefoxMenu.live.id), null, 'Escape closes it');
});

// The stage's clock moved on by the test; its timers still run in real time.
async function skewClock(page) {
  await page.addInitScript(() => {
    const real = Date.now.bind(Date);
    window.__skew = 0;
    Date.now = () => real() + window.__skew;
  });
}

test('a page that never posts ready is loaded again once after 20 s, then only noted', async (t) => {
  const context = await browser.newContext({ viewport: { width: SCREEN.w, height: SCREEN.h } });
  t.after(() => context.close());
  const page = await context.newPage();
  await skewClock(page);
  await fakeShell(page);
  await page.goto(`${server.origin}/stage.html`);
  await page.evaluate(() => stageCast(['dog-beagle']));
  const first = await (await readyFrame(page, 'dog-beagle')).evaluate(() => window.__loadedAt);
  const logs = async () => (await posts(page, 'log')).filter((l) => l.includes('started') || l.includes('loaded again'));
  await page.evaluate(() => { window.__skew += 20000; });
  await until(async () => (await logs()).length === 1, { what: 'reload' });
  assert.deepEqual(await logs(), ['stage: dog-beagle not started after 20 s, its page is loaded again']);
  await until(async () => {
    const f = frameOf(page, 'dog-beagle');
    return f && (await f.evaluate(() => window.__loadedAt).catch(() => first)) !== first;
  }, { what: 'the frame loaded again' });
  await page.evaluate(() => { window.__skew += 20000; });
  await until(async () => (await logs()).length === 2, { what: 'the second note' });
  await page.evaluate(() => { window.__skew += 60000; });
  await until(async () => (await posts(page, 'log')).some((l) => l.startsWith('stage: dog-beagle alive, not ready, quiet ')), { what: 'alive line' });
  assert.deepEqual((await logs())[1], 'stage: dog-beagle still not started 20 s after its page was loaded again');
  assert.equal((await logs()).length, 2, 'never loaded a third time');
});

test('a new size loads the page again where the pet stood; its old frame can no longer post', async (t) => {
  const page = await open(t);
  await page.evaluate((s) => { stageScreen(s); stageCast(['dog-pug']); }, SCREEN);
  const old = await readyFrame(page, 'dog-pug');
  await old.evaluate(() => __deskHost.post('rect', [300, 400, 40, 140]));
  await page.evaluate(() => { window.__oldPug = document.querySelector('iframe.pet').contentWindow; });
  await old.evaluate(() => localStorage.setItem('wendlefox.settings', '{"size":"s"}'));
  await until(async () => (await posts(page, 'log')).includes('stage: dog-pug size l -> s: its page is loaded again at x 350'), { what: 'size reload' });
  assert.equal(await page.evaluate(() => document.querySelector('iframe.pet').getAttribute('src')), '3d/dog-pug/index.html?size=s&x=350');
  const rectAfter = await page.evaluate(() => {
    __stage.post('dog-pug', 'rect', [0, 10, 0, 10], window.__oldPug);
    return WendlefoxStage.live.pets.get('dog-pug').rect;
  });
  assert.equal(rectAfter, null, 'a post tagged with the replaced window is dropped; the pet came back fresh');
  await until(() => frameOf(page, 'dog-pug') && frameOf(page, 'dog-pug').evaluate(() => location.search === '?size=s&x=350').catch(() => false), { what: 'new page' });
});

test('the stage runs its pets\' frames from its one timer: one that throws goes on, one loaded again or put away drops out', async (t) => {
  const page = await open(t);
  await page.evaluate((s) => { stageScreen(s); stageCast(['dog-boxer', 'dog-frenchie']); }, SCREEN);
  const called = (id, stamp) => page.evaluate(([i, st]) => (window.__frameCalls || []).filter(([a, b]) => a === i && (st === null || b === st)).length, [id, stamp]);
  await readyFrame(page, 'dog-frenchie');
  await until(async () => (await called('dog-boxer', null)) >= 3 && (await called('dog-frenchie', null)) >= 3, { what: 'both pets\' frames run' });
  assert.equal(await frameOf(page, 'dog-boxer').evaluate(() => window.__driven), true, 'the stage took her frames');

  // her page loaded again: only the new page's frames run from then on
  const old = await frameOf(page, 'dog-frenchie').evaluate(() => window.__stamp);
  await frameOf(page, 'dog-frenchie').evaluate(() => location.reload());
  const fresh = await until(async () => {
    const f = frameOf(page, 'dog-frenchie');
    const st = f && await f.evaluate(() => window.__stamp).catch(() => null);
    return st && st !== old && (await called('dog-frenchie', st)) >= 3 ? st : null;
  }, { what: 'the new page\'s frames run' });
  const order = await page.evaluate(() => window.__frameCalls.filter(([a]) => a === 'dog-frenchie').map(([, b]) => b));
  assert.ok(order.lastIndexOf(old) < order.indexOf(fresh), 'the old page runs no frame once the new one runs');

  // put away: her frames stop, the other's go on
  await page.evaluate(() => stageCast(['dog-frenchie']));
  const boxer = await called('dog-boxer', null);
  const frenchie = await called('dog-frenchie', fresh);
  await until(async () => (await called('dog-frenchie', fresh)) >= frenchie + 5, { what: 'more frames' });
  assert.equal(await called('dog-boxer', null), boxer);
});

test('what the pets drew in one turn of their frames is shown once, after the turn', async (t) => {
  const page = await open(t, { parts: true });
  await page.evaluate((s) => { stageScreen(s); stageCast(['dog-toyterrier', 'dog-rottweiler']); }, SCREEN);
  const calls = () => page.evaluate(() => (window.__frameCalls || []).map(([id, , asked]) => [id, asked]));
  await until(async () => { const c = await calls(); return ['dog-toyterrier', 'dog-rottweiler'].every((id) => c.filter(([i]) => i === id).length >= 10); }, { what: 'both pets drawing' });
  // frames that saw the same count of asks ran with no ask between them: a turn
  const turns = [];
  for (const [id, asked] of await calls()) {
    if (turns.length && turns.at(-1).asked === asked) turns.at(-1).ids.push(id);
    else turns.push({ asked, ids: [id] });
  }
  assert.ok(turns.some((tn) => tn.ids.includes('dog-toyterrier') && tn.ids.includes('dog-rottweiler')), 'both drawn in one turn, with no part asked between them');
  for (let i = 1; i < turns.length; i++) assert.equal(turns[i].asked - turns[i - 1].asked, 1, `one part asked after a turn (${JSON.stringify(turns.slice(i - 1, i + 1))})`);
});

// The pointer's work on the stage page itself, with three pets whose frames keep its thread busy:
// begun (at the point returned, in the viewport), moved about there, and ended.
const POINTER_WORK = [
  {
    what: 'a hoop carried by its foot',
    async begin(page) {
      assert.equal(await page.evaluate(() => WendlefoxHoopMenu.act('dog-pitbull', 'add')), true);
      const foot = await until(() => page.locator('[data-hoop="h1"] [data-part="foot"]').boundingBox(), { what: 'the hoop drawn' });
      const at = [foot.x + foot.width / 2, foot.y + foot.height / 2];
      await page.mouse.move(...at);
      await page.mouse.down();
      return at;
    },
    step: ([x, y], i) => [x + 5 * i, y - 3 * i],
    end: (page) => page.mouse.up(),
  },
  {
    what: 'an item of the open menu reached for',
    async begin(page) {
      await frameOf(page, 'dog-pitbull').evaluate(() => { __deskHost.post('rect', [600, 700, 40, 140]); __deskHost.post('menu', 1); });
      const [box] = await until(async () => { const m = await posts(page, 'menubox'); return m.length === 1 && m; }, { what: 'her menu open' });
      // the native side tells where the pointer is, in page points
      await page.evaluate((b) => stagePointer((b[0] + b[1]) / 2, (b[2] + b[3]) / 2), box);
      const c = await page.locator('.wf-capsule').boundingBox();
      const at = [c.x + 14, c.y + c.height / 2];
      await page.mouse.move(...at);
      return at;
    },
    step: ([x, y], i) => [x + 3 * (i % 10), y],
    end: (page) => page.evaluate(() => stagePointer(10, 700)),
  },
];

for (const work of POINTER_WORK) {
  test(`the pointer goes first (${work.what}): a move waits behind at most one busy pet frame, and no part is asked while the page is still clear for the last`, async (t) => {
    const page = await open(t, { parts: true });
    const busy = ['dog-pitbull', 'dog-bullterrier', 'dog-jrterrier'];
    await page.evaluate(([s, ids]) => { stageScreen(s); stageCast(ids); }, [SCREEN, busy]);
    for (const id of busy) await readyFrame(page, id);
    const frames = () => page.evaluate(() => (window.__frameCalls || []).map(([id, , asked]) => [id, asked]));
    await until(async () => { const c = await frames(); return busy.every((id) => c.filter(([i]) => i === id).length >= 5); }, { what: 'the three pets\' frames running' });
    // at each move, how many of the pets' frames began after the event was made and before the page
    // took it; at each part asked, whether the page was still drawn clear for the last one, whether
    // the work was under way then, and the moves so far
    await page.evaluate(() => {
      window.__moves = [];
      window.__asks = [];
      window.__working = false;
      document.addEventListener('pointermove', (e) => {
        if (!__working) return;
        const made = performance.timeOrigin + e.timeStamp;
        const now = Date.now();
        __moves.push(window.__frameCalls.filter((f) => f[3] > made && f[3] <= now).length);
      }, true);
      const invoke = window.__shell.invoke;
      window.__shell.invoke = (name, args) => {
        if (name === 'shell:part') __asks.push({ clear: document.body.style.opacity === '0', working: __working, moves: __moves.length });
        return invoke(name, args);
      };
    });
    const at = await work.begin(page);
    await page.evaluate(() => { __working = true; });
    for (let i = 1; i <= 30; i++) await page.mouse.move(...work.step(at, i));
    await until(async () => (await page.evaluate(() => __asks.filter((a) => a.working).length)) >= 1, { what: 'a part asked during the work' });
    await page.evaluate(() => { __working = false; });
    await work.end(page);
    const { moves, asks } = await page.evaluate(() => ({ moves: __moves, asks: __asks }));
    assert.equal(moves.length, 30);
    assert.ok(Math.max(...moves) <= 1, `pet frames begun while a move waited: ${moves.join(' ')}`);
    const during = asks.filter((a) => a.working);
    assert.ok(during.every((a) => !a.clear), `parts asked during the work, clear for the last: ${during.map((a) => (a.clear ? 'clear' : 'shown')).join(' ')}`);
    // once it is over, a turn runs as many frames as it has time for again
    const after = (await frames()).length;
    await until(async () => (await frames()).length >= after + 20, { what: 'more frames after the work' });
    const turns = [];
    for (const [id, asked] of (await frames()).slice(after)) {
      if (turns.length && turns.at(-1).asked === asked) turns.at(-1).ids.push(id);
      else turns.push({ asked, ids: [id] });
    }
    assert.ok(turns.some((tn) => tn.ids.length >= 3), `turns after the work: ${turns.map((tn) => tn.ids.length).join(' ')}`);
  });
}

test('names from storage are shown as text, never as markup', async (t) => {
  const page = await open(t);
  await page.evaluate((s) => {
    localStorage.setItem('looks:dog-pug', JSON.stringify({ d: [['a', 'Plain'], ['b', 'Fish &amp; chips']], a: [['hat', 'Hat &lt;b&gt;x&lt;/b&gt;']] }));
    stageScreen(s);
    stageCast(['dog-pug']);
  }, SCREEN);
  const pug = await readyFrame(page, 'dog-pug');
  await pug.evaluate(() => { __deskHost.post('rect', [600, 700, 40, 140]); __deskHost.post('menu', 1); });
  await until(async () => (await posts(page, 'menubox')).length === 1, { what: 'open' });
  await page.click('.wf-capsule [aria-label="Design"]');
  // a view that was left fades out beside the new one: the label read is the newest
  await page.hover('.wf-capsule [aria-label="Fish &amp; chips"]');
  assert.equal(await page.evaluate(() => [...document.querySelectorAll('.wf-name')].at(-1).textContent), 'Fish &amp; chips');
  await page.click('.wf-capsule [aria-label="Back"]');
  await page.click('.wf-capsule [aria-label="More"]');
  await page.hover('.wf-capsule [aria-label="Take off Hat &lt;b&gt;x&lt;/b&gt;"]');
  assert.equal(await page.evaluate(() => [...document.querySelectorAll('.wf-name')].at(-1).textContent), 'Take off Hat &lt;b&gt;x&lt;/b&gt;');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.wf-capsule b, .wf-capsule i').length), 0);
});
