// The body mesh: the shapes blended into one smooth surface (a distance field meshed by surface
// nets), skin weights from the shapes' bones, UV charts per shape for the coat pictures, eyes and
// whisker cards. Everything is in the rest pose, model space.
import * as THREE from 'three';

// Exact distance to a round cone (after Inigo Quilez), in the shape's own squashed frame.
function prepShape(s) {
  const a = new THREE.Vector3(...s.a), b = new THREE.Vector3(...s.b);
  const axis = b.clone().sub(a);
  const L = Math.max(axis.length(), 1e-6);
  const w = axis.clone().divideScalar(L);
  const upHint = s.up ? new THREE.Vector3(...s.up) : new THREE.Vector3(0, 1, 0);
  let side = new THREE.Vector3().crossVectors(upHint, w);
  if (side.lengthSq() < 1e-8) side = new THREE.Vector3().crossVectors(new THREE.Vector3(0, 0, 1), w);
  side.normalize();
  const up = new THREE.Vector3().crossVectors(w, side).normalize();
  const r = Math.max(s.ra, s.rb) / Math.min(s.sq[0], s.sq[1]);
  const pad = r + s.k * 2 + 0.01;
  const min = a.clone().min(b).subScalar(pad), max = a.clone().max(b).addScalar(pad);
  return { ...s, A: a, W: w, SIDE: side, UP: up, L, min, max };
}

function roundCone(s, px, py, pz) {
  const dx = px - s.A.x, dy = py - s.A.y, dz = pz - s.A.z;
  const h = dx * s.W.x + dy * s.W.y + dz * s.W.z;
  const sx = (dx * s.SIDE.x + dy * s.SIDE.y + dz * s.SIDE.z) / s.sq[0];
  const sy = (dx * s.UP.x + dy * s.UP.y + dz * s.UP.z) / s.sq[1];
  const q = Math.hypot(sx, sy);
  const { ra, rb, L } = s;
  const bb = (ra - rb) / L;
  const a = Math.sqrt(Math.max(0, 1 - bb * bb));
  const k = -q * bb + h * a; // dot((q,h), (-b, a)) scaled form
  const sc = Math.min(s.sq[0], s.sq[1]);
  let d;
  if (k < 0) d = Math.hypot(q, h) - ra;
  else if (k > a * L) d = Math.hypot(q, h - L) - rb;
  else d = q * a + h * bb - ra;
  return d * sc;
}

function smin(a, b, k) {
  const h = Math.max(k - Math.abs(a - b), 0) / k;
  return Math.min(a, b) - h * h * k * 0.25;
}

export function makeField(shapes) {
  const S = shapes.map(prepShape);
  const field = (x, y, z) => {
    let d = 1;
    for (const s of S) {
      if (x < s.min.x || y < s.min.y || z < s.min.z || x > s.max.x || y > s.max.y || z > s.max.z) continue;
      d = smin(d, roundCone(s, x, y, z), s.k);
    }
    return d;
  };
  return { S, field };
}

// Surface nets over the field: one vertex per cell the surface crosses, one quad per crossed edge.
export function surfaceNets(field, min, max, h) {
  const nx = Math.ceil((max[0] - min[0]) / h) + 1, ny = Math.ceil((max[1] - min[1]) / h) + 1, nz = Math.ceil((max[2] - min[2]) / h) + 1;
  const vals = new Float32Array(nx * ny * nz);
  const at = (i, j, k) => (k * ny + j) * nx + i;
  for (let k = 0; k < nz; k++) for (let j = 0; j < ny; j++) for (let i = 0; i < nx; i++) {
    vals[at(i, j, k)] = field(min[0] + i * h, min[1] + j * h, min[2] + k * h);
  }
  const cellVert = new Int32Array((nx - 1) * (ny - 1) * (nz - 1)).fill(-1);
  const cat = (i, j, k) => (k * (ny - 1) + j) * (nx - 1) + i;
  const pos = [];
  const corners = [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0], [0, 0, 1], [1, 0, 1], [0, 1, 1], [1, 1, 1]];
  const edges = [[0, 1], [2, 3], [4, 5], [6, 7], [0, 2], [1, 3], [4, 6], [5, 7], [0, 4], [1, 5], [2, 6], [3, 7]];
  for (let k = 0; k < nz - 1; k++) for (let j = 0; j < ny - 1; j++) for (let i = 0; i < nx - 1; i++) {
    const v = corners.map(([a, b, c]) => vals[at(i + a, j + b, k + c)]);
    let mask = 0;
    for (let c = 0; c < 8; c++) if (v[c] < 0) mask |= 1 << c;
    if (mask === 0 || mask === 255) continue;
    let sx = 0, sy = 0, sz = 0, n = 0;
    for (const [e0, e1] of edges) {
      if ((v[e0] < 0) === (v[e1] < 0)) continue;
      const t = v[e0] / (v[e0] - v[e1]);
      const c0 = corners[e0], c1 = corners[e1];
      sx += c0[0] + (c1[0] - c0[0]) * t; sy += c0[1] + (c1[1] - c0[1]) * t; sz += c0[2] + (c1[2] - c0[2]) * t; n++;
    }
    cellVert[cat(i, j, k)] = pos.length / 3;
    pos.push(min[0] + (i + sx / n) * h, min[1] + (j + sy / n) * h, min[2] + (k + sz / n) * h);
  }
  const tris = [];
  const quad = (a, b, c, d, flip) => {
    if (a < 0 || b < 0 || c < 0 || d < 0) return;
    if (flip) tris.push(a, c, b, a, d, c); else tris.push(a, b, c, a, c, d);
  };
  for (let k = 1; k < nz - 1; k++) for (let j = 1; j < ny - 1; j++) for (let i = 1; i < nx - 1; i++) {
    const v0 = vals[at(i, j, k)];
    const inside = v0 < 0;
    if (i < nx - 1 && inside !== (vals[at(i + 1, j, k)] < 0)) // x edge: cells around in y,z
      quad(cellVert[cat(i, j - 1, k - 1)], cellVert[cat(i, j, k - 1)], cellVert[cat(i, j, k)], cellVert[cat(i, j - 1, k)], !inside);
    if (inside !== (vals[at(i, j + 1, k)] < 0))
      quad(cellVert[cat(i - 1, j, k - 1)], cellVert[cat(i - 1, j, k)], cellVert[cat(i, j, k)], cellVert[cat(i, j, k - 1)], !inside);
    if (inside !== (vals[at(i, j, k + 1)] < 0))
      quad(cellVert[cat(i - 1, j - 1, k)], cellVert[cat(i, j - 1, k)], cellVert[cat(i, j, k)], cellVert[cat(i - 1, j, k)], !inside);
  }
  return { pos, tris };
}

// Pulls each vertex onto the zero surface along the gradient (surface nets leave them a little off).
export function project(field, pos, h, rounds = 2) {
  const e = h * 0.25;
  const nrm = new Float32Array(pos.length);
  for (let v = 0; v < pos.length; v += 3) {
    let x = pos[v], y = pos[v + 1], z = pos[v + 2];
    let gx = 0, gy = 0, gz = 0;
    for (let r = 0; r <= rounds; r++) {
      const d = field(x, y, z);
      gx = field(x + e, y, z) - field(x - e, y, z);
      gy = field(x, y + e, z) - field(x, y - e, z);
      gz = field(x, y, z + e) - field(x, y, z - e);
      const g = Math.hypot(gx, gy, gz) || 1;
      gx /= g; gy /= g; gz /= g;
      if (r < rounds) { x -= gx * d; y -= gy * d; z -= gz * d; }
    }
    pos[v] = x; pos[v + 1] = y; pos[v + 2] = z;
    nrm[v] = gx; nrm[v + 1] = gy; nrm[v + 2] = gz;
  }
  return nrm;
}

// Skin weights: each shape near the surface point pulls toward its bones, sliding from its start
// bone to its end bone along its length; the four strongest bones are kept.
export function skinWeights(S, boneIndex, px, py, pz) {
  const ds = [];
  let dmin = Infinity;
  for (let i = 0; i < S.length; i++) {
    const s = S[i];
    if (px < s.min.x || py < s.min.y || pz < s.min.z || px > s.max.x || py > s.max.y || pz > s.max.z) continue;
    const d = roundCone(s, px, py, pz);
    ds.push([i, d]);
    if (d < dmin) dmin = d;
  }
  const acc = new Map();
  let owner = -1, best = Infinity;
  for (const [i, d] of ds) {
    const s = S[i];
    const span = Math.max(0.004, s.k * 0.9);
    const x = 1 - (d - dmin) / span;
    if (x <= 0) continue;
    const w = x * x;
    if (d < best) { best = d; owner = i; }
    const h = ((px - s.A.x) * s.W.x + (py - s.A.y) * s.W.y + (pz - s.A.z) * s.W.z) / s.L;
    const t = Math.max(0, Math.min(1, (h - 0.6) / 0.5));
    const tt = t * t * (3 - 2 * t) * (s.bones[0] === s.bones[1] ? 0 : 0.5);
    const b0 = boneIndex.get(s.bones[0]), b1 = boneIndex.get(s.bones[1]);
    acc.set(b0, (acc.get(b0) || 0) + w * (1 - tt));
    if (tt > 0) acc.set(b1, (acc.get(b1) || 0) + w * tt);
  }
  const top = [...acc.entries()].sort((p, q) => q[1] - p[1] || p[0] - q[0]).slice(0, 4);
  const sum = top.reduce((a, e) => a + e[1], 0) || 1;
  const j = [0, 0, 0, 0], w = [0, 0, 0, 0];
  top.forEach((e, k) => { j[k] = e[0]; w[k] = e[1] / sum; });
  return { j, w, owner };
}

export { roundCone, prepShape };
