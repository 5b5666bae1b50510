// Small rigs for the flock models: a bone table, meshes skinned to one or two bones, and clips
// sampled from pose functions. Every bone's rest rotation is the identity, so a clip's rotation
// of a bone is its turn away from the rest pose, in its parent's axes (which are the model's).
import * as THREE from 'three';
import { randomSource } from '../../web/3d/lib/flocks/flockmath.js';

export const FPS = 30;

// bones: [[name, parent name or null, rest position in model space]]
export function makeRig(table) {
  const index = new Map(table.map((b, i) => [b[0], i]));
  const bones = table.map(([name, parent, pos]) => {
    const p = new THREE.Vector3(...pos);
    const pi = parent === null ? -1 : index.get(parent);
    if (pi === undefined) throw new Error(`rig: no parent ${parent} for ${name}`);
    const off = pi < 0 ? p.clone() : p.clone().sub(new THREE.Vector3(...table[pi][2]));
    return { name, parentIndex: pi, pos: p, offset: off };
  });
  return { bones, index };
}

// A mesh under construction: vertices carry up to two bones with weights.
export class MeshBuilder {
  constructor(rig) { this.rig = rig; this.pos = []; this.nrm = []; this.uv = []; this.joints = []; this.weights = []; this.idx = []; }
  vertex(p, n, uv, bones) {
    const b = bones.length ? bones : [['', 1]];
    const j = [0, 0, 0, 0];
    const w = [0, 0, 0, 0];
    let sum = 0;
    b.slice(0, 4).forEach(([name, wt], k) => { j[k] = this.rig.index.get(name) ?? 0; w[k] = wt; sum += wt; });
    this.pos.push(p[0], p[1], p[2]);
    const l = Math.hypot(n[0], n[1], n[2]) || 1;
    this.nrm.push(n[0] / l, n[1] / l, n[2] / l);
    this.uv.push(uv[0], uv[1]);
    this.joints.push(...j);
    this.weights.push(...w.map((x) => x / sum));
    return this.pos.length / 3 - 1;
  }
  tri(a, b, c) { this.idx.push(a, b, c); }
  // A grid of (nu + 1) x (nv + 1) vertices from f(u, v) -> {p, n, uv, bones}; `wrap` joins u's ends.
  grid(nu, nv, f, { flip = false } = {}) {
    const base = this.pos.length / 3;
    for (let j = 0; j <= nv; j++) {
      for (let i = 0; i <= nu; i++) {
        const v = f(i / nu, j / nv);
        this.vertex(v.p, v.n, v.uv, v.bones);
      }
    }
    const at = (i, j) => base + j * (nu + 1) + i;
    for (let j = 0; j < nv; j++) {
      for (let i = 0; i < nu; i++) {
        if (flip) { this.tri(at(i, j), at(i, j + 1), at(i + 1, j)); this.tri(at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)); }
        else { this.tri(at(i, j), at(i + 1, j), at(i, j + 1)); this.tri(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)); }
      }
    }
  }
  build() {
    return { pos: this.pos, nrm: this.nrm, uv: this.uv, joints: this.joints, weights: this.weights, idx: this.idx };
  }
}

export const quat = (x, y, z, order = 'XYZ') => new THREE.Quaternion().setFromEuler(new THREE.Euler(x, y, z, order));

// Samples a clip: fn(t) -> {rot: {bone: Quaternion}, trans: {bone: [x, y, z] offset from rest},
// scale: {bone: [x, y, z]}}.
// Bones a pose leaves out stay at rest, so every clip moves every bone it ever touches.
export function sampleClip(rig, name, len, fn, { fps = FPS } = {}) {
  const steps = Math.max(1, Math.round(len * fps));
  const times = [];
  for (let k = 0; k <= steps; k++) times.push((k / steps) * len);
  const poses = times.map((t) => fn(t));
  const rotBones = new Set();
  const transBones = new Set();
  const scaleBones = new Set();
  for (const p of poses) {
    for (const b of Object.keys(p.rot || {})) rotBones.add(b);
    for (const b of Object.keys(p.trans || {})) transBones.add(b);
    for (const b of Object.keys(p.scale || {})) scaleBones.add(b);
  }
  const rot = new Map();
  const trans = new Map();
  for (const b of [...rotBones].sort()) {
    const bi = rig.index.get(b);
    if (bi === undefined) throw new Error(`clip ${name}: no bone ${b}`);
    const out = new Float32Array(4 * times.length);
    let prev = null;
    poses.forEach((p, k) => {
      const q = (p.rot && p.rot[b]) ? p.rot[b].clone() : new THREE.Quaternion();
      if (prev && prev.dot(q) < 0) q.set(-q.x, -q.y, -q.z, -q.w);
      out.set([q.x, q.y, q.z, q.w], 4 * k);
      prev = q;
    });
    rot.set(bi, out);
  }
  for (const b of [...transBones].sort()) {
    const bi = rig.index.get(b);
    const o = rig.bones[bi].offset;
    const out = new Float32Array(3 * times.length);
    poses.forEach((p, k) => {
      const d = (p.trans && p.trans[b]) || [0, 0, 0];
      out.set([o.x + d[0], o.y + d[1], o.z + d[2]], 3 * k);
    });
    trans.set(bi, out);
  }
  const scale = new Map();
  for (const b of [...scaleBones].sort()) {
    const out = new Float32Array(3 * times.length);
    poses.forEach((p, k) => out.set((p.scale && p.scale[b]) || [1, 1, 1], 3 * k));
    scale.set(rig.index.get(b), out);
  }
  return { name, times: new Float32Array(times), rot, trans, scale };
}

export const smooth = (x) => { const c = Math.min(1, Math.max(0, x)); return c * c * (3 - 2 * c); };
export const lerp = (a, b, s) => a + (b - a) * s;
export const slerp = (a, b, s) => a.clone().slerp(b, s);

// The pages' own seeded source (Mulberry32), for painting.
export const mulberry32 = (seed) => randomSource(seed);
