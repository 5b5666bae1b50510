// Assembles the skinned body mesh: the meshed surface with UV charts packed into the coat picture's
// layout, the eyes and the whisker cards. Returns plain arrays ready for the glTF writer, plus the
// chart records the coat painter bakes through.
import * as THREE from 'three';
import { makeField, surfaceNets, project, skinWeights } from './body.mjs';
import { LAYOUT } from './layout.mjs';

export { LAYOUT };

const FUR = { ear: 0.35, nose: 0, paw: 0.55, muzzle: 0.6, chin: 0.7 };

function uvFrame(s) {
  // Seams go where they are least seen: under the torso and tail, on a leg's inner side, at the
  // back of the head; the head wraps around the up axis so the face is one piece.
  const head = ['head', 'cheek', 'muzzle', 'chin', 'nose'].includes(s.part);
  let axis, seam;
  if (head) { axis = new THREE.Vector3(0, 1, 0); seam = new THREE.Vector3(0, 0, -1); }
  else {
    axis = s.W.clone();
    if (['rump', 'belly', 'chest', 'neck', 'tail'].includes(s.part)) seam = new THREE.Vector3(0, -1, 0);
    else if (s.part === 'ear') seam = new THREE.Vector3(0, 0, -1);
    else seam = new THREE.Vector3(-(s.side || 1), 0, 0);
  }
  seam.addScaledVector(axis, -seam.dot(axis));
  if (seam.lengthSq() < 1e-6) seam.set(1, 0, 0).addScaledVector(axis, -axis.x);
  seam.normalize();
  const other = new THREE.Vector3().crossVectors(axis, seam).normalize();
  const centre = head ? new THREE.Vector3(0, 0, 0).copy(s.A).add(s.W.clone().multiplyScalar(s.L / 2)) : s.A.clone();
  const radius = (s.ra + s.rb) / 2 * (s.sq[0] + s.sq[1]) / 2;
  return { axis, seam, other, centre, radius };
}

function chartUV(f, p) {
  const d = p.clone().sub(f.centre);
  const h = d.dot(f.axis);
  const x = d.dot(f.seam), y = d.dot(f.other);
  let t = Math.atan2(y, x) / (2 * Math.PI);
  if (t < 0) t += 1;
  return [t * 2 * Math.PI * f.radius, h];
}

export function buildBody(shapes, rig, P, { cell = 0.0068 } = {}) {
  const { S, field } = makeField(shapes);
  const min = [Infinity, Infinity, Infinity], max = [-Infinity, -Infinity, -Infinity];
  for (const s of S) for (let c = 0; c < 3; c++) {
    min[c] = Math.min(min[c], s.min.getComponent(c)); max[c] = Math.max(max[c], s.max.getComponent(c));
  }
  const nets = surfaceNets(field, min, max, cell);
  const pos = nets.pos;
  const nrm = project(field, pos, cell);
  const V = pos.length / 3;
  const P3 = (i) => new THREE.Vector3(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]);
  const N3 = (i) => new THREE.Vector3(nrm[3 * i], nrm[3 * i + 1], nrm[3 * i + 2]);

  // Orient every triangle outward (its face normal along the field's gradient).
  const tris = nets.tris;
  for (let t = 0; t < tris.length; t += 3) {
    const a = P3(tris[t]), b = P3(tris[t + 1]), c = P3(tris[t + 2]);
    const fn = b.clone().sub(a).cross(c.clone().sub(a));
    const gn = N3(tris[t]).add(N3(tris[t + 1])).add(N3(tris[t + 2]));
    if (fn.dot(gn) < 0) { const x = tris[t + 1]; tris[t + 1] = tris[t + 2]; tris[t + 2] = x; }
  }

  const skin = [];
  for (let i = 0; i < V; i++) skin.push(skinWeights(S, rig.index, pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]));

  // Each triangle belongs to the chart of the shape nearest its centre.
  const frames = S.map(uvFrame);
  const triChart = [];
  for (let t = 0; t < tris.length; t += 3) {
    const c = P3(tris[t]).add(P3(tris[t + 1])).add(P3(tris[t + 2])).divideScalar(3);
    let o = skinWeights(S, rig.index, c.x, c.y, c.z).owner;
    if (o < 0) o = skin[tris[t]].owner;
    triChart.push(o);
  }
  // Chart-space UVs per triangle corner, the wrap seam mended per triangle.
  const cornerUV = [];
  const charts = S.map(() => ({ min: [Infinity, Infinity], max: [-Infinity, -Infinity], tris: [] }));
  for (let t = 0, n = 0; t < tris.length; t += 3, n++) {
    const ch = triChart[n];
    const f = frames[ch];
    const uv = [0, 1, 2].map((k) => chartUV(f, P3(tris[t + k])));
    const circ = 2 * Math.PI * f.radius;
    const us = uv.map((q) => q[0]);
    if (Math.max(...us) - Math.min(...us) > circ / 2) for (const q of uv) if (q[0] < circ / 2) q[0] += circ;
    cornerUV.push(uv);
    const C = charts[ch];
    C.tris.push(n);
    for (const q of uv) {
      C.min[0] = Math.min(C.min[0], q[0]); C.min[1] = Math.min(C.min[1], q[1]);
      C.max[0] = Math.max(C.max[0], q[0]); C.max[1] = Math.max(C.max[1], q[1]);
    }
  }
  // Shelf-pack the charts below the reserved band at one texel density.
  const used = charts.map((c, i) => ({ i, w: c.max[0] - c.min[0], h: c.max[1] - c.min[1] })).filter((c) => c.tris !== 0 && charts[c.i].tris.length);
  used.sort((a, b) => b.h - a.h || a.i - b.i);
  const pad = 5 / 1024;
  let scale = 3;
  let place;
  for (;;) {
    place = new Map();
    let x = pad, y = LAYOUT.charts.v0, rowH = 0, ok = true;
    for (const c of used) {
      const w = c.w * scale, h = c.h * scale;
      if (x + w + pad > 1) { x = pad; y += rowH + pad; rowH = 0; }
      if (y + h + pad > 1 || w + 2 * pad > 1) { ok = false; break; }
      place.set(c.i, [x, y]);
      x += w + pad; rowH = Math.max(rowH, h);
    }
    if (ok) break;
    scale *= 0.97;
  }

  // Split vertices per chart, write the final arrays.
  const out = { pos: [], nrm: [], uv: [], joints: [], weights: [], furw: [], idx: [], triPart: [] };
  const remap = new Map();
  const partOf = S.map((s) => s.part);
  const pushVert = (vi, u, v, furw) => {
    out.pos.push(pos[3 * vi], pos[3 * vi + 1], pos[3 * vi + 2]);
    out.nrm.push(nrm[3 * vi], nrm[3 * vi + 1], nrm[3 * vi + 2]);
    out.uv.push(u, v);
    out.joints.push(...skin[vi].j);
    out.weights.push(...skin[vi].w);
    out.furw.push(furw);
    return out.pos.length / 3 - 1;
  };
  for (let t = 0, n = 0; t < tris.length; t += 3, n++) {
    const ch = triChart[n];
    const [ox, oy] = place.get(ch);
    const C = charts[ch];
    for (let k = 0; k < 3; k++) {
      const vi = tris[t + k];
      const q = cornerUV[n][k];
      const u = ox + (q[0] - C.min[0]) * scale, v = oy + (C.max[1] - q[1]) * scale;
      const key = `${vi}:${ch}:${q[0] > 2 * Math.PI * frames[ch].radius ? 1 : 0}`;
      let ni = remap.get(key);
      if (ni === undefined) {
        const own = skin[vi].owner >= 0 ? partOf[skin[vi].owner] : partOf[ch];
        ni = pushVert(vi, u, v, FUR[own] ?? 1);
        remap.set(key, ni);
      }
      out.idx.push(ni);
    }
    out.triPart.push(ch);
  }
  const bodyVerts = out.pos.length / 3;
  addEyes(out, rig, P);
  const eyeVerts = out.pos.length / 3;
  if (P.whiskers !== false) addWhiskers(out, rig, P);
  return { ...out, bodyVerts, eyeVerts, charts: S.map((s, i) => ({ part: s.part, side: s.side || 0, placed: place.has(i) })),
    texelScale: scale, cellCount: V };
}

// An eyeball per side, carried wholly by its eye bone; its front maps onto that eye's picture.
function addEyes(out, rig, P) {
  const R = P.eyeR ?? 0.0165 * P.scale;
  const [ex, ey, ez] = P.eyeAim ?? [0.32, 0.05, 1];
  for (const side of ['L', 'R']) {
    const bone = rig.index.get(`eye${side}`);
    const c = rig.bones[bone].pos;
    const fwd = new THREE.Vector3(side === 'L' ? ex : -ex, ey, ez).normalize();
    const right = new THREE.Vector3().crossVectors(new THREE.Vector3(0, 1, 0), fwd).normalize();
    const up = new THREE.Vector3().crossVectors(fwd, right);
    const [u0, v0, size] = LAYOUT.eyes[side];
    const rows = 12, cols = 20;
    const base = out.pos.length / 3;
    for (let r = 0; r <= rows; r++) {
      const th = (r / rows) * Math.PI; // 0 at the front pole
      for (let k = 0; k <= cols; k++) {
        const ph = (k / cols) * 2 * Math.PI;
        const d = fwd.clone().multiplyScalar(Math.cos(th))
          .addScaledVector(right, Math.sin(th) * Math.cos(ph)).addScaledVector(up, Math.sin(th) * Math.sin(ph));
        const p = c.clone().addScaledVector(d, R);
        out.pos.push(p.x, p.y, p.z);
        out.nrm.push(d.x, d.y, d.z);
        const rr = Math.min(1, th / (Math.PI * 0.62)) * 0.5;
        out.uv.push(u0 + size * (0.5 + rr * Math.cos(ph)), v0 + size * (0.5 - rr * Math.sin(ph)));
        out.joints.push(bone, 0, 0, 0);
        out.weights.push(1, 0, 0, 0);
        out.furw.push(0);
      }
    }
    for (let r = 0; r < rows; r++) for (let k = 0; k < cols; k++) {
      const a = base + r * (cols + 1) + k, b = a + 1, cc = a + cols + 1, d = cc + 1;
      out.idx.push(a, cc, b, b, cc, d);
      out.triPart.push(-1, -1);
    }
  }
}

// Whisker cards: thin strips from the muzzle, carried by the head; each column of a card shares
// one u so the page can draw the card as a line.
function addWhiskers(out, rig, P) {
  const head = rig.index.get('head');
  const W = LAYOUT.whisker;
  const cols = 7;
  const spread = [[0.34, 0.1], [0.18, -0.05], [0.02, -0.2]]; // [forward lean, up] per whisker
  let n = 0;
  for (const side of [1, -1]) {
    spread.forEach(([fw, upw], i) => {
      const [wx, wy, wz] = P.whiskerRoot ?? [0.024, 0.357, 0.302];
      const root = new THREE.Vector3(wx * side, 0, wz).multiplyScalar(P.scale);
      root.y = (wy - i * 0.005) * P.scale;
      const dir = new THREE.Vector3(side, upw, fw).normalize();
      const len = (0.105 - i * 0.008) * P.scale;
      const base = out.pos.length / 3;
      for (let k = 0; k < cols; k++) {
        const s = k / (cols - 1);
        const p = root.clone().addScaledVector(dir, len * s);
        p.y -= 0.018 * P.scale * s * s; // a soft droop
        const u = W.u0 + (W.u1 - W.u0) * (0.02 + 0.96 * s) + n * 0.0001;
        for (const row of [0, 1]) {
          out.pos.push(p.x, p.y + (row ? -0.0012 : 0.0012) * P.scale, p.z);
          out.nrm.push(0, 0, 1);
          out.uv.push(Number(u.toFixed(4)), row ? W.v1 - 0.004 : W.v0 + 0.004);
          out.joints.push(head, 0, 0, 0);
          out.weights.push(1, 0, 0, 0);
          out.furw.push(0);
        }
      }
      for (let k = 0; k < cols - 1; k++) {
        const a = base + 2 * k, b = a + 1, c = a + 2, d = a + 3;
        out.idx.push(a, b, c, c, b, d);
        out.triPart.push(-2, -2);
      }
      n++;
    });
  }
}
