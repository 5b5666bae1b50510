// Samples clips into keyframe tracks and measures what pet.json tells the pages: the movers' ground
// speeds from their planted paws and the wall run's block.
import * as THREE from 'three';
import { Pose, LEGS } from './rig.mjs';
import { resolve } from './motion.mjs';

export const FPS = 30;

export function sampleClip(rig, name, clip) {
  // Frames at a fixed rate, plus any moment a page holds the clip at (it must be a key).
  const grid = [];
  const fps = clip.fps ?? FPS;
  const steps = Math.max(1, Math.round(clip.len * fps));
  for (let k = 0; k < steps; k++) grid.push(k / fps);
  for (const x of clip.keys ?? []) if (!grid.some((g) => Math.abs(g - x) < 0.004)) grid.push(x);
  grid.sort((a, b) => a - b);
  grid.push(clip.len);
  const n = grid.length;
  const times = new Float32Array(n);
  const rot = rig.bones.map(() => new Float32Array(4 * n));
  const trans = new Float32Array(3 * n);
  const pose = new Pose(rig);
  let miss = 0;
  const prev = rig.bones.map(() => new THREE.Quaternion());
  const pelvis = rig.index.get('Spine_base');
  for (let k = 0; k < n; k++) {
    const t = grid[k];
    times[k] = t;
    const r = resolve(rig, clip.fn(t), pose);
    miss = Math.max(miss, r.miss);
    rig.bones.forEach((b, i) => {
      const q = pose.q[i];
      if (k > 0 && q.dot(prev[i]) < 0) q.set(-q.x, -q.y, -q.z, -q.w);
      prev[i].copy(q);
      rot[i].set([q.x, q.y, q.z, q.w], 4 * k);
    });
    const o = rig.bones[pelvis].offset.clone().add(pose.pelvisShift);
    trans.set([o.x, o.y, o.z], 3 * k);
  }
  const rotMap = new Map();
  rig.bones.forEach((b, i) => { if (b.name !== 'root') rotMap.set(i, rot[i]); });
  return { name, times, rot: rotMap, trans: new Map([[pelvis, trans]]), miss };
}

// Plays a sampled clip on the rig in node (linear keys, like the page's mixer) and answers the pose.
export function poseAt(rig, sampled, t, pose = new Pose(rig)) {
  const { times } = sampled;
  let k = 0;
  while (k < times.length - 2 && times[k + 1] < t) k++;
  const u = Math.max(0, Math.min(1, (t - times[k]) / (times[k + 1] - times[k] || 1)));
  for (const q of pose.q) q.identity();
  const a = new THREE.Quaternion(), b = new THREE.Quaternion();
  for (const [i, arr] of sampled.rot) {
    a.fromArray(arr, 4 * k); b.fromArray(arr, 4 * k + 4);
    pose.q[i].copy(a).slerp(b, u);
  }
  const pelvis = rig.index.get('Spine_base');
  const tr = sampled.trans.get(pelvis);
  const p0 = new THREE.Vector3().fromArray(tr, 3 * k), p1 = new THREE.Vector3().fromArray(tr, 3 * k + 3);
  pose.pelvisShift.copy(p0.lerp(p1, u)).sub(rig.bones[pelvis].offset);
  return pose.fk();
}

// Claw heights and places over a clip, `steps` samples.
export function clawTrack(rig, sampled, len, steps = 120) {
  const pose = new Pose(rig);
  const out = [];
  for (let s = 0; s <= steps; s++) {
    const t = (s / steps) * len;
    poseAt(rig, sampled, t, pose);
    out.push({ t, claws: LEGS.map((l) => pose.worldPos(`claw_${l}`).clone()) });
  }
  return out;
}

// Ground speed from the planted paws: a paw is planted while within `tol` of its lowest height;
// its speed is its backward travel over the planted samples.
export function measureSpeed(rig, sampled, len, tol = 0.003) {
  const track = clawTrack(rig, sampled, len, 240);
  let dist = 0, time = 0;
  LEGS.forEach((_, j) => {
    const low = Math.min(...track.map((s) => s.claws[j].y));
    for (let s = 1; s < track.length; s++) {
      const a = track[s - 1].claws[j], b = track[s].claws[j];
      if (a.y - low < tol && b.y - low < tol) { dist += a.z - b.z; time += track[s].t - track[s - 1].t; }
    }
  });
  return time > 0 ? dist / time : 0;
}

// The worst slide of a planted paw against the body's travel at `speed`, over the clip: for each
// run of planted samples, how far the paw moved on the ground (clip place + speed x time).
export function pawSlide(rig, sampled, len, speed, tol = 0.003) {
  const track = clawTrack(rig, sampled, len, 240);
  let worst = 0;
  LEGS.forEach((_, j) => {
    const low = Math.min(...track.map((s) => s.claws[j].y));
    let start = null;
    for (const s of track) {
      const c = s.claws[j];
      const ground = c.z + speed * s.t;
      if (c.y - low < tol) {
        if (start === null) start = ground;
        worst = Math.max(worst, Math.abs(ground - start));
      } else start = null;
    }
  });
  return worst;
}
