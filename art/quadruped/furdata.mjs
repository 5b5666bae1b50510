// The fur undercoat's data for a generated body, measured on the mesh as written: per vertex the
// hair's length, its comb direction on the skin (tangent and bitangent) and where fur grows; the
// strand direction in the coat picture's UV space; and the eyes' mask picture.
import { bakeLayout } from './paint.mjs';
import { LAYOUT } from './mesh.mjs';
import { encodePng } from '../lib/image.mjs';

const HEAD = new Set(['head', 'cheek', 'muzzle', 'chin', 'nose']);
// bones whose hair lies back toward the tail; every other bone's runs from it toward its child
const BACKWARD = /^(root|Spine_base|spine_\d+|neck|head|mouth|eye[LR])$/;

// Hair lengths in model units (the body is about 0.49 tall): a short velvet coat.
export const FUR_LEN = { base: 0.0062, tail: 0.0072, leg: 0.0048 };

const norm = (v) => { const l = Math.hypot(v[0], v[1], v[2]) || 1; return [v[0] / l, v[1] / l, v[2] / l]; };
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

// Each bone's hair direction in the rest pose.
function boneFlow(rig) {
  return rig.bones.map((b, i) => {
    if (BACKWARD.test(b.name)) return [0, 0, -1];
    const child = rig.bones.findIndex((c) => c.parentIndex === i);
    const from = child >= 0 ? b.pos : rig.bones[b.parentIndex].pos;
    const to = child >= 0 ? rig.bones[child].pos : b.pos;
    return norm([to.x - from.x, to.y - from.y, to.z - from.z]);
  });
}

// mesh: the body as written ({pos, nrm, uv, joints, weights, furw, idx}); rig: its bones.
// Answers { json (the sidecar), files: {name: bytes} }.
// `charted`: the mesh the UV charts were laid out on (the same UVs), when `mesh` was thinned from it.
export function furSidecar(mesh, rig, { prefix = 'panther.fur', body = 'body.glb', options = {}, charted = mesh } = {}) {
  const n = mesh.pos.length / 3;
  const flow = boneFlow(rig);
  const len = new Float32Array(n), tb = new Float32Array(6 * n), w = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    let f = [0, 0, 0];
    for (let k = 0; k < 4; k++) {
      const wt = mesh.weights[4 * i + k];
      const d = flow[mesh.joints[4 * i + k]];
      f = [f[0] + wt * d[0], f[1] + wt * d[1], f[2] + wt * d[2]];
    }
    const N = norm([mesh.nrm[3 * i], mesh.nrm[3 * i + 1], mesh.nrm[3 * i + 2]]);
    let T = [f[0] - dot(f, N) * N[0], f[1] - dot(f, N) * N[1], f[2] - dot(f, N) * N[2]];
    if (Math.hypot(...T) < 1e-4) T = cross(N, Math.abs(N[1]) < 0.9 ? [0, 1, 0] : [1, 0, 0]);
    T = norm(T);
    const B = norm(cross(N, T));
    tb.set([...T, ...B].map((v) => Math.fround(Number(v.toFixed(5)))), 6 * i);
    const fw = mesh.furw[i];
    const main = rig.bones[mesh.joints[4 * i]]?.name ?? '';
    const base = /^tail/.test(main) ? FUR_LEN.tail : /^(leg|foot|claw)_/.test(main) ? FUR_LEN.leg : FUR_LEN.base;
    len[i] = fw > 0 ? Math.fround(Number((base * Math.min(1, fw)).toFixed(6))) : 0;
    w[i] = fw > 0 ? 1 : 0;
  }
  const files = {
    [`${prefix}.len.f32`]: Buffer.from(len.buffer),
    [`${prefix}.tb.f32`]: Buffer.from(tb.buffer),
    [`${prefix}.w.f32`]: Buffer.from(w.buffer),
    [`${prefix}.uvflow.png`]: uvFlow(charted, 128),
  };
  const json = {
    version: 1, kind: 'shell undercoat', verts: n,
    len: `${prefix}.len.f32`, tb: `${prefix}.tb.f32`, w: `${prefix}.w.f32`, uvflow: `${prefix}.uvflow.png`,
    body, options,
    preset: 'velvet', lengths: FUR_LEN,
  };
  return { json, files };
}

// The strand direction in UV space: the body's charts run along their limb in v, the head's wrap
// round it in u (red and green, 0..255 for -1..1).
function uvFlow(mesh, N) {
  const bake = bakeLayout(mesh, N);
  const rgba = new Uint8Array(N * N * 4);
  for (let k = 0; k < N * N; k++) {
    const ch = bake.chart[k];
    const head = ch >= 0 && HEAD.has(mesh.charts[ch].part);
    rgba.set(head ? [255, 128, 128, 255] : [128, 255, 128, 255], 4 * k);
  }
  return encodePng(N, N, rgba);
}

// Red 255 over both eyes' squares of the coat picture (one texel wider all round), 0 elsewhere.
export function eyesMask(N = 128) {
  const rgba = new Uint8Array(N * N * 4);
  for (let k = 0; k < N * N; k++) rgba[4 * k + 3] = 255;
  for (const [u0, v0, size] of Object.values(LAYOUT.eyes)) {
    for (let y = Math.floor(v0 * N) - 1; y <= Math.floor((v0 + size) * N) + 1; y++) {
      for (let x = Math.floor(u0 * N) - 1; x <= Math.floor((u0 + size) * N) + 1; x++) rgba[4 * (y * N + x)] = 255;
    }
  }
  return encodePng(N, N, rgba);
}
