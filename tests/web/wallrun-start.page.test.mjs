// The wall run on a dog page (tests/web/lib/wallrunpage.mjs): the walk to the run-up mark, the plain
// jump onto a low top and the kick off the screen edge.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { showWins, until, SCREEN } from './lib/petstage.mjs';
import { shots, dog, oneRun, count, record, WIN, hindPawsHold } from './lib/wallrunpage.mjs';

test('she walks to the run-up mark from either side of it, and from beyond it never stops short: her back half stays on the floor the plan found clear', async () => {
  // how far from the mark she starts, away from the wall (negative: between it and the wall)
  for (const back of [160, 60, -40]) {
    const pet = await dog(150, { steady: true });
    try {
      await showWins(pet, [WIN]);
      const plan = await pet.eval(() => window.__pet.wallRun.planFor(7));
      const d = plan.side === 'L' ? 1 : -1;
      const from = plan.mark - d * back;
      // from a plain stand: asked half way into a sit of her own, her walk sets off from that pose
      // and its stop falls elsewhere in the stride
      await pet.eval(() => {
        const P = window.__pet;
        P.run((function* stand() { yield* P.toStand(); yield* P.halt(); for (;;) yield; })(), 'life');
      });
      await until(() => pet.eval(() => window.__pet.clipWeight('Idle_1') > 0.99 && !window.__pet.moverPlaying()), { what: 'a plain stand' });
      await pet.eval((x) => {
        const P = window.__pet;
        P.S.pos.x = x;
        const base = P.climb.afterFrame;
        window.__runup = [];
        P.climb.afterFrame = () => { base(); if (window.__wallrun.phase === 'runup') window.__runup.push({ x: P.S.pos.x, cur: P.S.curName }); };
      }, from);
      const n0 = await count(pet);
      await pet.call('catCommand', 'climb');
      await pet.waitPhase(/^plant$/, n0);
      const see = (await pet.wall()).events.slice(n0).find((e) => e.k === 'see');
      const what = `from ${from.toFixed(1)} to the mark ${see.mark} (side ${see.side})`;
      assert.equal(see.side, plan.side, what);
      // where she stood when the trot began: at the mark, or past it by what her walk carries on
      // as it stops, which is up to 0.37 of her body where the stop falls in her stride (the
      // frame pace she was at when asked decides that)
      const frames = await pet.eval(() => window.__runup);
      const trot = frames.findIndex((f) => f.cur === 'Trot_F_IP');
      assert.ok(trot > 0, `${what}: the trot began in the run-up`);
      const ahead = d * (frames[trot - 1].x - see.mark);
      const body = await pet.eval(() => window.__wallrun.pet.body);
      assert.ok(Math.abs(ahead) <= 0.4 * body, `${what}: she stood ${ahead.toFixed(1)} past it`);
      if (back > 0) assert.ok(ahead >= -1, `${what}: she stopped ${(-ahead).toFixed(1)} short of it`);
    } finally { await pet.close(); }
  }
});

test('a top lower than two pet heights is jumped plainly from beside the window', async () => {
  const pet = await dog();
  try {
    const low = { id: 5, x0: 480, x1: 800, top: 215, bottom: 60, app: 'editor' };
    await showWins(pet, [low]);
    const frames = await record(pet);
    const n0 = await count(pet);
    await pet.call('catCommand', 'climb');
    await pet.waitPhase(/^flight$/, n0);
    await pet.page.screenshot({ path: path.join(shots, 'wallrun-dog-hop-flight.png') });
    await pet.waitPhase(/^release$/, n0);
    const w = await pet.wall();
    // should it fail, the events since the command tell why
    const since = JSON.stringify(w.events.slice(n0).map((e) => (e.why ? `${e.k} (${e.why})` : e.k)));
    assert.deepEqual(oneRun(w, n0), ['see', 'coil', 'spring', 'flight', 'touch', 'settle', 'done', 'release'], `the events since the command: ${since}, the move's own why: ${w.why}`);
    assert.equal(w.support.kind, 'win');
    assert.equal(w.pos.y, low.top);
    assert.ok(w.pos.x > low.x0, `on the top (${w.pos.x})`);
    // each paw steps to where she will stand (a front one in 0.08 s, a hind one in 0.13 s, the
    // second of a pair 0.03 s later) and stays there while the body comes to rest over it
    const touch = await frames('touch');
    for (let i = 0; i < 4; i++) {
      const stepped = (i < 2 ? 0.08 : 0.13) + (i % 2 ? 0.03 : 0) + 0.04;
      const late = touch.filter((f) => f.t - touch[0].t > stepped);
      assert.ok(late.length >= 3, `frames after paw ${i}'s step (${late.length} of ${touch.length})`);
      const xs = late.map((f) => f.claws[i][0]);
      assert.ok(Math.max(...xs) - Math.min(...xs) < 1.5, `paw ${i} stands still once planted (${xs.map((x) => x.toFixed(1))})`);
      for (const f of touch) assert.ok(f.claws[i][1] > low.top - 2.5, `paw ${i} never sinks into the top (${f.claws[i][1].toFixed(1)})`);
    }
    // and each foot has turned as it lies standing by the end of its step (the standing pose: the
    // idle clip's first frame)
    const lie = await pet.eval(() => { window.__pet.climb.samplePose('Idle_1', 0); window.__pet.model.updateMatrixWorld(true); return window.__feet(); });
    const turn = (a, b) => 2 * Math.acos(Math.min(1, Math.abs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3])));
    for (let i = 0; i < 4; i++) {
      const stepped = (i < 2 ? 0.08 : 0.13) + (i % 2 ? 0.03 : 0) + 0.04;
      const off = touch.filter((f) => f.t - touch[0].t > stepped).map((f) => turn(f.feet[i], lie[i]));
      assert.ok(Math.max(...off) < 0.03, `foot ${i} lies as it stands once planted (${off.map((a) => a.toFixed(3))} rad off)`);
    }
    // and off it by a leap from the top's very edge (a corridor opened past the top's walking
    // margin for that walk: from where that margin stops her the rump could not clear the edge)
    const n1 = await count(pet);
    await pet.call('catCommand', 'down');
    await pet.waitPhase(/^release$/, n1, 120000);
    const off = oneRun(await pet.wall(), n1);
    assert.deepEqual(off, ['see', 'edge', 'coil', 'spring', 'flight', 'touch', 'runout', 'done', 'release'],
      `${off.join(' ')}: ${(await pet.logs()).filter((l) => /wall run|walk/.test(l)).slice(-12).join(' | ')}`);
  } finally { await pet.close(); }
});

test('with no free side, a top near the screen edge is reached by a kick off the edge', async () => {
  // a steady clock: the frames of the gather fall the same way however loaded the machine
  const pet = await dog(420, { steady: true });
  try {
    // the window's left strip is off the screen, a window in front stands over its right one
    const front = { id: 3, x0: 560, x1: 700, top: 200, bottom: 60, app: 'term' };
    const near = { id: 4, x0: 60, x1: 560, top: 330, bottom: 60, app: 'editor' };
    await showWins(pet, [front, near]);
    const plan = await pet.eval(() => window.__pet.wallRun.planFor(4));
    assert.equal(plan.kind, 'edge');
    assert.equal(plan.side, 'L');
    // the stage's seat request: up to that window's top (the window in front is a low top the
    // climb word might pick instead)
    const frames = await record(pet);
    const n0 = await count(pet);
    await pet.eval(() => { const P = window.__pet; P.run(P.climb.upTo(4, 300, {}), 'cmd climb'); });
    await pet.waitPhase(/^coil$/, n0);
    await pet.page.screenshot({ path: path.join(shots, 'wallrun-dog-kick-coil.png') });
    await pet.waitPhase(/^release$/, n0);
    const w = await pet.wall();
    assert.deepEqual(oneRun(w, n0),
      ['see', 'runup', 'plant', 'wall', 'coil', 'spring', 'flight', 'touch', 'settle', 'done', 'release']);
    assert.equal(w.support.kind, 'win');
    assert.equal(w.support.id, 4);
    assert.ok(w.pos.x > near.x0 && w.pos.x < near.x1, `on the top (${w.pos.x})`);
    // the hind paws step up the edge to hold it just above the top's height
    hindPawsHold(await frames('coil'), 'against the screen edge');
    const ws = (await frames('coil'))[0].wallStep;
    assert.ok(ws.y > near.top + 2 && ws.y < near.top + 20, `the edge held just above the top's height (${ws.y.toFixed(1)})`);
    // turned about to face the room, her tail stays inside the screen's left edge
    for (const ph of ['coil', 'spring', 'flight', 'touch']) {
      for (const f of await frames(ph)) assert.ok(Math.min(...f.tail) > SCREEN.left - 2, `the tail inside the edge in ${ph} (${f.tail.map((x) => x.toFixed(1))})`);
    }
  } finally { await pet.close(); }
});
