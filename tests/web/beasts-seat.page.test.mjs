// The horse and the lion on the real stage page with the real seating director: a seat she was told
// before she came up (planned from an older report) lies away from where the wall run sets her
// down on its window, so she stands beside it and her own tries find no way along the top. The
// director, planning from the place she reports, seats her where she stands, a home or TimeOut's
// seat alike, and she takes Chill's pose there.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch, fakeShell, until, buildDir, assetRoot } from './lib/pages.mjs';

const packs = path.join(buildDir, 'art', 'packs');
const staged = (id) => fs.existsSync(path.join(packs, id, 'designs.json')) && fs.existsSync(path.join(assetRoot, '3d', id, 'index.html'));
const skip = staged('horse-g10') && staged('lion-c2') ? false : 'no generated packs or staged pages (run scripts/build)';

const SCREEN = { w: 1280, h: 720, floor: 40, menu: 0, left: 0, right: 1280, seamL: 0, seamR: 0 };
// a top the horse runs up the side to, and one low enough for the lion to jump onto (at this
// size a higher one is out of its reach)
const TOP = { 'horse-g10': 360, 'lion-c2': 280 };
const winFor = (id) => ({ id: 7, x0: 400, x1: 900, top: TOP[id], bottom: 100, app: 'editor' });
// the middle of the top: the wall run sets her down near one end or the other, never here
const OLD_X = 650;
// the longest first trip a pet takes before her first home
const FIRST_TRIP_MS = 90000;

let server;
let browser;
test.before(async () => { if (!skip) [server, browser] = await Promise.all([startServer({ packs }), launch()]); });
test.after(async () => { await browser?.close(); await server?.close(); });

// The stage page's wall clock can be moved on (the directors' memory runs on it), its pets' own
// clocks are left alone.
function skewedStageClock() {
  if (!location.pathname.endsWith('/stage.html')) return;
  const real = Date.now.bind(Date);
  window.__skew = 0;
  Date.now = () => real() + window.__skew;
}

const frameOf = (page, id) => page.frames().find((f) => f.url().includes(`/3d/${id}/`));
const logs = (page) => page.evaluate(() => window.__invokes.filter((i) => i.args.name === 'log').map((i) => i.args.v));
// what she is doing, from her page
const her = (frame) => frame.evaluate(() => {
  const { S } = window.__pet;
  return { clock: S.clock, x: S.pos.x, support: { ...S.support }, pose: S.pose, belly: !!(S.lie && S.lie.belly), locked: S.locked,
    tries: S.chillTries, chill: { ...S.chill } };
});

for (const [id, seat] of [['horse-g10', 'home'], ['lion-c2', 'home'], ['horse-g10', 'TimeOut'], ['lion-c2', 'TimeOut']]) {
  test(`${id}: set down away from her ${seat} seat, the seating director seats her where she stands`, { skip, timeout: 600000 }, async (t) => {
    const context = await browser.newContext({ viewport: { width: SCREEN.w, height: SCREEN.h } });
    await context.addInitScript(skewedStageClock);
    const page = await context.newPage();
    // a failed wait says what she was doing
    t.after(async () => {
      if (!t.passed) for (const l of (await logs(page).catch(() => [])).filter((v) => !/ clip /.test(v)).slice(-30)) t.diagnostic(l);
      await context.close();
    });
    await fakeShell(page);
    await page.goto(`${server.origin}/stage.html`);
    await until(() => page.evaluate(() => window.__invokes.some((i) => i.args.name === 'ready')), { forLoad: true, what: 'stage ready' });
    await page.evaluate(({ s, w, pet }) => { stageScreen(s); stageWindows([w]); stageCast([pet]); }, { s: SCREEN, w: winFor(id), pet: id });
    await until(async () => (await logs(page)).some((l) => l.startsWith(`stage: home ${id} trip`)), { timeout: 120000, forLoad: true, what: 'her first trip' });
    const frame = frameOf(page, id);

    // The seat of an older plan, in the middle of the top: she runs up the wall and is set down
    // near one of its ends, then stands there.
    await frame.evaluate(([x, home]) => window.chillPlan({ on: true, mode: 'win', win: 7, x, need: 0, ...(home ? { home: true } : {}) }), [OLD_X, seat === 'home']);
    // A slow machine's climb takes longer than her first trip and than the older home's 20 s of the
    // wall's time away from it: either would plan her anew before she stands beside the older seat.
    // The stage's clock and that home's are held until she is there.
    const held = await page.evaluate(() => Date.now());
    const beside = await until(async () => {
      await page.evaluate((t) => { window.__skew += t - Date.now(); }, held);
      await frame.evaluate(() => { const { S } = window.__pet; if (!(S.support.kind === 'win' && S.support.id === 7)) S.homeClock = performance.now(); });
      const s = await her(frame);
      return s.support.kind === 'win' && s.support.id === 7 && !s.locked && s.tries >= 3 ? s : null;
    }, { timeout: 120000, forLoad: true, what: 'her up on the window, beside her seat' });
    assert.ok(Math.abs(beside.x - OLD_X) > 40, `set down at x ${beside.x.toFixed(0)}, away from ${OLD_X}`);
    assert.equal(beside.chill.x, OLD_X);

    // Now the director plans: her home comes (the first trip has run out), or TimeOut goes on.
    if (seat === 'home') await page.evaluate((ms) => { window.__skew += ms; }, FIRST_TRIP_MS + 1000);
    else await page.evaluate(() => WendlefoxChill.startFor(WendlefoxStage.live.store(), 0, Date.now()));
    const c0 = beside.clock;
    const seated = await until(async () => {
      const s = await her(frame);
      const done = s.support.kind === 'win' && s.support.id === 7 && s.chill.win === 7 && Math.abs(s.x - s.chill.x) <= 40
        && s.pose === 'lie' && s.belly;
      if (!done && s.clock - c0 > 30) throw new Error(`not seated in Chill's pose after 30 s of her clock: ${JSON.stringify(s)}`);
      return done ? s : null;
    }, { timeout: 180000, forLoad: true, what: 'her seated in Chill\'s pose' });
    assert.ok(Math.abs(seated.x - beside.x) <= 2, `seated where she stood (${seated.x.toFixed(0)}, was ${beside.x.toFixed(0)})`);
    assert.equal(seated.chill.home, seat === 'home');
    const stage = await logs(page);
    if (seat === 'home') assert.ok(stage.includes(`stage: home ${id} home`));
    else assert.ok(stage.includes('stage: chill on'));
    assert.deepEqual(stage.filter((l) => / home: not on window | given up/.test(l)), []);
  });
}
