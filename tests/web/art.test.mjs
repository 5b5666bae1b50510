// Dodozir's built-in files as the pages read them: the model loads in three.js's glTF loader, has
// every bone and clip the pages ask for, its movers plant their paws at her table's speeds, its
// still poses stand level, and her folder, coats and pictures are where the pages look.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as THREE from 'three';
import { buildDir } from './lib/pages.mjs';
import { loadModel, poseClip as poseIn, seams, slideShare, levelCheck, mouthAhead, webpSize } from './lib/artmodel.mjs';

// The staged asset root when the build made one, else the generator's own output.
const roots = [path.join(buildDir, 'assets'), path.join(buildDir, 'art', 'web')];
const root = roots.find((r) => fs.existsSync(path.join(r, '3d/cat-dodozir/catsimple_fur.glb')));
const dir = root && path.join(root, '3d/cat-dodozir');
const SPEEDS = { Walk_F_IP: 0.47, Walk_L_IP: 0.47, Walk_R_IP: 0.47, Trot_F_IP: 1.18, Crouch_F_IP: 0.394, Run_F_IP: 2.406 };

let modelPromise;
const model = () => (modelPromise ??= loadModel(path.join(dir, 'catsimple_fur.glb')));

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
  assert.deepEqual(seams(m, LOOPS), []);
});

for (const name of Object.keys(SPEEDS)) {
  test(`${name} plants its paws at ${SPEEDS[name]} units a second`, { skip }, async () => {
    const { share, planted } = slideShare(await model(), name, SPEEDS[name]);
    assert.ok(share < 0.02, `planted paws slide ${(share * 100).toFixed(2)} % of the stride`);
    assert.ok(planted > 0.1, `paws are down only ${(planted * 100).toFixed(0)} % of the time`);
  });
}

test('the stalk phase of the crouch walk has every paw down', { skip }, async () => {
  const m = await model();
  const paws = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'].map((n) => m.bones.get(n));
  const lows = paws.map(() => Infinity);
  for (let s = 0; s <= 120; s++) {
    poseIn(m, 'Crouch_F_IP', (s / 120) * 1.208);
    paws.forEach((b, j) => { lows[j] = Math.min(lows[j], b.getWorldPosition(new THREE.Vector3()).y); });
  }
  poseIn(m, 'Crouch_F_IP', 0.414);
  paws.forEach((b, j) => assert.ok(b.getWorldPosition(new THREE.Vector3()).y - lows[j] < 0.004, `${b.name} is lifted at 0.414 s (${b.getWorldPosition(new THREE.Vector3()).y.toFixed(4)} over ${lows[j].toFixed(4)})`));
});

// The level turn as the pet page measures it: the lowest vertices of the front and of the hind
// paws, seen turned by the three-quarter yaw and the tilt.
test('the still poses stand level', { skip }, async () => {
  const { level, bad } = levelCheck(await model(), 'Idle_1', ['Idle_1', 'Idle_2', 'Idle_3', 'Idle_4', 'Idle_5', 'Idle_5_loop', 'Idle_6', 'Idle_7',
    'CrouchIdle_loop_1', 'CrouchIdle_loop_2']);
  // the view from above puts the nearer front paws a little lower; the turn that mends it is small
  assert.ok(Math.abs(level[0]) < 0.1 && Math.abs(level[1]) < 0.1, `standing level turn ${level.map((x) => x.toFixed(3))}`);
  assert.deepEqual(bad, []);
});

test('eating, the mouth is over a bowl at the reach ahead of the model\'s centre', { skip }, async () => {
  const m = await model();
  for (const t of [0.2, 1.0, 1.8]) {
    const { ahead, high } = mouthAhead(m, 'Eating', t);
    assert.ok(Math.abs(ahead - 0.492) < 0.03, `mouth ${ahead.toFixed(3)} ahead at ${t} s`);
    assert.ok(high < 0.12, `mouth ${high.toFixed(3)} high`);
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
