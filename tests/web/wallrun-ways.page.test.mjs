// The wall run on a dog page (tests/web/lib/wallrunpage.mjs): the way up chosen for a spot on a top,
// and tops she cannot walk on refused.
import test from 'node:test';
import assert from 'node:assert/strict';
import { showWins, until } from './lib/petstage.mjs';
import { dog, oneRun, count, WIN } from './lib/wallrunpage.mjs';

test('asked up to a spot on a top, she comes up the side nearest it, not the one nearest her; near the screen side, only where her walk can start the run-up', async () => {
  const cases = [
    // [window, spot asked, side she comes up]
    [{ ...WIN, x0: 380, x1: 660 }, 640, 'R'],
    // the right side's run-up would start past where her walk ends by the screen's side
    [WIN, 740, 'L'],
    // only half a run-up fits on the right: she walks all the way to its mark from the wall's side
    [{ ...WIN, x0: 470, x1: 750 }, 735, 'R'],
  ];
  for (const [win, spot, side] of cases) {
    const pet = await dog();
    try {
      await showWins(pet, [win]);
      // from x 150 the left side's run-up is nearer
      assert.equal((await pet.eval(() => window.__pet.wallRun.planFor(7))).side, 'L');
      const walk = await pet.eval(() => window.__pet.walkRange(true));
      const n0 = await count(pet);
      await pet.eval((x) => {
        const P = window.__pet;
        window.__answer = undefined;
        P.run((function* asked() { window.__answer = yield* P.climb.upTo(7, x, {}); })(), 'test up');
      }, spot);
      await until(() => pet.eval(() => window.__answer !== undefined), { timeout: 60000, what: 'the way up answered' });
      const w = await pet.wall();
      const what = `${JSON.stringify(win)} asked ${spot}`;
      assert.equal(await pet.eval(() => window.__answer), true,
        `${what}: the way up answered false: ${JSON.stringify(w.events.slice(n0))} why ${w.why} at ${JSON.stringify(w.pos)}\n${(await pet.logs()).slice(-30).join('\n')}`);
      const see = w.events.slice(n0).find((e) => e.k === 'see');
      assert.equal(see.side, side, what);
      assert.ok(see.mark >= walk[0] && see.mark <= walk[1], `${what}: mark ${see.mark} inside her walk ${walk}`);
      assert.deepEqual(oneRun(w, n0).slice(-3), ['settle', 'done', 'release']);
      assert.equal(w.support.kind, 'win');
      assert.equal(w.support.id, 7);
      const mid = (win.x0 + win.x1) / 2;
      assert.ok(side === 'R' ? w.pos.x > mid && w.pos.x < win.x1 : w.pos.x > win.x0 && w.pos.x < mid, `${what}: on the ${side} half of the top (${w.pos.x})`);
      assert.equal(await pet.eval(() => window.__pet.climb.noWay), false);
    } finally { await pet.close(); }
  }
});

test('the wall run never lands her where she cannot walk: a top too low or too narrow to walk on is refused', async () => {
  const pet = await dog();
  try {
    // the page walks on tops at least 1.3 of her sizes over the floor (here 170) and 2.6 wide
    const cases = [
      [{ id: 5, x0: 480, x1: 800, top: 150, bottom: 60 }, { ok: false, why: 'too-low' }],
      [{ id: 5, x0: 480, x1: 680, top: 300, bottom: 60 }, { ok: false, why: 'too-narrow' }],
      [{ id: 5, x0: 480, x1: 800, top: 175, bottom: 60 }, { ok: true, hop: true }],
      [{ id: 5, x0: 480, x1: 800, top: 330, bottom: 60 }, { ok: true, hop: undefined }],
    ];
    for (const [w, want] of cases) {
      await showWins(pet, [{ ...w, app: 'editor' }]);
      const plan = await pet.eval(() => window.__pet.wallRun.planFor(5));
      const got = plan.ok ? { ok: true, hop: plan.hop } : plan;
      assert.deepEqual(got, want, `top ${w.top}, ${w.x1 - w.x0} wide`);
    }
    // asked up to the low top, she stays on the floor (she used to jump onto it and stand where
    // no walk could start, so no way down of her own either)
    const low = cases[0][0];
    await showWins(pet, [{ ...low, app: 'editor' }]);
    const n0 = await count(pet);
    await pet.eval(() => { const P = window.__pet; P.run(P.climb.upTo(5, 640, {}), 'test up'); });
    await until(() => pet.eval(() => window.__pet.tasks.label !== 'test up' || window.__pet.tasks.done), { timeout: 30000, what: 'the way up answered' });
    const w = await pet.wall();
    const ks = w.events.slice(n0).map((e) => e.k);
    assert.ok(!ks.includes('see'), `no move started (${ks.join(' ')})`);
    const refusal = w.events.slice(n0).find((e) => e.k === 'refuse');
    assert.deepEqual(refusal && [refusal.why, refusal.win], ['too-low', 5]);
    assert.equal(w.support.kind, 'floor');
    assert.equal(await pet.eval(() => window.__pet.climb.noWay), true);
  } finally { await pet.close(); }
});
