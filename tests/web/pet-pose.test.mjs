// The pose layers' numbers, the layers on a small synthetic rig, and the climb library's clip
// guard, leg reach and frame hook. The three.js parts load from the staged asset root.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import * as PM from '../../web/3d/lib/posemath.js';
import { LIFE_YAW, TILT } from '../../web/3d/lib/petcore.js';
import { assetRoot } from './lib/pages.mjs';

const lib = (f) => import(path.join(assetRoot, '3d/lib', f));
const near = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) <= eps, `${a} is not near ${b}`);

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
  assert.equal(PM.pinSlack([], 40), 1);
  near(PM.pinSlack([0], 40), 1);
  near(PM.pinSlack([12], 40), 0.5);
  near(PM.pinSlack([4, 12], 40), 0.5, 1e-12);
  near(PM.pinSlack([16], 40), 0.06);
  near(PM.stepLift(10, 40, 0.5), Math.min(Math.max(3.5, 3.2), 6));
  near(PM.stepLift(10, 40, 0), 0);
  assert.equal(PM.stillSet([-2, -1, -3, -4], 0), 1, 'all sink: raised until the highest is on the line');
  assert.equal(PM.stillSet([2, 3, 5, 1.5], 0), -1.5, 'all float: lowered until the lowest is on it');
  assert.equal(PM.stillSet([-1, 3, 5, 1.5], 0), 0);
});

// A rig of four claws on a flat body, posed once; the level turn measured as the page does.
async function rig({ hindUp = 0 } = {}) {
  const THREE = await lib('three.module.js');
  const { makeLayers } = await lib('poselayers.js');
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
  const { installClimb } = await lib('climb.js');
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
  const { installClimb } = await lib('climb.js');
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
