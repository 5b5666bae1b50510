// The quadruped skeleton: bone names the pet pages bind to, rest positions from a parameter set,
// forward kinematics and the leg solver every clip is posed with.
//
// Model space: y up, the pet faces +z, its left side is +x; lengths in model units. Every bone's
// rest rotation is the identity, so a bone's local rotation is its turn away from the rest pose.
import * as THREE from 'three';

const V = (a) => new THREE.Vector3(a[0], a[1], a[2]);

export const LEGS = ['fL', 'fR', 'bL', 'bR'];
export const SPINE = ['spine_02', 'spine_03', 'spine_04', 'spine_05'];
export const TAIL = ['tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05'];

// Builds the bone table from a parameter set: [{name, parent, pos (rest, model space)}], parents first.
export function buildBones(P) {
  const bones = [];
  const add = (name, parent, pos) => bones.push({ name, parent, pos: V(pos) });
  add('root', null, [0, 0, 0]);
  add('Spine_base', 'root', P.pelvis);
  let prev = 'Spine_base';
  SPINE.forEach((n, i) => { add(n, prev, P.spine[i]); prev = n; });
  add('neck', 'spine_05', P.neck);
  add('head', 'neck', P.head);
  add('mouth', 'head', P.mouth);
  for (const s of ['L', 'R']) {
    const m = s === 'L' ? 1 : -1;
    const mir = (p) => [p[0] * m, p[1], p[2]];
    add(`eye${s}`, 'head', mir(P.eye));
    add(`ear_1${s}`, 'head', mir(P.ear[0]));
    add(`ear_2${s}`, `ear_1${s}`, mir(P.ear[1]));
  }
  for (const s of ['L', 'R']) {
    const m = s === 'L' ? 1 : -1;
    const mir = (p) => [p[0] * m, p[1], p[2]];
    for (const [end, parent, chain] of [['f', 'spine_05', P.front], ['b', 'Spine_base', P.hind]]) {
      add(`hip_${end}${s}`, parent, mir(chain[0]));
      add(`leg_${end}${s}`, `hip_${end}${s}`, mir(chain[1]));
      add(`foot_${end}${s}`, `leg_${end}${s}`, mir(chain[2]));
      add(`claw_${end}${s}`, `foot_${end}${s}`, mir(chain[3]));
    }
  }
  prev = 'Spine_base';
  TAIL.forEach((n, i) => { add(n, prev, P.tail[i]); prev = n; });
  add('tail_end', 'tail_05', P.tail[5]);
  const index = new Map(bones.map((b, i) => [b.name, i]));
  for (const b of bones) {
    b.parentIndex = b.parent === null ? -1 : index.get(b.parent);
    b.offset = b.parent === null ? b.pos.clone() : b.pos.clone().sub(bones[b.parentIndex].pos);
  }
  return { bones, index };
}

// A pose: local rotations (quaternions) per bone plus the pelvis's translation off its rest place.
export class Pose {
  constructor(rig) {
    this.rig = rig;
    this.q = rig.bones.map(() => new THREE.Quaternion());
    this.pelvisShift = new THREE.Vector3();
    this.wq = rig.bones.map(() => new THREE.Quaternion());
    this.wp = rig.bones.map(() => new THREE.Vector3());
  }
  i(name) { return this.rig.index.get(name); }
  local(name) { return this.q[this.i(name)]; }
  // World (model-space) rotations and positions of every bone up to and including `upTo` order.
  fk() {
    const { bones } = this.rig;
    for (let k = 0; k < bones.length; k++) {
      const b = bones[k];
      if (b.parentIndex < 0) {
        this.wq[k].copy(this.q[k]);
        this.wp[k].copy(b.offset);
        continue;
      }
      const pq = this.wq[b.parentIndex];
      this.wq[k].copy(pq).multiply(this.q[k]);
      const off = b.offset.clone();
      if (b.name === 'Spine_base') off.add(this.pelvisShift);
      this.wp[k].copy(off.applyQuaternion(pq)).add(this.wp[b.parentIndex]);
    }
    return this;
  }
  // Sets a bone's world rotation (the parent's world rotation must be current).
  setWorld(name, wq) {
    const k = this.i(name);
    const b = this.rig.bones[k];
    const pq = b.parentIndex < 0 ? new THREE.Quaternion() : this.wq[b.parentIndex];
    this.q[k].copy(pq.clone().invert().multiply(wq));
    this.wq[k].copy(wq);
  }
  worldPos(name) { return this.wp[this.i(name)]; }
}

const _from = new THREE.Vector3();
const _q = new THREE.Quaternion();

// Turns bone `name` (world) so its rest direction toward `childName` points along `dir`, keeping
// the least twist from its parent.
function aimBone(pose, name, childName, dir) {
  const k = pose.i(name);
  const b = pose.rig.bones[k];
  const pq = b.parentIndex < 0 ? new THREE.Quaternion() : pose.wq[b.parentIndex];
  _from.copy(pose.rig.bones[pose.i(childName)].offset).normalize().applyQuaternion(pq);
  _q.setFromUnitVectors(_from, dir.clone().normalize());
  pose.setWorld(name, _q.clone().multiply(pq));
}

// Places a leg: the claw tip on `target`, the foot bone (paw or hock to toe) along `footDir`, and
// the middle joint bent toward `pole`. Answers how far the tip stays short (0 when reached).
export function solveLeg(pose, leg, target, footDir, pole) {
  const hip = `hip_${leg}`, knee = `leg_${leg}`, foot = `foot_${leg}`, claw = `claw_${leg}`;
  const bones = pose.rig.bones;
  const L1 = bones[pose.i(knee)].offset.length();
  const L2 = bones[pose.i(foot)].offset.length();
  const L3 = bones[pose.i(claw)].offset.length();
  pose.fk();
  const J0 = pose.worldPos(hip).clone();
  const fd = footDir.clone().normalize();
  const ankle = target.clone().addScaledVector(fd, -L3);
  const toA = ankle.clone().sub(J0);
  let d = toA.length();
  const dir = toA.clone().divideScalar(d || 1);
  const dmax = L1 + L2 - 1e-5, dmin = Math.abs(L1 - L2) + 1e-5;
  const dc = Math.min(dmax, Math.max(dmin, d));
  const ca = (L1 * L1 + dc * dc - L2 * L2) / (2 * L1 * dc);
  const a = Math.acos(Math.max(-1, Math.min(1, ca)));
  const bend = pole.clone().addScaledVector(dir, -pole.dot(dir));
  if (bend.lengthSq() < 1e-12) bend.set(0, 0, 1).addScaledVector(dir, -dir.z);
  bend.normalize();
  const kneeP = J0.clone().addScaledVector(dir, L1 * Math.cos(a)).addScaledVector(bend, L1 * Math.sin(a));
  const ankleP = J0.clone().addScaledVector(dir, dc);
  aimBone(pose, hip, knee, kneeP.clone().sub(J0));
  pose.fk();
  aimBone(pose, knee, foot, ankleP.clone().sub(kneeP));
  pose.fk();
  aimBone(pose, foot, claw, fd);
  pose.fk();
  return pose.worldPos(claw).distanceTo(target);
}

export { aimBone };
