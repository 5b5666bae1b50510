// Dodozir's ways in her own page (tests/web/lib/climbpage.mjs): the spring from in front that
// catches the lip, a top that stops being one she can walk on, and the way down she takes by herself.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pickUp, until, SCREEN } from './lib/petstage.mjs';
import { TOP_LEAST, skip, shots, LOW, started, state, events, take, ended } from './lib/climbpage.mjs';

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
          window.__cling.push({ edgeX: c.gap.edgeX, f: c.gap.f, claws: c.clawsNow().map((v) => v && v.x), feet, lifted: (c.lifted || []).slice() });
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
    // (a hind paw stepping up is lifted off it by 2.5 at most: how many frames that takes depends
    // on the page's pace, so those are held apart)
    for (const i of [0, 1, 2, 3]) {
      const planted = cling.filter((f) => !f.lifted[i]);
      const on = planted.filter((f) => Math.abs(f.claws[i] - f.edgeX) < 2).length;
      assert.ok(on >= 0.9 * planted.length, `paw ${i} on the face (${on} of ${planted.length} frames not mid-step)`);
      const lifted = cling.filter((f) => f.lifted[i]);
      assert.ok(lifted.length < planted.length, `paw ${i} mid-step in ${lifted.length} of ${cling.length} frames`);
      for (const f of lifted) {
        const out = -f.f * (f.claws[i] - f.edgeX);
        assert.ok(out > -0.5 && out < 3, `paw ${i} mid-step ${out.toFixed(1)} out from the face`);
      }
    }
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

test('a window moved by up to 40 points while she hangs on its lip carries her; moved further, or its face covered, she falls', { skip, timeout: 300000 }, async () => {
  const wide = { id: 5, x0: -20, x1: 1020, top: 420, bottom: 0, app: 'wide' };
  // at the first frame of her catch the page hears the window moved by (dx, dy), or another one
  // brought in front of the face under her paws
  const cases = [
    ['moved 40 right and 40 down', { dx: 40, dy: -40 }, 'done'],
    ['moved 41 right', { dx: 41, dy: 0 }, 'dropped: the window moved away'],
    ['its face covered', { cover: true }, 'dropped: the window got covered'],
  ];
  for (const [what, change, why] of cases) {
    const { pet, frame } = await started({ x: 500, wins: [wide] });
    try {
      await frame.evaluate(([w, ch]) => {
        const P = window.__pet;
        const c = P.climb;
        const base = c.afterFrame;
        c.afterFrame = () => {
          base();
          if (!c.clinging || c.state !== 'front') return;
          c.afterFrame = base;
          const e = c.gap.edgeX;
          window.__caught = { x: P.S.pos.x, y: P.S.pos.y, edgeX: e, landX: c.gap.landX };
          window.catWindows(ch.cover ? [{ id: 6, x0: e - 60, x1: e + 60, top: w.top - 20, bottom: 0, app: 'cover' }, w]
            : [{ ...w, x0: w.x0 + ch.dx, x1: w.x1 + ch.dx, top: w.top + ch.dy }]);
        };
      }, [wide, change]);
      const way = await take(frame, (c) => c.frontTargets().find((g) => g.id === 5));
      assert.equal(way.kind, 'front', what);
      const end = await ended(frame, 1, 90000);
      const ev = await events(frame);
      assert.equal(end.why, why, `${what}: ${JSON.stringify(ev.slice(-4))}`);
      assert.deepEqual((await pet.logs()).filter((l) => /error in a frame/.test(l)), [], what);
      const caught = await frame.evaluate(() => window.__caught);
      const rides = ev.filter((e) => e.k === 'ride');
      if (why === 'done') {
                assert.deepEqual(rides.map((e) => [e.dx, e.dy]), [[40, -40]], `${what}: one ride`);
        assert.deepEqual([end.at.support.id, end.at.y], [5, 380], `${what}: on the moved top`);
        assert.ok(ev.some((e) => e.k === 'pull over'), `${what}: she pulled over`);
        // her walk to the landing stops within a few points of it
        assert.ok(Math.abs(end.at.x - (caught.landX + 40)) < 12, `${what}: at the moved landing (${end.at.x} against ${caught.landX + 40})`);
      } else {
        assert.deepEqual(rides, [], `${what}: no ride`);
        assert.ok(!ev.some((e) => e.k === 'pull over'), `${what}: no pull-over`);
        const abort = ev.find((e) => e.k === 'abort');
        assert.ok(abort && abort.at[1] > 100, `${what}: aborted on the face (${JSON.stringify(abort)})`);
        await until(async () => ((await state(frame)).support.kind === 'floor' && (await state(frame)).y === 40 ? true : null),
          { timeout: 20000, what: `${what}: her on the floor` });
      }
    } finally { await pet.close(); }
  }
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
    // the landing itself says she is up (the pick-up said she was not): poll true before its line
    const seq = await pet.page.evaluate(() => window.__posts.filter((p) => p.name === 'poll' || (p.name === 'log' && / pick up: /.test(p.v))).map((p) => [p.name, p.v]));
    const landed = seq.findIndex(([n, v]) => n === 'log' && / pick up: landed on window 1 /.test(v));
    const lastFalse = seq.slice(0, landed).findLastIndex(([n, v]) => n === 'poll' && v === false);
    assert.ok(lastFalse >= 0 && seq.slice(lastFalse, landed).some(([n, v]) => n === 'poll' && v === true), `poll true as she lands: ${JSON.stringify(seq)}`);
    // her stay there is long over
    await frame.evaluate(() => { const P = window.__pet; P.S.ledgeSince = P.S.clock - 130; });
    const start = await until(async () => (await events(frame)).find((e) => e.k === 'start'), { timeout: 60000, what: 'a way down' });
    assert.equal(start.kind, 'jumpdown');
    await until(async () => (await events(frame)).find((e) => e.k === 'on floor'), { timeout: 90000, what: 'her landing on the floor' });
    assert.equal((await events(frame)).find((e) => e.k === 'end').why, 'done');
  } finally { await pet.close(); }
});
