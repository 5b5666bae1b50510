// Dodozir's ways in her own page against a fake stage with windows fed in page points: up onto a
// top, across, down and the spring from in front with her generated model and clips; the windows
// that move or close under a move, and the way down she takes by herself, on the small fixture.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { petSuite, startedPet, pickUp, herArtStaged, until, SCREEN } from './lib/petstage.mjs';
import { assetRoot } from './lib/pages.mjs';

const { TOP_LEAST } = await import(path.join(assetRoot, '3d/lib', 'petcore.js'));

// the fixture (small) and her generated art
const suite = petSuite(test, { her: true });
const skip = herArtStaged() ? false : 'no staged art (run scripts/build)';
const { shots } = suite;

// Two tops on the right, the lower 1.6 pet heights over the floor, the higher 2.5.
const LOW = { id: 1, x0: 430, x1: 700, top: 200, bottom: 60, app: 'low' };
const HIGH = { id: 2, x0: 740, x1: 1000, top: 290, bottom: 120, app: 'high' };

// She starts at x, her own choices held still (every random draw 0.999: no way taken by herself).
async function started({ x = 250, wins = [LOW, HIGH], small = false } = {}) {
  const pet = await startedPet(suite.browser, small ? suite.server : suite.her, { query: `x=${x}` }, 40000);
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

test('a spring up to a top near the screen\'s edge keeps her body inside the screen', { skip, timeout: 120000 }, async () => {
  // from the low top, straight up in front of the face of a window behind it whose top is 180
  // points under the screen's top edge
  const NEAR = { id: 3, x0: 380, x1: 760, top: 420, bottom: 150, app: 'near' };
  const { pet, frame } = await started({ x: 560, wins: [LOW, NEAR] });
  try {
    await frame.evaluate(() => { const S = window.__pet.S; S.support = { kind: 'win', id: 1, x0: 430, top: 200 }; S.pos.y = 200; });
    const way = await take(frame, (c) => c.leapTargets().find((g) => g.id === 3 && g.front));
    assert.ok(way, 'a spring up to the high top');
    assert.equal((await ended(frame, 1)).why, 'done');
    const hop = (await events(frame)).find((e) => e.k === 'hop');
    // the highest bone of her drawn body, and the fur a skin over it
    assert.ok(hop.highest + 6 <= SCREEN.h, `her fur stays under the screen's top (highest bone ${hop.highest})`);
    assert.deepEqual([(await state(frame)).support.id, (await state(frame)).y], [3, 420]);
  } finally { await pet.close(); }
});

test('a window closed under her flight ends it with an abort and a fall; a window moved in the run-up gives the leap up', { timeout: 120000 }, async () => {
  const { pet, frame } = await started({ small: true });
  try {
    // the page hears the window closed at the first frame of her flight (a poll from here could
    // miss the whole flight under load)
    await frame.evaluate((high) => {
      const P = window.__pet;
      const base = P.climb.afterFrame;
      P.climb.afterFrame = () => {
        base();
        if (P.S.pose === 'air' && P.climb.state === 'leap') { P.climb.afterFrame = base; window.catWindows([high]); }
      };
    }, HIGH);
    await take(frame, (c) => c.leapUpTargets().find((g) => g.id === 1 && !g.front && g.dir === 1));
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
    // while she climbs the face, every frame: her claws and the lip's line
    await frame.evaluate(() => {
      const c = window.__pet.climb;
      const base = c.afterFrame;
      window.__cling = [];
      window.__grip = [];
      c.afterFrame = () => {
        base();
        if (c.clinging && c.gripHold) window.__grip.push(c.clawsNow().map((v) => v && [v.x, v.y]));
        if (c.clinging && c.gap && !c.gripHold && window.__pet.S.curName === 'SharpenClaws_Vert') {
          const m = window.__pet.model;
          const at = (n) => { const b = m.getObjectByName(n); return b ? b.getWorldPosition(b.position.clone()) : null; };
          const feet = ['fL', 'fR', 'bL', 'bR'].map((l) => { const j = at(`foot_${l}`); const k = at(`claw_${l}`); return j && k && { x: j.x, len: j.distanceTo(k) }; });
          window.__cling.push({ edgeX: c.gap.edgeX, f: c.gap.f, claws: c.clawsNow().map((v) => v && v.x), feet });
        }
      };
    });
    // her own spring (a top this high is the wall run's once it is installed over her leaps)
    const way = await take(frame, (c) => c.frontTargets().find((g) => g.id === 5));
    assert.equal(way.kind, 'front');
    const end = await ended(frame, 1, 60000);
    assert.equal(end.why, 'done', JSON.stringify((await events(frame)).slice(-6)));
    const ev = await events(frame);
    assert.ok(ev.some((e) => e.k === 'grab'));
    assert.ok(ev.some((e) => e.k === 'pull over'));
    const climbed = ev.find((e) => e.k === 'front');
    assert.ok(climbed.hind >= 1, `her hind paws stepped up the face (${climbed.hind})`);
    // the front paws on the lip's line, the hind ones on the face under it, not hanging free
    const cling = await frame.evaluate(() => window.__cling);
    assert.ok(cling.length > 5, `frames on the face (${cling.length})`);
    const onLine = (i) => cling.filter((f) => Math.abs(f.claws[i] - f.edgeX) < 2).length;
    for (const i of [0, 1, 2, 3]) assert.ok(onLine(i) > 0.8 * cling.length, `paw ${i} on the face (${onLine(i)} of ${cling.length} frames)`);
    // each paw's foot joint stands out from the face, the foot on it (not flat along it): HOUT
    // (0.35) of the foot's length out, at least half that in every frame the claw is on the face
    for (const fr of cling) {
      fr.feet.forEach((j, i) => {
        if (!j || Math.abs(fr.claws[i] - fr.edgeX) > 0.5) return;
        const out = -fr.f * (j.x - fr.edgeX);
        assert.ok(out > 0.5 * 0.35 * j.len, `paw ${i}'s joint ${out.toFixed(1)} out from the face (foot ${j.len.toFixed(1)})`);
      });
    }
    // through the grip (the body dipping on it) every paw holds where it took hold
    const grip = await frame.evaluate(() => window.__grip);
    assert.ok(grip.length >= 2, `frames of the grip (${grip.length})`);
    for (const i of [0, 1, 2, 3]) {
      const moved = Math.max(...grip.map((g) => Math.hypot(g[i][0] - grip[0][i][0], g[i][1] - grip[0][i][1])));
      assert.ok(moved < 0.5, `paw ${i} holds through the grip (moved ${moved.toFixed(2)})`);
    }
    const s = await state(frame);
    assert.deepEqual([s.support.id, s.y], [5, 420]);
    await pet.page.screenshot({ path: path.join(shots, 'climb-over-the-lip.png') });
  } finally { await pet.close(); }
});

test('a top that stops being one she can walk on drops her to the floor: lowered or narrowed under her, or the floor raised to it', { timeout: 240000 }, async () => {
  const { pet, frame } = await started({ small: true, wins: [LOW] });
  try {
    const cat = await frame.evaluate(() => window.__pet.CAT_PX);
    const least = TOP_LEAST * cat;
    // the new windows, or the new screen alone (no window list follows a screen change)
    const cases = [
      ['lowered under her', [{ ...LOW, top: SCREEN.floor + least - 4 }], null],
      ['narrowed under her', [{ ...LOW, x1: LOW.x0 + 2.6 * cat - 4 }], null],
      ['the floor raised to her top', null, { ...SCREEN, floor: LOW.top - least + 4 }],
    ];
    for (const [what, wins, screen] of cases) {
      await pet.call('catScreen', SCREEN);
      await pet.call('catWindows', [LOW]);
      await frame.evaluate(() => { window.__pet.S.pos.x = 250; });
      const n = (await events(frame)).filter((e) => e.k === 'end').length;
      assert.ok(await take(frame, (c) => c.leapUpTargets().find((g) => g.id === 1)), `${what}: a way up`);
      assert.equal((await ended(frame, n + 1)).why, 'done');
      assert.deepEqual((await state(frame)).support.id, 1, `${what}: on the top`);
      const seen = (await pet.logs()).length;
      if (wins) await pet.call('catWindows', wins);
      if (screen) await pet.call('catScreen', screen);
      const after = async (re) => (await pet.logs()).slice(seen).find((l) => re.test(l));
      await until(() => after(/fall: nothing left under its paws/), { timeout: 20000, what: `${what}: the fall` });
      await until(() => after(/down: landed on the floor/), { timeout: 20000, what: `${what}: on the floor` });
      const s = await state(frame);
      assert.deepEqual([s.support.kind, s.y], ['floor', (screen || SCREEN).floor], what);
    }
  } finally { await pet.close(); }
});

test('dropped on a top by hand, she takes a way down by herself once her stay is up', { timeout: 150000 }, async () => {
  const { pet, frame } = await started({ small: true, x: 560, wins: [LOW] });
  try {
    // her draws: on the floor none takes a way (as in every test here); on a top each keeps her
    // standing idle until her stay there is over, then each favours the way down. So whatever her
    // life does between her landing and the test's word, it never takes her out of her stand.
    await frame.evaluate(() => {
      const P = window.__pet;
      const S = P.S;
      P.rnd = () => (S.support.kind !== 'win' ? 0.999 : S.clock - S.ledgeSince > 100 ? 0.3 : 0.5);
    });
    // picked up, carried over the top and let go
    const { cx } = await pickUp(pet);
    await pet.page.mouse.move(cx + 10, SCREEN.h - 330, { steps: 6 });
    await until(async () => (await pet.posts('rect')).at(-1).v[2] > 220, { what: 'her paws above the window top' });
    await pet.page.mouse.up();
    await pet.waitLog(/pick up: landed on window 1 \(low\)/, 10000);
    // her stay there is long over
    await frame.evaluate(() => { const P = window.__pet; P.S.ledgeSince = P.S.clock - 130; });
    const start = await until(async () => (await events(frame)).find((e) => e.k === 'start'), { timeout: 60000, what: 'a way down' });
    assert.equal(start.kind, 'jumpdown');
    await until(async () => (await events(frame)).find((e) => e.k === 'on floor'), { timeout: 90000, what: 'her landing on the floor' });
    assert.equal((await events(frame)).find((e) => e.k === 'end').why, 'done');
  } finally { await pet.close(); }
});
