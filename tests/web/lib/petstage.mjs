// A fake stage for pet-page tests: a page that frames one pet page over the whole window and
// stands in for the stage's side of the page bridge (`__stage`), recording every post.
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch, fakeShell, assetRoot, until, buildDir, loadFactor } from './pages.mjs';
import { makePetGlb, makePng, FIXTURE_PET_JSON, FIXTURE_WALLRUN, CLIPS, WALL_CLIPS } from './petfixture.mjs';
import { COATS } from '../../../web/3d/lib/looks/looks.js';

const STAGE = `<!doctype html><html><head><meta charset="utf-8"><style nonce="__SHELL_NONCE__">
html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: #3b6d8f; }
iframe { position: fixed; left: 0; top: 0; width: 100%; height: 100%; border: 0; background: transparent; }
</style></head><body><script>
window.__posts = [];
const q = new URLSearchParams(location.search);
const screen = q.get('screen') ? JSON.parse(q.get('screen')) : null;
window.__stage = Object.freeze({
  post(id, name, v, from) {
    window.__posts.push({ id, name, v, t: performance.now() });
    // as the stage does, the screen goes to a page the moment it is ready: a page left waiting
    // starts on its own on a screen of its guessing
    if (name === 'ready' && screen && from && typeof from.catScreen === 'function') from.catScreen(screen);
  },
  frameCap() { return 0; },
});
const f = document.createElement('iframe');
f.src = '/3d/' + (q.get('pet') || 'cat-dodozir') + '/index.html' + (location.hash ? '?' + location.hash.slice(1) : '');
document.body.appendChild(f);
window.__frame = f;
</script></body></html>`;

// Stand-ins for the bridge and the spacing rule while the stage's own files are not staged.
const HOST = `(function () {
  const segs = location.pathname.split('/').filter(Boolean);
  const id = segs.length >= 2 ? decodeURIComponent(segs[segs.length - 2]) : '';
  let stage = null;
  try { if (window.parent !== window) stage = window.parent.__stage || null; } catch (e) { stage = null; }
  window.__deskHost = Object.freeze({ id, post(name, v) { if (stage) stage.post(id, name, v === undefined ? null : v, window); } });
})();`;
const APART = `window.apart = { name: '', M: 16, env: [0, 0, 0, 0], live() { return []; }, mine() {}, crowded() { return null; },
  spot(x) { return x; }, free() { return true; }, claim() {}, release() {}, goalTaken() { return false; }, touching() { return []; } };`;

export function fixtureOverrides({ missing = [], petJson = FIXTURE_PET_JSON, glb = makePetGlb() } = {}) {
  const o = {};
  const dir = '/3d/cat-dodozir/';
  o[`${dir}pet.json`] = { body: JSON.stringify(petJson), type: 'application/json' };
  o[`${dir}catsimple_fur.glb`] = { body: glb, type: 'model/gltf-binary' };
  const colours = { tuxedo: [30, 30, 30], bw_photo: [120, 120, 120], live: [220, 130, 40], solidwhite: [235, 235, 235], solidblack: [15, 15, 15] };
  for (const [name, c] of Object.entries(COATS)) o[`${dir}${c.file}`] = { body: makePng(64, 64, colours[name]), type: 'image/webp' };
  o[`${dir}coats/normal.webp`] = { body: makePng(32, 32, [128, 128, 255], [128, 128, 255]), type: 'image/webp' };
  o[`${dir}coats/normal_smooth.webp`] = { body: makePng(16, 16, [128, 128, 255], [128, 128, 255]), type: 'image/webp' };
  if (!fs.existsSync(path.join(assetRoot, '3d/host.js'))) o['/3d/host.js'] = { body: HOST, type: 'text/javascript' };
  if (!fs.existsSync(path.join(assetRoot, '3d/lib/pet/apart.js'))) o['/3d/lib/pet/apart.js'] = { body: APART, type: 'text/javascript' };
  for (const m of missing) delete o[m];
  o['/fake-stage.html'] = { body: STAGE, type: 'text/html' };
  return o;
}

// Missing files answer 404 even where the staged art has them.
function withMissing(overrides, missing) {
  const o = { ...overrides };
  for (const m of missing) o[m] = { body: 'not found', type: 'text/plain', status: 404 };
  return o;
}

// A dog with two designs (the second with its own light rig) and one accessory on the neck.
export function dogOverrides(id = 'dog-beagle') {
  const dir = `/3d/${id}/`;
  const o = {};
  const petJson = { ...FIXTURE_PET_JSON, pet: id, ears: { kind: 'hang' } };
  const designs = {
    pet: id, model: 'body.glb', default: 'classic',
    designs: [{ id: 'classic', name: 'Classic', coat: 'coat1.webp' },
      { id: 'night', name: 'Night', coat: 'coat2.webp', material: { toneMapping: 'ACES', roughness: 0.4 },
        lights: { base: 3, ev: 0, lights: [{ color: 'ffffff', rel: 1, az: -30, el: 30 }, { color: '#88aaff', rel: 1, az: 160, el: 10, back: true, edge: [0.5, 0.9] }] } }],
    maps: { normal: 'normal.webp' },
    accessories: [{ id: 'silk_collar', file: 'collar.glb', bone: 'neck', scale: 0.15 }],
  };
  o[`${dir}pet.json`] = { body: JSON.stringify(petJson), type: 'application/json' };
  o[`${dir}designs.json`] = { body: JSON.stringify(designs), type: 'application/json' };
  o[`${dir}body.glb`] = { body: makePetGlb(), type: 'model/gltf-binary' };
  o[`${dir}collar.glb`] = { body: makePetGlb({ clips: [], plain: true }), type: 'model/gltf-binary' };
  o[`${dir}coat1.webp`] = { body: makePng(64, 64, [150, 100, 50]), type: 'image/webp' };
  o[`${dir}coat2.webp`] = { body: makePng(32, 32, [40, 40, 60]), type: 'image/webp' };
  o[`${dir}normal.webp`] = { body: makePng(16, 16, [128, 128, 255], [128, 128, 255]), type: 'image/webp' };
  return o;
}

// A dog that can run walls: the fixture dog with the wall run's clips and a measured block.
export function wallDogOverrides(id = 'dog-beagle') {
  const o = dogOverrides(id);
  const dir = `/3d/${id}/`;
  const petJson = { ...FIXTURE_PET_JSON, pet: id, ears: { kind: 'hang' }, wallrun: FIXTURE_WALLRUN, wallrunLive: true };
  o[`${dir}pet.json`] = { body: JSON.stringify(petJson), type: 'application/json' };
  o[`${dir}body.glb`] = { body: makePetGlb({ clips: [...Object.keys(CLIPS), ...Object.keys(WALL_CLIPS)] }), type: 'model/gltf-binary' };
  return o;
}

// A steady clock for the pet page: each frame its loop runs comes as long after the last as the loop
// asked (1/30 s at full pace), however slow the machine, so a move's frames fall the same way in
// every run. A fixed step would fall behind the frame pacer's beat at a slower pace, and the wait
// it asks for would grow frame by frame.
function steadyClock() {
  if (!location.pathname.includes('/3d/')) return;
  let t = performance.now();
  const later = window.setTimeout.bind(window);
  performance.now = () => t;
  // the frame loop's timer, or the frame pacer's (host.js) that stands in for it
  const frame = (fn) => typeof fn === 'function' && (fn.name === 'frame' || fn.name === 'paced');
  window.setTimeout = (fn, ms, ...a) => later(frame(fn) ? () => { t += Math.max(0, Number(ms) || 0); fn(...a); } : fn, ms, ...a);
}

// screen: given to the page as soon as it posts ready, as the stage gives it. init: a script run in
// every frame before its own.
// trace: the shell asks for the drawing trace (each frame's silhouette posted as 'shape').
export async function openPet(browser, server, { storage = {}, query = '', w = 1000, h = 600, pet: petId = 'cat-dodozir', steady = false, screen = null, init = null, trace = false } = {}) {
  const ctx = await browser.newContext({ viewport: { width: w, height: h } });
  if (steady) await ctx.addInitScript(steadyClock);
  if (init) await ctx.addInitScript(init);
  const page = await ctx.newPage();
  await fakeShell(page);
  if (trace) await page.addInitScript(() => { window.__shell.metadata.trace = true; });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('response', (r) => { if (r.status() >= 400) errors.push(`${r.status()} ${r.url()}`); });
  if (Object.keys(storage).length) {
    await page.addInitScript((s) => { if (!sessionStorage.getItem('__seeded')) { for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v); sessionStorage.setItem('__seeded', '1'); } }, storage);
  }
  const given = screen ? `&screen=${encodeURIComponent(JSON.stringify(screen))}` : '';
  // the stage's own document only: the pet page's load is what the ready wait below is for
  await page.goto(`${server.origin}/fake-stage.html?pet=${petId}${given}${query ? `#${query}` : ''}`, { waitUntil: 'domcontentloaded', timeout: 30000 * loadFactor() });
  const pet = {
    page, ctx, errors,
    frame: () => page.frames().find((f) => f.url().includes('/3d/')),
    posts: (name) => page.evaluate((n) => window.__posts.filter((p) => !n || p.name === n).map((p) => ({ name: p.name, v: p.v, t: p.t })), name),
    logs: async () => (await pet.posts('log')).map((p) => p.v),
    call: async (fn, ...args) => (await pet.frameReady()).evaluate(([f, a]) => window[f](...a), [fn, args]),
    frameReady: async () => until(() => pet.frame(), { what: 'the pet frame' }),
    // her log lines come of her frames, which a loaded machine runs fewer of (each frame's step is
    // cut to 0.1 s, so her clock then runs slower than the wall's): the deadline stretches with the
    // load, and lasts at least as long on her own clock
    waitLog: async (re, timeout = 10000, opts = {}) => {
      const clock = async () => { try { return await pet.frame()?.evaluate(() => window.__pet?.S?.clock); } catch { return undefined; } };
      const c0 = await clock();
      const behind = async () => { const c = await clock(); return c0 != null && c != null && c - c0 < timeout / 1000; };
      try {
        return await until(async () => (await pet.logs()).find((l) => re.test(l)), { timeout, what: `a log line ${re}`, forLoad: true, behind, ...opts });
      } catch (e) {
        // her last lines and her clock say what she was doing instead
        const last = await pet.logs().then((l) => l.slice(-25).join('\n'), () => '(no log)');
        e.message += `; her clock ran ${((await clock()) - c0).toFixed(1)} s; her last lines:\n${last}`;
        throw e;
      }
    },
    close: () => ctx.close(),
  };
  await until(async () => (await pet.posts('ready')).length > 0, { timeout: 60000, what: 'ready', forLoad: true });
  return pet;
}

export async function petServer(opts = {}) {
  const overrides = withMissing({ ...fixtureOverrides(opts), ...dogOverrides() }, opts.missing || []);
  return startServer({ overrides });
}

export { launch, until };
export const SCREEN = { w: 1000, h: 600, floor: 40, menu: 25, left: 0, right: 1000, seamL: 0, seamR: 0 };

// Whether the build staged her generated art.
export const herArtStaged = () => fs.existsSync(path.join(assetRoot, '3d/cat-dodozir/catsimple_fur.glb'));

// A server of the fake stage and its stand-ins only: every file of her folder comes from the build.
export function herServer() {
  const o = fixtureOverrides();
  for (const k of Object.keys(o)) if (k.startsWith('/3d/cat-dodozir/')) delete o[k];
  return startServer({ overrides: o });
}

// The fixture dog that runs walls, beside the fixture Dodozir.
export const wallDogServer = (id = 'dog-beagle') => startServer({ overrides: { ...fixtureOverrides(), ...wallDogOverrides(id) } });

// One browser and one fixture server for a test file, and the folder its screenshots go to.
// serve: another server in place of the fixture's; her: also a server of her generated art as
// `her` (left null when the build staged none).
export function petSuite(test, { serve = null, her = false, ...opts } = {}) {
  const s = { shots: path.join(buildDir, 'shots'), browser: null, server: null, her: null };
  test.before(async () => {
    s.browser = await launch();
    s.server = await (serve ? serve() : petServer(opts));
    if (her && herArtStaged()) s.her = await herServer();
    fs.mkdirSync(s.shots, { recursive: true });
  });
  test.after(async () => { await s.browser?.close(); await s.server?.close(); await s.her?.close(); });
  return s;
}

// A pet page on the test screen, started: its screen given as it says it is ready, and its start
// logged.
export async function startedPet(browser, server, opts = {}, timeout = 20000) {
  const pet = await openPet(browser, server, { screen: SCREEN, ...opts });
  await pet.waitLog(/started: screen 1000x600 floor 40/, timeout);
  return pet;
}

// Windows (page points) given to the pet and drawn on the fake stage, so the pictures show what
// the pet stands and runs on.
export async function showWins(pet, wins) {
  await pet.page.evaluate(([list, h]) => {
    for (const e of document.querySelectorAll('.win')) e.remove();
    for (const w of list) {
      const d = document.createElement('div');
      d.className = 'win';
      Object.assign(d.style, { position: 'fixed', left: `${w.x0}px`, width: `${w.x1 - w.x0}px`, top: `${h - w.top}px`,
        height: `${w.top - w.bottom}px`, background: '#d8d2c4', border: '2px solid #555', boxSizing: 'border-box' });
      document.body.insertBefore(d, document.body.firstChild);
    }
  }, [wins, SCREEN.h]);
  await pet.call('catWindows', wins);
}

// A real pick-up: the mouse pressed on her box and drawn a little up and aside, until she is
// lifted. Answers the press point (page pixels).
export async function pickUp(pet) {
  await until(async () => (await pet.posts('rect')).length > 2, { what: 'a box' });
  const r = (await pet.posts('rect')).at(-1).v;
  const cx = (r[0] + r[1]) / 2;
  const cy = SCREEN.h - (r[2] + r[3]) / 2;
  await pet.page.mouse.move(cx, cy);
  await pet.page.mouse.down();
  await pet.page.mouse.move(cx + 10, cy - 10, { steps: 2 });
  await pet.waitLog(/pick up: lifted under the front legs/);
  return { cx, cy };
}

// For the picture scripts run by hand on her generated art: the fake stage and bridge, every file
// of her folder from the build, a browser and the folder for the pictures.
export async function herArt() {
  if (!herArtStaged()) {
    console.error('no generated art for her in the build; run scripts/build first');
    process.exit(1);
  }
  const shots = path.join(buildDir, 'shots');
  fs.mkdirSync(shots, { recursive: true });
  return { server: await herServer(), browser: await launch(), shots };
}

// A started pet made ready for wall-run tests: measured, put at x, its own life kept from taking
// a way up or down (it waits a few seconds after its last leap, so that leap is kept at now), with
// `eval` in its frame, `wall()` (the move's state), `kinds()` (the events) and `waitPhase`.
export async function wallPet(pet, x = 150, timeout = 20000) {
  await pet.waitLog(/wall run: measured catch/, timeout);
  const f = await pet.frameReady();
  pet.eval = (fn, arg) => f.evaluate(fn, arg);
  await pet.eval((x0) => { window.__pet.S.pos.x = x0; }, x);
  await pet.eval(() => {
    const P = window.__pet;
    const base = P.climb.afterFrame;
    P.climb.afterFrame = () => { base(); P.S.lastLeap = P.S.clock; };
  });
  pet.wall = () => pet.eval(() => {
    const P = window.__pet;
    return { events: window.__wallrun.events, phase: window.__wallrun.phase, why: window.__wallrun.why, pos: { ...P.S.pos },
      support: { ...P.S.support }, pose: P.S.pose, locked: P.S.locked, pitch: P.climb.pitch, label: P.tasks.label };
  });
  pet.kinds = async () => (await pet.wall()).events.map((e) => e.k);
  // a phase of the move, or its end (the pictures are taken on the way; the events tell what happened).
  // The move asked begins at its first sight after the count: a move of her own that was on its way
  // then may end after the count, as the ask takes over, and its end is not the asked one's.
  pet.waitPhase = (re, from = 0, t = 60000) => until(async () => {
    const ks = (await pet.kinds()).slice(from);
    const seen = ks.indexOf('see');
    return seen >= 0 && ks.slice(seen).some((k) => re.test(k) || k === 'release');
  }, { timeout: t, what: `wall run phase ${re}` });
  return pet;
}
