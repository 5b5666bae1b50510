// Dodozir's ways in her own page (tests/web/lib/climbpage.mjs): up onto a low top, across, down, a
// spring near the screen's edge; windows that close or move under a move.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { until, SCREEN } from './lib/petstage.mjs';
import { skip, shots, LOW, HIGH, started, state, events, take, ended } from './lib/climbpage.mjs';

test('she leaps onto a low top and stands on it, leaps across to a higher one, and comes down when told', { skip, timeout: 180000 }, async () => {
  const { pet, frame } = await started();
  try {
    const way = await take(frame, (c) => c.leapUpTargets().find((g) => g.id === 1 && !g.front && g.dir === 1));
    assert.ok(way, 'a leap from the floor onto the low top');
    assert.equal(way.kind, 'leap');
    const end = await ended(frame, 1);
    assert.equal(end.why, 'done');
    const s = end.at;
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
