// The bird flock page in headless Chromium with a fake stage and the generated pack files: a flock
// comes in, flies, lands on a window top fed in page points and moves when that window moves or
// closes; two bird packs keep their birds apart; a missing pack.json stops the page.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { flockServer, openFlock, launch, until, haveFlockArt, SCREEN } from './lib/flockstage.mjs';
import { buildDir, assertDrawnIsCanvas } from './lib/pages.mjs';

const skip = haveFlockArt('birds-europe') ? false : 'no generated bird packs (run scripts/build)';
let browser, server;
test.before(async () => { if (skip) return; browser = await launch(); server = await flockServer({ overrides: { '/3d/birds-bright/pack.json': { body: '{"pack": ', type: 'application/json' } } }); });
test.after(async () => { await browser?.close(); await server?.close(); });

// A window in page points (origin bottom-left, y up) from its frame box in a 1000 x 600 frame.
const win = (id, x, y, w, h) => ({ id, x0: x, x1: x + w, top: 600 - y, bottom: 600 - y - h, app: '' });
const dbg = (s, id) => s.eval(id, () => window.DBG);
const step = (s, id, n) => s.eval(id, (k) => window.STEP(k), n);
async function stepUntil(s, id, cond, what, limit = 3000) {
  for (let k = 0; k < limit; k += 30) {
    const d = await step(s, id, 30);
    if (cond(d)) return d;
  }
  throw new Error(`not within ${limit} frames: ${what}`);
}
const perchedOn = (d, wid) => d.filter((b) => b[1] === 'perch' && b[8] && b[8].startsWith(`${wid}:`));

test('a flock comes in, lands on a window top, rides along when it moves and takes off when it closes', { skip, timeout: 180000 }, async () => {
  const s = await openFlock(browser, server, { pets: ['birds-europe'], query: 'manual&seed=5' });
  try {
    await s.waitLog(/^birds: 5 of 5 up$/);
    await s.eval('birds-europe', ([scr, wins]) => { window.birdScreen(scr); window.birdWindows(wins); }, [SCREEN, [win(7, 250, 250, 500, 300)]]);
    assert.equal((await s.eval('birds-europe', () => window.FLOCK)).segs, 3); // the top and the floor either side
    let seenFlying = false;
    const d = await stepUntil(s, 'birds-europe', (x) => {
      seenFlying ||= x.some((b) => b[1] === 'up' && (b[5] === 'Flying' || b[5] === 'Glide'));
      return perchedOn(x, 'w7').length >= 2;
    }, 'two birds on the window');
    assert.ok(seenFlying, 'they flew in');
    for (const b of perchedOn(d, 'w7')) assert.ok(Math.abs(b[4] - 250) <= 1, `${b[0]} stands at y ${b[4]}`);
    const shot = path.join(buildDir, 'shots');
    fs.mkdirSync(shot, { recursive: true });
    await s.eval('birds-europe', () => { window.SNAP(); });
    await s.page.screenshot({ path: path.join(shot, 'birds-europe-perched.png') });
    const drawn = await s.eval('birds-europe', () => {
      const c = window.SNAP();
      const g = document.createElement('canvas'); g.width = c.width; g.height = c.height;
      const x = g.getContext('2d'); x.drawImage(c, 0, 0);
      const px = x.getImageData(0, 0, c.width, c.height).data;
      let n = 0; for (let i = 3; i < px.length; i += 4) if (px[i] > 0) n++;
      return n;
    });
    assert.ok(drawn > 500, `${drawn} pixels drawn`);
    await assertDrawnIsCanvas(s.page, 'birds-europe');

    // the window moves 40 points: the perched birds ride along
    const before = perchedOn(await dbg(s, 'birds-europe'), 'w7');
    await s.eval('birds-europe', (w) => window.birdWindows(w), [win(7, 290, 250, 500, 300)]);
    const after = await step(s, 'birds-europe', 20);
    for (const b of before) {
      const now = after.find((x) => x[0] === b[0]);
      if (now[1] === 'perch') assert.ok(Math.abs(now[3] - b[3] - 40) <= 1, `${b[0]} from ${b[3]} to ${now[3]}`);
    }
    // the window closes: its birds take off and come down elsewhere or leave
    const on = perchedOn(after, 'w7').map((b) => b[0]);
    await s.eval('birds-europe', () => window.birdWindows([]));
    const up = await dbg(s, 'birds-europe');
    for (const id of on) assert.equal(up.find((b) => b[0] === id)[1], 'up', id);
    const end = await stepUntil(s, 'birds-europe', (x) => on.every((id) => { const b = x.find((q) => q[0] === id); return b[1] === 'away' || (b[1] === 'perch' && b[8].startsWith('floor')); }), 'the birds off the closed window');
    assert.ok(end.every((b) => !b[8] || !b[8].startsWith('w7')));
    assert.deepEqual(s.errors, []);
  } finally { await s.close(); }
});

test('the line switch: the whole flock perches in one close line on one perch', { skip, timeout: 180000 }, async () => {
  const s = await openFlock(browser, server, { pets: ['birds-europe'], query: 'manual&norender&seed=3&line' });
  try {
    await s.waitLog(/^birds: 5 of 5 up$/);
    await s.eval('birds-europe', ([scr, wins]) => { window.birdScreen(scr); window.birdWindows(wins); }, [SCREEN, [win(7, 250, 250, 500, 300)]]);
    const d = await stepUntil(s, 'birds-europe', (x) => x.every((b) => b[1] === 'perch'), 'all five perched');
    assert.equal(new Set(d.map((b) => b[8].split(':')[0])).size, 1, JSON.stringify(d));
    const xs = d.map((b) => b[3]).sort((a, b) => a - b);
    for (let i = 1; i < xs.length; i++) assert.ok(xs[i] - xs[i - 1] >= 0.5 * 56 - 1 && xs[i] - xs[i - 1] <= 0.68 * 56 + 1, `${xs}`);
    assert.deepEqual(s.errors, []);
  } finally { await s.close(); }
});

test('two bird packs on one stage never perch two birds within MINGAP of each other', { skip, timeout: 180000 }, async () => {
  const s = await openFlock(browser, server, { pets: ['birds-europe', 'birds-backyard'], query: 'manual&seed=11&norender' });
  try {
    const ids = ['birds-europe', 'birds-backyard'];
    for (const id of ids) await s.eval(id, ([scr, wins]) => { window.birdScreen(scr); window.birdWindows(wins); }, [SCREEN, [win(3, 300, 300, 420, 200)]]);
    let worst = Infinity;
    for (let k = 0; k < 40; k++) {
      for (const id of ids) await step(s, id, 15);
      const all = [];
      for (const id of ids) all.push(...(await dbg(s, id)).filter((b) => b[1] === 'perch').map((b) => [b[3], b[4]]));
      for (let i = 0; i < all.length; i++) {
        for (let j = i + 1; j < all.length; j++) if (Math.abs(all[i][1] - all[j][1]) < 56) worst = Math.min(worst, Math.abs(all[i][0] - all[j][0]));
      }
    }
    assert.ok(worst >= 0.62 * 56 - 1, `closest pair ${worst}`); // the page rounds each bird's x
  } finally { await s.close(); }
});

test('an unreadable pack.json logs one line and never posts ready', { skip, timeout: 60000 }, async () => {
  const s = await openFlock(browser, server, { pets: ['birds-bright'], ready: false });
  try {
    await s.waitLog(/^birds: pack\.json unreadable$/);
    assert.deepEqual(await s.posts('ready'), []);
  } finally { await s.close(); }
});

test('the size word makes the birds 46 points tall', { skip, timeout: 60000 }, async () => {
  const s = await openFlock(browser, server, { pets: ['birds-europe'], query: 'manual&norender&size=s&seed=1' });
  try {
    const B = await s.eval('birds-europe', () => window.FLOCK_OBJ.B);
    assert.equal(B, 46);
  } finally { await s.close(); }
});
