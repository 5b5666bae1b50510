// Coat pictures painted in code: the body is rasterised once into the picture's layout (each texel
// learns the rest-pose point and normal it covers), then each coat is a function of that point.
import { LAYOUT } from './layout.mjs';

// Seeded hash noise (deterministic, no state).
function hash3(x, y, z, seed) {
  let h = (x * 374761393 + y * 668265263 + z * 2147483647 + seed * 144665) | 0;
  h = Math.imul(h ^ (h >>> 13), 1274126177);
  h ^= h >>> 16;
  return (h >>> 0) / 4294967296;
}
export function noise3(x, y, z, seed = 1) {
  const xi = Math.floor(x), yi = Math.floor(y), zi = Math.floor(z);
  const xf = x - xi, yf = y - yi, zf = z - zi;
  const s = (t) => t * t * (3 - 2 * t);
  const u = s(xf), v = s(yf), w = s(zf);
  let r = 0;
  for (let c = 0; c < 8; c++) {
    const dx = c & 1, dy = (c >> 1) & 1, dz = (c >> 2) & 1;
    r += hash3(xi + dx, yi + dy, zi + dz, seed) * (dx ? u : 1 - u) * (dy ? v : 1 - v) * (dz ? w : 1 - w);
  }
  return r;
}
export function fbm(x, y, z, seed = 1, oct = 4) {
  let a = 0.5, f = 1, r = 0, n = 0;
  for (let o = 0; o < oct; o++) { r += a * noise3(x * f, y * f, z * f, seed + o * 17); n += a; a *= 0.5; f *= 2.03; }
  return r / n;
}

// Rasterises the body's triangles into an N x N layout.
export function bakeLayout(mesh, N) {
  // shared memory, so painters on worker threads read the layout without copies
  const shared = (T, n) => new T(new SharedArrayBuffer(n * T.BYTES_PER_ELEMENT));
  const chart = shared(Int16Array, N * N).fill(-1);
  const P = shared(Float32Array, N * N * 3), Nn = shared(Float32Array, N * N * 3), F = shared(Float32Array, N * N);
  const { pos, nrm, uv, idx, triPart, furw } = mesh;
  for (let t = 0; t < idx.length / 3; t++) {
    const part = triPart[t];
    if (part < 0) continue;
    const ia = idx[3 * t], ib = idx[3 * t + 1], ic = idx[3 * t + 2];
    const ax = uv[2 * ia] * N, ay = uv[2 * ia + 1] * N, bx = uv[2 * ib] * N, by = uv[2 * ib + 1] * N, cx = uv[2 * ic] * N, cy = uv[2 * ic + 1] * N;
    const x0 = Math.max(0, Math.floor(Math.min(ax, bx, cx) - 1)), x1 = Math.min(N - 1, Math.ceil(Math.max(ax, bx, cx) + 1));
    const y0 = Math.max(0, Math.floor(Math.min(ay, by, cy) - 1)), y1 = Math.min(N - 1, Math.ceil(Math.max(ay, by, cy) + 1));
    const den = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
    if (Math.abs(den) < 1e-12) continue;
    for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) {
      const px = x + 0.5, py = y + 0.5;
      const l0 = ((by - cy) * (px - cx) + (cx - bx) * (py - cy)) / den;
      const l1 = ((cy - ay) * (px - cx) + (ax - cx) * (py - cy)) / den;
      const l2 = 1 - l0 - l1;
      const e = -0.6 / Math.sqrt(Math.abs(den)); // a little past the edge, so seams get colour
      if (l0 < e || l1 < e || l2 < e) continue;
      const k = y * N + x;
      if (chart[k] >= 0 && (l0 < 0 || l1 < 0 || l2 < 0)) continue;
      chart[k] = part;
      for (let c = 0; c < 3; c++) {
        P[3 * k + c] = l0 * pos[3 * ia + c] + l1 * pos[3 * ib + c] + l2 * pos[3 * ic + c];
        Nn[3 * k + c] = l0 * nrm[3 * ia + c] + l1 * nrm[3 * ib + c] + l2 * nrm[3 * ic + c];
      }
      F[k] = l0 * furw[ia] + l1 * furw[ib] + l2 * furw[ic];
    }
  }
  return { N, chart, P, Nn, F };
}

// Fills uncovered texels from covered neighbours, so filtering at chart edges finds coat colour.
function dilate(N, rgba, covered, passes = 6) {
  let cov = covered.slice();
  for (let p = 0; p < passes; p++) {
    const next = cov.slice();
    for (let y = 0; y < N; y++) for (let x = 0; x < N; x++) {
      const k = y * N + x;
      if (cov[k]) continue;
      let r = 0, g = 0, b = 0, n = 0;
      for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
        const xx = x + dx, yy = y + dy;
        if (xx < 0 || yy < 0 || xx >= N || yy >= N) continue;
        const kk = yy * N + xx;
        if (!cov[kk]) continue;
        r += rgba[4 * kk]; g += rgba[4 * kk + 1]; b += rgba[4 * kk + 2]; n++;
      }
      if (n) { rgba[4 * k] = r / n; rgba[4 * k + 1] = g / n; rgba[4 * k + 2] = b / n; next[k] = 1; }
    }
    cov = next;
  }
}

export const mixc = (a, b, t) => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
export const ss = (a, b, x) => { const t = Math.max(0, Math.min(1, (x - a) / (b - a))); return t * t * (3 - 2 * t); };
export const hex = (h) => [parseInt(h.slice(1, 3), 16), parseInt(h.slice(3, 5), 16), parseInt(h.slice(5, 7), 16)];

// Regions of a cat's body every coat reads: how much each point is bib, belly, sock, muzzle...
export function regions(p, n, partName, P) {
  const [x, y, z] = p;
  const s = P.scale;
  const r = {};
  const ax = Math.abs(x) / s, Y = y / s, Z = z / s;
  // the white bib: the chest front and the throat
  r.bib = ss(0.02, -0.03, n[1] + 0.25) * ss(0.06, 0.12, Z) * ss(0.33, 0.27, Y) * ss(0.07, 0.03, ax);
  r.bib = Math.max(r.bib, ['neck'].includes(partName) ? ss(-0.1, -0.5, n[1]) * ss(0.13, 0.17, Z) : 0);
  r.belly = ['rump', 'belly', 'chest'].includes(partName) ? ss(-0.55, -0.85, n[1]) : 0;
  r.sock = ['paw', 'foreleg', 'hock', 'shin', 'arm', 'thigh'].includes(partName) ? ss(0.075, 0.04, Y) : 0;
  const face = ['muzzle', 'chin', 'cheek', 'head'].includes(partName);
  r.muzzle = face ? ss(0.3, 0.34, Z) * ss(0.375, 0.35, Y) + (partName === 'chin' ? 1 : 0) : 0;
  r.muzzle = Math.min(1, r.muzzle);
  r.blaze = face ? ss(0.012, 0.0, ax) * ss(0.29, 0.31, Z) * ss(0.41, 0.37, Y) : 0;
  r.nose = partName === 'nose' ? 1 : 0;
  r.innerEar = partName === 'ear' ? ss(0.25, 0.75, n[2] + 0.6 * Math.sign(x) * n[0]) * ss(0.43, 0.445, Y) * ss(0.495, 0.475, Y) : 0;
  r.earTip = partName === 'ear' ? ss(0.475, 0.495, Y) : 0;
  r.tailTip = partName === 'tail' ? ss(-0.53, -0.57, Z) : 0;
  r.eyeRim = 0;
  const ex = P.eye[0] / s, ey = P.eye[1] / s, ez = P.eye[2] / s;
  if (face) {
    const d = Math.hypot(ax - ex, Y - ey, Z - ez);
    r.eyeRim = ss(0.025, 0.019, d);
  }
  r.lip = face ? ss(0.006, 0.0, Math.abs(Y - 0.343)) * ss(0.29, 0.305, Z) : 0;
  return r;
}

// The five coats: each answers an sRGB colour for a point.
export const COATS = {
  tuxedo: { file: 'bold_tuxedo', eye: ['#9ccf5a', '#3d7a28'], paint(p, n, part, P, R) {
    let c = hex('#1a1a1c');
    const g = fbm(p[0] * 60, p[1] * 60, p[2] * 60, 3);
    c = c.map((v) => v * (0.85 + 0.35 * g));
    const white = Math.max(R.bib, R.belly, R.sock, R.muzzle, R.blaze * 0.9);
    c = mixc(c, hex('#f1efe9').map((v) => v * (0.93 + 0.08 * g)), white);
    c = mixc(c, hex('#d98c9a'), R.innerEar * 0.6);
    c = mixc(c, hex('#2c2224'), R.nose * 0.4 + R.lip * 0.6);
    c = mixc(c, hex('#e49aa3'), R.nose * 0.75);
    c = mixc(c, hex('#0c0c0c'), R.eyeRim * 0.9);
    return c;
  } },
  bw_photo: { file: 'bold_bw_photo', eye: ['#c9c45a', '#7a6a1c'], paint(p, n, part, P, R) {
    const g = fbm(p[0] * 70, p[1] * 70, p[2] * 70, 11);
    const patch = fbm(p[0] * 9 + 3, p[1] * 9, p[2] * 9, 21, 3);
    let black = ss(0.5, 0.55, patch);
    if (part === 'head' || part === 'ear') black = Math.max(black, ss(0.36, 0.4, p[1] / P.scale));
    if (part === 'tail') black = 1;
    black *= 1 - Math.max(R.muzzle, R.bib, R.belly * 0.8, R.sock);
    const w = hex('#ecebe8').map((v) => v * (0.9 + 0.12 * g));
    const b = hex('#18181a').map((v) => v * (0.8 + 0.5 * g));
    let c = mixc(w, b, black);
    c = mixc(c, hex('#cf9aa0'), R.innerEar * 0.55);
    c = mixc(c, hex('#d88f99'), R.nose * 0.8);
    c = mixc(c, hex('#101010'), R.eyeRim * 0.85);
    // greyscale, as in an old photograph
    const l = 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
    return mixc(c, [l, l, l], 0.85 - R.nose * 0.5 - R.innerEar * 0.4);
  } },
  live: { file: 'coat_live', eye: ['#e0a43a', '#9a5a12'], paint(p, n, part, P, R) {
    const s = P.scale;
    const g = fbm(p[0] * 55, p[1] * 55, p[2] * 55, 5);
    const base = hex('#e08a3c'), dark = hex('#a4501c'), cream = hex('#f6dcb4');
    let stripe;
    const [x, y, z] = [p[0] / s, p[1] / s, p[2] / s];
    const wob = (fbm(x * 14, y * 14, z * 14, 9) - 0.5) * 0.9;
    if (part === 'tail') stripe = Math.sin(z * 120 + wob * 4);
    else if (['paw', 'foreleg', 'hock', 'shin', 'arm', 'thigh'].includes(part)) stripe = Math.sin(y * 110 + wob * 4);
    else if (['head', 'cheek', 'ear'].includes(part)) stripe = Math.sin(Math.abs(x) * 260 + y * 60 + wob * 3) * ss(0.4, 0.43, y) + Math.sin(Math.atan2(y - 0.36, Math.abs(x)) * 7 + wob * 3) * ss(0.035, 0.06, Math.abs(x)) * 0.8;
    else stripe = Math.sin(z * 75 + Math.abs(x) * 20 + wob * 5) * ss(-0.3, 0.3, n[1] + 0.2);
    let c = mixc(base.map((v) => v * (0.92 + 0.16 * g)), dark, ss(0.25, 0.75, stripe) * 0.85);
    c = mixc(c, cream, Math.max(R.belly, R.bib * 0.9, R.muzzle * 0.85, R.sock * 0.3));
    c = mixc(c, hex('#e59a8e'), R.innerEar * 0.6);
    c = mixc(c, hex('#d97f74'), R.nose * 0.85);
    c = mixc(c, hex('#5a2a10'), R.eyeRim * 0.8);
    return c;
  } },
  solidwhite: { file: 'bold_solidwhite', eye: ['#7fb8e8', '#2f5f9a'], paint(p, n, part, P, R) {
    const g = fbm(p[0] * 60, p[1] * 60, p[2] * 60, 7);
    let c = hex('#f4f2ec').map((v) => v * (0.94 + 0.07 * g));
    c = mixc(c, hex('#e8b4b8'), R.innerEar * 0.6);
    c = mixc(c, hex('#e3949d'), R.nose * 0.9);
    c = mixc(c, hex('#c9a7a0'), R.eyeRim * 0.6);
    return c;
  } },
  solidblack: { file: 'bold_solidblack', eye: ['#e6c23a', '#a57810'], paint(p, n, part, P, R) {
    const g = fbm(p[0] * 60, p[1] * 60, p[2] * 60, 13);
    let c = hex('#161414').map((v) => v * (0.8 + 0.45 * g));
    c = mixc(c, hex('#3a2c2e'), R.innerEar * 0.5);
    c = mixc(c, hex('#2a2526'), R.nose * 0.9);
    c = mixc(c, hex('#050505'), R.eyeRim * 0.8);
    return c;
  } },
};

// A cat's eye: iris with a vertical slit pupil and a dark rim, filling the eye's square; `round`
// gives a dog's round pupil.
function paintEye(rgba, N, [u0, v0, size], [irisHex, deepHex], round = false) {
  const iris = hex(irisHex), deep = hex(deepHex);
  const x0 = Math.floor(u0 * N), y0 = Math.floor(v0 * N), S = Math.ceil(size * N);
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const dx = (x + 0.5) / S - 0.5, dy = (y + 0.5) / S - 0.5;
    const r = Math.hypot(dx, dy) * 2; // 0 centre, 1 at the square's edge
    const ang = Math.atan2(dy, dx);
    const fib = 0.85 + 0.15 * Math.sin(ang * 37) * Math.sin(ang * 13 + 1);
    let c = mixc(iris, deep, ss(0.15, 0.75, r)).map((v) => v * fib);
    c = mixc(c, [20, 16, 10], ss(0.62, 0.72, r)); // the limbal ring
    const slit = Math.abs(dx) / (0.045 + 0.05 * Math.sqrt(Math.max(0, 1 - (dy / 0.36) ** 2))) ;
    const pupil = round ? ss(0.44, 0.36, r) : ss(1.15, 0.85, slit) * ss(0.4, 0.33, Math.abs(dy));
    c = mixc(c, [6, 6, 8], pupil);
    const k = 4 * ((y0 + y) * N + x0 + x);
    rgba[k] = c[0]; rgba[k + 1] = c[1]; rgba[k + 2] = c[2]; rgba[k + 3] = 255;
  }
}

function paintWhiskerStrip(rgba, N) {
  const W = LAYOUT.whisker;
  const x0 = Math.floor(W.u0 * N) - 2, x1 = Math.ceil(W.u1 * N) + 2, y0 = Math.floor(W.v0 * N) - 2, y1 = Math.ceil(W.v1 * N) + 2;
  const mid = ((W.v0 + W.v1) / 2) * N;
  for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) {
    const k = 4 * (y * N + x);
    const a = ss(3.5, 1.0, Math.abs(y + 0.5 - mid));
    rgba[k] = 238; rgba[k + 1] = 238; rgba[k + 2] = 236; rgba[k + 3] = Math.round(255 * a);
  }
}

// Paints every covered texel by `colourAt(p, n, part)` (the rest-pose point, its normal, the part
// it lies on), fills the gaps round the charts, then draws the eyes (and the whisker strip).
export function paintTexels(bake, chartParts, colourAt, { eye, round = false, whiskers = true }) {
  const { N, chart, P: pos, Nn } = bake;
  const rgba = new Uint8Array(N * N * 4);
  const covered = new Uint8Array(N * N);
  for (let k = 0; k < N * N; k++) {
    rgba[4 * k + 3] = 255;
    const ch = chart[k];
    if (ch < 0) continue;
    const p = [pos[3 * k], pos[3 * k + 1], pos[3 * k + 2]];
    const nl = Math.hypot(Nn[3 * k], Nn[3 * k + 1], Nn[3 * k + 2]) || 1;
    const n = [Nn[3 * k] / nl, Nn[3 * k + 1] / nl, Nn[3 * k + 2] / nl];
    const c = colourAt(p, n, chartParts[ch].part);
    rgba[4 * k] = Math.max(0, Math.min(255, Math.round(c[0])));
    rgba[4 * k + 1] = Math.max(0, Math.min(255, Math.round(c[1])));
    rgba[4 * k + 2] = Math.max(0, Math.min(255, Math.round(c[2])));
    covered[k] = 1;
  }
  dilate(N, rgba, covered);
  paintEye(rgba, N, LAYOUT.eyes.L, eye, round);
  paintEye(rgba, N, LAYOUT.eyes.R, eye, round);
  if (whiskers) paintWhiskerStrip(rgba, N);
  return rgba;
}

export function paintCoat(bake, coat, P, chartParts) {
  return paintTexels(bake, chartParts, (p, n, part) => coat.paint(p, n, part, P, regions(p, n, part, P)), { eye: coat.eye });
}

// Tangent-space fur normals: fine strands along each chart's length (v), a softer version for
// the solid coats.
export function paintNormal(bake, { strength = 1, seed = 31 } = {}) {
  const { N, chart } = bake;
  const h = new Float32Array(N * N);
  for (let y = 0; y < N; y++) for (let x = 0; x < N; x++) {
    const k = y * N + x;
    if (chart[k] < 0) continue;
    const u = x / N, v = y / N;
    h[k] = 0.6 * noise3(u * 420, v * 70, 0.5, seed) + 0.3 * noise3(u * 900, v * 140, 1.5, seed + 1) + 0.25 * fbm(u * 60, v * 60, 2.5, seed + 2, 3);
  }
  const rgba = new Uint8Array(N * N * 4);
  for (let y = 0; y < N; y++) for (let x = 0; x < N; x++) {
    const k = y * N + x;
    let nx = 0, ny = 0;
    if (chart[k] >= 0) {
      const hx = h[y * N + Math.min(N - 1, x + 1)] - h[y * N + Math.max(0, x - 1)];
      const hy = h[Math.min(N - 1, y + 1) * N + x] - h[Math.max(0, y - 1) * N + x];
      nx = -hx * 1.6 * strength; ny = hy * 1.6 * strength;
    }
    const l = Math.hypot(nx, ny, 1);
    rgba[4 * k] = Math.round((nx / l * 0.5 + 0.5) * 255);
    rgba[4 * k + 1] = Math.round((ny / l * 0.5 + 0.5) * 255);
    rgba[4 * k + 2] = Math.round((1 / l * 0.5 + 0.5) * 255);
    rgba[4 * k + 3] = 255;
  }
  return rgba;
}
