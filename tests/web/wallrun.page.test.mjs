// The wall run on a dog page (tests/web/lib/wallrunpage.mjs): up a window's side onto its top, down
// and off the wall, a window closing or moving mid-run, a wall another pet holds, the step off the
// end of a top, and the gallop's pace at the wall.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { showWins, SCREEN } from './lib/petstage.mjs';
import { shots, dog, frameErrors, oneRun, count, record, WIN, hindPawsHold } from './lib/wallrunpage.mjs';

test('a dog runs up a window side onto its top, then down it and off the wall onto the floor', async () => {
  // a steady clock: a paw's short contact going down is met by some frame however loaded the machine
  const pet = await dog(150, { steady: true });
  try {
    await showWins(pet, [WIN]);
    assert.deepEqual(await pet.eval(() => window.__wallrun.live), true);
    // the body is brought in to the wall by as much as a leg falls short of the ground through
    // its contact in the run, at most 0.12 of its hip
    const measured = (await pet.logs()).find((l) => /wall run: measured/.test(l));
    const [, sink, short] = measured.match(/sink ([\d.]+) pt \(legs short ([\d. ]+)\)/);
    const hip = await pet.eval(() => window.__wallrun.pet.hip);
    const most = Math.max(0, ...short.trim().split(' ').map(Number));
    assert.ok(Math.abs(sink - Math.min(0.12 * hip, most)) < 0.05, measured);
    // every frame of a move
    const frames = await record(pet);
    const n0 = await count(pet);
    await pet.call('catCommand', 'climb');
    await pet.waitPhase(/^wall$/, n0);
    await pet.page.screenshot({ path: path.join(shots, 'wallrun-dog-up-wall.png') });
    await pet.waitPhase(/^catch$/, n0);
    await pet.page.screenshot({ path: path.join(shots, 'wallrun-dog-up-catch.png') });
    await pet.waitPhase(/^done$/, n0);
    const up = await pet.wall();
    const wall = await frames('wall');
    assert.ok(wall.length > 2, `frames on the wall (${wall.length})`);
    for (const f of wall) {
      assert.ok(f.pitch < -1.2 && f.locked, `leaned upright on the wall and locked (${f.pitch})`);
      for (const c of f.claws) assert.ok(c[0] <= WIN.x0 + 0.5 || c[1] > WIN.top - 2, `no paw inside the window (${JSON.stringify(f.claws)})`);
    }
    // the gather before the hop: over the run-up's last stride the body sinks toward 0.1 of its
    // hip, no faster than that whole depth a cycle, drawn lower by it, the paws kept on the floor
    const runup = await frames('runup');
    const [ground0, cycle] = await pet.eval(() => [['FL', 'FR', 'HL', 'HR'].map((k) => window.__wallrun.pet.ground[k] || 0), window.__wallrun.pet.cycle]);
    const deepest = runup.reduce((a, f) => (f.gather > a.gather ? f : a), runup[0]);
    assert.ok(deepest.gather > 0 && deepest.gather <= 0.1 * hip + 1e-6, `gathered by ${deepest.gather} (hip ${hip})`);
    runup.slice(1).forEach((f, k) => assert.ok(f.gather - runup[k].gather <= (0.1 * hip * (f.t - runup[k].t)) / cycle + 1e-6, `gathering ${f.gather - runup[k].gather} in ${f.t - runup[k].t} s`));
    const standing = runup.filter((f) => f.gather === 0 && f.t < deepest.t).at(-1);
    assert.ok(Math.abs(standing.drawn - deepest.drawn - deepest.gather) < 0.25, `drawn ${standing.drawn - deepest.drawn} lower for a gather of ${deepest.gather}`);
    for (const f of runup.filter((g) => g.gather > 0)) {
      f.claws.forEach((c, i) => assert.ok(c[1] >= SCREEN.floor + ground0[i] - 0.5, `paw ${i} under the floor in the gather (${c[1]})`));
    }
    // the hop onto the wall: only the hind paws are down, held on the floor they stood on until
    // they have pushed off it, and not again
    const hopF = await frames('plant');
    assert.ok(hopF.length > 2, `frames of the hop (${hopF.length})`);
    const pushedAt = [null, null, null, null];
    hopF.forEach((f, k) => {
      assert.ok(!f.held[0] && !f.held[1], 'no front paw held in the hop');
      for (const i of [2, 3]) {
        if (f.held[i]) {
          assert.equal(pushedAt[i], null, `hind paw ${i} held again after its push`);
          assert.ok(Math.abs(f.held[i].y - (SCREEN.floor + 2 + ground0[i])) < 1e-6, `hind paw ${i} held on the floor (${f.held[i].y})`);
        } else if (k > 0 && hopF[k - 1].held[i]) pushedAt[i] = k;
      }
    });
    // (the test dog's hind legs are at full stretch as the hop starts: they push in that frame)
    assert.ok([2, 3].every((i) => hopF.some((f) => f.held[i] || f.spent[i])), 'each hind paw pushes off the floor');
    const planted = wall.filter((f) => f.claws.some((c) => Math.abs(c[0] - WIN.x0) < 1.5)).length;
    assert.ok(planted > wall.length / 2, `paws planted on the wall in most frames (${planted} of ${wall.length})`);
    assert.deepEqual(oneRun(up, n0), ['see', 'runup', 'plant', 'wall', 'catch', 'push', 'land', 'settle', 'done', 'release']);
    assert.deepEqual(up.support.kind, 'win');
    assert.equal(up.support.id, 7);
    assert.equal(up.pos.y, WIN.top);
    assert.ok(up.pos.x > WIN.x0 && up.pos.x < WIN.x1, `on the top (${up.pos.x})`);
    assert.equal(up.locked, false);
    await pet.page.screenshot({ path: path.join(shots, 'wallrun-dog-on-top.png') });
    const n = await count(pet);
    await pet.call('catCommand', 'down');
    await pet.waitPhase(/^descend$/, n);
    await pet.page.screenshot({ path: path.join(shots, 'wallrun-dog-down-wall.png') });
    await pet.waitPhase(/^flight$/, n);
    await pet.page.screenshot({ path: path.join(shots, 'wallrun-dog-down-flight.png') });
    await pet.waitPhase(/^release$/, n);
    const down = await pet.wall();
    assert.deepEqual(oneRun(down, n), ['see', 'edge', 'over', 'descend', 'coil', 'spring', 'flight', 'touch', 'runout', 'done', 'release']);
    assert.equal(down.support.kind, 'floor');
    assert.equal(down.pos.y, SCREEN.floor);
    const side = down.events.slice(n).find((e) => e.k === 'see').side;
    const descend = await frames('descend');
    assert.ok(descend.length > 2, `frames down the wall (${descend.length})`);
    for (const f of descend) assert.ok(f.pitch > 1.2, `head first down the wall (${f.pitch})`);
    // (whether a paw is planted going down depends on where its short contact in the run falls:
    // "running down, each leg holds the wall" checks every contact that comes round)
    // off the wall it lands as a paw comes down on the floor line, not later
    const ground = await pet.eval(() => ['FL', 'FR', 'HL', 'HR'].map((k) => window.__wallrun.pet.ground[k] || 0));
    const over = (f) => f.claws.map((c, i) => c[1] - (SCREEN.floor + 2 + ground[i]));
    const touch = down.events.slice(n).find((e) => e.k === 'touch');
    assert.equal(touch.by, 'paw', JSON.stringify(touch));
    const [flight, landed] = [await frames('flight'), await frames('touch')];
    assert.ok(flight.slice(0, -1).every((f) => over(f).every((o) => o > 0.5)), `a paw on the floor before the last flight frame: ${flight.map((f) => Math.min(...over(f)).toFixed(1))}`);
    assert.ok(over(landed[0]).some((o) => Math.abs(o) <= 2), `a paw on the floor line at the touch: ${over(landed[0]).map((o) => o.toFixed(1))}`);
    const past = side === 'L' ? WIN.x0 - down.pos.x : down.pos.x - WIN.x1;
    assert.ok(past > 20, `off the ${side} side on the floor (${down.pos.x})`);
    const guard = (await pet.logs()).filter((l) => /guard: refused/.test(l));
    assert.deepEqual(guard, [], 'every clip of the wall run passed the guards');
    assert.deepEqual(await frameErrors(pet), []);
  } finally { await pet.close(); }
});

test('running down, each leg holds the wall until its hip has gone past the paw: the body comes in where a leg falls short, and a held paw does not slide', async () => {
  // a steady clock: the frames down the wall fall the same way however loaded the machine
  const pet = await dog(150, { steady: true });
  try {
    const tall = { ...WIN, top: 440 };
    await showWins(pet, [tall]);
    let n = await count(pet);
    await pet.call('catCommand', 'climb');
    await pet.waitPhase(/^done$/, n);
    assert.equal((await pet.wall()).support.id, 7);
    await pet.eval(() => {
      const P = window.__pet;
      const c = P.climb;
      const base = c.afterFrame;
      window.__down = [];
      window.__coil = [];
      c.afterFrame = () => {
        base();
        const W = window.__wallrun;
        if (W.phase === 'coil' || W.phase === 'spring') {
          const s = W.sample();
          window.__coil.push({ ph: W.phase, t: P.S.clock, hopHeld: s.hopHeld, wallStep: s.wallStep, claws: s.claws });
        }
        if (W.phase !== 'over' && W.phase !== 'descend') return;
        const s = W.sample();
        const legs = [0, 1, 2, 3].map((i) => c.legOf(i));
        // where the run clip is in its cycle
        const run = P.clipAction('Run_F_IP');
        const dur = run.getClip().duration;
        window.__down.push({ ph: W.phase, held: s.held, spent: s.spent, claws: s.claws, hips: legs.map((L) => L && L.hip.y), lens: legs.map((L) => L && L.len),
          u: run.isScheduled() ? (((run.time % dur) + dur) % dur) / dur : null });
      };
    });
    n = await count(pet);
    await pet.call('catCommand', 'down');
    await pet.waitPhase(/^release$/, n);
    const w = await pet.wall();
    assert.deepEqual(oneRun(w, n).slice(-3), ['runout', 'done', 'release']);
    const frames = await pet.eval(() => window.__down);
    const descend = frames.filter((f) => f.ph === 'descend');
    assert.ok(descend.length > 8, `frames down the wall (${descend.length})`);
    // every paw takes hold of the wall on the way down, and one that lets go does so only once its
    // hip has gone most of a leg's length past it (the end of its push), never while the leg could
    // still reach the wall from a body brought in to it
    const last = [null, null, null, null];
    const early = [];
    for (const f of frames) {
      for (let i = 0; i < 4; i++) {
        if (f.held[i]) last[i] = f.held[i].y;
        else if (f.ph === 'descend' && f.spent[i] && last[i] !== null && Math.abs(last[i] - f.hips[i]) < 0.75 * f.lens[i]) {
          early.push(`paw ${i}: ${Math.abs(last[i] - f.hips[i]).toFixed(1)} of a leg of ${f.lens[i].toFixed(1)}`);
        }
      }
    }
    assert.deepEqual(early, [], 'a paw let go of the wall while its leg could still hold it');
    // a held paw stays on its hold: once the hip has gone by it, it lets go rather than slide down
    // the wall after the leg
    const slid = [];
    for (const f of descend) {
      for (let i = 0; i < 4; i++) {
        const along = f.held[i] && f.claws[i] ? Math.abs(f.claws[i][1] - f.held[i].y) : 0;
        if (along > 0.1 * f.lens[i]) slid.push(`paw ${i}: ${along.toFixed(1)} along the wall off its hold`);
      }
    }
    assert.deepEqual(slid, []);
    // a paw takes hold of the wall whenever its contact in the run comes round on the way down
    // (the test dog's are short: a twelfth of the cycle), unless its leg has spent its push
    const ff = await pet.eval(() => window.__wallrun.pet.footfalls);
    const contact = (i, u) => {
      const [d0, d1] = ff[['FL', 'FR', 'HL', 'HR'][i]];
      return u !== null && (d0 <= d1 ? u >= d0 && u <= d1 : u >= d0 || u <= d1);
    };
    const missed = [];
    for (const f of descend) {
      for (let i = 0; i < 4; i++) if (contact(i, f.u) && !f.held[i] && !f.spent[i]) missed.push(`paw ${i} free at ${f.u.toFixed(3)}`);
    }
    assert.deepEqual(missed, []);
    assert.ok(descend.some((f) => f.held.some(Boolean)), 'paws hold the wall going down');
    // the gather against the wall: the hind paws step down it to their holds for the spring (the
    // wall line at the folded leg's height)
    hindPawsHold((await pet.eval(() => window.__coil)).filter((f) => f.ph === 'coil' && f.wallStep), 'off the wall');
  } finally { await pet.close(); }
});

test('a window closed during the run up gives up with the let-go fall to the floor', async () => {
  const pet = await dog();
  try {
    await showWins(pet, [WIN]);
    const n0 = await count(pet);
    await pet.call('catCommand', 'climb');
    await pet.waitPhase(/^wall$/, n0);
    await showWins(pet, []);
    await pet.waitPhase(/^release$/, n0);
    const w = await pet.wall();
    const ks = oneRun(w, n0);
    assert.deepEqual(ks.slice(-4), ['abort:window-closed', 'drop', 'done', 'release']);
    assert.equal(w.why, 'window-closed');
    assert.equal(w.support.kind, 'floor');
    assert.equal(w.pos.y, SCREEN.floor);
    assert.equal(w.pitch, 0);
    assert.ok(w.pos.x < WIN.x0, `came down on its own side (${w.pos.x})`);
  } finally { await pet.close(); }
});

test('a wall another pet holds is left to it: the other side, or a refusal when both are held', async () => {
  const pet = await dog();
  try {
    // both sides have room for a run-up
    await showWins(pet, [{ ...WIN, x0: 380, x1: 660 }]);
    // another pet's claim on the left side's strip
    const peer = (goal) => pet.eval((g) => window.apartPeers([{ name: 'other', rect: [900, 960, 40, 140], goal: g, since: 0, claimT: 0 }]), goal);
    await peer([300, 340, 150, 200]);
    const plan = await pet.eval(() => window.__pet.wallRun.planFor(7));
    assert.equal(plan.ok, true);
    assert.equal(plan.side, 'R', 'the held left side is not taken');
    await pet.eval(() => window.apartPeers([{ name: 'other', rect: [320, 350, 100, 200], goal: [670, 700, 150, 200], since: 0, claimT: 0 }]));
    const none = await pet.eval(() => window.__pet.wallRun.planFor(7));
    assert.deepEqual(none, { ok: false, why: 'busy' });
  } finally { await pet.close(); }
});

test('with no free side to run down, a pet asked down steps off the end of its top', async () => {
  const pet = await dog();
  try {
    // as wide as the screen allows: neither side's strip fits, so the wall run offers no way down
    const wide = { id: 9, x0: 40, x1: 960, top: 300, bottom: 60, app: 'editor' };
    await showWins(pet, [wide]);
    await pet.eval(() => {
      const S = window.__pet.S;
      S.support = { kind: 'win', id: 9, x0: 40, top: 300 };
      S.pos.x = 700; S.pos.y = 300;
    });
    await pet.call('catCommand', 'down');
    await pet.waitLog(/moves: step off \{"from":9\}/, 20000);
    await pet.waitLog(/down: landed on the floor/, 10000);
    const w = await pet.wall();
    assert.equal(w.support.kind, 'floor');
    assert.ok(w.pos.x > 850, `stepped off the right end (${w.pos.x})`);
    assert.ok((await pet.logs()).some((l) => /wall run: refuse \(stay\)/.test(l)), 'the wall run said it has no way down');
  } finally { await pet.close(); }
});

test('a window nudged sideways within the ride carries the pet up; raised by a point it makes her let go', async () => {
  const pet = await dog();
  try {
    await showWins(pet, [WIN]);
    // once, at the first frame of a phase, the page hears a changed window list
    const onPhase = (phase, win) => pet.eval(([ph, w]) => {
      const c = window.__pet.climb;
      const base = c.afterFrame;
      c.afterFrame = () => {
        base();
        if (window.__wallrun.phase === ph) { c.afterFrame = base; window.catWindows([w]); }
      };
    }, [phase, win]);
    const moved = { ...WIN, x0: WIN.x0 + 6, x1: WIN.x1 + 6 };
    await onPhase('wall', moved);
    const n0 = await count(pet);
    await pet.call('catCommand', 'climb');
    await pet.waitPhase(/^release$/, n0);
    const up = await pet.wall();
    const ks = oneRun(up, n0);
    assert.ok(ks.includes('ride'), ks.join(' '));
    assert.deepEqual(ks.filter((k) => k !== 'ride').slice(-3), ['settle', 'done', 'release']);
    assert.equal(up.support.id, 7);
    assert.ok(up.pos.x > moved.x0, `on the moved top (${up.pos.x})`);
    const n = await count(pet);
    await pet.eval((w) => { window.catWindows([w]); }, moved);
    await onPhase('descend', { ...moved, top: moved.top + 1 });
    await pet.call('catCommand', 'down');
    await pet.waitPhase(/^release$/, n);
    const down = await pet.wall();
    assert.deepEqual(oneRun(down, n).slice(-4), ['abort:window-moved', 'drop', 'done', 'release']);
    assert.equal(down.support.kind, 'floor');
    assert.equal(down.pos.y, SCREEN.floor);
  } finally { await pet.close(); }
});

test('a paw held on the wall rides with the window nudged sideways', async () => {
  // a steady clock: a hold lasts a frame or two, so on a loaded machine her long frames could pass
  // the whole wall with no frame where a paw is held, and the window would never be nudged
  const pet = await dog(150, { steady: true });
  try {
    await showWins(pet, [WIN]);
    const dx = 6;
    // At the first frame of the wall with a paw held, the page hears the window moved; a hold
    // lasts a frame or two, so the holds are read on the very next frame, as the move has taken
    // the nudge and before the paws are placed again.
    await pet.eval(([w, dx]) => {
      const c = window.__pet.climb;
      const base = c.afterFrame;
      c.afterFrame = () => {
        base();
        const held = window.__wallrun.sample().held;
        if (window.__wallrun.phase !== 'wall' || !held.some(Boolean)) return;
        c.afterFrame = base;
        window.__nudge = { before: held };
        window.catWindows([{ ...w, x0: w.x0 + dx, x1: w.x1 + dx }]);
        const hook = c.pawHook;
        c.pawHook = (...a) => {
          c.pawHook = hook;
          window.__nudge.after = window.__wallrun.sample().held;
          window.__nudge.phase = window.__wallrun.phase;
          return hook(...a);
        };
      };
    }, [WIN, dx]);
    const n0 = await count(pet);
    await pet.call('catCommand', 'climb');
    await pet.waitPhase(/^release$/, n0);
    const ks = oneRun(await pet.wall(), n0);
    assert.ok(ks.includes('ride'), ks.join(' '));
    const { before, after, phase } = await pet.eval(() => window.__nudge);
    assert.equal(phase, 'wall');
    const moved = before.map((h, i) => (h ? [i, after[i] && after[i].x - h.x] : null)).filter(Boolean);
    assert.ok(moved.length > 0);
    for (const [i, by] of moved) assert.ok(by !== null && Math.abs(by - dx) < 1e-6, `paw ${i} held at ${before[i].x.toFixed(2)} moved by ${by} with the window moved by ${dx}`);
  } finally { await pet.close(); }
});

test('the gallop is paced so a hind paw strikes the wall as the wall starts', async () => {
  // a steady clock: the frames of the turn onto the wall fall the same way however loaded the machine
  const pet = await dog(150, { steady: true });
  try {
    await showWins(pet, [WIN]);
    const n0 = await count(pet);
    await pet.call('catCommand', 'climb');
    await pet.waitPhase(/^wall$/, n0);
    const wall = (await pet.wall()).events.slice(n0).find((e) => e.k === 'wall');
    assert.ok(wall, 'the run reached the wall');
    // 0.06 of a cycle before a hind touch-down
    assert.ok(Math.abs(wall.strike + 0.06) < 0.01, `the clip ${wall.strike} of a cycle from a hind touch-down`);
    // the hop took off within the hop's reach of the corner once no hind paw was pushing, or half
    // a stride on at the latest
    const plant = (await pet.wall()).events.slice(n0).find((e) => e.k === 'plant');
    const stride = await pet.eval(() => window.__wallrun.pet.stride);
    assert.ok(plant.past >= 0 && (plant.pushing === false || plant.past >= stride / 2 - 0.1), `took off ${plant.past} past its mark of a ${stride.toFixed(1)} stride, a hind paw pushing: ${plant.pushing}`);
    assert.ok(plant.past < stride / 2 + 0.05 * stride, `no more than half a stride on (${plant.past})`);
  } finally { await pet.close(); }
});
