// Dodozir's ways in her own page against a fake stage with windows fed in page points: up onto a
// top, across, down and the spring from in front with her generated model and clips; the windows
// that move or close under a move, and the way down she takes by herself, on the small fixture.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fixtureOverrides, openPet, launch, until, petServer, SCREEN } from './lib/petstage.mjs';
import { startServer, assetRoot, buildDir } from './lib/pages.mjs';

const real = fs.existsSync(path.join(assetRoot, '3d/cat-dodozir/catsimple_fur.glb'));
const skip = real ? false : 'no staged art (run scripts/build)';
const shots = path.join(buildDir, 'shots');
let browser;
let server;
let fixture;

test.before(async () => {
  browser = await launch();
  fixture = await petServer();
  fs.mkdirSync(shots, { recursive: true });
  if (!real) return;
  const overrides = Object.fromEntries(Object.entries(fixtureOverrides()).filter(([k]) => !k.startsWith('/3d/cat-dodozir/')));
  server = await startServer({ overrides });
});
test.after(async () => { await browser?.close(); await server?.close(); await fixture?.close(); });

// Two tops on the right, the lower 1.6 pet heights over the floor, the higher 2.5.
const LOW = { id: 1, x0: 430, x1: 700, top: 200, bottom: 60, app: 'low' };
const HIGH = { id: 2, x0: 740, x1: 1000, top: 290, bottom: 120, app: 'high' };

// She starts at x, her own choices held still (every random draw 0.999: no way taken by herself).
async function started({ x = 250, wins = [LOW, HIGH], small = false } = {}) {
  const pet = await openPet(browser, small ? fixture : server, { query: `x=${x}` });
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started: screen 1000x600 floor 40/, 40000);
  const frame = await pet.frameReady();
  await frame.evaluate(() => { window.__pet.rnd = () => 0.999; });
  await pet.call('catWindows', wins);
  return { pet, frame };
}
const state = (frame) => frame.evaluate(() => {
  const P = window.__pet;
  return { support: { ...P.S.support }, x: P.S.pos.x, y: P.S.pos.y, pose: P.S.pose, climb: P.climb.state, locked: P.S.locked };
});
const events = (frame) => frame.evaluate(() => window.__pet.climb.events.map((e) => ({ ...e })));
// Runs one of the library's ways as the task `climb`: kind "up" from a planner's list, or "down".
const take = (frame, pick, how = 'up') => frame.evaluate(([src, h]) => {
  const P = window.__pet;
  const way = (0, eval)(src)(P.climb);
  if (!way) return null;
  P.run(h === 'up' ? P.climb.up(way) : P.climb.down(way), 'climb');
  return { kind: way.kind, id: way.id, ox: way.ox, lx: way.lx, top: way.top ?? way.ly, front: !!way.front };
}, [pick.toString(), how]);
const ended = (frame, n, timeout = 40000) => until(async () => {
  const e = (await events(frame)).filter((v) => v.k === 'end');
  return e.length >= n ? e[n - 1] : null;
}, { timeout, what: `the climb's end number ${n}` });

test('she leaps onto a low top and stands on it, leaps across to a higher one, and comes down when told', { skip, timeout: 180000 }, async () => {
  const { pet, frame } = await started();
  try {
    const way = await take(frame, (c) => c.leapUpTargets().find((g) => g.id === 1 && !g.front && g.dir === 1));
    assert.ok(way, 'a leap from the floor onto the low top');
    assert.equal(way.kind, 'leap');
    const end = await ended(frame, 1);
    assert.equal(end.why, 'done');
    const s = await state(frame);
    assert.deepEqual([s.support.kind, s.support.id, s.y, s.pose], ['win', 1, 200, 'stand']);
    const ev = await events(frame);
    const hop = ev.find((e) => e.k === 'hop');
    assert.equal(hop.kind, 'floor-to-window');
    assert.equal(hop.rise, 160);
    assert.ok(ev.some((e) => e.k === 'on top' && e.window === 1));
    await until(async () => {
      const r = (await pet.posts('rect')).at(-1).v;
      return Math.abs(r[2] - 195) < 10 ? r : null;
    }, { what: 'her box on the low top' });
    assert.ok((await pet.posts('poll')).at(-1).v === true, 'she polls while up');

    await take(frame, (c) => c.leapTargets().find((g) => g.id === 2));
    assert.equal((await ended(frame, 2)).why, 'done');
    const s2 = await state(frame);
    assert.deepEqual([s2.support.id, s2.y], [2, 290]);
    assert.equal((await events(frame)).filter((e) => e.k === 'hop').at(-1).kind, 'window-to-window');
    await pet.page.screenshot({ path: path.join(shots, 'climb-on-high-top.png') });

    await pet.call('catCommand', 'down');
    await until(async () => ((await state(frame)).support.kind === 'floor' && (await state(frame)).climb === 'none' ? true : null),
      { timeout: 60000, what: 'her back on the floor' });
    const logs = await pet.logs();
    assert.ok(logs.some((l) => /^[\d.]+ down: down, jump direct to (the floor|window 1)$/.test(l)), 'the word down takes her way down');
    const lands = await frame.evaluate(() => window.__pet.climb.lands.map((l) => ({ ...l })));
    assert.ok(lands.length >= 1 && lands.at(-1).on === 'floor');
    assert.deepEqual(logs.filter((l) => /error in a frame|missing clip/.test(l)), []);
  } finally { await pet.close(); }
});

test('a window closed under her flight ends it with an abort and a fall; a window moved in the run-up gives the leap up', { timeout: 120000 }, async () => {
  const { pet, frame } = await started({ small: true });
  try {
    await take(frame, (c) => c.leapUpTargets().find((g) => g.id === 1 && !g.front && g.dir === 1));
    await until(() => frame.evaluate(() => window.__pet.S.pose === 'air' || null), { timeout: 20000, what: 'her in the air' });
    await pet.call('catWindows', [HIGH]);
    const end = await ended(frame, 1);
    assert.equal(end.why, 'dropped: a window closed');
    const abort = (await events(frame)).find((e) => e.k === 'abort');
    assert.equal(abort.why, 'a window closed');
    assert.ok(Array.isArray(abort.at) && abort.at[1] > 40, 'in the air');
    await until(async () => ((await state(frame)).support.kind === 'floor' && (await state(frame)).pose === 'stand' ? true : null),
      { what: 'her on the floor' });
    assert.equal((await state(frame)).y, 40);

    // the run-up: the target top moves by more than 40 points before she takes off
    await pet.call('catWindows', [LOW, HIGH]);
    await frame.evaluate(() => { window.__pet.S.pos.x = 120; });
    await take(frame, (c) => c.leapUpTargets().find((g) => g.id === 1 && !g.front && g.dir === 1));
    await until(() => frame.evaluate(() => (window.__pet.S.curName === 'Walk_F_IP' && window.__pet.climb.preLaunch) || null),
      { timeout: 10000, what: 'her walking to the take-off' });
    await pet.call('catWindows', [{ ...LOW, top: LOW.top + 60 }, HIGH]);
    const gone = await ended(frame, 2);
    assert.equal(gone.why, 'gone before take-off: the target top moved');
    assert.equal((await events(frame)).filter((e) => e.k === 'abort').at(-1).before, 'take-off');
    assert.equal((await state(frame)).support.kind, 'floor');
  } finally { await pet.close(); }
});

test('a window that closes under her standing on it: her own jump off, then Idle_3', { timeout: 120000 }, async () => {
  const { pet, frame } = await started({ small: true });
  try {
    await take(frame, (c) => c.leapUpTargets().find((g) => g.id === 1 && !g.front && g.dir === 1));
    assert.equal((await ended(frame, 1)).why, 'done');
    await pet.call('catWindows', [HIGH]);
    await pet.waitLog(/fall: the window closed/);
    const end = await ended(frame, 2);
    assert.equal(end.why, 'done');
    const start = (await events(frame)).filter((e) => e.k === 'start').at(-1);
    assert.deepEqual([start.kind, start.from, start.on, start.height], ['bail', 'a closed window', 'floor', 160]);
    await pet.waitLog(/clip Idle_3 {2}\[down\]/, 10000);
    assert.equal((await state(frame)).support.kind, 'floor');
  } finally { await pet.close(); }
});

test('from in front of a wide window she springs up, catches the lip, climbs and pulls over', { skip, timeout: 180000 }, async () => {
  const wide = { id: 5, x0: -20, x1: 1020, top: 420, bottom: 0, app: 'wide' };
  const { pet, frame } = await started({ x: 500, wins: [wide] });
  try {
    // her own spring (a top this high is the wall run's once it is installed over her leaps)
    const way = await take(frame, (c) => c.frontTargets().find((g) => g.id === 5));
    assert.equal(way.kind, 'front');
    const end = await ended(frame, 1, 60000);
    assert.equal(end.why, 'done', JSON.stringify((await events(frame)).slice(-6)));
    const ev = await events(frame);
    assert.ok(ev.some((e) => e.k === 'grab'));
    assert.ok(ev.some((e) => e.k === 'pull over'));
    const s = await state(frame);
    assert.deepEqual([s.support.id, s.y], [5, 420]);
    await pet.page.screenshot({ path: path.join(shots, 'climb-over-the-lip.png') });
  } finally { await pet.close(); }
});

test('dropped on a top by hand, she takes a way down by herself once her stay is up', { timeout: 150000 }, async () => {
  const { pet, frame } = await started({ small: true, x: 560, wins: [LOW] });
  try {
    // picked up, carried over the top and let go
    await until(async () => (await pet.posts('rect')).length > 2, { what: 'a box' });
    const r = (await pet.posts('rect')).at(-1).v;
    const cx = (r[0] + r[1]) / 2;
    const cy = SCREEN.h - (r[2] + r[3]) / 2;
    await pet.page.mouse.move(cx, cy);
    await pet.page.mouse.down();
    await pet.page.mouse.move(cx + 10, cy - 10, { steps: 2 });
    await pet.waitLog(/pick up: lifted under the front legs/);
    await pet.page.mouse.move(cx + 10, SCREEN.h - 330, { steps: 6 });
    await until(async () => (await pet.posts('rect')).at(-1).v[2] > 220, { what: 'her paws above the window top' });
    await pet.page.mouse.up();
    await pet.waitLog(/pick up: landed on window 1 \(low\)/, 10000);
    // her stay there is long over, and every draw favours the way down
    await frame.evaluate(() => { const P = window.__pet; P.S.ledgeSince = P.S.clock - 130; P.rnd = () => 0.3; });
    const start = await until(async () => (await events(frame)).find((e) => e.k === 'start'), { timeout: 60000, what: 'a way down' });
    assert.equal(start.kind, 'jumpdown');
    // (on the floor, the same draws soon take her up again: the landing is what tells)
    await until(async () => (await events(frame)).find((e) => e.k === 'on floor'), { timeout: 90000, what: 'her landing on the floor' });
    assert.equal((await events(frame)).find((e) => e.k === 'end').why, 'done');
  } finally { await pet.close(); }
});
