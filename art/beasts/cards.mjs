// Hair cards and their pictures: a card is a strip from a root along a direction, tapering, bending
// under its own weight, skinned to the nearest bones of a chain; the pictures are strands with
// see-through gaps and tips, in eight columns so neighbouring cards differ.
import * as THREE from 'three';
import { fbm, noise3, hex, mixc, ss } from '../quadruped/paint.mjs';

const V = (a) => new THREE.Vector3(a[0], a[1], a[2]);

// Weights toward the bones of a chain (each bone the segment to the next): the two nearest, by
// inverse squared distance.
export function chainWeights(rig, names) {
  const at = (n) => rig.bones[rig.index.get(n)].pos;
  const segs = names.map((n, i) => [rig.index.get(n), at(n), i + 1 < names.length ? at(names[i + 1]) : at(n)]);
  const line = new THREE.Line3(), q = new THREE.Vector3();
  return (p) => {
    const d = segs.map(([j, a, b]) => {
      if (a.distanceToSquared(b) < 1e-12) return [j, a.distanceTo(p)];
      line.set(a, b);
      line.closestPointToPoint(p, true, q);
      return [j, q.distanceTo(p)];
    }).sort((x, y) => x[1] - y[1] || x[0] - y[0]).slice(0, 2);
    const w = d.map(([, x]) => 1 / (x * x + 1e-6));
    const sum = w[0] + (w[1] ?? 0);
    return { j: [d[0][0], d[1]?.[0] ?? 0, 0, 0], w: [w[0] / sum, (w[1] ?? 0) / sum, 0, 0] };
  };
}

// One card: rows + 1 pairs of vertices from the root to the tip, u across its picture column,
// v from 0 at the root to 1 at the tip (vScale/vFrom place v in a band of the picture).
export function card({ root, dir, len, width, rows, across, droop = 0, u, weights, vFrom = 0, vScale = 1, taper = 0.5 }) {
  const d = V(dir).normalize();
  const a = V(across);
  a.addScaledVector(d, -a.dot(d));
  if (a.lengthSq() < 1e-8) a.set(1, 0, 0).addScaledVector(d, -d.x);
  a.normalize();
  const n = new THREE.Vector3().crossVectors(d, a).normalize();
  const out = { pos: [], nrm: [], uv: [], joints: [], weights: [], idx: [] };
  const r0 = V(root);
  for (let k = 0; k <= rows; k++) {
    const s = k / rows;
    const c = r0.clone().addScaledVector(d, len * s);
    c.y -= droop * len * s * s;
    const half = (width / 2) * (1 - taper * s);
    for (const side of [0, 1]) {
      const p = c.clone().addScaledVector(a, side ? half : -half);
      out.pos.push(p.x, p.y, p.z);
      out.nrm.push(n.x, n.y, n.z);
      out.uv.push(side ? u[1] : u[0], vFrom + vScale * s);
      const w = weights(p, s);
      out.joints.push(...w.j);
      out.weights.push(...w.w);
    }
    if (k < rows) {
      const b = 2 * k;
      out.idx.push(b, b + 2, b + 1, b + 1, b + 2, b + 3);
    }
  }
  return out;
}

// Joins pieces into one mesh.
export function merge(pieces) {
  const out = { pos: [], nrm: [], uv: [], joints: [], weights: [], idx: [] };
  for (const p of pieces) {
    const base = out.pos.length / 3;
    for (const k of ['pos', 'nrm', 'uv', 'joints', 'weights']) for (const x of p[k]) out[k].push(x);
    for (const i of p.idx) out.idx.push(base + i);
  }
  return out;
}

// Strands: RGBA, w x h, eight columns; `band` [v0, v1] limits them to part of the picture (the rest
// left as it is), tips thin out past `tipFrom`.
export function paintStrands(rgba, w, h, { base, tip, dark, seed = 3, band = [0, 1], tipFrom = 0.6 }) {
  const B = hex(base), T = hex(tip ?? base), D = hex(dark ?? base);
  for (let y = Math.floor(band[0] * h); y < Math.ceil(band[1] * h); y++) {
    const v = (y + 0.5) / h;
    const s = (v - band[0]) / (band[1] - band[0]);
    for (let x = 0; x < w; x++) {
      const col = (x % (w / 8)) / (w / 8);
      const strand = noise3(x * 0.9, s * 3, seed, seed) * 0.6 + noise3(x * 2.3, s * 8, seed + 1, seed + 1) * 0.4;
      const len = 0.75 + 0.35 * noise3(x * 0.7, 0.5, seed + 2, seed + 2);
      let a = ss(0.35, 0.55, strand) * ss(len, len - 0.25, s * (1 - tipFrom) + tipFrom * s * s) * ss(0.0, 0.12, col) * ss(1.0, 0.88, col);
      a = Math.max(a, ss(0.12, 0.0, s) * ss(0.0, 0.12, col) * ss(1.0, 0.88, col));
      const g = fbm(x * 0.2, s * 4, seed + 5, seed + 5, 3);
      let c = mixc(B, T, ss(0.3, 1, s));
      c = mixc(c, D, ss(0.55, 0.3, strand) * 0.6 + (1 - g) * 0.25);
      const k = 4 * (y * w + x);
      rgba[k] = c[0]; rgba[k + 1] = c[1]; rgba[k + 2] = c[2]; rgba[k + 3] = Math.round(255 * Math.min(1, a * 1.15));
    }
  }
  return rgba;
}

// Plain fur for a band of the picture (a tail's skin): opaque, grained along v.
export function paintFur(rgba, w, h, { base, dark, seed = 9, band = [0, 1] }) {
  const B = hex(base), D = hex(dark ?? base);
  for (let y = Math.floor(band[0] * h); y < Math.ceil(band[1] * h); y++) {
    for (let x = 0; x < w; x++) {
      const g = noise3(x * 1.7, y * 0.3, seed, seed);
      const c = mixc(B, D, 0.35 * g + 0.2 * fbm(x * 0.05, y * 0.05, seed + 1, seed + 1, 3));
      const k = 4 * (y * w + x);
      rgba[k] = c[0]; rgba[k + 1] = c[1]; rgba[k + 2] = c[2]; rgba[k + 3] = 255;
    }
  }
  return rgba;
}

// An eye's picture, filling the square: iris fading to a dark rim, a round pupil, the limbal ring.
export function paintEyePicture(N, { iris, deep, pupil = 0.42 }) {
  const rgba = new Uint8Array(N * N * 4);
  const I = hex(iris), Dp = hex(deep);
  for (let y = 0; y < N; y++) for (let x = 0; x < N; x++) {
    const dx = (x + 0.5) / N - 0.5, dy = (y + 0.5) / N - 0.5;
    const r = Math.hypot(dx, dy * 1.25) * 2;
    const fib = 0.85 + 0.15 * Math.sin(Math.atan2(dy, dx) * 31);
    let c = mixc(I, Dp, ss(0.2, 0.8, r)).map((v) => v * fib);
    c = mixc(c, [14, 10, 8], ss(0.62, 0.74, r));
    c = mixc(c, [5, 5, 6], ss(pupil + 0.04, pupil - 0.04, r));
    const k = 4 * (y * N + x);
    rgba[k] = c[0]; rgba[k + 1] = c[1]; rgba[k + 2] = c[2]; rgba[k + 3] = 255;
  }
  return rgba;
}
