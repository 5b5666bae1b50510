#!/usr/bin/env node
// The dogs' and the lion's proportions, measured on their bodies as built (rest pose, standing):
// head length over skull width, muzzle over skull length (front and back of the stop), leg
// length over chest depth (floor to brisket over brisket to withers), and how far each pair of
// dogs' standing side outlines differ at equal height (pixels in one outline but not the other,
// as a share of the two outlines' union, at the shift that makes them closest).
//
//   node art/measure-dogs.mjs [--only ID,ID...] [--json]
import { buildBones } from './quadruped/rig.mjs';
import { buildBody } from './quadruped/mesh.mjs';
import { dogParams, dogShapes } from './quadruped/dog.mjs';
import { lionParams, lionShapes, lionMane } from './beasts/lion.mjs';
import { withNeck } from './beasts/beast.mjs';
import { PACK_PETS } from './pets/index.mjs';

const HEAD = new Set(['head', 'cheek', 'muzzle', 'jowl', 'chin', 'nose', 'brow']);
const SKULL = new Set(['head', 'cheek']);
const OUTLINE_PX = 240; // the outlines' standing height

function model(id) {
  const pet = PETS[id];
  if (pet.family === 'lion') {
    const P = lionParams(pet);
    const rig = buildBones(P);
    const mesh = buildBody(lionShapes(P), rig, P);
    const mane = lionMane(withNeck(buildBones(P), P.neckChain).rig, P);
    return { P, rig, mesh, extra: mane };
  }
  const P = dogParams(pet);
  const rig = buildBones(P);
  return { P, rig, mesh: buildBody(dogShapes(P), rig, P), extra: null };
}

// Per body vertex the part of the shape that made it (from the triangles' charts).
function vertexParts(mesh) {
  const part = new Array(mesh.bodyVerts).fill(null);
  for (let t = 0; t < mesh.triPart.length; t++) {
    const name = mesh.charts[mesh.triPart[t]]?.part;
    for (let c = 0; c < 3; c++) { const v = mesh.idx[3 * t + c]; if (v < mesh.bodyVerts && !part[v]) part[v] = name; }
  }
  return part;
}

function measure({ P, rig, mesh }) {
  const parts = vertexParts(mesh);
  const pos = mesh.pos;
  const sel = (test) => { const out = []; for (let i = 0; i < mesh.bodyVerts; i++) if (test(parts[i], i)) out.push(i); return out; };
  const ax = (ids, a) => ids.map((i) => pos[3 * i + a]);
  const head = sel((p) => HEAD.has(p));
  const hz = ax(head, 2);
  const back = Math.min(...hz), nose = Math.max(...hz);
  const width = 2 * Math.max(...ax(sel((p) => SKULL.has(p)), 0).map(Math.abs));
  const eyeZ = P.stop[2];
  let floor = Infinity;
  for (let i = 0; i < mesh.bodyVerts; i++) floor = Math.min(floor, pos[3 * i + 1]);
  // the chest over the front legs: withers on top, brisket below
  const sz = rig.bones[rig.index.get('hip_fL')].pos.z;
  const chest = sel((p, i) => (p === 'chest' || p === 'belly') && Math.abs(pos[3 * i + 2] - sz) < 0.035);
  const cy = ax(chest, 1);
  const withers = Math.max(...cy), brisket = Math.min(...cy);
  // the standing body without its legs and tail: its middle's height and half its height, as
  // shares of the standing height (the Hoop's body at the ring moves with it)
  const LEGS = new Set(['arm', 'foreleg', 'paw', 'thigh', 'shin', 'hock', 'tail']);
  let top = -Infinity, lo = Infinity, hi = -Infinity;
  for (let i = 0; i < mesh.bodyVerts; i++) {
    const y = pos[3 * i + 1];
    if (parts[i] !== 'tail') top = Math.max(top, y);
    if (!LEGS.has(parts[i])) { lo = Math.min(lo, y); hi = Math.max(hi, y); }
  }
  const H = top - floor;
  return {
    band: [((lo + hi) / 2 - floor) / H, (hi - lo) / 2 / H],
    headToWidth: (nose - back) / width,
    muzzleToSkull: (nose - eyeZ) / (eyeZ - back),
    legToChest: (brisket - floor) / (withers - brisket), chestDepth: withers - brisket,
  };
}

// The standing side outline at OUTLINE_PX tall (floor to the top of the head or ears): a bitmap in
// z (across) and y (up), feet on the bottom row, the body box's middle in the middle.
function outline({ mesh, extra }, W = 400) {
  const parts = vertexParts(mesh);
  const polys = [{ pos: mesh.pos, idx: mesh.idx, n: mesh.bodyVerts }];
  if (extra) polys.push({ pos: extra.pos, idx: extra.idx, n: extra.pos.length / 3 });
  let y0 = Infinity, y1 = -Infinity, z0 = Infinity, z1 = -Infinity;
  for (let i = 0; i < mesh.bodyVerts; i++) {
    y0 = Math.min(y0, mesh.pos[3 * i + 1]);
    if (parts[i] !== 'tail') { y1 = Math.max(y1, mesh.pos[3 * i + 1]); z0 = Math.min(z0, mesh.pos[3 * i + 2]); z1 = Math.max(z1, mesh.pos[3 * i + 2]); }
  }
  const k = OUTLINE_PX / (y1 - y0);
  const H = OUTLINE_PX + 40;
  const px = new Uint8Array(W * H);
  const X = (z) => (z - (z0 + z1) / 2) * k + W / 2, Y = (y) => H - 1 - (y - y0) * k;
  for (const m of polys) {
    for (let t = 0; t < m.idx.length; t += 3) {
      const [a, b, c] = [m.idx[t], m.idx[t + 1], m.idx[t + 2]];
      if (a >= m.n || b >= m.n || c >= m.n) continue;
      const ax = X(m.pos[3 * a + 2]), ay = Y(m.pos[3 * a + 1]), bx = X(m.pos[3 * b + 2]), by = Y(m.pos[3 * b + 1]), cx = X(m.pos[3 * c + 2]), cy = Y(m.pos[3 * c + 1]);
      const den = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
      if (Math.abs(den) < 1e-9) continue;
      const xa = Math.max(0, Math.floor(Math.min(ax, bx, cx))), xb = Math.min(W - 1, Math.ceil(Math.max(ax, bx, cx)));
      const ya = Math.max(0, Math.floor(Math.min(ay, by, cy))), yb = Math.min(H - 1, Math.ceil(Math.max(ay, by, cy)));
      for (let y = ya; y <= yb; y++) for (let x = xa; x <= xb; x++) {
        const l0 = ((by - cy) * (x + 0.5 - cx) + (cx - bx) * (y + 0.5 - cy)) / den;
        const l1 = ((cy - ay) * (x + 0.5 - cx) + (ax - cx) * (y + 0.5 - cy)) / den;
        if (l0 >= 0 && l1 >= 0 && 1 - l0 - l1 >= 0) px[y * W + x] = 1;
      }
    }
  }
  return { W, H, px };
}

// How much of the eyes shows from straight in front: the eye pixels nearest the viewer over all
// the eyes' pixels.
function eyesShown({ mesh }, px = 600) {
  const n = mesh.idx.length / 3;
  let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
  for (let i = 0; i < mesh.pos.length / 3; i++) {
    x0 = Math.min(x0, mesh.pos[3 * i]); x1 = Math.max(x1, mesh.pos[3 * i]); y0 = Math.min(y0, mesh.pos[3 * i + 1]); y1 = Math.max(y1, mesh.pos[3 * i + 1]);
  }
  const k = px / (y1 - y0), W = Math.ceil((x1 - x0) * k) + 2, H = px + 2;
  const depth = new Float32Array(W * H).fill(-Infinity), eye = new Uint8Array(W * H), all = new Uint8Array(W * H);
  for (let t = 0; t < n; t++) {
    if (mesh.triPart[t] === -2) continue;
    const isEye = mesh.triPart[t] === -1;
    const v = [0, 1, 2].map((c) => mesh.idx[3 * t + c]);
    const [a, b, c] = v.map((i) => [(mesh.pos[3 * i] - x0) * k, (y1 - mesh.pos[3 * i + 1]) * k, mesh.pos[3 * i + 2]]);
    const den = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
    if (Math.abs(den) < 1e-12) continue;
    for (let y = Math.max(0, Math.floor(Math.min(a[1], b[1], c[1]))); y <= Math.min(H - 1, Math.ceil(Math.max(a[1], b[1], c[1]))); y++) {
      for (let x = Math.max(0, Math.floor(Math.min(a[0], b[0], c[0]))); x <= Math.min(W - 1, Math.ceil(Math.max(a[0], b[0], c[0]))); x++) {
        const l0 = ((b[1] - c[1]) * (x + 0.5 - c[0]) + (c[0] - b[0]) * (y + 0.5 - c[1])) / den;
        const l1 = ((c[1] - a[1]) * (x + 0.5 - c[0]) + (a[0] - c[0]) * (y + 0.5 - c[1])) / den;
        const l2 = 1 - l0 - l1;
        if (l0 < 0 || l1 < 0 || l2 < 0) continue;
        const z = l0 * a[2] + l1 * b[2] + l2 * c[2], q = y * W + x;
        if (isEye) all[q] = 1;
        if (z > depth[q]) { depth[q] = z; eye[q] = isEye ? 1 : 0; }
      }
    }
  }
  let shown = 0, total = 0;
  for (let q = 0; q < W * H; q++) { shown += eye[q]; total += all[q]; }
  return shown / (total || 1);
}

// Pixels in one outline but not the other over their union, at the across shift (within 20 px)
// that makes it least.
function outlineDifference(a, b) {
  let best = 1;
  for (let s = -20; s <= 20; s++) {
    let xor = 0, or = 0;
    for (let y = 0; y < a.H; y++) for (let x = 0; x < a.W; x++) {
      const p = a.px[y * a.W + x], xs = x - s, q = xs >= 0 && xs < b.W ? b.px[y * b.W + xs] : 0;
      if (p || q) or++;
      if (p !== q) xor++;
    }
    best = Math.min(best, xor / or);
  }
  return best;
}

const at = process.argv.indexOf('--only');
const ids = at > 0 ? process.argv[at + 1].split(',') : [...PACK_PETS.filter((x) => x.startsWith('dog-')), 'lion-c2'];
const PETS = Object.fromEntries(await Promise.all(ids.map(async (id) => [id, (await import(`./pets/${id}.mjs`)).default])));
const rows = [];
const lines = {};
for (const id of ids) {
  const m = model(id);
  rows.push({ id, ...measure(m), eyes: eyesShown(m) });
  lines[id] = outline(m);
}
const f = (x) => x.toFixed(2).padStart(6);
console.log(`${'pet'.padEnd(18)} head/width muzzle/skull leg/chest eyes shown  body band mid, half`);
for (const r of rows) {
  console.log(`${r.id.padEnd(18)} ${f(r.headToWidth)}     ${f(r.muzzleToSkull)}      ${f(r.legToChest)}  ${(r.eyes * 100).toFixed(0).padStart(4)} %     ${r.band.map((x) => x.toFixed(3)).join(', ')}`);
}
const dogs = ids.filter((x) => x.startsWith('dog-'));
const pairs = [];
for (let i = 0; i < dogs.length; i++) for (let j = i + 1; j < dogs.length; j++) pairs.push([dogs[i], dogs[j], outlineDifference(lines[dogs[i]], lines[dogs[j]])]);
pairs.sort((p, q) => p[2] - q[2]);
if (pairs.length) {
  console.log('closest outlines (share of the union in one but not the other):');
  for (const [a, b, d] of pairs.slice(0, 8)) console.log(`  ${a} ~ ${b}: ${(d * 100).toFixed(1)} %`);
  console.log(`least pairwise difference: ${(pairs[0][2] * 100).toFixed(1)} % (${pairs[0][0]} ~ ${pairs[0][1]}); pairs under 10 %: ${pairs.filter((p) => p[2] < 0.1).length}`);
}
if (lines['lion-c2'] && dogs.length) {
  const near = dogs.map((d) => [d, outlineDifference(lines['lion-c2'], lines[d])]).sort((p, q) => p[1] - q[1])[0];
  console.log(`lion's closest dog outline: ${near[0]} ${(near[1] * 100).toFixed(1)} %`);
}
if (process.argv.includes('--json')) console.log(JSON.stringify({ rows, pairs }));
