// The wall run's own rules: its tables, the same-wall test with its ride, and a pet.json that
// does not make it live. The module loads from the staged asset root (it draws with three.js).
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';
import { parseModel, pawTrack } from './lib/artmodel.mjs';
import { makePetGlb, WALL_CLIPS, FIXTURE_WALLRUN } from './lib/petfixture.mjs';

const W = await import(path.join(assetRoot, '3d/lib', 'wallrun.js'));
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

test('the wall strike: the pace nearest the wanted one that brings a hind touch-down just after the wall starts', async () => {
  const U = await import(path.join(assetRoot, '3d/lib', 'wallrun-runup.js'));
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
  const B = await import(path.join(assetRoot, '3d/lib', 'wallrun-track.js'));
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
  const B = await import(path.join(assetRoot, '3d/lib', 'wallrun-measure.js'));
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
  const D = await import(path.join(assetRoot, '3d/lib', 'wallrun-leap.js'));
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
  const B = await import(path.join(assetRoot, '3d/lib', 'wallrun-math.js'));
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
  const D = await import(path.join(assetRoot, '3d/lib', 'wallrun-leap.js'));
  const st = W.styleOf('horse');
  const rows = [[0, 1, 0], [0.1, 1, 0.075], [0.2, 1, 0.15], [0.3, 1, 0.075], [0.4, 1, 0], [0.9, 1, 0], [0.2, 0.5, 0.075], [-0.1, 1, 0]];
  for (const [t, k, want] of rows) assert.ok(Math.abs(D.headDip(t, k, st) - want) < 1e-9, `at ${t} s, weight ${k}: ${D.headDip(t, k, st)}`);
});

test('going down, the offset the turn over the edge left is eased out over the lion\'s downEase; others drop it at once', async () => {
  const D = await import(path.join(assetRoot, '3d/lib', 'wallrun-leap.js'));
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
  const B = await import(path.join(assetRoot, '3d/lib', 'wallrun-track.js'));
  const D = await import(path.join(assetRoot, '3d/lib', 'wallrun-leap.js'));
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
