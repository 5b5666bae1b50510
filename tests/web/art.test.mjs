// Dodozir's built-in files as the pages read them: the model loads in three.js's glTF loader, has
// every bone and clip the pages ask for, its movers plant their paws at her table's speeds, its
// still poses stand level, and her folder, coats and pictures are where the pages look.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { buildDir } from './lib/pages.mjs';

// The staged asset root when the build made one, else the generator's own output.
const roots = [path.join(buildDir, 'assets'), path.join(buildDir, 'art', 'web')];
const root = roots.find((r) => fs.existsSync(path.join(r, '3d/cat-dodozir/catsimple_fur.glb')));
const dir = root && path.join(root, '3d/cat-dodozir');
const SPEEDS = { Walk_F_IP: 0.47, Walk_L_IP: 0.47, Walk_R_IP: 0.47, Trot_F_IP: 1.18, Crouch_F_IP: 0.394, Run_F_IP: 2.406 };
const LIFE_YAW = Math.PI / 2 - 0.35;
const TILT = (8 * Math.PI) / 180;

async function loadModel() {
  const buf = fs.readFileSync(path.join(dir, 'catsimple_fur.glb'));
  const loader = new GLTFLoader();
  // node has no image decoder: pictures are checked as files, the model's own stay unread
  loader.register(() => ({ name: 'no-images', loadTexture: () => Promise.resolve(new THREE.Texture()) }));
  const gltf = await new Promise((res, rej) => loader.parse(buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength), '', res, rej));
  const bones = new Map();
  let mesh;
  gltf.scene.traverse((o) => { if (o.isBone) bones.set(o.name, o); if (o.isSkinnedMesh) mesh = o; });
  const clips = new Map(gltf.animations.map((c) => [c.name, c]));
  return { gltf, scene: gltf.scene, bones, mesh, clips };
}

let modelPromise;
const model = () => (modelPromise ??= loadModel());

function poseClip(m, mixer, name, t) {
  mixer.stopAllAction();
  const a = mixer.clipAction(m.clips.get(name));
  a.reset().play();
  a.time = t;
  mixer.update(0);
  m.scene.updateMatrixWorld(true);
}

const skip = root ? false : 'no generated art (run scripts/build)';

const BONES = ['root', 'Spine_base', 'spine_03', 'spine_04', 'spine_05', 'neck', 'head', 'mouth', 'eyeL', 'eyeR',
  'ear_1L', 'ear_2L', 'ear_1R', 'ear_2R', 'tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05',
  ...['fL', 'fR', 'bL', 'bR'].flatMap((l) => [`hip_${l}`, `leg_${l}`, `foot_${l}`, `claw_${l}`])];

// name -> [least length, greatest length] (seconds); looping clips marked by the page, not here.
const CLIPS = {
  Idle_1: [1, 10], Idle_2: [1, 10], Idle_3: [1, 10], Idle_4: [1, 10], Idle_5: [1, 10], Idle_5_loop: [1, 10], Idle_6: [1, 10], Idle_7: [1, 10],
  Walk_F_IP: [0.3, 2], Walk_L_IP: [0.3, 2], Walk_R_IP: [0.3, 2], Trot_F_IP: [0.2, 2], Run_F_IP: [0.2, 1.5],
  Crouch_F_IP: [1.208, 1.208],
  Sit_start: [0.3, 3], Sit_loop_1: [1, 10], Sit_loop_2: [1, 10], Sit_loop_3: [1, 10], Sit_end: [0.3, 3],
  Lie_side_start: [0.3, 4], Lie_side_loop_1: [1, 10], Lie_side_end: [0.3, 4],
  Lie_belly_start: [0.3, 4], Lie_belly_loop_1: [1, 10], Lie_belly_end: [0.3, 4],
  Trans_Sit_LieSide: [0.3, 4], Trans_Sit_LieBelly: [0.3, 4], Trans_LieSide_Sit: [0.3, 4], Trans_LieBelly_Sit: [0.3, 4],
  CrouchIdle_start: [0.1, 2], CrouchIdle_loop_1: [0.5, 5], CrouchIdle_loop_2: [0.5, 5], CrouchIdle_end: [0.1, 2],
  Lick: [1, 8], Scratching: [1, 8], SharpenClaws_Horiz: [1, 8],
  // the climb holds its brace at 1.2 s and loops the clawing stretch from 0.8 s to 4.0 s
  SharpenClaws_Vert: [4.0, 8],
  Caress_idle: [1, 8], Caress_sit: [1, 8], Caress_lie: [1, 8],
  Attack_F: [0.3, 3], Attack_down: [0.3, 3], Attack_Crouch_IP: [0.5, 3], Hit_F: [0.3, 3],
  Eating: [0.5, 5], Drinking: [0.5, 5], EatDrink_start: [0.2, 2], EatDrink_end: [0.2, 2],
  JumpStart_F_IP: [0.32, 1], JumpStart_place_IP: [0.3, 1], JumpStart_Down_IP: [0.2, 1],
  JumpAir_up: [0.2, 2], JumpAir_up_F: [0.2, 2], JumpAir_horiz: [0.2, 2], JumpAir_low_F: [0.2, 2], JumpAir_high_F: [0.2, 2],
  JumpLand: [0.2, 2], JumpLand_F_IP: [0.2, 2], JumpLand_Place: [0.2, 2], JumpDown: [0.3, 2],
  JumpUp3_end_IP: [0.81, 3], JumpRun_IP: [1.5, 1.5],
};

test('every bone and clip the pages ask for is in the model, with the lengths they expect', { skip }, async () => {
  const m = await model();
  const missingBones = BONES.filter((b) => !m.bones.has(b));
  assert.deepEqual(missingBones, []);
  // the ear tip hangs from its root and the root from the head (the ear spring needs both)
  for (const s of ['L', 'R']) {
    assert.equal(m.bones.get(`ear_2${s}`).parent.name, `ear_1${s}`);
    assert.equal(m.bones.get(`ear_1${s}`).parent.name, 'head');
  }
  const wrong = [];
  for (const [name, [lo, hi]] of Object.entries(CLIPS)) {
    const c = m.clips.get(name);
    if (!c) { wrong.push(`${name} missing`); continue; }
    if (c.duration < lo - 1e-4 || c.duration > hi + 1e-4) wrong.push(`${name} ${c.duration.toFixed(3)} s`);
  }
  assert.deepEqual(wrong, []);
  assert.equal(m.mesh.skeleton.bones.length, m.bones.size);
});

test('the clips her page loops end where they begin', { skip }, async () => {
  const m = await model();
  const LOOPS = ['Idle_1', 'Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Run_F_IP', 'Crouch_F_IP', 'CrouchIdle_loop_1',
    'CrouchIdle_loop_2', 'Sit_loop_1', 'Lie_side_loop_1', 'Lie_belly_loop_1', 'Eating', 'Drinking', 'Caress_idle', 'Caress_sit',
    'Caress_lie', 'JumpAir_up', 'JumpAir_low_F', 'JumpAir_high_F'];
  const seams = [];
  for (const name of LOOPS) {
    for (const tr of m.clips.get(name).tracks) {
      const n = tr.getValueSize(), v = tr.values, last = v.length - n;
      let gap = 0;
      if (n === 4) gap = 1 - Math.abs(v[0] * v[last] + v[1] * v[last + 1] + v[2] * v[last + 2] + v[3] * v[last + 3]);
      else for (let k = 0; k < n; k++) gap = Math.max(gap, Math.abs(v[k] - v[last + k]));
      if (gap > 1e-4) seams.push(`${name} ${tr.name}`);
    }
  }
  assert.deepEqual(seams, []);
});

// The worst ground slide of a planted paw in a mover, as a share of its stride (speed x cycle).
async function slideShare(name, speed) {
  const m = await model();
  const mixer = new THREE.AnimationMixer(m.scene);
  const clip = m.clips.get(name);
  const paws = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'].map((n) => m.bones.get(n));
  const steps = 240;
  const track = [];
  for (let s = 0; s <= steps; s++) {
    const t = (s / steps) * clip.duration;
    poseClip(m, mixer, name, t);
    track.push({ t, p: paws.map((b) => b.getWorldPosition(new THREE.Vector3())) });
  }
  let worst = 0;
  let planted = 0;
  paws.forEach((_, j) => {
    const low = Math.min(...track.map((s) => s.p[j].y));
    let start = null;
    for (const s of track) {
      const g = new THREE.Vector2(s.p[j].x, s.p[j].z + speed * s.t);
      if (s.p[j].y - low < 0.003) {
        planted++;
        if (!start) start = g;
        worst = Math.max(worst, g.distanceTo(start));
      } else start = null;
    }
  });
  return { share: worst / (speed * clip.duration), planted: planted / (4 * (steps + 1)) };
}

for (const name of Object.keys(SPEEDS)) {
  test(`${name} plants its paws at ${SPEEDS[name]} units a second`, { skip }, async () => {
    const { share, planted } = await slideShare(name, SPEEDS[name]);
    assert.ok(share < 0.02, `planted paws slide ${(share * 100).toFixed(2)} % of the stride`);
    assert.ok(planted > 0.1, `paws are down only ${(planted * 100).toFixed(0)} % of the time`);
  });
}

test('the stalk phase of the crouch walk has every paw down', { skip }, async () => {
  const m = await model();
  const mixer = new THREE.AnimationMixer(m.scene);
  const paws = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'].map((n) => m.bones.get(n));
  const lows = paws.map(() => Infinity);
  for (let s = 0; s <= 120; s++) {
    poseClip(m, mixer, 'Crouch_F_IP', (s / 120) * 1.208);
    paws.forEach((b, j) => { lows[j] = Math.min(lows[j], b.getWorldPosition(new THREE.Vector3()).y); });
  }
  poseClip(m, mixer, 'Crouch_F_IP', 0.414);
  paws.forEach((b, j) => assert.ok(b.getWorldPosition(new THREE.Vector3()).y - lows[j] < 0.004, `${b.name} is lifted at 0.414 s (${b.getWorldPosition(new THREE.Vector3()).y.toFixed(4)} over ${lows[j].toFixed(4)})`));
});

// The level turn as the pet page measures it: the lowest vertices of the front and of the hind
// paws, seen turned by the three-quarter yaw and the tilt.
test('the still poses stand level', { skip }, async () => {
  const m = await model();
  const mixer = new THREE.AnimationMixer(m.scene);
  const holder = new THREE.Group();
  holder.add(m.scene);
  const v = new THREE.Vector3();
  const world = (i) => m.mesh.getVertexPosition(i, v).applyMatrix4(m.mesh.matrixWorld).clone();
  poseClip(m, mixer, 'Idle_1', 0);
  holder.updateMatrixWorld(true);
  const count = m.mesh.geometry.attributes.position.count;
  const ys = Array.from({ length: count }, (_, i) => world(i).y);
  const lo = Math.min(...ys), hi = Math.max(...ys);
  const kept = ys.map((y, i) => [y, i]).filter(([y]) => y <= lo + 0.35 * (hi - lo)).map(([, i]) => i);
  const lv = (yaw) => {
    holder.quaternion.setFromEuler(new THREE.Euler(TILT, yaw, 0, 'XYZ'));
    holder.updateMatrixWorld(true);
    const cx = (names) => names.reduce((a, n) => a + m.bones.get(n).getWorldPosition(new THREE.Vector3()).x, 0) / names.length;
    const fx = cx(['claw_fL', 'claw_fR']), hx = cx(['claw_bL', 'claw_bR']);
    let front = null, hind = null;
    for (const i of kept) {
      const p = world(i);
      if (Math.abs(p.x - fx) < Math.abs(p.x - hx)) { if (!front || p.y < front.y) front = p; } else if (!hind || p.y < hind.y) hind = p;
    }
    const dx = hind.x - front.x;
    return Math.abs(dx) < 1e-6 ? 0 : -Math.atan((hind.y - front.y) / dx);
  };
  const measure = () => [lv(LIFE_YAW), lv(-LIFE_YAW)];
  holder.quaternion.identity();
  const LEVEL = measure();
  // the view from above puts the nearer front paws a little lower; the turn that mends it is small
  assert.ok(Math.abs(LEVEL[0]) < 0.1 && Math.abs(LEVEL[1]) < 0.1, `standing level turn ${LEVEL.map((x) => x.toFixed(3))}`);
  const bad = [];
  for (const name of ['Idle_1', 'Idle_2', 'Idle_3', 'Idle_4', 'Idle_5', 'Idle_5_loop', 'Idle_6', 'Idle_7', 'CrouchIdle_loop_1', 'CrouchIdle_loop_2']) {
    const d = m.clips.get(name).duration;
    const samples = [0.25, 0.5, 0.75].map((f) => { holder.quaternion.identity(); poseClip(m, mixer, name, f * d); return measure(); });
    const spread = Math.max(...[0, 1].map((k) => Math.max(...samples.map((s) => s[k])) - Math.min(...samples.map((s) => s[k]))));
    const mean = [0, 1].map((k) => samples.reduce((a, s) => a + s[k], 0) / 3);
    if (!(spread < 0.025 && Math.abs(mean[0] - LEVEL[0]) < 0.07 && Math.abs(mean[1] - LEVEL[1]) < 0.07)) {
      bad.push(`${name} spread ${spread.toFixed(3)} mean ${mean.map((x) => x.toFixed(3))}`);
    }
  }
  holder.remove(m.scene);
  m.scene.updateMatrixWorld(true);
  assert.deepEqual(bad, []);
});

test('eating, the mouth is over a bowl at the reach ahead of the model\'s centre', { skip }, async () => {
  const m = await model();
  const mixer = new THREE.AnimationMixer(m.scene);
  const box = new THREE.Box3();
  const v = new THREE.Vector3();
  // the page centres the model on its box as loaded, in the bind pose
  const pos = m.mesh.geometry.attributes.position;
  for (let i = 0; i < pos.count; i++) box.expandByPoint(v.fromBufferAttribute(pos, i));
  const centre = box.getCenter(new THREE.Vector3());
  for (const t of [0.2, 1.0, 1.8]) {
    poseClip(m, mixer, 'Eating', t);
    const mouth = m.bones.get('mouth').getWorldPosition(new THREE.Vector3());
    assert.ok(Math.abs(mouth.z - centre.z - 0.492) < 0.03, `mouth ${(mouth.z - centre.z).toFixed(3)} ahead at ${t} s`);
    assert.ok(mouth.y < 0.12, `mouth ${mouth.y.toFixed(3)} high`);
  }
});

test('the body carries eyes, whisker cards and fur weights the page can find', { skip }, async () => {
  const m = await model();
  const g = m.mesh.geometry;
  assert.ok(g.attributes._furw, 'the _FURW attribute');
  assert.ok(m.mesh.material.map, 'the coat material has a colour map');
  assert.ok(m.mesh.material.normalMap, 'and a normal map');
  assert.ok(m.mesh.material.alphaTest > 0, 'alpha test');
  const idx = g.index.array, uv = g.attributes.uv, fw = g.attributes._furw;
  const si = g.attributes.skinIndex, sw = g.attributes.skinWeight;
  const names = m.mesh.skeleton.bones.map((b) => b.name);
  const top = (i) => { let b = 0; for (let k = 1; k < 4; k++) if (sw.getComponent(i, k) > sw.getComponent(i, b)) b = k; return names[si.getComponent(i, b)]; };
  let eyes = 0, whisker = 0, stray = 0;
  for (let t = 0; t < idx.length; t += 3) {
    const c = [idx[t], idx[t + 1], idx[t + 2]];
    if (c.every((i) => ['eyeL', 'eyeR'].includes(top(i)))) eyes++;
    const inStrip = c.every((i) => uv.getX(i) < 0.09 && uv.getY(i) > 0.1 && uv.getY(i) < 0.135);
    if (inStrip && c.every((i) => fw.getX(i) === 0)) whisker++;
    else if (inStrip) stray++;
  }
  assert.ok(eyes > 100, `eye triangles ${eyes}`);
  assert.ok(whisker >= 12, `whisker triangles ${whisker}`);
  assert.equal(stray, 0, 'no coat triangle lies in the whisker strip');
  // whisker cards: a column of corners per u, at least two columns per card, below the eyes
  const restOf = (n) => new THREE.Vector3().setFromMatrixPosition(m.mesh.skeleton.boneInverses[names.indexOf(n)].clone().invert());
  const eyeY = Math.max(restOf('eyeL').y, restOf('eyeR').y);
  const pos = g.attributes.position;
  for (let i = 0; i < uv.count; i++) {
    if (uv.getX(i) < 0.09 && uv.getY(i) > 0.1 && uv.getY(i) < 0.135) assert.ok(pos.getY(i) < eyeY, 'whiskers hang below the eyes');
  }
});

test('pet.json carries her speed table, ears and a measured wall-run block', { skip }, () => {
  const pet = JSON.parse(fs.readFileSync(path.join(dir, 'pet.json'), 'utf8'));
  assert.equal(pet.pet, 'cat-dodozir');
  assert.deepEqual(pet.speed, SPEEDS);
  assert.equal(pet.crouchCycle, 1.208);
  assert.equal(pet.ears.kind, 'cat');
  assert.equal(pet.wallrunLive, true);
  const w = pet.wallrun;
  assert.equal(w.family, 'cat');
  for (const k of ['height', 'body', 'shoulder', 'hip', 'legFront', 'legHind', 'catchReach', 'pushReach', 'tallest', 'restTall', 'runUp']) {
    assert.ok(w[k] > 0.1 && w[k] < 2, `${k} ${w[k]}`);
  }
  assert.ok(Math.abs(w.height - 0.49) < 0.04, 'about as tall as the pack dogs');
  assert.ok(w.tallest > w.height && w.restTall > w.height);
  assert.ok(w.uprightPitch > 1.2 && w.uprightPitch < 1.9);
  assert.ok(Math.abs(w.run.speed - SPEEDS.Run_F_IP) < 0.05, `the run's planted speed ${w.run.speed}`);
  assert.ok(Math.abs(w.run.stride - w.run.speed * w.run.cycle) < 1e-3);
  for (const p of ['FL', 'FR', 'HL', 'HR']) {
    const [a, b] = w.run.footfalls[p];
    assert.ok(a >= 0 && a < b && b <= 1, `${p} footfall ${a}..${b}`);
    assert.ok(Math.abs(w.run.ground[p]) < 0.02);
  }
});

function webpSize(buf) {
  assert.equal(buf.toString('ascii', 0, 4), 'RIFF');
  assert.equal(buf.toString('ascii', 8, 12), 'WEBP');
  const kind = buf.toString('ascii', 12, 16);
  if (kind === 'VP8X') return [1 + buf.readUIntLE(24, 3), 1 + buf.readUIntLE(27, 3)];
  if (kind === 'VP8L') { const b = buf.readUInt32LE(21); return [1 + (b & 0x3fff), 1 + ((b >> 14) & 0x3fff)]; }
  return [buf.readUInt16LE(26) & 0x3fff, buf.readUInt16LE(28) & 0x3fff];
}

test('her coats, surface maps, menu and bar pictures are where the pages look', { skip }, () => {
  for (const f of ['bold_tuxedo', 'bold_bw_photo', 'coat_live', 'bold_solidwhite', 'bold_solidblack', 'normal', 'normal_smooth']) {
    const [w, h] = webpSize(fs.readFileSync(path.join(dir, 'coats', `${f}.webp`)));
    assert.ok(w >= 512 && w === h, `${f} ${w}x${h}`);
  }
  for (const c of ['tuxedo', 'bw', 'orange', 'white', 'black']) webpSize(fs.readFileSync(path.join(root, `stage-coat-${c}.webp`)));
  for (const f of ['bar-cat-dodozir.webp', 'bar-cat-dodozir-bw.webp', 'bar-cat-dodozir-orange.webp', 'bar-cat-dodozir-white.webp', 'bar-cat-dodozir-black.webp']) {
    assert.deepEqual(webpSize(fs.readFileSync(path.join(root, f))), [108, 108], f);
  }
});
