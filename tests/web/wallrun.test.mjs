// The wall run's own rules: its tables, the same-wall test with its ride, and a pet.json that
// does not make it live. The module loads from the staged asset root (it draws with three.js).
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';
import { parseModel, pawTrack } from './lib/artmodel.mjs';
import { makePetGlb, WALL_CLIPS, FIXTURE_WALLRUN } from './lib/petfixture.mjs';

const W = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun.js'));
const SCREEN = { w: 1000, h: 600, floor: 40, menu: 25, left: 0, right: 1000 };
const PET = { height: 100, body: 80, tallest: 170, restTall: 0, shoulder: 70 };
const win = (o = {}) => ({ id: 7, x0: 400, x1: 700, top: 330, bottom: 60, ...o });
const PLAN = { kind: 'side', winId: 7, side: 'L', wallX: 400, topY: 330, landX: 485 };
const same = (wins, o = {}) => W.sameWall({ plan: PLAN, wins, screen: SCREEN, start: SCREEN, pet: PET, ...o });

test('the same wall: closed, moved, screen changed, covered, or ridden sideways within 0.15 body lengths', () => {
  assert.deepEqual(same([win()]), { ok: true, dx: 0, ride: 0 });
  assert.equal(same([]).why, 'window-closed');
  assert.equal(same([win({ top: 331 })]).why, 'window-moved', 'one point up');
  assert.equal(same([win({ top: 329 })]).why, 'window-moved', 'one point down');
  assert.equal(W.sameWall({ plan: PLAN, wins: [win()], screen: { ...SCREEN, floor: 48 }, start: SCREEN, pet: PET }).why, 'screen-changed');
  // a window in front over the side's strip, or over the top by the side
  assert.equal(same([{ id: 2, x0: 300, x1: 420, top: 250, bottom: 100 }, win()]).why, 'covered');
  assert.equal(same([{ id: 2, x0: 380, x1: 660, top: 360, bottom: 300 }, win()]).why, 'covered');
  // nudges add up: 8 + 4 points ride (0.15 x 80 = 12), one more point lets go
  const a = same([win({ x0: 408, x1: 708 })]);
  assert.deepEqual(a, { ok: true, dx: 8, ride: 8 });
  const plan2 = { ...PLAN, wallX: 408 };
  const b = W.sameWall({ plan: plan2, wins: [win({ x0: 404, x1: 704 })], screen: SCREEN, start: SCREEN, pet: PET, ride: 8 });
  assert.deepEqual(b, { ok: true, dx: -4, ride: 12 });
  const c = W.sameWall({ plan: { ...PLAN, wallX: 404 }, wins: [win({ x0: 405, x1: 705 })], screen: SCREEN, start: SCREEN, pet: PET, ride: 12 });
  assert.equal(c.why, 'window-moved');
  // the landing's room
  assert.equal(same([win()], { need: 400 }).why, 'covered');
});

test('the screen edge: its landing stretch must stay on one free stretch, the window may not move at all', () => {
  const plan = { kind: 'edge', winId: 7, side: 'L', wallX: 0, topY: 330, fromX: 400, farX: 700, x0: 400, x1: 700 };
  const edge = (wins, screen = SCREEN) => W.sameWall({ plan, wins, screen, start: SCREEN, pet: PET });
  assert.equal(edge([win()]).ok, true);
  assert.equal(edge([win({ x0: 401, x1: 701 })]).why, 'window-moved');
  assert.equal(edge([win()], { ...SCREEN, left: 10 }).why, 'screen-changed');
  assert.equal(edge([{ id: 2, x0: 500, x1: 560, top: 360, bottom: 300 }, win()]).why, 'covered');
});

test('the tables: phases in order, clips for the four families, style by family', () => {
  assert.deepEqual(W.PHASES, ['see', 'runup', 'plant', 'wall', 'catch', 'push', 'land', 'settle', 'done']);
  assert.deepEqual(W.PHASES_DOWN.slice(-3), ['touch', 'runout', 'done']);
  assert.equal(W.CLIPS.dog.airUp, 'JumpAir_Up_F');
  assert.equal(W.CLIPS.cat.airTop, 'JumpAir_horiz');
  assert.equal(W.CLIPS.horse.air, 'Jump4');
  assert.equal(W.CLIPS.lion.catch, 'Landing_Over');
  const cat = W.styleOf('cat');
  const horse = W.styleOf('horse');
  assert.equal(cat('wallHug'), 0.35);
  assert.equal(horse('wallHug'), undefined, 'a family missing from a table has none of it');
  assert.equal(cat('coil'), 0.36);
  assert.deepEqual(cat('strikeRate'), [0.4, 2.2]);
  assert.equal(cat('low'), 2);
});

test("the test dog's footfalls are its own run clip's: each paw is down just where its claw is within 0.003 units of its lowest", async () => {
  const m = await parseModel(makePetGlb({ clips: ['Idle_1', ...Object.keys(WALL_CLIPS)] }));
  const { run } = FIXTURE_WALLRUN;
  assert.ok(Math.abs(m.clips.get('Run_F_IP').duration - run.cycle) < 1e-6, 'the cycle is the clip');
  const track = pawTrack(m, 'Run_F_IP');
  const n = track.length - 1;
  // the cycle's ends, within a sample of which the rounded shares may read either way
  const near = (u, x) => Math.min(Math.abs(u - x), 1 - Math.abs(u - x)) <= 1 / n + 1e-9;
  const wrong = [];
  ['FL', 'FR', 'HL', 'HR'].forEach((k, j) => {
    const [d0, d1] = run.footfalls[k];
    assert.ok(d0 >= 0 && d0 < 1 && d1 >= 0 && d1 < 1, `${k}: shares of the cycle (${d0}, ${d1})`);
    const inSpan = (u) => (d0 <= d1 ? u >= d0 && u <= d1 : u >= d0 || u <= d1);
    for (let s = 0; s < n; s++) {
      const u = s / n;
      if (!near(u, d0) && !near(u, d1) && track[s].down[j] !== inSpan(u)) wrong.push(`${k} ${track[s].down[j] ? 'down' : 'up'} at ${u.toFixed(3)}`);
    }
  });
  assert.deepEqual(wrong, []);
});

test('a pet.json without a live block installs only the handles', () => {
  const lines = [];
  const S = { log: (l) => lines.push(l), clock: 0, task: { label: 'life' } };
  for (const pet of [{}, { wallrun: { family: 'cat' } }, { wallrun: { family: 'bird' }, wallrunLive: true }]) {
    const climb = { up: 'base' };
    const h = W.installWallRun(climb, S, { pet });
    assert.equal(climb.wallOwns(), false);
    assert.equal(climb.wallInfo.live, false);
    assert.equal(climb.up, 'base', 'nothing else changes');
    assert.equal(h.planFor, undefined);
  }
  assert.deepEqual(lines, []);
});

test("pickGap draws among the ways up with the page's own random, not Math.random", () => {
  const wins = [{ id: 1, x0: 100, x1: 300, top: 60, bottom: 0 }, { id: 2, x0: 600, x1: 800, top: 60, bottom: 0 }];
  let r = 0;
  const S = { U: 100, log: () => {}, clock: 0, task: { label: 'life' }, scr: SCREEN, pos: { x: 450, y: 40 }, support: { kind: 'floor' }, rnd: () => r };
  // two low tops her own leaps reach: no wall plan is needed to list them
  const climb = { leapUpTargets: () => [{ id: 1, ox: 320, top: 60 }, { id: 2, ox: 580, top: 60 }] };
  W.installWallRun(climb, S, { pet: { wallrun: FIXTURE_WALLRUN, wallrunLive: true }, wins: () => wins });
  const real = Math.random;
  try {
    Math.random = () => { throw new Error('Math.random used'); };
    for (const [v, id] of [[0, 1], [0.49, 1], [0.5, 2], [0.999, 2]]) {
      r = v;
      assert.equal(climb.pickGap('up').id, id, `rnd ${v}`);
    }
  } finally {
    Math.random = real;
  }
});

test('a top the spacing rule finds full is no way up; with room left, the plan settles her on the clear spot nearest its landing', async () => {
  const { load } = await import('./lib/load.mjs');
  const { topSegments } = await import(path.join(assetRoot, '3d/lib', 'core/petcore.js'));
  const clock = { t: 1e12 };
  const apart = load('3d/lib/pet/apart.js').apart.create(() => clock.t, () => {});
  apart.name = 'dog';
  // her body, 20 either side of her feet and 50 tall
  apart.mine([130, 170, 40, 90], 150, 40);
  const wins = [{ id: 7, x0: 400, x1: 680, top: 330, bottom: 40 }];
  const S = { U: 100, CAT_PX: 100, log: () => {}, clock: 0, task: { label: 'life' }, scr: SCREEN, pos: { x: 150, y: 40 }, support: { kind: 'floor' },
    rnd: () => 0, apart, topSegments: () => topSegments(wins, SCREEN, 100) };
  const climb = { leapUpTargets: () => [] };
  const h = W.installWallRun(climb, S, { pet: { wallrun: FIXTURE_WALLRUN, wallrunLive: true }, wins: () => wins });
  const alone = h.planFor(7);
  assert.equal(alone.ok, true);
  // her walks on this top keep to 480..600; a pet standing over 500..580 leaves no clear spot there
  const cases = [
    // [another pet's body, the spot claimed by one, what the plan answers]
    [[500, 580, 330, 380], null, 'busy'],
    [[560, 600, 330, 380], null, 480],
    // a spot claimed on the top counts as taken
    [[900, 960, 40, 140], [500, 580, 330, 380], 'busy'],
    // a pet on the floor under the top takes no room on it
    [[480, 600, 40, 140], null, 480],
  ];
  for (const [rect, goal, want] of cases) {
    apart.apartPeers([{ name: 'dog-pug', rect, goal, since: 0, claimT: 0 }]);
    const plan = h.planFor(7);
    const got = plan.ok ? plan.spot : plan.why;
    assert.equal(got, want, `another pet at ${rect}, a claim at ${goal}: ${JSON.stringify(plan)}`);
    if (plan.ok) assert.equal(plan.landX, alone.landX, 'the landing itself is the same');
  }
  // nor does life pick one
  apart.apartPeers([{ name: 'dog-pug', rect: [500, 580, 330, 380], goal: null, since: 0, claimT: 0 }]);
  assert.equal(climb.pickGap('up'), null);
});

test('the let-go fall lasts until the pelvis, keeping its speed, is down at hip height over the floor, never less than the ease', () => {
  const G = 2600;
  const fall = { floor: 40, hip: 50, G, least: 0.15 };
  const cases = [
    // pelvis y, vy, seconds
    [40 + 50 + 200, 0, Math.sqrt((2 * 200) / G)],
    [40 + 50 + 200, 300, (300 + Math.sqrt(300 * 300 + 2 * G * 200)) / G],
    [40 + 50 + 200, -300, (-300 + Math.sqrt(300 * 300 + 2 * G * 200)) / G],
    [40 + 50 + 10, 0, 0.15],
    [40 + 20, 0, 0.15],
  ];
  for (const [y, vy, T] of cases) assert.ok(Math.abs(W.letGoAir({ ...fall, y, vy }) - T) < 1e-9, `from ${y} at ${vy}`);
});

test('the wall strike: the pace nearest the wanted one that brings a hind touch-down just after the wall starts', async () => {
  const U = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-runup.js'));
  const base = { dur: 0.5, downs: [0.55], share: 0.06, want: 1, rate: [0.4, 2.2] };
  // [phase now, seconds ahead, wanted pace] -> pace
  const cases = [
    [0.49, 0.25, 1, 0],       // already there: at pace 0 it would stay; the next cycle over is 2: 0 is nearer, held at 0.4
    [0.29, 0.25, 1, 0.4],
    [0.0, 0.245, 1, 1],       // half a cycle less 0.01 in 0.245 s at 0.5 s a cycle: pace 1 exactly
    [0.99, 0.5, 1, 0.5],      // half a cycle in a whole one's time, or 1.5 cycles: 0.5 and 1.5 equally near, the first
    [0.99, 0.5, 1.2, 1.5],    // a wanted 1.2 is nearer 1.5
    [0.0, 0.1, 1, 2.2],       // too short a time: as fast as the legs go
  ];
  for (const [u, ahead, want, pace] of cases) {
    const got = U.strikePace({ ...base, u, ahead, want });
    const exp = pace === 0 ? 0.4 : pace;
    assert.ok(Math.abs(got - exp) < 1e-9, `phase ${u}, ${ahead} s ahead, wanting ${want}: ${got}, not ${exp}`);
  }
  // two hind paws: the one whose touch-down is reached nearer the wanted pace
  const two = U.strikePace({ ...base, downs: [0.55, 0.8], u: 0, ahead: 0.735 });
  assert.ok(Math.abs(two - 1) < 0.02 && Math.abs(U.strikePace({ ...base, downs: [0.8], u: 0, ahead: 0.735 }) - 1) > 0.15, `${two}`);
  // the reached phase: 0.06 before a touch-down
  for (const [u, ahead] of [[0.1, 0.3], [0.7, 0.4], [0.93, 0.6]]) {
    const p = U.strikePace({ ...base, u, ahead });
    if (p <= 0.4 || p >= 2.2) continue;
    const at = u + (p * ahead) / base.dur;
    assert.ok(Math.abs(U.fromDown(at, base.downs) + 0.06) < 1e-9, `from ${u} over ${ahead} s: ${U.fromDown(at, base.downs)}`);
  }
  assert.equal(U.strikePace({ ...base, u: 0.2, ahead: 0 }), 1, 'no time left: the wanted pace');
});

test('the catch track eases through a stop in the clip: the up point moves past it, the pace taken after it', async () => {
  const B = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-track.js'));
  const times = Array.from({ length: 11 }, (_, k) => k * 0.1);
  const stop = 4.5 * 100;
  // an even rise of 80 points a second: no stop, the pace before the up point
  const even = times.map((t) => 80 * t);
  const a = B.upPoint({ gm: even, times, upK0: 4, stop });
  assert.deepEqual({ upK: a.upK, eased: a.eased }, { upK: 4, eased: false });
  assert.ok(Math.abs(a.nat - 80) < 1e-6, `${a.nat}`);
  // 300 points a second until sample 5, then 20: the hooves land at the up point; it moves past them
  const hoof = times.map((t) => (t <= 0.5 ? 300 * t : 150 + 20 * (t - 0.5)));
  const b = B.upPoint({ gm: hoof, times, upK0: 5, stop });
  assert.deepEqual({ upK: b.upK, eased: b.eased }, { upK: 6, eased: true });
  assert.ok(Math.abs(b.nat - 20) < 1e-6, `the clip's own pace after the stop (${b.nat})`);
  // a gentler slowing (300 to 280 over a tenth: 200 a second per second) is no stop
  const soft = times.map((t) => (t <= 0.5 ? 300 * t : 150 + 280 * (t - 0.5)));
  assert.equal(B.upPoint({ gm: soft, times, upK0: 5, stop }).eased, false);
});

test('how far each leg falls short of the ground through its contact: the worst of 7 times, wrapping the cycle, never below 0', async () => {
  const B = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-measure.js'));
  const THREE = await import(path.join(assetRoot, '3d/lib', 'three.module.js'));
  const v = (x, y) => new THREE.Vector3(x, y, 0);
  // straight legs of three 10-point bones hanging from hips whose heights change over the cycle
  // (a 1 s clip): the claw 30 under the hip
  const hipY = [
    (t) => 30 + 10 * t, // FL, down 0.1..0.4: short 4 at lift-off
    (t) => (t < 0.5 ? 30 + 20 * t : 30), // FR, down 0.8..0.1 across the cycle's end: short 2 at 0.1
    () => 20, // HL: slack, 0
    () => 38, // HR: planted 5 over the feet line: short 3
  ];
  const legs = ['fL', 'fR', 'bL', 'bR'];
  const pose = (t) => {
    const bones = {};
    legs.forEach((l, i) => {
      const y = hipY[i](t);
      ['hip', 'leg', 'foot', 'claw'].forEach((n, k) => { bones[`${n}_${l}`] = v(10 * i, y - 10 * k); });
    });
    return { bones };
  };
  const asked = [];
  const climb = {
    keyPoses: { idle: { claws: [v(0, 0), v(10, 0), v(20, 0), v(30, 5)] } },
    samplePose: (clip, t) => { asked.push(t); return pose(t); },
  };
  const pet = { ground: { FL: 0, FR: 0, HL: 0, HR: 5 }, footfalls: { FL: [0.1, 0.4], FR: [0.8, 0.1], HL: [0.3, 0.6], HR: [0.5, 0.7] } };
  const short = B.legShort({ climb, pet, run: 'Run_F_IP', dur: 1 });
  const want = [4, 2, 0, 3];
  short.forEach((s, i) => assert.ok(Math.abs(s - want[i]) < 1e-9, `leg ${i}: ${s}, want ${want[i]}`));
  assert.equal(asked.length, 28, 'seven times through each contact');
  assert.ok(asked.slice(7, 14).every((t) => t >= 0.8 || t <= 0.1 + 1e-9), `FR sampled across the cycle's end (${asked.slice(7, 14)})`);
  assert.deepEqual(B.legShort({ climb: { keyPoses: {} }, pet, run: 'Run_F_IP', dur: 1 }), [0, 0, 0, 0], 'no standing pose: nothing measured');
});

test('a leap off a top goes out slower as the floor ahead runs out, and is refused when the rump could not pass the edge', async () => {
  const D = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-leap.js'));
  const st = W.styleOf('horse');
  // out level from a gather 60 points over the floor's standing height, the take-off at x 100 facing right
  const base = { vx: 400, vy: 0, Cy: 160, stroke: 20, stand: 100, Jg: 1000, least: 40, need: 30, tLand: 0.4, xTake: (ux) => 100 + 20 * ux };
  const tF = Math.sqrt((2 * 60) / 1000);
  // [floor ends at, the speed out]: full speed with room; less room, slower, never faster than the
  // room allows; no room at all, the least
  const rows = [[2000, 400], [400, (400 - 120 - 30) / (tF + 0.4)], [200, (200 - 120 - 30) / (tF + 0.4)], [120, 40]];
  for (const [end, want] of rows) {
    const v = D.leapSpeed({ ...base, ahead: (x) => end - x });
    assert.ok(Math.abs(v - want) < 1e-6, `floor to ${end}: ${v} (want ${want})`);
    assert.ok(v <= Math.max(40, (end - 120 - 30) / (tF + 0.4)) + 1e-9, `floor to ${end}: within the room`);
  }
  // off the wall it leaves already going down: the flight is shorter, so more speed fits the room
  const down = D.leapSpeed({ ...base, vy: -120, ahead: (x) => 400 - x });
  assert.ok(down > rows[1][1], `going down ${down} vs level ${rows[1][1]}`);

  // the room: under a quarter of the full speed out, or the rump short of the edge when the
  // pelvis has fallen to its clearance over the top
  const fall = 45; // 0.6 of a 75-point standing height for the horse
  const tE = Math.sqrt((2 * fall) / 1000);
  const cases = [
    [{ vx: 400, far: 60 }, null, 'full speed, the rump well past'],
    [{ vx: 90, far: 10 }, 'no-room', 'under a quarter of its speed'],
    [{ vx: 110, far: 110 * tE - 1 }, null, 'just fast enough'],
    [{ vx: 110, far: 110 * tE + 1 }, 'no-room', 'just too slow for the rump'],
  ];
  for (const [o, want, what] of cases) assert.equal(D.leapRefused({ vFull: 400, fall, Jg: 1000, st, ...o }), want, what);
});

test('held over a soft floor: the softplus lifts a height on the floor by its width times ln 2, and lets a high one be', async () => {
  const B = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-math.js'));
  assert.ok(Math.abs(B.softFloor(50, 50, 6) - (50 + 6 * Math.LN2)) < 1e-9, 'at the floor');
  assert.ok(B.softFloor(0, 50, 6) > 50 && B.softFloor(0, 50, 6) < 50.01, 'far under: on the floor');
  assert.ok(Math.abs(B.softFloor(500, 50, 6) - 500) < 1e-9, 'far over: its own height');
  // never lower than the height itself nor than the floor, rising with it
  let last = -Infinity;
  for (let y = 20; y < 90; y += 0.5) {
    const s = B.softFloor(y, 50, 6);
    assert.ok(s >= Math.max(y, 50) && s > last, `at ${y}: ${s}`);
    last = s;
  }
});

test('the horse\'s head follows its forelegs: down to half of 0.3 rad each for the neck and head at 0.2 s, back up by 0.4 s, less as the run takes it back', async () => {
  const D = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-leap.js'));
  const st = W.styleOf('horse');
  const rows = [[0, 1, 0], [0.1, 1, 0.075], [0.2, 1, 0.15], [0.3, 1, 0.075], [0.4, 1, 0], [0.9, 1, 0], [0.2, 0.5, 0.075], [-0.1, 1, 0]];
  for (const [t, k, want] of rows) assert.ok(Math.abs(D.headDip(t, k, st) - want) < 1e-9, `at ${t} s, weight ${k}: ${D.headDip(t, k, st)}`);
});

test('going down, the offset the turn over the edge left is eased out over the lion\'s downEase; others drop it at once', async () => {
  const D = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-leap.js'));
  const off = { x: 6, y: -3 };
  const T = W.styleOf('lion')('downEase');
  assert.equal(T, 0.2);
  const cases = [
    // [seconds down the wall, share of the offset left]
    [0, 1], [0.05, 0.84375], [0.1, 0.5], [0.15, 0.15625], [0.2, 0], [0.5, 0],
  ];
  for (const [t, k] of cases) {
    const e = D.turnOffLeft(off, t, T);
    assert.ok(Math.abs(e.x - 6 * k) < 1e-9 && Math.abs(e.y + 3 * k) < 1e-9, `at ${t} s: ${JSON.stringify(e)}`);
  }
  for (const fam of ['cat', 'dog', 'horse']) assert.deepEqual(D.turnOffLeft(off, 0, W.styleOf(fam)('downEase')), { x: 0, y: 0 }, fam);
});

test('a leap clip read on its samples: where the start clip\'s use ends, when the leap leaves, tops and lands; paws that never leave fall back', async () => {
  const B = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-track.js'));
  const D = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-leap.js'));
  const scan = W.STYLE.scan;
  const stand = [1, 1, 2, 2];
  const off = 0.5;
  // each row a sample every `scan`: the pelvis and the FL FR HL HR paws' heights
  const clip = (rows) => rows.map(([pelvis, ...paws], k) => ({ t: k * scan, pelvis, paws }));
  // all four paws off from the fifth sample (one hind paw short of it before)
  const start = clip([[10, 1, 1, 2, 2], [9, 1, 1, 2, 2], [10, 1.6, 1.2, 2, 2], [11, 1.6, 1.6, 2.6, 2.4], [11, 2, 2, 3, 3], [12, 3, 3, 4, 4]]);
  // the hind paws up from the third sample, the top at the fifth, a front paw down at the eighth
  const air = clip([[10, 2, 2, 2, 2], [11, 2, 2, 2.4, 2], [12, 2, 2, 3, 3], [13, 2, 2, 3, 3], [14, 1.8, 1.8, 3, 3], [13, 1.6, 1.7, 3, 3],
    [12, 1.6, 1.6, 3, 3], [11, 1, 1.6, 3, 3], [10, 1, 1, 2, 2]]);
  const grounded = clip([[10, 1, 1, 2, 2], [11, 1, 1, 2, 2], [12, 1.2, 1, 2, 2], [11, 1, 1, 2, 2]]);
  const cases = [
    // [start, air, start used to, leave, top, land, all four off in the start, the air clip's paws leave]
    ['a whole leap', start, air, 4, 2, 4, 6, true, true],
    // a tie for the top takes the first; a hind paw down at the top leaves there
    ['a hind paw down at the top', start, clip([[10, 2, 2, 2, 2], [14, 2, 2, 2, 2.6], [14, 2, 2, 3, 3], [12, 1, 1, 3, 3]]), 4, 1, 1, 2, true, true],
    // the front paws never come back down within the clip: it lands at its end
    ['lands at the end', start, air.slice(0, 6), 4, 2, 4, 5, true, true],
    // never all four off: the whole start clip; never off in the air: held at its top
    ['paws that never leave', grounded, grounded, 3, 2, 2, 2, false, false],
  ];
  for (const [name, s, a, end, kU, kT, kD, startOff, airOff] of cases) {
    const L = B.leapTimes({ start: s, air: a, stand, off });
    const k = (t) => Math.round(t / scan);
    assert.deepEqual([k(L.startEnd), k(L.leave), k(L.top), k(L.land), L.startOff, L.airOff], [end, kU, kT, kD, startOff, airOff], name);
  }
  // over the flight the clip runs from leave to land by the share flown, held at either end
  const L = B.leapTimes({ start, air, stand, off });
  for (const [share, t] of [[-0.2, 2], [0, 2], [0.25, 3], [0.5, 4], [1, 6], [1.5, 6]]) assert.ok(Math.abs(D.leapClipTime(L, share) - t * scan) < 1e-9, `share ${share}`);
});

test('the gallop\'s time scale rises over the first share of the room and falls back to 1 over the last stride only', async () => {
  const U = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-runup.js'));
  const bu = { room: 400, stride: 80, speed: 1.3, rise: 0.4 };
  // [room left, time scale]: rising over the first 160 points, held at 1.3 until a stride is left
  const rows = [[400, 1], [320, 1.15], [240, 1.3], [200, 1.3], [80, 1.3], [40, 1.15], [0, 1], [-5, 1]];
  for (const [left, want] of rows) {
    const got = U.gallopScale({ ...bu, left });
    assert.ok(Math.abs(got - want) < 1e-9, `${left} points left: ${got}, want ${want}`);
  }
  // a short room: the lower of the two curves, never over either
  const short = { ...bu, room: 100 };
  for (let left = 100; left >= 0; left -= 10) {
    const got = U.gallopScale({ ...short, left });
    assert.ok(got <= 1 + 0.3 * Math.min(1, (100 - left) / 40) + 1e-9 && got <= 1 + 0.3 * Math.min(1, left / 80) + 1e-9, `${left}: ${got}`);
  }
});

test('a run-up that stops getting nearer goes on when galloping within 1.5 tallest of the wall, else is held; after 900 frames any stalled frame counts', async () => {
  const U = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-runup.js'));
  const base = { progressed: false, since: 1.2, frame: 100, galloping: true, toWall: 100, tallest: 80 };
  const cases = [
    [{}, 'go', 'galloping within 1.5 tallest'],
    [{ toWall: 121 }, 'run-held', 'galloping, too far from the wall'],
    [{ galloping: false }, 'run-held', 'trotting'],
    [{ since: 0.9 }, null, 'under a second without progress'],
    [{ progressed: true }, null, 'getting nearer'],
    [{ since: 0.1, frame: 900, galloping: false }, 'run-held', 'a stalled frame once the run-up has lasted 900 frames'],
    [{ since: 0.1, frame: 900, progressed: true }, null, 'progress after 900 frames'],
  ];
  for (const [o, want, what] of cases) assert.equal(U.heldVerdict({ ...base, ...o }), want, what);
});

test('the speed left at the catch: 0.6 of the speed on the wall; the lion brings it down to what its clip\'s rise takes out, not under 0.3 of its run speed', async () => {
  const U = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-runup.js'));
  const lion = W.styleOf('lion');
  const cat = W.styleOf('cat');
  assert.equal(cat('catchStop'), undefined);
  assert.equal(lion('catchStop'), 2);
  const base = { vRun: 500, slow: 0.6 };
  assert.equal(U.catchSpeed({ ...base, v: 450, stop: cat('catchStop'), rise: 10 }), 270, 'without catchStop: v x 0.6');
  // sqrt(2 x 2 x 500 x 20) = 200: under 270, over 150
  assert.ok(Math.abs(U.catchSpeed({ ...base, v: 450, stop: 2, rise: 20 }) - 200) < 1e-9);
  assert.equal(U.catchSpeed({ ...base, v: 450, stop: 2, rise: 1 }), 150, 'never under 0.3 of the run speed');
  assert.equal(U.catchSpeed({ ...base, v: 450, stop: 2, rise: 100 }), 270, 'never over v x 0.6');
});

test('the wall pulse follows the run clip\'s time from the hind touch-down, fades in and out over half strides, and is divided by the pace', async () => {
  const U = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-runup.js'));
  const base = { down: 0.1, cycle: 0.4, A: 0.8, climbed: 100, left: 100, half: 50 };
  // a quarter cycle after the touch-down: the push's peak; three quarters: its trough
  const rows = [
    [{ clipT: 0.2 }, 1.8], [{ clipT: 0.4 }, 0.2], [{ clipT: 0.1 }, 1], [{ clipT: 0.6 }, 1.8],
    [{ clipT: 0.2, climbed: 25 }, 1.4], [{ clipT: 0.2, left: 10 }, 1.16], [{ clipT: 0.2, climbed: 0 }, 1],
    [{ clipT: 0.2, q: 2 }, 1.4], [{ clipT: 0.2, q: 0.5 }, 1.8],
  ];
  for (const [o, want] of rows) {
    const got = U.wallBeat({ ...base, ...o });
    assert.ok(Math.abs(got - want) < 1e-9, `${JSON.stringify(o)}: ${got}, want ${want}`);
  }
});

test('the corner without a hop is a quarter ellipse: stepped by its local radius, the step past its end carried over, its length left shrinking to 0', async () => {
  const U = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-runup.js'));
  const [Rx, Ry] = [60, 30];
  assert.deepEqual(U.quarterAt(0, Rx, Ry), { x: 0, y: 0 });
  const end = U.quarterAt(Math.PI / 2, Rx, Ry);
  assert.ok(Math.abs(end.x - 60) < 1e-9 && Math.abs(end.y - 30) < 1e-9, JSON.stringify(end));
  // at the start the local radius is Rx across: a step of 6 turns 0.1 rad
  assert.ok(Math.abs(U.quarterStep(0, 6, Rx, Ry).th - 0.1) < 1e-12);
  // walked in small steps, the path's length is what quarterLeft measured from the start
  const L = U.quarterLeft(0, Rx, Ry, 400);
  let th = 0; let walked = 0; let over = 0;
  while (th < Math.PI / 2) { const r = U.quarterStep(th, 0.05, Rx, Ry); th = r.th; over = r.over; walked += 0.05; }
  assert.ok(Math.abs(walked - over - L) < 0.5, `walked ${walked - over}, measured ${L}`);
  assert.ok(over >= 0 && over < 0.05 + 1e-9);
  assert.equal(U.quarterLeft(Math.PI / 2, Rx, Ry), 0);
  // a step far past the end carries the rest over at the end's radius (Ry up)
  const big = U.quarterStep(Math.PI / 2 - 0.01, 100, Rx, Ry);
  assert.equal(big.th, Math.PI / 2);
  assert.ok(big.over > 95, `${big.over}`);
});

test('the falling pose comes in a share of the way through the fall, which starts at the apex', async () => {
  const D = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-leap.js'));
  // [time to the apex, flight time, share] -> time
  const rows = [[0.3, 0.8, 0.2, 0.4], [0, 0.5, 0.2, 0.1], [-0.1, 0.5, 0.2, 0.1], [0.3, 0.3, 0.2, 0.3]];
  for (const [tUp, tF, share, want] of rows) assert.ok(Math.abs(D.fallPoseAt(tUp, tF, share) - want) < 1e-12, `${tUp} ${tF}: ${D.fallPoseAt(tUp, tF, share)}`);
});

test('the catch clip\'s entry is refined around the scan\'s lowest hang in fifth steps, four either way, within the clip', async () => {
  const T = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-track.js'));
  const step = 0.01;
  const vee = (m) => (t) => Math.abs(t - m);
  // [the true low, where the scan found it, refined]
  const rows = [[0.52, 0.5, 0.52], [0.47, 0.5, 0.47], [0.5, 0.5, 0.5], [0.58, 0.5, 0.54], [0.01, 0.02, 0.01]];
  for (const [m, t0, want] of rows) assert.ok(Math.abs(T.refineLow(t0, step, 4, 0, 1, vee(m)) - want) < 1e-9, `low at ${m} from ${t0}: ${T.refineLow(t0, step, 4, 0, 1, vee(m))}`);
  // never outside the clip; a flat stretch keeps the scan's time
  assert.equal(T.refineLow(0.99, 0.01, 4, 0, 1, (t) => -t), 1);
  assert.equal(T.refineLow(0.5, 0.01, 4, 0, 1, () => 3), 0.5);
});

test('the catch clip\'s pace: up at the wanted speed within haul, no faster along the path over a flat spot, and the pelvis\'s rise braked, not dropped', async () => {
  const T = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-track.js'));
  const base = { want: 200, haul: 4, brake: 2000, dt: 0.02 };
  const cases = [
    [{ rise: 100, across: 20 }, 2, 'climbing: the wanted rise'],
    [{ rise: 20, across: 10 }, 4, 'slow rise: at most haul'],
    [{ rise: 0.5, across: 0 }, 4, 'no rise: haul'],
    [{ rise: 30, across: 400 }, 200 / Math.hypot(400, 30), 'a flat spot: the wanted speed along the path'],
    [{ rise: 0.5, across: 100 }, 200 / Math.hypot(100, 0.5), 'flat with no rise: capped along the path, not haul'],
    // last frame it rose at 300; at most 40 less now: 260 over a rise of 100
    [{ rise: 100, across: 20, lastUp: 300 }, 2.6, 'braked'],
    [{ rise: 100, across: 20, lastUp: 220 }, 2, 'a fall within the brake is kept'],
    [{ rise: 50, across: 20, lastUp: 500 }, 4, 'braked, still within haul'],
  ];
  for (const [o, want, what] of cases) {
    const got = T.catchPace({ ...base, ...o });
    assert.ok(Math.abs(got - want) < 1e-9, `${what}: ${got}, want ${want}`);
  }
});

test('after a kick the lion\'s free paws are kept inside the screen edge; another family\'s, and paws before the jump, are left where the pose puts them', async () => {
  const THREE = await import(path.join(assetRoot, '3d/lib', 'three.module.js'));
  const { makeStride } = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-stride.js'));
  const reached = (family, phase, kind = 'edge') => {
    const to = [];
    const R = {
      S: { clock: 0 }, pet: { height: 40, legHind: 20 }, st: W.styleOf(family), cornered: false,
      climb: { pawReach: (i, p) => { to[i] = p.x; return 0; }, legOf: () => null },
      bone: () => null, outOf: (p) => p, wallDepth: (i, p) => p, wallLineOf: () => 1600, downNow: () => false, groundOf: () => 0,
    };
    // the right screen edge at 1600, run at facing +1; one paw 6 points past it, one inside
    const m = { phase, d: 1, plan: { kind, wallX: 1600, topY: 300 } };
    makeStride(R).stridePaws(m, phase, [new THREE.Vector3(1606, 320, 0), new THREE.Vector3(1590, 320, 0), null, null], null);
    return to;
  };
  assert.deepEqual(reached('lion', 'flight'), [1600], 'the lion in flight: the paw past the edge put on it, the one inside left alone');
  assert.deepEqual(reached('lion', 'touch'), [1600]);
  assert.deepEqual(reached('cat', 'flight'), [], 'a cat: as posed');
  assert.deepEqual(reached('lion', 'wall'), [], 'on the wall: not a jump');
  assert.deepEqual(reached('lion', 'flight', 'side'), [], 'not a kick');
});

test('a window nudged sideways during the jump onto a low top carries the spring and the flight with it', async () => {
  const { springAndFly } = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-top.js'));
  // one throw from the pelvis at (100, 60) facing right onto a top at 40 from a wall at x 150;
  // the window moves 12 points right at the given frame (as the same-wall test moves the plan)
  const fly = (nudgeAt) => {
    const plan = { wallX: 150, topY: 40 };
    const S = { dt: 1 / 60, clock: 0, G: 2000, pos: { x: 0, y: 0 }, scr: { floor: 0 }, LIFE_YAW: 0, face: 1, clipAct: () => null, play: () => {} };
    let frame = 0;
    const K = {
      S, pet: { speed: 600, height: 60 }, st: W.styleOf('cat'), clips: {}, body: { leap: null, pelvisOff: () => ({ x: 0, y: 0 }) },
      climb: { pitch: 0, yaw: null }, phase: () => {},
      check: () => { if (frame === nudgeAt) plan.wallX += 12; return null; },
    };
    const m = { plan };
    const th = { vx: 300, vy: 500, stroke: 10, ux: 0.5, uy: 0.866, tF: 0.8 };
    const g = springAndFly(K, m, { f: 1, P0: { x: 100, y: 60 }, th, air: null });
    const xs = [];
    for (let r = g.next(); !r.done; r = g.next()) { frame++; S.clock += S.dt; xs.push(S.pos.x); if (frame > 400) break; }
    return xs;
  };
  const still = fly(-1);
  const mid = fly(20);
  assert.ok(still.length > 30 && mid.length > 30, `${still.length} ${mid.length} frames`);
  // before the nudge the same path; after it the same path 12 points on, to its landing
  for (let k = 0; k < 19; k++) assert.equal(mid[k], still[k], `frame ${k}`);
  for (let k = 21; k < Math.min(still.length, mid.length); k++) assert.ok(Math.abs(mid[k] - still[k] - 12) < 1e-9, `frame ${k}: ${mid[k] - still[k]}`);
});

test('the horse\'s landing on a top: a free fall to its standing height, a spring stiffened until the landing is short enough, into the run when fast', async () => {
  const D = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-leap.js'));
  const U = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-runup.js'));
  const horse = W.styleOf('horse');
  // 15 points up falling at 100 a second under 1000: 0.1 s, arriving at 200 a second down
  const ff = D.freeFall(15, -100, 1000);
  assert.ok(Math.abs(ff.t - 0.1) < 1e-9 && Math.abs(ff.v + 200) < 1e-9, JSON.stringify(ff));
  assert.deepEqual(D.freeFall(-3, -100, 1000), { t: 0, v: -100 }, 'already at or under standing height');
  // an undamped spring from rest height at speed -v dips in a quarter period
  const w = 10;
  assert.ok(Math.abs(D.dipTime(0, -50, w, 0) - Math.PI / (2 * w)) < 0.005, `${D.dipTime(0, -50, w, 0)}`);
  assert.ok(D.dipTime(0, -50, 2 * w, 0.55) < D.dipTime(0, -50, w, 0.55), 'a stiffer spring dips sooner');
  // stiffened by 1.2 at a time until fall + dip + merge is within twice the landing time
  const o = { z: 0.55, v0: -300, tPre: 0.3, merge: 0.12, tLand: 0.4, step: horse('stiffStep'), tries: horse('stiffTries'), above: horse('stiffAbove') };
  const soft = 2;
  const w2 = D.stiffen({ ...o, w: soft });
  const n = Math.round(Math.log(w2 / soft) / Math.log(1.2));
  assert.ok(Math.abs(w2 - soft * 1.2 ** n) < 1e-9 && n > 0, `${w2}`);
  assert.ok(o.tPre + D.dipTime(0, o.v0, w2, o.z) + o.merge <= 0.8 + 1e-9, 'short enough');
  assert.ok(o.tPre + D.dipTime(0, o.v0, w2 / 1.2, o.z) + o.merge > 0.8, 'one step softer was not');
  assert.ok(Math.abs(D.stiffen({ ...o, w: soft, tries: 3 }) - soft * 1.2 ** 3) < 1e-9, 'at most `tries` steps');
  assert.equal(D.stiffen({ ...o, w: 40 }), 40, 'already short enough: as it was');
  // the gait: the run over 1.5 trot speeds, else the trot
  assert.equal(horse('kickGait'), 1.5);
  assert.deepEqual([U.landGait(301, 200, 1.5), U.landGait(300, 200, 1.5), U.landGait(120, 200, 1.5)], ['run', 'trot', 'trot']);
  // the run clip entered at the front paws' touch-down: a share of the cycle, or seconds past 1
  assert.ok(Math.abs(U.frontDown({ footfalls: { FL: [0.25, 0.5], FR: [0.75, 0.1] } }, 0.8) - 0.2) < 1e-12);
  assert.ok(Math.abs(U.frontDown({ footfalls: { FR: [1.2, 0.1] } }, 0.8) - 1.2) < 1e-12);
  assert.equal(U.frontDown({ footfalls: {} }, 0.8), 0);
});

test('the lion\'s catch ends at least 0.3 of its height past the edge: the forward track raised by the lack, eased in from the start', async () => {
  const T = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-track.js'));
  const least = W.styleOf('lion')('standIn') * 100;
  assert.equal(least, 30);
  assert.equal(W.styleOf('cat')('standIn'), undefined);
  const adv = [0, 4, 8, 12, 20];
  const got = T.standIn(adv, least);
  // a lack of 10: none at the start, half at the middle, all of it at the end
  [0, 4 + 10 * 0.15625, 8 + 5, 12 + 10 * 0.84375, 30].forEach((w, k) => assert.ok(Math.abs(got[k] - w) < 1e-9, `sample ${k}: ${got[k]}`));
  assert.deepEqual(T.standIn([0, 10, 35], least), [0, 10, 35], 'far enough already: as it was');
});

test('the catch track keeps the pelvis off the window\'s side under the top, taking the forward track back no faster than `back` allows', async () => {
  const T = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun-track.js'));
  const N = 40;
  const times = Array.from({ length: N + 1 }, (_, k) => k * 0.025);
  // the pelvis 6 points past the wall line from sample 10 to 16 while still under the top
  const adv = times.map((_, k) => 2 + 0.2 * k);
  const sx = times.map((_, k) => (k >= 10 && k <= 16 ? 4 - 0.2 * k + 6 : -4 - 0.2 * k));
  const gm = times.map((_, k) => (k < 22 ? -10 + k * 0.4 : (k - 22) * 2));
  const rate = 80;
  const out = T.holdOffWall({ adv, sx, gm, times, rate });
  for (let k = 0; k <= N; k++) if (gm[k] <= 0) assert.ok(out[k] + sx[k] <= 1e-9, `sample ${k}: the pelvis ${(out[k] + sx[k]).toFixed(2)} past the line`);
  const back = out.map((a, k) => adv[k] - a);
  for (let k = 1; k <= N; k++) assert.ok(back[k] >= -1e-9, 'the track only ever comes back');
  // it comes in and goes out gradually (the smoothing may steepen a step by half)
  for (let k = 2; k < N; k++) assert.ok(Math.abs(back[k] - back[k - 1]) <= 1.5 * rate * 0.025 + 6 / 4 + 1e-9, `sample ${k}: a step of ${(back[k] - back[k - 1]).toFixed(2)}`);
  assert.ok(back[5] > 0 && back[5] < back[10], 'it starts coming back before the need');
  assert.equal(back[N], 0, 'none at the end');
  assert.ok(back[30] === 0 || back[30] < back[18], 'and goes out after it');
  // a track that never passes the line is left as it is
  assert.deepEqual(T.holdOffWall({ adv, sx: times.map(() => -10), gm, times, rate }), adv);
});
