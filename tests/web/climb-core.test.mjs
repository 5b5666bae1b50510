// The climb library's own machinery over a fake page: the arc run frame by frame, the watched run
// of a move and its abort rules, the timed step, setup on a small rig, and pickLeap's choice.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';
import { topSegments, floorBounds } from '../../web/3d/lib/core/petcore.js';
import { load } from './lib/load.mjs';

const lib = (f) => import(path.join(assetRoot, '3d/lib', f));
const near = (a, b, eps, what = '') => assert.ok(Math.abs(a - b) <= eps, `${what} ${a} is not near ${b}`);
const SCR = { w: 1000, h: 600, floor: 40, menu: 25, left: 0, right: 1000 };
const LIFE_YAW = Math.PI / 2 - 0.35;

// A page that steps in fixed frames: clock and dt advance as the test runs a coroutine.
function fakePage(over = {}) {
  const lines = [];
  const posts = [];
  const S = {
    CAT_PX: 100, G: 2600, U: 100, LIFE_YAW, TILT: 0, levelZ: () => 0, scr: SCR, pos: { x: 300, y: 40 },
    face: 1, pose: 'stand', support: { kind: 'floor' }, locked: false, clock: 0, dt: 1 / 30, task: { label: 'life' },
    wins: () => [], winById: () => null, topSegments: () => [], floorBounds: () => floorBounds(SCR, 100),
    log: (l) => lines.push(l), post: (n, v) => posts.push([n, v]), play: () => 0.3, act: () => null,
    *wait(t) { let e = 0; while (e < t) { yield; e += S.dt; } },
    *once() { yield; },
    *drop() { S.support = { kind: 'floor' }; S.pose = 'air'; for (let i = 0; i < 5; i++) { S.pos.y = Math.max(40, S.pos.y - 40); yield; } S.pos.y = 40; S.pose = 'stand'; },
    apart: null, rnd: () => 0.99, ...over,
  };
  return { S, lines, posts };
}
// Runs a coroutine frame by frame; `each` sees the page after every frame.
function run(S, gen, each = () => {}) {
  let r;
  for (let i = 0; i < 10000; i++) {
    r = gen.next();
    S.clock += S.dt;
    if (r.done) return r.value;
    each(i);
  }
  throw new Error('the coroutine never ended');
}

test('the arc ends exactly on its target, answers its apex, and turns the held yaw over its first 0.18 s', async () => {
  const { installClimb } = await lib('climb/climb.js');
  const { S } = fakePage();
  S.face = -1;
  const climb = installClimb(S);
  const seen = [];
  const r = run(S, climb.arc({ x1: 520, y1: 240, T: 0.5, f1: 1 }), () => seen.push({ t: S.clock, yaw: climb.yaw, x: S.pos.x, y: S.pos.y }));
  assert.deepEqual([S.pos.x, S.pos.y], [520, 240]);
  assert.equal(climb.yaw, LIFE_YAW);
  assert.equal(S.face, 1);
  assert.equal(S.pose, 'air', 'the way lands it itself');
  near(r.T, 0.5, 1e-12);
  const vy = (200 + (2600 * 0.25) / 2) / 0.5;
  near(r.vy, vy, 1e-9);
  near(r.apex, (vy * vy) / (2 * 2600), 1e-9);
  // the yaw turns over 0.18 s and holds the end facing after
  const at = (t) => seen.find((s) => s.t >= t - 1e-9);
  assert.ok(at(1 / 30).yaw > -LIFE_YAW && at(1 / 30).yaw < LIFE_YAW, 'turning');
  for (const s of seen.filter((e) => e.t >= 0.2 + 1 / 30)) assert.equal(s.yaw, LIFE_YAW);
  const apexY = Math.max(...seen.map((s) => s.y));
  assert.ok(apexY <= 40 + r.apex + 1e-6 && apexY > 40 + r.apex - 5, 'the flight reaches its apex');
  // no time given: a rise takes sqrt(dy / 0.3 G)
  S.pos.x = 0; S.pos.y = 40;
  const r2 = run(S, climb.arc({ x1: 100, y1: 274 }));
  near(r2.T, Math.sqrt(234 / (0.3 * 2600)), 1e-12);
});

test('the timed step runs each frame for its time and once more at the end', async () => {
  const { installClimb } = await lib('climb/climb.js');
  const { S } = fakePage();
  const climb = installClimb(S);
  const ks = [];
  run(S, climb.timed(0.1, (k) => ks.push(k)));
  assert.equal(ks.at(-1), 1);
  assert.equal(ks[0], 0);
  assert.ok(ks.length >= 4 && ks.length <= 6, `${ks.length} calls`);
});

test('the watched run: a reason before take-off ends cleanly, in the air it drops the pet, after landing it is ignored', async () => {
  const { installClimb } = await lib('climb/climb.js');
  for (const [phase, expect] of [['before', 'gone before take-off: a window closed'], ['air', 'dropped: a window closed'], ['landed', 'done']]) {
    const { S, lines } = fakePage();
    const climb = installClimb(S);
    climb.begin({ kind: 'leap', id: 1 }, 'leap', null, { kind: 'leap' });
    assert.equal(S.locked, true);
    let gone = false;
    function* move() {
      yield; yield;
      if (phase !== 'before') { climb.preLaunch = false; S.pose = 'air'; S.pos.y = 200; }
      if (phase === 'landed') { S.pose = 'stand'; }
      gone = true;
      yield; yield;
      climb.end('done');
    }
    run(S, climb.watch(move(), () => (gone ? 'a window closed' : null)));
    const end = climb.events.filter((e) => e.k === 'end').at(-1);
    assert.equal(end.why, expect, phase);
    const abort = climb.events.find((e) => e.k === 'abort');
    if (phase === 'before') assert.deepEqual(abort && abort.before, 'take-off');
    if (phase === 'air') { assert.deepEqual(abort.at, [300, 200]); assert.equal(S.pos.y, 40, 'fell to the floor'); }
    if (phase === 'landed') assert.equal(abort, undefined);
    assert.equal(climb.state, 'none');
    assert.equal(S.locked, false);
    assert.ok(lines.some((l) => l.startsWith('climb: start ')));
  }
});

test('a clinging pet that loses its wall falls too; cleanup ends a move still marked as running', async () => {
  const { installClimb } = await lib('climb/climb.js');
  const { S } = fakePage();
  const climb = installClimb(S);
  climb.begin({ kind: 'front', id: 2 }, 'front', null);
  climb.preLaunch = false;
  climb.clinging = true;
  S.pose = 'stand';
  run(S, climb.watch((function* m() { for (;;) yield; })(), () => 'the window closed'));
  assert.equal(climb.events.filter((e) => e.k === 'end').at(-1).why, 'dropped: the window closed');
  assert.equal(climb.clinging, false);
  climb.begin({ kind: 'leap', id: 2 }, 'leap', null);
  climb.yaw = 1; climb.pitch = 0.3;
  climb.cleanup();
  assert.equal(climb.events.at(-1).why, 'replaced');
  assert.deepEqual([climb.yaw, climb.pitch, climb.state, S.locked], [null, 0, 'none', false]);
});

test('the fall out of a failed move eases the lean back to level over its first 0.25 s, as the held yaw', async () => {
  const { installClimb, ease } = await lib('climb/climb.js');
  const seen = [];
  const { S } = fakePage();
  // a fall of 12 frames that notes the lean the move left at each
  S.drop = function* drop() { for (let i = 0; i < 12; i++) { seen.push([i * S.dt, climb.pitch]); yield; } };
  const climb = installClimb(S);
  climb.begin({ kind: 'leap', id: 1 }, 'leap', null);
  climb.pitch = 0.6;
  run(S, climb.abort('a window closed'));
  for (const [t, q] of seen) near(q, 0.6 * (1 - ease(Math.min(1, t / 0.25))), 1e-9, `lean at ${t.toFixed(3)} s`);
  assert.equal(seen.at(-1)[1], 0, 'level once the ease is over');
  assert.equal(climb.pitch, 0);
});

test('pickLeap picks only a leap up; upTo leaps only more than 40 points nearer the seat on its own window', async () => {
  const { installClimb } = await lib('climb/climb.js');
  const a = { id: 1, x0: 350, x1: 650, top: 250, bottom: 0 };
  const up = { id: 2, x0: 700, x1: 1000, top: 350, bottom: 0 };
  const down = { id: 3, x0: 0, x1: 300, top: 180, bottom: 0 };
  const wins = [a, up, down];
  const { S } = fakePage({ wins: () => wins, winById: (id) => wins.find((w) => w.id === id) || null,
    topSegments: () => topSegments(wins, SCR, 100) });
  S.support = { kind: 'win', id: 1, x0: 350, top: 250 };
  S.pos = { x: 500, y: 250 };
  const climb = installClimb(S);
  climb.CAT_W = 120;
  const all = climb.leapTargets();
  assert.deepEqual(all.map((g) => g.id).sort(), [2, 3]);
  for (const r of [0, 0.5, 0.99]) {
    S.rnd = () => r;
    assert.equal(climb.pickLeap().id, 2);
  }
  // on window 1 at 500, the seat at 520: no leap lands more than 40 nearer; no stepping stone
  climb.noWay = false;
  const got = run(S, climb.upTo(1, 520));
  assert.equal(got, false);
  assert.equal(climb.noWay, true);
  assert.equal(climb.state, 'none');
});

test('a walk to the take-off that ends 26 points off gives up before the crouch; 25 points off still leaps, from where she stands', async () => {
  const { installClimb } = await lib('climb/climb.js');
  const w = { id: 1, x0: 400, x1: 700, top: 200, bottom: 0 };
  // off: where the walk stops against the take-off, short of it (-) or past it (+)
  for (const [off, leaps] of [[-25, true], [25, true], [-26, false], [26, false]]) {
    const { S, posts } = fakePage({ wins: () => [w], winById: (id) => (id === 1 ? w : null), topSegments: () => topSegments([w], SCR, 100) });
    S.pos = { x: 100, y: 40 };
    const walked = [];
    Object.assign(S, {
      *toStand() {}, *turnTo(f) { S.face = f; }, *halt() {},
      // another pet in the run-up: the walk ends `off` from its goal
      *walkTo(x) { walked.push(x); yield; S.pos.x = x + off; },
    });
    const climb = installClimb(S);
    climb.CAT_W = 120;
    const way = climb.leapUpTargets().find((g) => g.id === 1 && !g.front && g.dir === 1);
    assert.ok(way, 'a leap from the floor onto the top');
    run(S, climb.up(way));
    const ev = (k) => climb.events.filter((e) => e.k === k);
    const end = ev('end').at(-1);
    assert.deepEqual(walked, [way.ox], `${off}: the walk goes to the take-off`);
    if (leaps) {
      assert.equal(end.why, 'done', `${off}: ${JSON.stringify(climb.events.slice(-4))}`);
      assert.deepEqual(ev('measure')[0], { ...ev('measure')[0], dx: Math.round(way.lx - (way.ox + off)), dy: 160 }, `${off}: measured from where she stopped`);
      assert.equal(ev('hop')[0].dx, Math.round(way.lx - (way.ox + off)));
      assert.deepEqual([S.support.kind, S.support.id, S.pos.x, S.pos.y], ['win', 1, way.lx, 200]);
      assert.equal(posts.filter(([n]) => n === 'poll').at(-1)[1], true);
    } else {
      assert.equal(end.why, 'could not reach the take-off spot', `${off}`);
      assert.deepEqual(ev('abort').map((e) => [e.why, e.at, e.ox, e.before]),
        [['could not reach the take-off spot', [Math.round(way.ox + off), 40], Math.round(way.ox), 'take-off']]);
      assert.deepEqual([ev('measure').length, ev('hop').length], [0, 0], `${off}: no crouch, no flight`);
      assert.deepEqual([S.support.kind, S.pos.x, S.pos.y, S.locked, climb.state], ['floor', way.ox + off, 40, false, 'none']);
    }
  }
});

test('two pets hopping to one spot: the second finds the goal claimed, answers skipped and stays put; the first hops', async () => {
  const { installClimb } = await lib('climb/climb.js');
  const clock = { t: 1e12 };
  // each page its own spacing state on one epoch clock; the stage relays reports by hand here
  const spacing = (name) => {
    const sent = [];
    const a = load('3d/lib/pet/apart.js').apart.create(() => clock.t, (n, v) => sent.push(v));
    a.name = name;
    return { a, sent };
  };
  const pet = (name, x) => {
    const sp = spacing(name);
    const { S } = fakePage({ apart: sp.a });
    S.pos = { x, y: 40 };
    const climb = installClimb(S);
    climb.CAT_W = 120;
    return { S, climb, sp };
  };
  // both hop the same pet, from either side, onto the same landing
  const under = { names: ['dog-beagle'], x0: 450, x1: 550, top: 120, y0: 40, T: 0.5, A: 135, apex: 120, D: 140 };
  const first = pet('cat-dodozir', 380);
  const second = pet('dog-pug', 820);
  const hopA = first.climb.over({ ...under, dir: 1, ox: 380, lx: 690 });
  // the first is in the air: her claim has reached the other page
  for (let i = 0; i < 20 && first.S.pose !== 'air'; i++) { hopA.next(); first.S.clock += first.S.dt; clock.t += 33; }
  assert.equal(first.S.pose, 'air');
  first.sp.a.mine([350, 410, 40, 120], first.S.pos.x, first.S.pos.y);
  second.sp.a.apartPeers([{ name: 'cat-dodozir', ...first.sp.sent.at(-1) }]);
  clock.t += 33;
  const how = run(second.S, second.climb.over({ ...under, dir: -1, ox: 820, lx: 690 }));
  assert.equal(how, 'skipped');
  assert.deepEqual([second.S.pos.x, second.S.pos.y, second.S.pose, second.climb.state, second.S.locked], [820, 40, 'stand', 'none', false], 'no move');
  assert.deepEqual(second.climb.events, [], 'no start, no hop');
  assert.equal(second.sp.a.goal, null, 'the claim let go');
  let r;
  for (let i = 0; i < 10000 && !(r = hopA.next()).done; i++) first.S.clock += first.S.dt;
  assert.equal(r.value, 'passed');
  assert.deepEqual([first.S.pos.x, first.S.pos.y], [690, 40]);
  assert.equal(first.climb.events.filter((e) => e.k === 'hop').length, 1);
});

test('a jump whose landing top gets covered while she looks over the edge gives up before take-off; she stays up', async () => {
  const { installClimb } = await lib('climb/climb.js');
  const high = { id: 1, x0: 300, x1: 600, top: 360, bottom: 0 };
  const low = { id: 2, x0: 700, x1: 1000, top: 200, bottom: 0 };
  let wins = [high, low];
  const { S } = fakePage({ wins: () => wins, winById: (id) => wins.find((w) => w.id === id) || null,
    topSegments: () => topSegments(wins, SCR, 100),
    *toStand() {}, *turnTo(f) { S.face = f; }, *halt() {}, *walkTo(x) { yield; S.pos.x = x; } });
  S.support = { kind: 'win', id: 1, x0: 300, top: 360 };
  S.pos = { x: 450, y: 360 };
  const climb = installClimb(S);
  climb.CAT_W = 120;
  const way = climb.jumpPlan({});
  assert.deepEqual([way.kind, way.on, way.id], ['jump', 'win', 2], 'the lower top before the floor');
  // in the look over the edge a window comes to the front over the landing
  run(S, climb.down(way), () => {
    if (climb.preLaunch && climb.events.some((e) => e.k === 'measure') && wins.length === 2) {
      wins = [{ id: 3, x0: way.lx - 100, x1: way.lx + 100, top: 300, bottom: 0 }, high, low];
    }
  });
  assert.equal(wins.length, 3, 'covered during the look');
  const ev = (k) => climb.events.filter((e) => e.k === k);
  assert.equal(ev('end').at(-1).why, 'gone before take-off: the landing top got covered');
  assert.deepEqual(ev('abort').map((e) => [e.why, e.before]), [['the landing top got covered', 'take-off']]);
  assert.deepEqual(ev('land'), []);
  assert.deepEqual([S.support.kind, S.support.id, S.pos.y, S.locked, climb.state], ['win', 1, 360, false, 'none'], 'still on her top');
});

test('setup on a small rig: the body groups, the key poses it can sample, CAT_W and its log line', async () => {
  const THREE = await lib('three.module.js');
  const { installClimb } = await lib('climb/climb.js');
  const model = new THREE.Group();
  const mk = (n, p, at) => { const b = new THREE.Bone(); b.name = n; b.position.set(...at); p.add(b); return b; };
  const root = mk('root', model, [0, 0, 0]);
  const spine = mk('Spine_base', root, [0, 30, -10]);
  const head = mk('head', spine, [0, 15, 40]);
  for (const [leg, z] of [['fL', 20], ['fR', 20], ['bL', -25], ['bR', -25]]) {
    const hip = mk(`hip_${leg}`, spine, [leg.endsWith('L') ? 6 : -6, 0, z + 10]);
    const l = mk(`leg_${leg}`, hip, [0, -12, 0]);
    const f = mk(`foot_${leg}`, l, [0, -12, 0]);
    mk(`claw_${leg}`, f, [0, -6, 2]);
  }
  const holder = new THREE.Group();
  holder.add(model);
  const mixer = new THREE.AnimationMixer(model);
  const idle = mixer.clipAction(new THREE.AnimationClip('Idle_1', 1, [new THREE.VectorKeyframeTrack('head.position', [0, 1], [0, 15, 40, 0, 15, 40])]));
  const lines = [];
  const S = { model, holder, mixer, act: (n) => (n === 'Idle_1' ? idle : null), CAT_PX: 100, LIFE_YAW, TILT: 0, levelZ: () => 0,
    log: (l) => lines.push(l), post() {}, clock: 0, task: { label: 'life' }, support: { kind: 'floor' } };
  const climb = installClimb(S);
  climb.setup();
  assert.equal(model.parent.name, 'offset');
  assert.equal(model.parent.parent.name, 'squash');
  assert.equal(model.parent.parent.parent.name, 'lean');
  assert.equal(model.parent.parent.parent.parent, holder);
  assert.ok(climb.keyPoses.idle && !climb.keyPoses.cling, 'only the clips the rig has');
  assert.equal(climb.keyPoses.idle.claws.length, 4);
  // facing right the span in x is the z span turned by the resting yaw, plus 0.24 CAT_PX
  const zs = [55 - 10, 30 - 10, ...[30, 30, -15, -15].map((z) => z + 2)];
  const xs = zs.map((z) => z * Math.sin(LIFE_YAW));
  const xsAll = [...xs, ...[6, -6, 6, -6].map((x) => x * Math.cos(LIFE_YAW)), 0, 0];
  assert.ok(climb.CAT_W > 24 && climb.CAT_W < Math.max(...xsAll) - Math.min(...xsAll) + 24 + 10, `CAT_W ${climb.CAT_W}`);
  assert.match(lines.at(-1), /^climb setup: CAT_W \d+\.\d pt, cling paw plane z -?\d+\.\d y -?\d+\.\d, pull-up end shift -?\d+\.\d pt, brace front \(none\) back \(none\)$/);
  climb.pitch = 0.2; climb.sqz = 0.9;
  climb.applyBody();
  assert.equal(model.parent.parent.parent.rotation.x, 0.2);
  near(model.parent.parent.scale.x, 1.05, 1e-9);
  near(model.parent.parent.scale.z, 0.9, 1e-9);
});

test('placeLeg: the foot joint HOUT of the foot out from the face, then the claw on its spot; a knee in the window swivels out', async () => {
  const THREE = await lib('three.module.js');
  const { installClimb } = await lib('climb/climb.js');
  const { SKIN } = await lib('climb/flight.js');
  const HOUT = 0.35;
  // one leg of each kind from a hip at the origin: 12-point upper and lower bones, a 6-point foot,
  // bent at the start with its knee forward (toward +x, the face's side: f = 1)
  const rig = () => {
    const model = new THREE.Group();
    const mk = (n, p, at) => { const b = new THREE.Bone(); b.name = n; b.position.set(...at); p.add(b); return b; };
    for (const leg of ['fL', 'bL']) {
      const hip = mk(`hip_${leg}`, model, [0, 0, 0]);
      const knee = mk(`leg_${leg}`, hip, [0, -12, 0]);
      const foot = mk(`foot_${leg}`, knee, [0, -12, 0]);
      mk(`claw_${leg}`, foot, [0, -6, 0]);
      hip.rotation.z = 0.8;
      knee.rotation.z = -1.6;
    }
    model.updateMatrixWorld(true);
    const climb = installClimb({ model, log() {}, post() {}, clock: 0, support: { kind: 'floor' } });
    const at = (n) => model.getObjectByName(n).getWorldPosition(new THREE.Vector3());
    return { climb, at };
  };
  // [paw, target, swivelled: the leg turned out of the screen's plane it was posed in]
  const cases = [
    ['a front paw points up the face', 0, [-3, -14, 0], false],
    ['a hind foot hangs down the face', 2, [-3, -26, 0], false],
    ['a hind leg folded up close: its knee swivels out of the window', 2, [0, -16, 0], true],
  ];
  for (const [what, i, t, swivelled] of cases) {
    const { climb, at } = rig();
    const leg = i < 2 ? 'fL' : 'bL';
    const T = new THREE.Vector3(...t);
    const miss = climb.placeLeg(i, T, 1, i >= 2);
    const claw = at(`claw_${leg}`);
    const foot = at(`foot_${leg}`);
    const knee = at(`leg_${leg}`);
    assert.ok(miss < 0.3 && claw.distanceTo(T) < 0.3, `${what}: the claw on its spot (${miss})`);
    near(T.x - foot.x, HOUT * 6, 0.3, `${what}: the foot joint out from the face`);
    assert.ok(i < 2 ? foot.y < T.y : foot.y > T.y, `${what}: the foot along the face (joint ${foot.y.toFixed(1)}, claw ${T.y})`);
    assert.ok(knee.x - T.x <= SKIN + 2 + 1e-6, `${what}: the knee out of the window (${(knee.x - T.x).toFixed(1)})`);
    assert.equal(Math.abs(knee.z) > 1, swivelled, `${what}: the knee at depth ${knee.z.toFixed(1)}`);
  }
});
