// A tiny four-legged test model written as a glb: boxes skinned to a cat's bone names, and a few
// clips (idle, walk, turns, trot, crouch, sit, strikes). Pages under test load it in place of the
// generated art; `clips` picks which clips it carries.
import zlib from 'node:zlib';

const BONES = [
  // name, parent, local offset
  ['root', null, [0, 0, 0]],
  ['Spine_base', 'root', [0, 0.27, -0.16]],
  ['spine_03', 'Spine_base', [0, 0.01, 0.1]],
  ['spine_04', 'spine_03', [0, 0.01, 0.1]],
  ['spine_05', 'spine_04', [0, 0.01, 0.08]],
  ['neck', 'spine_05', [0, 0.04, 0.05]],
  ['head', 'neck', [0, 0.08, 0.06]],
  ['eyeL', 'head', [0.03, 0.02, 0.06]],
  ['eyeR', 'head', [-0.03, 0.02, 0.06]],
  ['mouth', 'head', [0, -0.02, 0.07]],
  ['ear_1L', 'head', [0.035, 0.04, 0]], ['ear_2L', 'ear_1L', [0.005, 0.04, 0]],
  ['ear_1R', 'head', [-0.035, 0.04, 0]], ['ear_2R', 'ear_1R', [-0.005, 0.04, 0]],
  ['tail_01', 'Spine_base', [0, 0.01, -0.05]], ['tail_02', 'tail_01', [0, 0.03, -0.05]],
  ['tail_03', 'tail_02', [0, 0.03, -0.05]], ['tail_04', 'tail_03', [0, 0.03, -0.04]], ['tail_05', 'tail_04', [0, 0.03, -0.04]],
];
for (const [leg, parent, x, z] of [['fL', 'spine_04', 0.05, 0.04], ['fR', 'spine_04', -0.05, 0.04], ['bL', 'Spine_base', 0.05, 0], ['bR', 'Spine_base', -0.05, 0]]) {
  BONES.push([`hip_${leg}`, parent, [x, parent === 'spine_04' ? -0.03 : -0.02, z]]);
  BONES.push([`leg_${leg}`, `hip_${leg}`, [0, -0.11, 0]]);
  BONES.push([`foot_${leg}`, `leg_${leg}`, [0, parent === 'spine_04' ? -0.11 : -0.1, 0]]);
  BONES.push([`claw_${leg}`, `foot_${leg}`, [0, -0.035, 0.02]]);
}

const index = new Map(BONES.map((b, i) => [b[0], i]));
const world = BONES.map(() => null);
BONES.forEach((b, i) => {
  const p = b[1] ? world[index.get(b[1])] : [0, 0, 0];
  world[i] = [p[0] + b[2][0], p[1] + b[2][1], p[2] + b[2][2]];
});
const W = (n) => world[index.get(n)];

// Boxes: [bone skinned to, from, to, half width]
function segments() {
  const out = [['Spine_base', W('Spine_base'), W('spine_03'), 0.06], ['spine_03', W('spine_03'), W('spine_04'), 0.065],
    ['spine_04', W('spine_04'), W('spine_05'), 0.06], ['spine_05', W('spine_05'), W('neck'), 0.05], ['neck', W('neck'), W('head'), 0.035]];
  const h = W('head');
  out.push(['head', [h[0], h[1], h[2] - 0.02], [h[0], h[1] + 0.005, h[2] + 0.09], 0.05]);
  for (const e of ['eyeL', 'eyeR']) { const p = W(e); out.push([e, [p[0], p[1], p[2] - 0.006], [p[0], p[1], p[2] + 0.006], 0.012]); }
  for (const s of ['L', 'R']) out.push([`ear_1${s}`, W(`ear_1${s}`), W(`ear_2${s}`), 0.016], [`ear_2${s}`, W(`ear_2${s}`), [W(`ear_2${s}`)[0], W(`ear_2${s}`)[1] + 0.03, W(`ear_2${s}`)[2]], 0.008]);
  for (let i = 1; i <= 4; i++) out.push([`tail_0${i}`, W(`tail_0${i}`), W(`tail_0${i + 1}`), 0.016]);
  for (const leg of ['fL', 'fR', 'bL', 'bR']) {
    out.push([`hip_${leg}`, W(`hip_${leg}`), W(`leg_${leg}`), 0.028], [`leg_${leg}`, W(`leg_${leg}`), W(`foot_${leg}`), 0.022],
      [`foot_${leg}`, W(`foot_${leg}`), W(`claw_${leg}`), 0.02]);
    const c = W(`claw_${leg}`);
    out.push([`claw_${leg}`, [c[0], c[1], c[2] - 0.02], [c[0], c[1] - 0.005, c[2] + 0.015], 0.02]);
  }
  return out;
}

// A box along a segment: 24 corners (flat normals), 12 triangles.
function box(from, to, hw) {
  const d = [to[0] - from[0], to[1] - from[1], to[2] - from[2]];
  const len = Math.hypot(...d) || 1e-6;
  const a = d.map((v) => v / len);
  const up = Math.abs(a[1]) > 0.9 ? [1, 0, 0] : [0, 1, 0];
  const cross = (u, v) => [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]];
  const norm = (v) => { const l = Math.hypot(...v); return v.map((x) => x / l); };
  const b = norm(cross(a, up));
  const c = cross(b, a);
  const corner = (s, i, j) => [0, 1, 2].map((k) => (s ? to[k] : from[k]) + (i * b[k] + j * c[k]) * hw);
  const faces = [
    [[0, -1, -1], [0, 1, -1], [0, 1, 1], [0, -1, 1], a.map((x) => -x)],
    [[1, -1, -1], [1, -1, 1], [1, 1, 1], [1, 1, -1], a],
    [[0, -1, -1], [0, -1, 1], [1, -1, 1], [1, -1, -1], b.map((x) => -x)],
    [[0, 1, -1], [1, 1, -1], [1, 1, 1], [0, 1, 1], b],
    [[0, -1, -1], [1, -1, -1], [1, 1, -1], [0, 1, -1], c.map((x) => -x)],
    [[0, -1, 1], [0, 1, 1], [1, 1, 1], [1, -1, 1], c],
  ];
  const pos = [];
  const nor = [];
  const uv = [];
  const idx = [];
  faces.forEach((f) => {
    const base = pos.length;
    for (let k = 0; k < 4; k++) { pos.push(corner(...f[k])); nor.push(f[4]); uv.push([k === 1 || k === 2 ? 1 : 0, k >= 2 ? 1 : 0]); }
    idx.push(base, base + 1, base + 2, base, base + 2, base + 3);
  });
  return { pos, nor, uv, idx };
}

// ---- clips ----
const quatX = (a) => [Math.sin(a / 2), 0, 0, Math.cos(a / 2)];
const quatY = (a) => [0, Math.sin(a / 2), 0, Math.cos(a / 2)];
const quatZ = (a) => [0, 0, Math.sin(a / 2), Math.cos(a / 2)];

function gait(T, A, lift, phases, lower = 0) {
  return (t) => {
    const out = {};
    for (const [leg, ph] of Object.entries(phases)) {
      const w = 2 * Math.PI * (t / T + ph);
      out[`hip_${leg}`] = quatX(A * Math.sin(w));
      out[`leg_${leg}`] = quatX(-lift * Math.max(0, -Math.cos(w)));
    }
    out.root = { t: [0, -lower, 0] };
    return out;
  };
}
const DIAG = { fL: 0, bR: 0, fR: 0.5, bL: 0.5 };
// the muzzle down near the ground, as the real clips bring it (the bowl's dip lifts it over the rim)
const eatPose = (k, chew) => ({ spine_04: quatX(0.5 * k), neck: quatX(1.1 * k), head: quatX(0.2 * k + chew), root: { t: [0, -0.06 * k, 0.22 * k] } });
const still = (f) => (t) => f(t);

export const CLIPS = {
  Idle_1: [2, still((t) => ({ neck: quatX(0.04 * Math.sin((2 * Math.PI * t) / 2)) }))],
  Idle_3: [1.2, still((t) => ({ head: quatY(0.5 * Math.sin((Math.PI * t) / 1.2)) }))],
  Walk_F_IP: [1, gait(1, 0.35, 0.7, DIAG)],
  Trot_F_IP: [0.5, gait(0.5, 0.45, 0.8, DIAG)],
  Crouch_F_IP: [1.208, gait(1.208, 0.3, 0.6, DIAG, 0.06)],
  Walk_L_IP: [1, gait(1, 0.15, 0.6, DIAG)],
  Walk_R_IP: [1, gait(1, 0.15, 0.6, DIAG)],
  CrouchIdle_start: [0.3, (t) => ({ root: { t: [0, -0.07 * (t / 0.3), 0] } })],
  CrouchIdle_loop_1: [1, () => ({ root: { t: [0, -0.07, 0] } })],
  CrouchIdle_loop_2: [1, (t) => ({ root: { t: [0, -0.07, 0] }, Spine_base: quatZ(0.06 * Math.sin(2 * Math.PI * 3 * t)) })],
  CrouchIdle_end: [0.3, (t) => ({ root: { t: [0, -0.07 * (1 - t / 0.3), 0] } })],
  Sit_start: [0.6, (t) => ({ Spine_base: quatX(-0.5 * (t / 0.6)), root: { t: [0, -0.06 * (t / 0.6), 0] } })],
  Sit_loop_1: [2, () => ({ Spine_base: quatX(-0.5), root: { t: [0, -0.06, 0] } })],
  Sit_end: [0.6, (t) => ({ Spine_base: quatX(-0.5 * (1 - t / 0.6)), root: { t: [0, -0.06 * (1 - t / 0.6), 0] } })],
  Attack_F: [0.6, (t) => ({ hip_fL: quatX(-1.0 * Math.sin((Math.PI * t) / 0.6)), hip_fR: quatX(-0.8 * Math.sin((Math.PI * t) / 0.6)) })],
  Attack_Crouch_IP: [0.7, (t) => ({ hip_fL: quatX(-1.1 * Math.sin((Math.PI * t) / 0.7)), hip_fR: quatX(-1.1 * Math.sin((Math.PI * t) / 0.7)) })],
  Lick: [1.5, (t) => ({ neck: quatX(0.4 * Math.sin((Math.PI * t) / 1.5)) })],
  Scratching: [1.5, (t) => ({ hip_bL: quatX(-0.6 * Math.sin((Math.PI * t) / 1.5)), ear_1L: quatZ(0.3) })],
  Caress_idle: [1, (t) => ({ head: quatZ(0.15 * Math.sin(2 * Math.PI * t)) })],
  // eating leans the body forward so the mouth reaches a bowl about 0.49 units ahead
  EatDrink_start: [0.5, (t) => eatPose(t / 0.5, 0)],
  Eating: [1, (t) => eatPose(1, 0.1 * Math.sin(2 * Math.PI * 2 * t))],
  Drinking: [1, (t) => eatPose(1, 0.06 * Math.sin(2 * Math.PI * 4 * t))],
  EatDrink_end: [0.5, (t) => eatPose(1 - t / 0.5, 0)],
};

// The clips a wall run plays, for a pet model asked to carry them (`clips`): a gallop, the
// crouch-and-spring start, three air poses and the pull-up over a top from a hang.
const GALLOP = { fL: 0, fR: 0.12, bL: 0.5, bR: 0.62 };
const reachUp = (k) => ({ hip_fL: quatX(-1.6 * k), hip_fR: quatX(-1.5 * k), leg_fL: quatX(0.2 * k), leg_fR: quatX(0.2 * k) });
const stretched = (fore, hind) => ({ hip_fL: quatX(fore), hip_fR: quatX(fore), hip_bL: quatX(hind), hip_bR: quatX(hind) });
export const WALL_CLIPS = {
  Run_F_IP: [0.5, gait(0.5, 0.6, 0.9, GALLOP)],
  JumpStart_F_IP: [0.4, (t) => { const c = Math.sin((Math.PI * t) / 0.4); return { root: { t: [0, -0.08 * c, 0] }, ...stretched(0.3 * c, -0.3 * c) }; }],
  JumpAir_Up_F: [0.6, () => ({ Spine_base: quatX(-0.2), ...stretched(-0.8, 0.6) })],
  JumpAir_Horiz: [0.6, () => stretched(-0.6, 0.6)],
  JumpAir_low_F: [0.6, () => ({ Spine_base: quatX(0.15), ...stretched(-0.9, 0.3) })],
  // hanging by the front paws from the top (the feet point) and pulling the body up over it
  JumpUp3_end_IP: [1.2, (t) => {
    const k = Math.min(1, t / 1.0);
    const hang = 1 - k * k * (3 - 2 * k);
    return { root: { t: [0, -0.32 * hang, -0.12 * hang] }, Spine_base: quatX(-0.9 * hang), ...reachUp(hang) };
  }],
};
const clipOf = (name) => CLIPS[name] || WALL_CLIPS[name];

function u8(a) { return Buffer.from(a.buffer, a.byteOffset, a.byteLength); }

// `reshape` moves each corner ([x, y, z] -> [x, y, z]) and `binds` edits the inverse bind matrices:
// a design's own body over the same skeleton, or one that does not fit it. `normalSize` gives the
// body a flat normal map of that many pixels a side.
export function makePetGlb({ clips = Object.keys(CLIPS), prefix = '', plain = false, reshape = null, binds = null, normalSize = 0 } = {}) {
  const pos = []; const nor = []; const uv = []; const idx = []; const joints = []; const weights = [];
  for (const [bone, from, to, hw] of segments()) {
    const b = box(from, to, hw);
    const base = pos.length;
    pos.push(...(reshape ? b.pos.map(reshape) : b.pos)); nor.push(...b.nor); uv.push(...b.uv);
    idx.push(...b.idx.map((i) => i + base));
    for (let k = 0; k < b.pos.length; k++) { joints.push([index.get(bone), 0, 0, 0]); weights.push([1, 0, 0, 0]); }
  }
  const chunks = [];
  const views = [];
  const accessors = [];
  let offset = 0;
  const view = (buf, target) => {
    const pad = (4 - (offset % 4)) % 4;
    if (pad) { chunks.push(Buffer.alloc(pad)); offset += pad; }
    views.push({ buffer: 0, byteOffset: offset, byteLength: buf.length, ...(target ? { target } : {}) });
    chunks.push(buf); offset += buf.length;
    return views.length - 1;
  };
  const add = (buf, acc, target) => {
    accessors.push({ bufferView: view(buf, target), ...acc });
    return accessors.length - 1;
  };
  const f32 = (rows) => new Float32Array(rows.flat());
  const minmax = (rows) => ({ min: [0, 1, 2].map((k) => Math.min(...rows.map((r) => r[k]))), max: [0, 1, 2].map((k) => Math.max(...rows.map((r) => r[k]))) });
  const aPos = add(u8(f32(pos)), { componentType: 5126, count: pos.length, type: 'VEC3', ...minmax(pos) }, 34962);
  const aNor = add(u8(f32(nor)), { componentType: 5126, count: nor.length, type: 'VEC3' }, 34962);
  const aUv = add(u8(f32(uv)), { componentType: 5126, count: uv.length, type: 'VEC2' }, 34962);
  const aJ = add(u8(new Uint16Array(joints.flat())), { componentType: 5123, count: joints.length, type: 'VEC4' }, 34962);
  const aW = add(u8(f32(weights)), { componentType: 5126, count: weights.length, type: 'VEC4' }, 34962);
  const aIdx = add(u8(new Uint32Array(idx)), { componentType: 5125, count: idx.length, type: 'SCALAR' }, 34963);
  let ibm = world.map((p) => [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -p[0], -p[1], -p[2], 1]);
  if (binds) ibm = binds(ibm);
  const aIbm = add(u8(f32(ibm)), { componentType: 5126, count: ibm.length, type: 'MAT4' });

  const nodes = BONES.map((b) => ({ name: b[0], translation: b[2], children: [] }));
  BONES.forEach((b, i) => { if (b[1]) nodes[index.get(b[1])].children.push(i); });
  for (const n of nodes) if (!n.children.length) delete n.children;
  nodes.push({ name: 'body', mesh: 0, skin: 0 });
  if (plain) {
    // an accessory: the same boxes, unskinned, with no bones of their own
    const prim = { attributes: { POSITION: aPos, NORMAL: aNor, TEXCOORD_0: aUv }, indices: aIdx, material: 0 };
    return glb({ asset: { version: '2.0' }, scene: 0, scenes: [{ nodes: [0] }], nodes: [{ name: 'collar', mesh: 0 }],
      meshes: [{ primitives: [prim] }], materials: [{ pbrMetallicRoughness: { baseColorFactor: [0.7, 0.1, 0.1, 1] } }],
      accessors, bufferViews: views, buffers: [{ byteLength: 0 }] }, chunks);
  }
  const animations = [];
  for (const name of clips) {
    const [len, f] = clipOf(name);
    const n = 16;
    const times = [...Array(n + 1).keys()].map((i) => (i / n) * len);
    const samples = times.map((t) => f(t));
    const bonesUsed = new Set(samples.flatMap((s) => Object.keys(s)));
    const aT = add(u8(new Float32Array(times)), { componentType: 5126, count: times.length, type: 'SCALAR', min: [0], max: [len] });
    const channels = [];
    const samplers = [];
    for (const bn of bonesUsed) {
      const isT = samples.some((s) => s[bn] && s[bn].t);
      const rows = samples.map((s) => {
        if (isT) return (s[bn] ? s[bn].t : [0, 0, 0]).map((v, k) => v + BONES[index.get(bn)][2][k]);
        return s[bn] || [0, 0, 0, 1];
      });
      const aV = add(u8(f32(rows)), { componentType: 5126, count: rows.length, type: isT ? 'VEC3' : 'VEC4' });
      samplers.push({ input: aT, output: aV, interpolation: 'LINEAR' });
      channels.push({ sampler: samplers.length - 1, target: { node: index.get(bn), path: isT ? 'translation' : 'rotation' } });
    }
    animations.push({ name: prefix + name, channels, samplers });
  }
  const json = {
    asset: { version: '2.0', generator: 'mossbright test fixture' },
    scene: 0, scenes: [{ nodes: [0, nodes.length - 1] }], nodes,
    meshes: [{ primitives: [{ attributes: { POSITION: aPos, NORMAL: aNor, TEXCOORD_0: aUv, JOINTS_0: aJ, WEIGHTS_0: aW }, indices: aIdx, material: 0 }] }],
    materials: [{ pbrMetallicRoughness: { baseColorFactor: [0.8, 0.55, 0.35, 1], metallicFactor: 0, roughnessFactor: 0.7 } }],
    skins: [{ joints: BONES.map((_, i) => i), inverseBindMatrices: aIbm, skeleton: 0 }],
    animations, accessors, bufferViews: views, buffers: [{ byteLength: 0 }],
  };
  if (normalSize) {
    json.images = [{ bufferView: view(makePng(normalSize, normalSize, [128, 128, 255], [128, 128, 255])), mimeType: 'image/png' }];
    json.textures = [{ source: 0 }];
    json.materials[0].normalTexture = { index: 0 };
  }
  return glb(json, chunks);
}

function glb(json, chunks) {
  let bin = Buffer.concat(chunks);
  bin = Buffer.concat([bin, Buffer.alloc((4 - (bin.length % 4)) % 4)]);
  json.buffers[0].byteLength = bin.length;
  let js = Buffer.from(JSON.stringify(json));
  js = Buffer.concat([js, Buffer.alloc((4 - (js.length % 4)) % 4, 0x20)]);
  const header = Buffer.alloc(12);
  header.writeUInt32LE(0x46546c67, 0); header.writeUInt32LE(2, 4); header.writeUInt32LE(12 + 8 + js.length + 8 + bin.length, 8);
  const ch = (buf, type) => { const h = Buffer.alloc(8); h.writeUInt32LE(buf.length, 0); h.writeUInt32LE(type, 4); return Buffer.concat([h, buf]); };
  return Buffer.concat([header, ch(js, 0x4e4f534a), ch(bin, 0x004e4942)]);
}

// A small PNG of one colour with a stripe (served under a .webp name: browsers sniff the bytes).
export function makePng(w, h, rgb, stripe = [255, 255, 255]) {
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y++) {
    raw[y * (w * 3 + 1)] = 0;
    for (let x = 0; x < w; x++) {
      const c = Math.floor(y / (h / 4)) % 2 ? stripe : rgb;
      raw.set(c, y * (w * 3 + 1) + 1 + x * 3);
    }
  }
  const crcTable = [...Array(256).keys()].map((n) => { let c = n; for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1; return c >>> 0; });
  const crc = (buf) => { let c = 0xffffffff; for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8); return (c ^ 0xffffffff) >>> 0; };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type), data]);
    const c = Buffer.alloc(4); c.writeUInt32BE(crc(td));
    return Buffer.concat([len, td, c]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0); ihdr.writeUInt32BE(h, 4); ihdr[8] = 8; ihdr[9] = 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// The fixture's wall-run block (model units), as the art generator measures a real model. The
// gallop swings each leg through a short contact (the claw within 0.003 of its lowest only while
// the leg is near straight down); the front left's runs over the cycle's end.
export const FIXTURE_WALLRUN = {
  family: 'dog', height: 0.5, body: 0.36, shoulder: 0.25, hip: 0.25, legFront: 0.26, legHind: 0.25, catchReach: 0.26, pushReach: 0.25,
  tallest: 0.7, restTall: 0.45, runUp: 0.9, uprightPitch: 1.5,
  run: { cycle: 0.5, speed: 2.2, stride: 1.1, footfalls: { FL: [0.9833, 0.0667], FR: [0.8625, 0.9458], HL: [0.4833, 0.5667], HR: [0.3625, 0.4458] },
    ground: { FL: 0, FR: 0, HL: 0, HR: 0 } },
};

export const FIXTURE_PET_JSON = {
  pet: 'cat-dodozir',
  speed: { Walk_F_IP: 0.47, Walk_L_IP: 0.47, Walk_R_IP: 0.47, Trot_F_IP: 1.18, Crouch_F_IP: 0.394, Run_F_IP: 2.406 },
  ears: { kind: 'cat' },
};
