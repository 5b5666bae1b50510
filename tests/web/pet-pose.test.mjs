// The pose layers' numbers, the layers on a small synthetic rig, and the climb library's clip
// guard, leg reach and frame hook. The three.js parts load from the staged asset root.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import * as PM from '../../web/3d/lib/pet/posemath.js';
import { LIFE_YAW, TILT } from '../../web/3d/lib/core/petcore.js';
import { assetRoot } from './lib/pages.mjs';

const lib = (f) => import(path.join(assetRoot, '3d/lib', f));
const near = (a, b, eps = 1e-9, what = '') => assert.ok(Math.abs(a - b) <= eps, `${what} ${a} is not near ${b}`);

test('the level turn applies in full at the resting yaw and fades side-on and head-on', () => {
  near(PM.levelShape(LIFE_YAW, LIFE_YAW), 1);
  near(PM.levelShape(Math.PI / 2, LIFE_YAW), 0);
  near(PM.levelShape(0, LIFE_YAW), 0);
  near(PM.levelShape(Math.asin(0.5), LIFE_YAW), 0);
  const mid = PM.levelShape(Math.asin((0.5 + Math.sin(LIFE_YAW)) / 2), LIFE_YAW);
  near(mid, 0.5, 1e-9);
  near(PM.levelAt([0.1, -0.2], LIFE_YAW, LIFE_YAW), 0.1);
  near(PM.levelAt([0.1, -0.2], -LIFE_YAW, LIFE_YAW), -0.2);
  near(PM.levelFrom([10, 0], [-10, 0]), 0);
  near(PM.levelFrom([10, 0], [-10, 10]), Math.atan(0.5));
  assert.equal(PM.levelFrom([0, 0], [0, 5]), 0);
  assert.equal(PM.levelFrom(null, [0, 5]), 0);
});

test('a still pose holds level only when its samples agree and sit near the resting level', () => {
  const L = [0.05, -0.05];
  assert.deepEqual(PM.stillLevel([[0.05, -0.05], [0.06, -0.05], [0.055, -0.05]], L).map((v) => +v.toFixed(3)), [0.055, -0.05]);
  assert.equal(PM.stillLevel([[0.05, -0.05], [0.09, -0.05], [0.05, -0.05]], L), null, 'spread 0.04');
  assert.equal(PM.stillLevel([[0.2, -0.05], [0.2, -0.05], [0.2, -0.05]], L), null, 'too far from the level');
});

test('ear springs: stiffness and damping per kind, the drive by head speed, and a spring that settles', () => {
  const cat = PM.earKind('cat');
  const { K, C } = PM.earSpringConsts(cat, 1);
  near(K, (2 * Math.PI * 7) ** 2);
  near(C, 2 * 0.3 * Math.sqrt(K));
  assert.equal(PM.earKind('floppy'), PM.EAR_KINDS.prick);
  assert.equal(PM.earDrive(26), null, 'a reset pose zeroes the springs');
  near(PM.earDrive(1), 0.1);
  near(PM.earDrive(4), 0.55);
  near(PM.earDrive(6), 1);
  let th = 0.3;
  let w = 0;
  for (let i = 0; i < 60; i++) [th, w] = PM.springStep(th, w, K, C, 1 / 30);
  assert.ok(Math.abs(th) < 0.01, `settled (${th})`);
  // sub-steps keep a long frame stable
  [th, w] = PM.springStep(0.3, 0, K, C, 0.1);
  assert.ok(Math.abs(th) <= 0.3);
});

test('the look weight by what the pet does', () => {
  const base = { moving: false, glance: false, pose: 'stand', lookAway: false, windowGlance: false, clip: 'Idle_1' };
  const cases = [[{}, 1], [{ moving: true }, 0], [{ moving: true, glance: true }, 0.8], [{ pose: 'lie' }, 0.7],
    [{ lookAway: true }, 0.15], [{ lookAway: true, windowGlance: true }, 0.9], [{ pose: 'crouch' }, 0],
    [{ clip: 'Attack_F' }, 0], [{ clip: 'EatDrink_start', windowGlance: true }, 0], [{ pose: 'air' }, 0]];
  for (const [over, want] of cases) assert.equal(PM.lookWeight({ ...base, ...over }), want, JSON.stringify(over));
});

test('paw pins slow the turn near a leg\'s reach; a step lifts up and over', () => {
  assert.equal(PM.pinSlack([]), 1);
  near(PM.pinSlack([[0, 40]]), 1);
  near(PM.pinSlack([[12, 40]]), 0.5);
  near(PM.pinSlack([[4, 40], [12, 40]]), 0.5, 1e-12);
  near(PM.pinSlack([[12, 40], [12, 80]]), 0.5, 1e-12, 'each leg by its own length:');
  near(PM.pinSlack([[16, 40]]), 0.06);
  near(PM.stepLift(10, 40, 0.5), Math.min(Math.max(3.5, 3.2), 6));
  near(PM.stepLift(10, 40, 0), 0);
  assert.equal(PM.stillSet([-2, -1, -3, -4], 0), 1, 'all sink: raised until the highest is on the line');
  assert.equal(PM.stillSet([2, 3, 5, 1.5], 0), -1.5, 'all float: lowered until the lowest is on it');
  assert.equal(PM.stillSet([-1, 3, 5, 1.5], 0), 0);
});

// Four paws around the body's middle (ground frame: x along the line, z in depth), legs 30 long.
const FEET = [[5, 20], [-5, 20], [8, -20], [-8, -20]];
const spun = (yaw) => FEET.map(([x, z]) => ({ x: x * Math.cos(yaw) + z * Math.sin(yaw), y: 0, z: -x * Math.sin(yaw) + z * Math.cos(yaw) }));
const flatD = (a, b) => Math.hypot(a.x - b.x, a.z - b.z);

test('turning on the spot: planted paws keep their spots, the turn slows near a leg\'s reach, then the paw steps up and over', () => {
  const st = PM.makePins();
  const legs = [30, 30, 30, 30];
  const dt = 1 / 30;
  let yaw = 0;
  let first = null;
  let steppedAt = -1;
  let lastSlack = 1;
  let lifted = 0;
  const stepped = new Set();
  const replanted = new Set();
  for (let f = 0; f < 300 && replanted.size < 4; f++) {
    const clip = spun(yaw);
    const t = PM.pinsFrame(st, { on: true, free: false, dt, clip, down: [true, true, true, true], legs });
    if (!first) first = t.map((p) => ({ ...p }));
    st.paws.forEach((p, j) => {
      if (p.stepping && !stepped.has(j)) { stepped.add(j); if (steppedAt < 0) steppedAt = f; p.from = f; }
      if (p.stepping) {
        lifted = Math.max(lifted, t[j].y - clip[j].y);
        assert.ok(flatD(t[j], clip[j]) <= 0.4 * 30 + 1e-9, 'the old place never trails more than a step');
      } else if (stepped.has(j) && p.pinned && !replanted.has(j)) {
        near(flatD(t[j], clip[j]), 0, 1e-9, 'set down where the clip draws it');
        assert.ok(f - p.from <= Math.ceil(0.14 / dt) + 1, `the step takes 0.14 s (${f - p.from} frames)`);
        replanted.add(j);
      }
    });
    if (steppedAt < 0) {
      // before any step every paw stands where it was planted, at the clip's height
      t.forEach((p, j) => { near(p.x, first[j].x, 1e-9, `paw ${j} x`); near(p.z, first[j].z, 1e-9, `paw ${j} z`); near(p.y, clip[j].y); });
      assert.ok(st.slack <= lastSlack + 1e-12, `the slack only falls while the legs stretch (${lastSlack} -> ${st.slack})`);
      lastSlack = st.slack;
    }
    yaw += 1.45 * dt * st.slack;
  }
  assert.ok(steppedAt > 0, 'a paw stepped');
  assert.ok(lastSlack < 0.2, `the turn all but paused at the reach (slack ${lastSlack})`);
  assert.ok(lifted > 1 && lifted <= 0.15 * 30 + 1e-9, `the step lifts up and over (${lifted})`);
  assert.equal(replanted.size, 4, 'every paw stepped and was planted again');
  assert.equal(st.slack, 1, 'with every paw planted afresh the turn goes on at full rate');
});

test('paw pins: a paw beyond a whole leg is let go, the depth rides the planted paws, the pins end in the air', () => {
  const st = PM.makePins();
  const legs = [30, 30, 30, 30];
  const args = (clip, over = {}) => ({ on: true, free: false, dt: 1 / 30, clip, down: [true, true, true, true], legs, ...over });
  PM.pinsFrame(st, args(spun(0)));
  // the window under the pet moved 40 points: every pin is let go and set down at once, no step
  const moved = spun(0).map((p) => ({ ...p, x: p.x + 40 }));
  const t = PM.pinsFrame(st, args(moved));
  t.forEach((p, j) => { near(p.x, moved[j].x); near(p.y, moved[j].y); assert.equal(st.paws[j].stepping, false); });
  // all planted paws drift 3 toward the viewer: so do the pins; one paw sliding alone stays put
  const drift = moved.map((p, j) => ({ ...p, z: p.z + 3 + (j === 0 ? 2 : 0) }));
  const t2 = PM.pinsFrame(st, args(drift));
  near(t2[1].z, moved[1].z + 3.5, 1e-9, 'the mean change in depth');
  near(t2[0].z, moved[0].z + 3.5, 1e-9);
  // a lifted paw fades back to the clip over 0.14 s
  const up = PM.pinsFrame(st, args(drift, { down: [false, true, true, true] }));
  assert.ok(st.paws[0].w > 0 && st.paws[0].w < 1 && !st.paws[0].pinned);
  assert.ok(up[0].y > drift[0].y - 1e-9);
  PM.pinsFrame(st, args(drift, { down: [false, true, true, true], dt: 0.14 }));
  assert.equal(st.paws[0].w, 0);
  // no longer on the line: the weights fade, then everything is let go and the slack is whole
  PM.pinsFrame(st, args(drift, { on: false }));
  assert.ok(st.paws[1].w > 0);
  PM.pinsFrame(st, args(drift, { on: false, dt: 0.2 }));
  assert.deepEqual(PM.pinsFrame(st, args(drift, { on: false })), [null, null, null, null]);
  assert.equal(st.slack, 1);
  PM.pinsFrame(st, args(drift));
  assert.ok(st.paws.every((p) => p.pinned));
  assert.deepEqual(PM.pinsFrame(st, args(drift, { free: true })), [null, null, null, null], 'in the air every pin is let go');
  assert.ok(st.paws.every((p) => !p.pinned && p.w === 0 && !p.known));
});

test('the step target goes from the old place to the clip, lifted most halfway', () => {
  const pin = { x: 0, y: 0, z: 0 };
  const clip = { x: 10, y: 2, z: 0 };
  assert.equal(PM.stepTarget(pin, clip, 0, 30), null);
  const at = (w) => PM.stepTarget(pin, clip, w, 30);
  near(at(1).x, 0); near(at(1).y, 2, 1e-9);
  near(at(0.1).x, 10); near(at(0.1).y, 2 + PM.stepLift(10, 30, 0.1));
  assert.ok(at(0.5).y - 2 > at(0.8).y - 2 && at(0.5).y - 2 > at(0.2).y - 2);
  near(at(0.5).y - 2, Math.min(Math.max(3.5, 2.4), 4.5));
  let x = -1;
  for (let w = 1; w >= 0.05; w -= 0.05) { assert.ok(at(w).x >= x); x = at(w).x; }
});

test('scratch reach: none off the gap range, all of it at the full gap; the ear gives at a touch', () => {
  const cat = PM.SCRATCH_GAP.cat;
  const dog = PM.SCRATCH_GAP.dog;
  const cases = [[1, 6, cat, 0], [1, 5, cat, 0], [1, 3.2, cat, 1], [1, 2, cat, 1], [0.5, 2, cat, 0.5], [2, 2, cat, 1],
    [1, 4.1, cat, 0.5], [0.005, 2, cat, 0], [1, 3.05, dog, 0], [1, 2.2, dog, 1], [1, 2.6, dog, 0.5], [1, 4.99, cat, 0]];
  for (const [w, gap, range, want] of cases) near(PM.scratchK(w, gap, range), want, 1e-9, `weight ${w} gap ${gap}:`);
  // the push grows toward the touch, harder for a fast paw; nothing far from the ear
  near(PM.earPush(0, 1, 2, 0, 1), 0);
  near(PM.earPush(0, 1, 1, 0, 1), 0.4);
  near(PM.earPush(0, 1, 1, 10, 1), 1);
  near(PM.earPush(0, 1, 1, 10, 1 / 30), 0.4);
});

// A rig of four claws on a flat body, posed once; the level turn measured as the page does.
async function rig({ hindUp = 0 } = {}) {
  const THREE = await lib('three.module.js');
  const { makeLayers } = await lib('pet/poselayers.js');
  const names = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'];
  const at = { claw_fL: [0.05, 0, 0.2], claw_fR: [-0.05, 0, 0.2], claw_bL: [0.05, hindUp, -0.2], claw_bR: [-0.05, hindUp, -0.2] };
  const root = new THREE.Bone();
  root.name = 'root';
  const bones = [root];
  for (const n of names) { const b = new THREE.Bone(); b.name = n; b.position.set(...at[n]); root.add(b); bones.push(b); }
  const pos = [];
  const idx = [];
  const wts = [];
  names.forEach((n, i) => {
    for (const [dx, dz] of [[0.01, 0.01], [-0.01, 0.01], [0.01, -0.01]]) {
      pos.push(at[n][0] + dx, at[n][1], at[n][2] + dz);
      idx.push(i + 1, 0, 0, 0); wts.push(1, 0, 0, 0);
    }
  });
  pos.push(0, 0.3, 0.2, 0, 0.3, -0.2, 0, 0.35, 0);
  idx.push(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); wts.push(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
  const g = new THREE.BufferGeometry();
  g.setAttribute('position', new THREE.Float32BufferAttribute(pos, 3));
  g.setAttribute('skinIndex', new THREE.Uint16BufferAttribute(idx, 4));
  g.setAttribute('skinWeight', new THREE.Float32BufferAttribute(wts, 4));
  const mesh = new THREE.SkinnedMesh(g, new THREE.MeshBasicMaterial());
  const model = new THREE.Group();
  model.add(root, mesh);
  model.updateMatrixWorld(true);
  mesh.bind(new THREE.Skeleton(bones));
  model.scale.setScalar(200);
  const holder = new THREE.Group();
  holder.add(model);
  const lines = [];
  const P = { model, holder, skinned: [mesh], CAT_PX: 100, levelOn: true, log: (l) => lines.push(l), poseAt() {}, clipAction: () => null };
  return { THREE, L: makeLayers(P), lines };
}

test('the level turn on a synthetic rig: what the tilt shows, mirrored for the other side', async () => {
  const flat = await rig();
  flat.L.measureLevel();
  const [r, l] = flat.L.LEVEL;
  near(l, -r, 1e-6);
  // the near front paw drops and the far hind paw rises under the tilt: the turn puts them level
  const expect = Math.atan(Math.sin(TILT) / Math.tan(LIFE_YAW));
  assert.ok(Math.abs(r - expect) < 0.003, `level ${r} near ${expect}`);
  assert.match(flat.lines.at(-1), /^level turn -?\d+\.\d\d \/ -?\d+\.\d\d deg; still poses 0 in \d+ ms$/);
  const raised = await rig({ hindUp: 0.02 });
  raised.L.measureLevel();
  assert.ok(raised.L.LEVEL[0] > r, 'higher hind paws turn the body the other way round');
  assert.equal(raised.L.levelZ(0), 0, 'none head-on');
});

test('the climb guard: running only while allowed, never a JumpRun, jumps only in a jump', async () => {
  const { installClimb } = await lib('climb/climb.js');
  const lines = [];
  const S = { log: (l) => lines.push(l), clock: 1, task: { label: 'life' }, support: { kind: 'floor' }, post() {} };
  const climb = installClimb(S);
  assert.equal(climb.guard('Walk_F_IP'), true);
  assert.equal(climb.guard('Run_F_IP'), false);
  climb.runOk = () => true;
  assert.equal(climb.guard('Run_F_IP'), true);
  assert.equal(climb.guard('JumpRun_IP'), false);
  assert.equal(climb.guard('JumpAir_high_F'), false);
  assert.deepEqual(climb.fallClips(), ['CrouchIdle_loop_1', 'CrouchIdle_end']);
  climb.state = 'leap';
  assert.equal(climb.guard('JumpAir_high_F'), true);
  assert.deepEqual(climb.fallClips(), ['JumpAir_high_F', 'JumpLand']);
  assert.deepEqual(climb.violations.map((v) => v.clip), ['Run_F_IP', 'JumpRun_IP', 'JumpAir_high_F']);
  assert.deepEqual(climb.jumpPlays.map((v) => v.clip), ['JumpAir_high_F']);
  assert.ok(lines.includes('guard: refused Run_F_IP, no running'));
  assert.ok(lines.includes('guard: refused JumpAir_high_F outside a climb jump (state none, task life)'));
  climb.state = 'none';
  const n = lines.length;
  climb.cleanup();
  assert.equal(lines.length, n, 'cleanup with nothing running says nothing');
  for (const kind of ['stepoff', 'wallrun']) {
    [...climb.up({ kind })];
    assert.equal(lines.at(-1), `climb: ${kind} is off, wall climbing is off`);
  }
});

test('the leg reach puts a claw on a point and the frame hook undoes it next frame', async () => {
  const THREE = await lib('three.module.js');
  const { installClimb } = await lib('climb/climb.js');
  const model = new THREE.Group();
  const chain = ['hip_fL', 'leg_fL', 'foot_fL', 'claw_fL'].map((n) => { const b = new THREE.Bone(); b.name = n; return b; });
  chain[1].position.set(0, -10, 0); chain[2].position.set(0, -10, 0); chain[3].position.set(0, -5, 0);
  model.add(chain[0]); chain[0].add(chain[1]); chain[1].add(chain[2]); chain[2].add(chain[3]);
  model.updateMatrixWorld(true);
  const S = { model, log() {}, post() {}, clock: 0, dt: 1 / 30, pose: 'stand', task: { label: 'life' }, support: { kind: 'floor' } };
  const climb = installClimb(S);
  const T = new THREE.Vector3(8, -18, 4);
  const left = climb.pawReach(0, T);
  assert.ok(left < 0.15, `reached within 0.15 (${left})`);
  const bent = chain[0].quaternion.clone();
  assert.ok(!bent.equals(new THREE.Quaternion()));
  climb.afterFrame();   // remembers what the reach left
  climb.afterFrame();   // the clip did not touch the bones: the reach is undone
  assert.ok(chain[0].quaternion.equals(new THREE.Quaternion()));
  // a target on the tip stops at once; a tip on its bone's own origin is skipped
  model.updateMatrixWorld(true);
  const tip = chain[3].getWorldPosition(new THREE.Vector3());
  assert.equal(climb.pawReach(0, tip), 0);
  chain[3].position.set(0, 0, 0);
  model.updateMatrixWorld(true);
  assert.ok(Number.isFinite(climb.pawReach(0, new THREE.Vector3(5, 5, 5), chain[3], [chain[2]])));
});

// A standing rig: a body 28 over the ground, four bent legs of hip, knee, foot and claw, a
// neck and head with a left ear, in a holder turned as the page turns it.
async function legRig({ pins = true } = {}) {
  const THREE = await lib('three.module.js');
  const { makeLayers } = await lib('pet/poselayers.js');
  const bone = (name, parent, at) => { const b = new THREE.Bone(); b.name = name; b.position.set(...at); if (parent) parent.add(b); return b; };
  const root = bone('root', null, [0, 0, 0]);
  const body = bone('Spine_base', root, [0, 28, -10]);
  const chest = bone('spine_04', body, [0, 0, 20]);
  const neck = bone('neck', chest, [0, 4, 4]);
  const head = bone('head', neck, [0, 8, 4]);
  const ear = bone('ear_1L', head, [3, 4, 0]);
  bone('ear_2L', ear, [0.5, 4, 0]);
  for (const [l, parent, x] of [['fL', chest, 5], ['fR', chest, -5], ['bL', body, 8], ['bR', body, -8]]) {
    const hip = bone(`hip_${l}`, parent, [x, 0, 0]);
    const knee = bone(`leg_${l}`, hip, [0, -11, 4]);
    const foot = bone(`foot_${l}`, knee, [0, -11, -5]);
    bone(`claw_${l}`, foot, [0, -6, 2]);
  }
  const model = new THREE.Group();
  model.add(root);
  const holder = new THREE.Group();
  holder.add(model);
  const P = { model, holder, skinned: [], CAT_PX: 100, levelOn: false, pawPinsOn: pins, log() {}, poseAt() {}, clipAction: () => null };
  const L = makeLayers(P);
  const world = (n) => model.getObjectByName(n).getWorldPosition(new THREE.Vector3());
  const place = (yaw) => { holder.rotation.set(TILT, yaw, 0, 'ZXY'); holder.updateMatrixWorld(true); };
  return { THREE, L, P, model, holder, world, place };
}

test('paw pins on a rig: the paws stay on their spots with their own rotation as the body turns, and come off next frame', async () => {
  const { THREE, L, model, world, place } = await legRig();
  const claws = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'];
  const dt = 1 / 30;
  let yaw = LIFE_YAW;
  place(yaw);
  const rest = new Map();
  model.traverse((o) => { if (o.isBone) rest.set(o, o.quaternion.clone()); });
  L.pawPins({ on: true, free: false, dt, down: [true, true, true, true], yaw });
  const spot = claws.map(world);
  for (let f = 0; f < 6; f++) {
    L.takeOff();
    for (const [b, q] of rest) assert.ok(b.quaternion.equals(q), `${b.name} is back as the clip drew it`);
    yaw -= 0.1;
    place(yaw);
    const drawn = claws.map((n) => model.getObjectByName(n).getWorldQuaternion(new THREE.Quaternion()));
    assert.ok(world('claw_fL').distanceTo(spot[0]) > f + 1, 'the turn swings the drawn paw off its spot');
    L.pawPins({ on: true, free: false, dt, down: [true, true, true, true], yaw });
    claws.forEach((n, j) => {
      const now = world(n);
      assert.ok(Math.abs(now.x - spot[j].x) < 0.1, `${n} stays on its spot along the line (${now.x} vs ${spot[j].x})`);
      const q = model.getObjectByName(n).getWorldQuaternion(new THREE.Quaternion());
      assert.ok(q.angleTo(drawn[j]) < 1e-5, `${n} keeps the clip's world rotation`);
    });
    for (const l of ['fL', 'bR']) {
      const len = (a, b) => world(a).distanceTo(world(b));
      near(len(`hip_${l}`, `leg_${l}`), Math.hypot(11, 4), 1e-4, 'no bone stretches');
      near(len(`foot_${l}`, `claw_${l}`), Math.hypot(6, 2), 1e-4);
    }
  }
  assert.ok(L.slack < 1, `the stretched legs hold the turn back (${L.slack})`);
});

test('pawPins false: the paws are drawn as the clip draws them and the turn is never held', async () => {
  const { L, world, place } = await legRig({ pins: false });
  place(LIFE_YAW);
  L.pawPins({ on: true, free: false, dt: 1 / 30, down: [true, true, true, true], yaw: LIFE_YAW });
  place(LIFE_YAW - 0.2);
  const drawn = world('claw_fL');
  L.pawPins({ on: true, free: false, dt: 1 / 30, down: [true, true, true, true], yaw: LIFE_YAW - 0.2 });
  assert.ok(world('claw_fL').distanceTo(drawn) < 1e-9);
  assert.equal(L.slack, 1);
});

test('the scratch reach brings paw and ear together within the caps and is put back', async () => {
  const { THREE, L, model, world, place } = await legRig({ pins: false });
  const hip = model.getObjectByName('hip_bL');
  const neck = model.getObjectByName('neck');
  // the clip's scratch: hind leg swung up and forward, the head bent down to it
  hip.quaternion.setFromEuler(new THREE.Euler(-1.4, 0, 0));
  neck.quaternion.setFromEuler(new THREE.Euler(0.5, 0, 0.5));
  place(LIFE_YAW);
  const hl = world('head').distanceTo(world('ear_1L'));
  const gap0 = world('claw_bL').distanceTo(world('ear_1L')) / hl;
  assert.ok(gap0 > 3.2 && gap0 < 5, `the clip brings the paw into the reach's range (${gap0})`);
  const clipQ = new Map();
  model.traverse((o) => { if (o.isBone) clipQ.set(o.name, o.quaternion.clone()); });
  L.scratchReach({ weight: 1, dt: 1 / 30 });
  const gap1 = world('claw_bL').distanceTo(world('ear_1L')) / hl;
  assert.ok(gap1 < gap0 - 0.5, `paw and ear come together (${gap0} -> ${gap1})`);
  const off = (n) => model.getObjectByName(n).quaternion.angleTo(clipQ.get(n));
  for (const [n, cap] of [['head', 0.25], ['neck', 0.2], ['foot_bL', 0.6], ['leg_bL', 0.9], ['hip_bL', 0.8]]) {
    assert.ok(off(n) <= cap + 1e-6, `${n} within its cap (${off(n)})`);
  }
  assert.ok(off('neck') > 0.01 && off('hip_bL') > 0.01, 'both chains moved');
  L.takeOff();
  model.traverse((o) => { if (o.isBone) assert.ok(o.quaternion.equals(clipQ.get(o.name)), `${o.name} put back`); });
  L.scratchReach({ weight: 0.005, dt: 1 / 30 });
  model.traverse((o) => { if (o.isBone) assert.ok(o.quaternion.equals(clipQ.get(o.name)), 'no reach at no weight'); });
});

// A head with two ears of root, tip and tip end, on a neck that may carry the front legs.
async function earRig({ legsOnNeck = false } = {}) {
  const THREE = await lib('three.module.js');
  const { makeLayers } = await lib('pet/poselayers.js');
  const bone = (name, parent, at) => { const b = new THREE.Bone(); b.name = name; b.position.set(...at); if (parent) parent.add(b); return b; };
  const root = bone('root', null, [0, 0, 0]);
  const neck = bone('neck', root, [0, 30, 10]);
  const neck2 = bone('neck_02', neck, [0, 4, 3]);
  const head = bone('head', neck2, [0, 6, 3]);
  for (const [side, x] of [['L', 3], ['R', -3]]) {
    const r = bone(`ear_1${side}`, head, [x, 3, 0]);
    const t = bone(`Ear_02${side}`, r, [x > 0 ? 1 : -1, -3, 0.5]);
    bone(`Ear_03${side}`, t, [x > 0 ? 0.5 : -0.5, -3, 0.5]);
  }
  if (legsOnNeck) { const hip = bone('hip_fL', neck, [4, -2, 0]); bone('claw_fL', hip, [0, -20, 0]); }
  const model = new THREE.Group();
  model.add(root);
  const holder = new THREE.Group();
  holder.add(model);
  holder.updateMatrixWorld(true);
  const P = { model, holder, skinned: [], CAT_PX: 100, levelOn: false, lookOn: true, log() {}, poseAt() {}, clipAction: () => null };
  const L = makeLayers(P);
  return { THREE, L, P, model, head, neck, neck2 };
}

test('the look turns the neck, or the first bone below it free of the front legs', async () => {
  const plain = await earRig();
  plain.L.setupLook();
  assert.equal(plain.L.look.neck, plain.neck);
  const legs = await earRig({ legsOnNeck: true });
  legs.L.setupLook();
  assert.equal(legs.L.look.neck, legs.neck2);
});

test('hanging ears swing with a shaking head but stop short of the jaw and of flying up', async () => {
  for (const kind of ['hang', 'cat']) {
    const { THREE, L, model, head } = await earRig();
    L.setupEars(kind);
    const end = model.getObjectByName('Ear_03L');
    const rootL = model.getObjectByName('ear_1L');
    const rootR = model.getObjectByName('ear_1R');
    const dirOf = () => end.getWorldPosition(new THREE.Vector3()).sub(rootL.getWorldPosition(new THREE.Vector3())).normalize();
    head.updateMatrixWorld(true);
    const rest = dirOf();
    const mid = rootR.getWorldPosition(new THREE.Vector3()).sub(rootL.getWorldPosition(new THREE.Vector3())).normalize();
    const dt = 1 / 30;
    let most = { inward: 0, rise: 0 };
    let moved = 0;
    for (let f = 0; f < 40; f++) {
      L.takeOff();
      // a shake-off: 7.5 Hz about the head's forward axis, up to 0.3 rad
      head.quaternion.setFromAxisAngle(new THREE.Vector3(0, 0, 1), 0.3 * Math.sin(2 * Math.PI * 7.5 * f * dt));
      head.updateMatrixWorld(true);
      const clip = dirOf();
      L.earSpring(dt);
      head.updateMatrixWorld(true);
      const d = dirOf().sub(clip);
      moved = Math.max(moved, d.length());
      most = { inward: Math.max(most.inward, d.dot(mid)), rise: Math.max(most.rise, d.y) };
    }
    assert.ok(rest.y < 0, 'the ear hangs');
    assert.ok(moved > 0.05, `${kind}: the ear swings (${moved.toFixed(3)})`);
    if (kind === 'hang') {
      assert.ok(most.inward <= 0.15 + 0.01, `inward ${most.inward.toFixed(3)}`);
      assert.ok(most.rise <= 0.35 + 0.01, `rise ${most.rise.toFixed(3)}`);
    } else assert.ok(most.inward > 0.15 + 0.05, `a pricked cat ear has no stop: the same shake swings it further in (${most.inward.toFixed(3)})`);
  }
});
