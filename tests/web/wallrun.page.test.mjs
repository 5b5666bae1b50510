// The wall run on a dog page (the fixture dog with the wall run's clips and block) in headless
// Chromium inside the fake stage: up a window's side onto its top, down and off the wall, a
// window closing mid-run, a wall another pet holds, and the step off the end of a top.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { petSuite, startedPet, showWins, wallDogServer, wallPet, until, SCREEN } from './lib/petstage.mjs';

const ID = 'dog-beagle';
const suite = petSuite(test, { serve: () => wallDogServer(ID) });
const { shots } = suite;

const dog = async (x = 150, opts = {}) => wallPet(await startedPet(suite.browser, suite.server, { pet: ID, ...opts }), x);
const frameErrors = async (pet) => (await pet.logs()).filter((l) => /error in a frame|error:/.test(l));
// one move's phases, from its first sight after the events count taken before it was asked,
// through its release (a move of the pet's own may end just after the count, as the ask takes
// over, or start after the asked one)
const oneRun = (w, from) => {
  const ks = w.events.slice(from).map((e) => e.k);
  const start = Math.max(0, ks.indexOf('see'));
  const end = ks.indexOf('release', start);
  return end < 0 ? ks.slice(start) : ks.slice(start, end + 1);
};
const count = async (pet) => (await pet.wall()).events.length;
// Every frame of a move: its phase, the clock, the lean, the lock, the claws and the tail's joints.
async function record(pet) {
  await pet.eval(() => {
    const P = window.__pet;
    const c = P.climb;
    const base = c.afterFrame;
    const tail = ['tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05'].map((n) => P.model.getObjectByName(n)).filter(Boolean);
    const feet = ['fL', 'fR', 'bL', 'bR'].map((l) => P.model.getObjectByName(`foot_${l}`));
    // each foot's turn in the body's own frame
    window.__feet = () => {
      const body = P.model.getWorldQuaternion(P.model.quaternion.clone()).invert();
      return feet.map((b) => body.clone().multiply(b.getWorldQuaternion(b.quaternion.clone())).toArray());
    };
    window.__probe = [];
    c.afterFrame = () => {
      base();
      const ph = window.__wallrun.phase;
      if (ph) {
        const w = window.__wallrun.sample();
        window.__probe.push({ ph, t: P.S.clock, pitch: c.pitch, locked: P.S.locked, claws: c.clawsNow().map((v) => v && [v.x, v.y]), hopHeld: w.hopHeld, wallStep: w.wallStep, held: w.held, spent: w.spent,
          tail: tail.map((b) => b.getWorldPosition(b.position.clone()).x), feet: window.__feet(),
          gather: window.__wallrun.gather, drawn: P.holder.position.y - P.S.pos.y });
      }
    };
  });
  return (ph) => pet.eval((k) => window.__probe.filter((f) => f.ph === k), ph);
}

const WIN = { id: 7, x0: 480, x1: 760, top: 330, bottom: 60, app: 'editor' };

// The gather against a wall: each hind paw steps along it to its hold for the spring (on the wall
// line at the hold's height) and is drawn there while it holds. coil: frames of the gather with
// the move's hopHeld, wallStep and claws.
function hindPawsHold(coil, what) {
  assert.ok(coil.length > 3, `frames of the gather ${what} (${coil.length})`);
  const ws = coil[0].wallStep;
  for (const i of [2, 3]) {
    const holds = coil.filter((f) => f.hopHeld && f.hopHeld[i]);
    assert.ok(holds.length > 3, `hind paw ${i} holds through the gather ${what}`);
    const end = holds.filter((f) => f.t - coil[0].t >= ws.T + 1e-3);
    assert.ok(end.length > 0, `hind paw ${i} still holds once its step is over ${what}`);
    for (const f of end) {
      const [x, y] = f.hopHeld[i];
      assert.ok(Math.abs(x - ws.line[i - 2]) < 0.5 && Math.abs(y - ws.y) < 0.5, `hind paw ${i} held at ${x.toFixed(1)},${y.toFixed(1)}, its hold ${ws.line[i - 2].toFixed(1)},${ws.y.toFixed(1)} ${what}`);
      assert.ok(Math.hypot(f.claws[i][0] - x, f.claws[i][1] - y) < 1.5, `hind paw ${i} drawn on its hold ${what}`);
    }
  }
}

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
    assert.deepEqual(oneRun(w, n0), ['see', 'coil', 'spring', 'flight', 'touch', 'settle', 'done', 'release']);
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
