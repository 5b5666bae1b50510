// Body controls and how they become bone rotations. A clip is a function of time that answers a
// control set; the controls blend as plain numbers, and the legs are solved from paw targets, so a
// planted paw stays exactly where the clip puts it.
import * as THREE from 'three';
import { Pose, solveLeg, SPINE, TAIL, LEGS } from './rig.mjs';

export const clamp = (x, a, b) => Math.max(a, Math.min(b, x));
export const smooth = (x) => { const t = clamp(x, 0, 1); return t * t * (3 - 2 * t); };
export const lerp = (a, b, t) => a + (b - a) * t;
export const frac = (x) => x - Math.floor(x);

// Euler turn: yaw (about up, + turns the nose to the pet's left), pitch (+ nose up), roll (+ the
// right side down).
export function euler(pitch = 0, yaw = 0, roll = 0) {
  const qy = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 1, 0), yaw);
  const qp = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(1, 0, 0), -pitch);
  const qr = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 0, 1), roll);
  return qy.multiply(qp).multiply(qr);
}

// The rest values a clip builds on.
export function restOf(rig) {
  const p = (n) => rig.bones[rig.index.get(n)].pos.clone();
  const legs = {};
  for (const l of LEGS) {
    const claw = p(`claw_${l}`), foot = p(`foot_${l}`);
    legs[l] = { claw, dir: claw.clone().sub(foot).normalize(), hip: p(`hip_${l}`) };
  }
  return { legs, pelvis: p('Spine_base'), head: p('head'), mouth: p('mouth') };
}

// A neutral control set: standing, every paw on its rest place.
export function standControls(rest) {
  const legs = {};
  for (const l of LEGS) legs[l] = { p: rest.legs[l].claw.toArray(), f: rest.legs[l].dir.toArray() };
  return {
    pel: [0, 0, 0], pelRot: [0, 0, 0],
    spine: [0, 0, 0], neck: [0, 0, 0], head: [0, 0, 0],
    mouth: 0,
    ears: [0, 0, 0, 0, 0, 0], earTip: [0, 0],
    tail: [0.05, 0, 0.12, 0, 0, 0], // base lift, base yaw, curl per joint (up), curl sideways, wave, phase
    legs,
  };
}

export function clone(c) { return JSON.parse(JSON.stringify(c)); }

// Blends two control sets (t from a to b); leg targets and directions blend as points.
export function mix(a, b, t) {
  const out = Array.isArray(a) ? [] : {};
  for (const k of Object.keys(a)) {
    const x = a[k], y = b[k];
    if (typeof x === 'number') out[k] = x + (y - x) * t;
    else out[k] = mix(x, y, t);
  }
  return out;
}

// Key sequence: [[time, controls], ...] eased between keys.
export function keys(list, t, ease = smooth) {
  if (t <= list[0][0]) return clone(list[0][1]);
  for (let i = 1; i < list.length; i++) {
    if (t <= list[i][0]) {
      const [t0, a] = list[i - 1], [t1, b] = list[i];
      return mix(a, b, ease((t - t0) / (t1 - t0)));
    }
  }
  return clone(list[list.length - 1][1]);
}

const V3 = (a) => new THREE.Vector3(a[0], a[1], a[2]);

// Turns a control set into a pose. Answers the largest shortfall of a paw from its target.
export function resolve(rig, c, pose = new Pose(rig)) {
  for (const q of pose.q) q.identity();
  pose.pelvisShift.set(c.pel[0], c.pel[1], c.pel[2]);
  pose.local('Spine_base').copy(euler(...c.pelRot));
  const n = SPINE.length;
  for (const s of SPINE) pose.local(s).copy(euler(c.spine[0] / n, c.spine[1] / n, c.spine[2] / n));
  pose.local('neck').copy(euler(...c.neck));
  pose.fk();
  // The head's turn is given in model space, so a clip aims the face wherever the body goes.
  pose.setWorld('head', euler(...c.head));
  pose.local('mouth').copy(euler(-c.mouth, 0, 0));
  pose.local('ear_1L').copy(euler(c.ears[0], c.ears[1], c.ears[2]));
  pose.local('ear_1R').copy(euler(c.ears[3], -c.ears[4], -c.ears[5]));
  pose.local('ear_2L').copy(euler(c.earTip[0], 0, 0));
  pose.local('ear_2R').copy(euler(c.earTip[1], 0, 0));
  const [lift, yaw0, curl, curlY, wave, phase] = c.tail;
  TAIL.forEach((name, i) => {
    const w = wave * Math.sin(phase - i * 0.8) * (0.5 + i * 0.25);
    pose.local(name).copy(euler((i === 0 ? lift : 0) + curl, (i === 0 ? yaw0 : 0) + curlY + w, 0));
  });
  pose.fk();
  let miss = 0;
  for (const l of LEGS) {
    const leg = c.legs[l];
    const front = l[0] === 'f';
    const carrier = pose.wq[pose.i(front ? 'spine_05' : 'Spine_base')];
    const pole = new THREE.Vector3(0, -0.1, front ? -1 : 1).applyQuaternion(carrier);
    miss = Math.max(miss, solveLeg(pose, l, V3(leg.p), V3(leg.f), pole));
  }
  pose.fk();
  return { pose, miss };
}
