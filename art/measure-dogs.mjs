#!/usr/bin/env node
// The dogs' and the lion's proportions, measured on their bodies as built (rest pose, standing):
// head length over skull width, muzzle over skull length (front and back of the eye line), leg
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
  const eyeZ = rig.bones[rig.index.get('eyeL')].pos.z;
  let floor = Infinity;
  for (let i = 0; i < mesh.bodyVerts; i++) floor = Math.min(floor, pos[3 * i + 1]);
  // the chest over the front legs: withers on top, brisket below
  const sz = rig.bones[rig.index.get('hip_fL')].pos.z;
  const chest = sel((p, i) => (p === 'chest' || p === 'belly') && Math.abs(pos[3 * i + 2] - sz) < 0.035);
  const cy = ax(chest, 1);
  const withers = Math.max(...cy), brisket = Math.min(...cy);
  return {
    headToWidth: (nose - back) / width,
    muzzleToSkull: (nose - eyeZ) / (eyeZ - back),
    legToChest: (brisket - floor) / (withers - brisket),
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
  rows.push({ id, ...measure(m) });
  lines[id] = outline(m);
}
const f = (x) => x.toFixed(2).padStart(6);
console.log(`${'pet'.padEnd(18)} head/width muzzle/skull leg/chest`);
for (const r of rows) console.log(`${r.id.padEnd(18)} ${f(r.headToWidth)}     ${f(r.muzzleToSkull)}      ${f(r.legToChest)}`);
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
