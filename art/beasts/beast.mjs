// The horse and the lion: each a skeleton family of its own, written as its source models are laid
// out: bones under the model's own names (the page renames them, web/3d/lib/beasts/bigbeasts.js), the
// model's own clips, and several meshes: the body (the page's coat), the see-through hair, the
// lion's tail with its tuft, and the eyes. Built on the quadruped machinery in the page's bone names
// (the clips' poses, the sampling, the measures), renamed as they are written.
import fs from 'node:fs';
import path from 'node:path';
import * as THREE from 'three';
import { NodeIO } from '@gltf-transform/core';
import { buildBones } from '../quadruped/rig.mjs';
import { catClips } from '../quadruped/clips.mjs';
import { buildQuadruped, measureWallrun, MOVERS } from '../quadruped/build.mjs';
import { measureSpeed } from '../quadruped/sample.mjs';
import { bakeLayout } from '../quadruped/paint.mjs';
import { paintAll } from '../quadruped/paint-all.mjs';
import { LAYOUT } from '../quadruped/mesh.mjs';
import { smooth } from '../quadruped/motion.mjs';
import { writeRigged } from '../lib/gltf.mjs';
import { thinMesh } from '../lib/thin.mjs';
import { encodePng, encodeWebp } from '../lib/image.mjs';
import { posed, picture } from '../pets/cat-dodozir-pictures.mjs';
import { rigTable } from '../../web/3d/lib/beasts/bigbeasts.js';
import { horseParams, horseShapes, horseHair } from './horse.mjs';
import { lionParams, lionShapes, lionMane, lionTail } from './lion.mjs';
import { merge, paintStrands, paintFur, paintEyePicture } from './cards.mjs';
import { writeRoar } from './roar.mjs';

const TEX = 512;
const FITTED = '2026-12-14';
const MODEL_FILE = 'body.glb';
// the page rescales the whole model to this height; the models are made that tall
export const HEIGHT = 0.7;

// The model's own clips, each made from a clip of the quadrupeds' table (or one of the few below).
export const CLIPS = {
  horse: {
    Idle1: 'Idle_1', idle2: 'Idle_2', Lookaround: 'Idle_4', Idle4: 'Idle_3', Stand1: 'still', Stand2: 'Idle_6', Stand7: 'Idle_7',
    Stand8: 'Idle_5_loop', Walk1: 'Walk_F_IP', RunL: 'Walk_L_IP', RunR: 'Walk_R_IP', WalkR: 'Walk_R_IP', Walk2: 'Crouch_F_IP',
    Run1: 'Trot_F_IP', Runfast: 'Run_F_IP', Eat1: 'Eating', Play1: 'toss', Atk: 'Attack_F', Injured1: 'Hit_F',
    // the wall run's: the pull up over a window top, the spring and the flight
    BackStand: 'JumpUp3_end_IP', Jump2: 'JumpStart_bank', Jump4: 'JumpAir_bank',
  },
  lion: {
    Idle: 'Idle_1', Idle_LR: 'Idle_4', Walk: 'Walk_F_IP', Walk_L: 'Walk_L_IP', Walk_R: 'Walk_R_IP', Run: 'Run_F_IP', Roar: 'roar',
    Run_L: 'Walk_L_IP', Run_R: 'Walk_R_IP', Landing: 'JumpUp3_end_IP',
  },
};

// Bone names outside the page's table, per kind (the page's name -> the model's, before the prefix).
const OWN_BONES = {
  horse: { root: 'root', spine_02: 'spine', spine_03: 'ribs', spine_05: 'spine2', neck_1: 'neck1', neck_2: 'neck2', neck_3: 'neck3',
    mouth: 'jaw', eyeL: 'l_eye', eyeR: 'r_eye', ear_1L: 'l_ear', ear_2L: 'l_ear1', ear_1R: 'r_ear', ear_2R: 'r_ear1', tail_05: 'tail4', tail_end: 'tail5' },
  lion: { root: 'root', spine_02: 'spine', spine_03: 'ribs', spine_05: 'spine2', neck_1: 'neck1',
    mouth: '=bone001', eyeL: 'l_eye', eyeR: 'r_eye', ear_1L: 'l_ear', ear_2L: 'l_ear1', ear_1R: 'r_ear', ear_2R: 'r_ear1', tail_05: '=bone007', tail_end: '=bone008' },
};
const PREFIX = { horse: 'bip01_horse_', lion: 'bip001_' };

// The page's bone name -> the model's, for every bone of a kind's rig.
export function modelBoneNames(kind) {
  const out = Object.fromEntries(Object.entries(rigTable(kind)).map(([model, page]) => [page, model]));
  for (const [page, own] of Object.entries(OWN_BONES[kind])) out[page] = own.startsWith('=') ? own.slice(1) : PREFIX[kind] + own;
  return out;
}

const FAMILY = {
  horse: { params: horseParams, shapes: horseShapes, clipOpts: { mealStep: 0.2, walkTail: [0.25, 0, 0.02, 0, 0, 0], bankLeap: true } },
  lion: { params: lionParams, shapes: lionShapes, clipOpts: { mealStep: 0.2, walkTail: [0.1, 0, 0.03, 0, 0, 0] } },
};

// Bones added between the neck and the head (rotation-free in every clip, so the clips' head turns
// stay as they are): a rig with them, parents first.
export function withNeck(rig, chain) {
  const list = rig.bones.map((b) => ({ name: b.name, parent: b.parent, pos: b.pos.clone() }));
  const at = list.findIndex((b) => b.name === 'neck');
  const extra = chain.map((p, i) => ({ name: `neck_${i + 1}`, parent: i ? `neck_${i}` : 'neck', pos: new THREE.Vector3(...p) }));
  list.splice(at + 1, 0, ...extra);
  list.find((b) => b.name === 'head').parent = extra.length ? extra[extra.length - 1].name : 'neck';
  const index = new Map(list.map((b, i) => [b.name, i]));
  for (const b of list) {
    b.parentIndex = b.parent === null ? -1 : index.get(b.parent);
    b.offset = b.parent === null ? b.pos.clone() : b.pos.clone().sub(list[b.parentIndex].pos);
  }
  const old = rig.bones.map((b) => index.get(b.name));
  return { rig: { bones: list, index }, old };
}

// The few clips the quadrupeds' table lacks, made over its standing idle.
function ownClips(table) {
  const idle = table.Idle_1.fn;
  return {
    still: { len: 1, loop: true, fn: () => idle(0) },
    toss: { len: 1.6, loop: false, fn: (t) => {
      const c = idle(t), k = Math.sin(Math.PI * Math.min(1, t / 1.6)), w = Math.sin((2 * Math.PI * t) / 0.8);
      c.head[0] += 0.4 * w * k; c.neck[0] += 0.2 * w * k; c.ears[0] -= 0.3 * k; c.ears[3] -= 0.3 * k;
      return c;
    } },
    roar: { len: 2.2, loop: false, fn: (t) => {
      const c = idle(t), k = smooth(t / 0.4) * smooth((2.2 - t) / 0.6);
      c.mouth += 0.62 * k; c.head[0] += 0.3 * k; c.neck[0] += 0.12 * k; c.pel[2] -= 0.01 * k; c.spine[0] -= 0.05 * k;
      c.ears[0] -= 0.45 * k; c.ears[3] -= 0.45 * k;
      return c;
    } },
  };
}

export function buildBeast(pet) {
  const kind = pet.family;
  const fam = FAMILY[kind];
  const params = fam.params(pet);
  const shapes = fam.shapes(params);
  const wanted = new Set(Object.values(CLIPS[kind]));
  const clips = (rig, rest, speeds, opts) => {
    const all = catClips(rig, rest, speeds, opts);
    const own = ownClips(all);
    const table = {};
    for (const n of wanted) table[n] = all[n] ?? own[n];
    if (!table.Idle_1) table.Idle_1 = all.Idle_1;
    return table;
  };
  const q = buildQuadruped({ params, shapes: () => shapes, clips, speeds: pet.speed, height: HEIGHT, clipOpts: fam.clipOpts });
  // the hair and the tail, made on the rig in working size (with the neck's own bones)
  const work = withNeck(buildBones(params), params.neckChain).rig;
  const parts = kind === 'horse' ? { hair: merge(horseHair(work, params)) } : { hair: lionMane(work, params), tail: lionTail(work, params) };
  for (const m of Object.values(parts)) grow(m.pos, q.scale);
  // the whole model, hair and all, stands HEIGHT tall (the page's rescale then leaves it as it is)
  let lo = Infinity, hi = -Infinity;
  for (const arr of [q.mesh.pos, ...Object.values(parts).map((m) => m.pos)]) for (let i = 1; i < arr.length; i += 3) { lo = Math.min(lo, arr[i]); hi = Math.max(hi, arr[i]); }
  const k = HEIGHT / (hi - lo);
  for (const b of q.rig.bones) { b.pos.multiplyScalar(k); b.offset.multiplyScalar(k); }
  for (const arr of [q.mesh.pos, ...Object.values(parts).map((m) => m.pos)]) grow(arr, k);
  for (const s of q.sampled) for (const arr of s.trans.values()) grow(arr, k);
  q.scale *= k;
  const wallrun = measureWallrun(q, { family: kind, fitted: FITTED, sitClip: 'Idle_1' });
  const { rig, old } = withNeck(q.rig, params.neckChain.map((p) => p.map((v) => v * q.scale)));
  for (let i = 0; i < q.mesh.joints.length; i++) q.mesh.joints[i] = old[q.mesh.joints[i]];
  for (const s of q.sampled) {
    s.rot = new Map([...s.rot].map(([i, v]) => [old[i], v]));
    s.trans = new Map([...s.trans].map(([i, v]) => [old[i], v]));
  }
  // the movers' speeds as the model now has them
  const speed = Object.fromEntries(MOVERS.map((n) => [n, Math.round(pet.speed[n] * k * 10000) / 10000]));
  return { ...q, rig, params, shapes, wallrun, parts, kind, speed };
}

function grow(arr, k) { for (let i = 0; i < arr.length; i++) arr[i] *= k; return arr; }

// Keeps the triangles a test passes and the vertices they use.
function pick(m, keep, uvMap = (u, v) => [u, v]) {
  const out = { pos: [], nrm: [], uv: [], joints: [], weights: [], idx: [] };
  const map = new Map();
  for (let t = 0; t < m.idx.length / 3; t++) {
    if (!keep(t)) continue;
    for (let c = 0; c < 3; c++) {
      const v = m.idx[3 * t + c];
      if (!map.has(v)) {
        map.set(v, out.pos.length / 3);
        out.pos.push(m.pos[3 * v], m.pos[3 * v + 1], m.pos[3 * v + 2]);
        out.nrm.push(m.nrm[3 * v], m.nrm[3 * v + 1], m.nrm[3 * v + 2]);
        out.uv.push(...uvMap(m.uv[2 * v], m.uv[2 * v + 1]));
        for (let k = 0; k < 4; k++) { out.joints.push(m.joints[4 * v + k]); out.weights.push(m.weights[4 * v + k]); }
      }
      out.idx.push(map.get(v));
    }
  }
  return out;
}

// Each part of writeRigged's one mesh becomes a mesh of its own, under its part's name, on the skin.
async function apartMeshes(glb, names) {
  const io = new NodeIO();
  const doc = await io.readBinary(glb);
  const root = doc.getRoot();
  const [mesh] = root.listMeshes();
  const node = root.listNodes().find((n) => n.getMesh() === mesh);
  const parent = node.getParentNode();
  const skin = node.getSkin();
  mesh.listPrimitives().forEach((prim, i) => {
    mesh.removePrimitive(prim);
    const m = doc.createMesh(names[i]).addPrimitive(prim);
    parent.addChild(doc.createNode(names[i]).setMesh(m).setSkin(skin));
  });
  node.dispose();
  mesh.dispose();
  return io.writeBinary(doc);
}

const json = (v) => `${JSON.stringify(v, null, 2)}\n`;
const tiny = (c) => encodePng(2, 2, new Uint8Array(16).map((_, i) => (i % 4 === 3 ? 255 : c[i % 4])));

// The hair's (and tail's, tuft's) pictures of a design.
function partPictures(kind, d) {
  const W = 256, H = 256;
  const out = { hair: encodeWebp(W, H, paintStrands(new Uint8Array(W * H * 4), W, H, d.hair), { q: 92 }) };
  if (kind === 'lion') {
    const tail = paintFur(new Uint8Array(W * H * 4), W, H, { ...d.tail, band: [0, 0.5] });
    const tuft = tail.slice();
    paintStrands(tail, W, H, { ...d.tail, band: [0.5, 1] });
    paintStrands(tuft, W, H, { ...d.tuft, band: [0.5, 1] });
    out.tail = encodeWebp(W, H, tail, { q: 92 });
    out.tuft = encodeWebp(W, H, tuft, { q: 92 });
  }
  return out;
}

export async function writeBeast(pet, out, { log = () => {} } = {}) {
  const t0 = Date.now();
  const d = buildBeast(pet);
  const { kind } = d;
  if (d.misses.length) log(`${pet.id}: paws short of their targets: ${d.misses.join(', ')}`);
  const pack = path.join(out, 'packs', pet.id);
  const web = path.join(out, 'web');
  fs.rmSync(pack, { recursive: true, force: true });
  fs.mkdirSync(pack, { recursive: true });
  fs.mkdirSync(path.join(web, '3d', pet.id), { recursive: true });

  const bake = bakeLayout(d.mesh, TEX);
  const jobs = [...pet.designs.map((x) => ({ kind: 'spec', spec: x.coat })), { kind: 'normal', opts: { strength: 0.5 } }];
  const painted = await paintAll(bake, jobs, d.params, d.mesh.charts);
  const files = {};
  for (const [i, x] of pet.designs.entries()) {
    const dir = path.join(pack, 'designs', x.id);
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'coat.webp'), encodeWebp(TEX, TEX, painted[i], { q: 90 }));
    files[x.id] = {};
    for (const [part, bytes] of Object.entries(partPictures(kind, x))) {
      fs.writeFileSync(path.join(dir, `${part}.webp`), bytes);
      files[x.id][part] = `designs/${x.id}/${part}.webp`;
    }
  }
  fs.writeFileSync(path.join(pack, 'normal.webp'), encodeWebp(TEX, TEX, painted[pet.designs.length], { q: 95 }));
  fs.writeFileSync(path.join(pack, 'eye.webp'), encodeWebp(128, 128, paintEyePicture(128, pet.eye), { q: 92 }));
  fs.writeFileSync(path.join(pack, '.designs'), pet.designs.map((x) => x.id).join('\n') + '\n');

  // the body thinned, its eyes a mesh of their own wearing the eye picture whole
  const drawn = await thinMesh(d.mesh, { ratio: 0.2 });
  const body = pick(drawn, (t) => drawn.triPart[t] !== -1);
  const eyeUV = (u, v) => {
    const [u0, v0, s] = u < LAYOUT.eyes.R[0] ? LAYOUT.eyes.L : LAYOUT.eyes.R;
    return [(u - u0) / s, (v - v0) / s];
  };
  const eye = pick(drawn, (t) => drawn.triPart[t] === -1, eyeUV);

  // the model's own names on the bones and its own clips
  const names = modelBoneNames(kind);
  const bones = d.rig.bones.map((b) => ({ ...b, name: names[b.name] ?? b.name }));
  const byName = new Map(d.sampled.map((s) => [s.name, s]));
  const clips = Object.entries(CLIPS[kind]).map(([name, from]) => ({ ...byName.get(from), name }));
  const see = (name, bytes) => ({ name, color: bytes, roughness: 0.6, alphaCutoff: 0.35, doubleSided: true });
  const meshes = [['Body', body, { name: 'coat', color: tiny([128, 128, 128]), normal: tiny([128, 128, 255]), roughness: 0.6 }],
    ['Hair', d.parts.hair, see('hair', tiny([96, 70, 40]))]];
  if (d.parts.tail) meshes.push(['Tail', d.parts.tail, see('tail', tiny([150, 110, 60]))]);
  meshes.push(['Eye', eye, { name: 'eye', color: tiny([60, 40, 20]), roughness: 0.2 }]);
  const glb = await apartMeshes(await writeRigged({ name: pet.name, bones, clips, parts: meshes.map(([name, mesh, material]) => ({ name, mesh, material })) }),
    meshes.map(([n]) => n));
  fs.writeFileSync(path.join(pack, MODEL_FILE), glb);

  const part = (x, k) => ({ albedo: files[x.id][k], roughness: x[k].roughness ?? 0.7, metalness: 0, specularIntensity: x[k].specular ?? 0.3,
    sheen: x[k].sheen ?? 0.5, sheenRoughness: 0.5, sheenColor: x[k].sheenColor ?? [0.35, 0.3, 0.25] });
  const designs = {
    pet: pet.id, model: MODEL_FILE, default: pet.designs[0].id,
    maps: { normal: 'normal.webp', normalScale: 0.6, eye: 'eye.webp' },
    eye: { roughness: 0.15, metalness: 0, specularColor: [1, 1, 1] },
    designs: pet.designs.map((x) => ({
      id: x.id, name: x.name, coat: `designs/${x.id}/coat.webp`,
      material: { roughness: 0.62, sheen: 0.35, sheenRoughness: 0.5, ...(x.material || {}) },
      hair: part(x, 'hair'), ...(kind === 'lion' ? { tail: part(x, 'tail'), tuft: part(x, 'tuft') } : {}),
    })),
    accessories: [],
  };
  fs.writeFileSync(path.join(pack, 'designs.json'), json(designs));

  const measured = MOVERS.map((n) => { const s = byName.get(n) ?? null; return s ? measureSpeed(d.rig, s, s.len).toFixed(3) : '-'; });
  log(`${pet.id}: planted-paw speeds ${measured.join(', ')}`);
  const petJson = {
    pet: pet.id,
    notes: `Generated by art/generate.mjs: the ${kind}'s own rig and clips. speed: each mover's clip plants its paws at exactly these; wallrun measured on the model.`,
    speed: d.speed, crouchCycle: 1.208, ears: { kind: 'cat' },
    wallrun: d.wallrun, wallrunLive: true, ...pet.pageJson,
  };
  fs.writeFileSync(path.join(web, '3d', pet.id, 'pet.json'), json(petJson));
  // the roar its page plays on a window top
  if (kind === 'lion') writeRoar(path.join(web, '3d', pet.id, 'roar.m4a'));

  // the bar's face, from the body in the default design
  const face = posed(d, 'Idle_1', 0);
  const head = face.pose.worldPos('head');
  const k = d.scale;
  const bar = picture(d, face, { N: TEX, rgba: painted[0] }, { width: 108, height: 108, view: { yaw: 0.45, tilt: 0.12 },
    frame: { center: [head.x, head.y - 0.01 * k, head.z + 0.04 * k], scale: 108 / (0.3 * k) } });
  fs.writeFileSync(path.join(web, `bar-${pet.id}.webp`), encodeWebp(108, 108, bar, { q: 90 }));
  const tris = meshes.map(([n, m]) => `${n} ${m.idx.length / 3}`).join(', ');
  log(`${pet.id}: triangles ${tris}; ${clips.length} clips, ${glb.length} bytes, x${d.scale.toFixed(3)}, ${Date.now() - t0} ms`);
  return d;
}
