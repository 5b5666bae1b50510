// The bird packs' generated files as the bird page reads them: one model with its two materials,
// rig and moves, and both pictures of every bird each built-in pack.json lists.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { buildDir, repo } from './lib/pages.mjs';
import { MOVES, FLYING, LANDING, packIds } from '../../web/3d/lib/flocks/birdflock.js';

const packs = path.join(buildDir, 'art', 'packs');
const PACKS = ['birds-backyard', 'birds-bluebirds', 'birds-bright', 'birds-europe'];
const skip = fs.existsSync(path.join(packs, 'birds-europe', 'bird.glb')) ? false : 'no generated bird packs (run scripts/build)';

async function load(file) {
  const buf = fs.readFileSync(file);
  const loader = new GLTFLoader();
  loader.register(() => ({ name: 'no-images', loadTexture: () => Promise.resolve(new THREE.Texture()) }));
  return new Promise((res, rej) => loader.parse(buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength), '', res, rej));
}

test('bird.glb has the two pictured materials, the bones and every move the page asks for', { skip }, async () => {
  const gltf = await load(path.join(packs, 'birds-europe', 'bird.glb'));
  const mats = new Map();
  const bones = new Map();
  gltf.scene.traverse((o) => {
    if (o.isMesh) for (const m of [].concat(o.material)) mats.set(m.name, m);
    if (o.isBone) bones.set(o.name, o);
  });
  assert.deepEqual([...mats.keys()].sort(), ['body', 'open_wings']);
  for (const m of mats.values()) { assert.ok(m.map, `${m.name} has a colour picture`); assert.ok(m.normalMap, `${m.name} has a normal picture`); }
  for (const b of ['RigPelvis', 'RigHead']) assert.ok(bones.has(b), b);
  assert.ok([...bones.keys()].filter((n) => /^RigLLegDigit.*\d$/.test(n)).length >= 3);
  assert.ok([...bones.keys()].filter((n) => /^RigRLegDigit.*\d$/.test(n)).length >= 3);
  const clips = new Map(gltf.animations.map((a) => [a.name, a]));
  for (const c of FLYING) assert.ok(clips.has(c), c);
  assert.ok(clips.get('Trans_Landing').duration >= LANDING);
  assert.ok(MOVES.filter((m) => clips.has(m)).length >= 8);
  // every pack carries the same model
  for (const p of PACKS) assert.ok(fs.readFileSync(path.join(packs, p, 'bird.glb')).equals(fs.readFileSync(path.join(packs, 'birds-europe', 'bird.glb'))), p);
});

test('the landing ends standing: the wings folded, the toes on the ground as in the idles', { skip }, async () => {
  const gltf = await load(path.join(packs, 'birds-europe', 'bird.glb'));
  const mixer = new THREE.AnimationMixer(gltf.scene);
  const bones = new Map();
  gltf.scene.traverse((o) => { if (o.isBone) bones.set(o.name, o); });
  const toes = [...bones.values()].filter((o) => /^Rig[LR]LegDigit\d+$/.test(o.name));
  const pose = (name, t) => {
    mixer.stopAllAction();
    mixer.clipAction(gltf.animations.find((a) => a.name === name)).reset().play();
    mixer.setTime(t);
    gltf.scene.updateMatrixWorld(true);
    return {
      toe: Math.min(...toes.map((o) => o.getWorldPosition(new THREE.Vector3()).y)),
      tip: bones.get('RigLWing2').getWorldPosition(new THREE.Vector3()),
      span: bones.get('RigLWing2').getWorldPosition(new THREE.Vector3()).distanceTo(bones.get('RigRWing2').getWorldPosition(new THREE.Vector3())),
      pelvis: bones.get('RigPelvis').getWorldPosition(new THREE.Vector3()),
    };
  };
  const idle = pose('Idle_01_Short', 0), landed = pose('Trans_Landing', LANDING), gliding = pose('Glide', 0);
  assert.ok(Math.abs(landed.toe - idle.toe) < 0.01, `toes ${landed.toe} vs ${idle.toe}`);
  assert.ok(landed.pelvis.distanceTo(idle.pelvis) < 0.01);
  assert.ok(landed.tip.distanceTo(idle.tip) < 0.02, 'the wings are folded');
  assert.ok(gliding.span > idle.span + 0.4, `gliding the wings are spread: ${gliding.span} vs ${idle.span}`);
});

test('every bird a built-in pack.json lists has its body and wing pictures in its pack', { skip }, () => {
  for (const p of PACKS) {
    const ids = packIds(JSON.parse(fs.readFileSync(path.join(repo, 'web', '3d', p, 'pack.json'), 'utf8')));
    assert.equal(ids.length, 5, p);
    for (const id of ids) {
      for (const part of ['body', 'wings']) {
        const f = path.join(packs, p, `${id}-${part}.webp`);
        assert.ok(fs.existsSync(f) && fs.statSync(f).size > 1000, f);
        assert.equal(fs.readFileSync(f).subarray(8, 12).toString(), 'WEBP');
      }
    }
  }
});
