// The bat pack's generated files as the colony page reads them: the model's bones, clips and
// materials, blinking that moves only the eyelids, and designs.json naming pictures that exist.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { buildDir } from './lib/pages.mjs';
import { CLIPS, designsOf, SH_STEP, SH_T0, SH_T1, TILT_FLY } from '../../web/3d/lib/flocks/batcolony.js';

const dir = path.join(buildDir, 'art', 'packs', 'bats-colony');
const skip = fs.existsSync(path.join(dir, 'bat.glb')) ? false : 'no generated bat pack (run scripts/build)';

async function load() {
  const buf = fs.readFileSync(path.join(dir, 'bat.glb'));
  const loader = new GLTFLoader();
  loader.register(() => ({ name: 'no-images', loadTexture: () => Promise.resolve(new THREE.Texture()) }));
  return new Promise((res, rej) => loader.parse(buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength), '', res, rej));
}

test('bat.glb: feet, shoulders, every clip, an eye material; only blink moves the lids and blink moves nothing else', { skip }, async () => {
  const gltf = await load();
  const names = new Set();
  const mats = new Set();
  gltf.scene.traverse((o) => { names.add(o.name); if (o.isMesh) for (const m of [].concat(o.material)) mats.add(m.name); });
  for (const b of ['foot_L', 'foot_R', 'upperarm_L', 'upperarm_R']) assert.ok(names.has(b), b);
  assert.ok([...mats].some((m) => m.startsWith('eye')) && [...mats].some((m) => !m.startsWith('eye')));
  const clips = new Map(gltf.animations.map((a) => [a.name, a]));
  for (const c of CLIPS) assert.ok(clips.has(c), c);
  const lid = (t) => /^lid_[LR]\./.test(t.name);
  assert.ok(clips.get('blink').tracks.length >= 2 && clips.get('blink').tracks.every(lid));
  for (const [n, c] of clips) if (n !== 'blink') assert.ok(!c.tracks.some(lid), n);
  // wingspan about one unit, head up (+y) in the model's own axes
  const box = new THREE.Box3().setFromObject(gltf.scene, true);
  assert.ok(Math.abs(box.max.z - box.min.z - 1) < 0.1, `span ${box.max.z - box.min.z}`);
});

test('designs.json keeps every design and names coat pictures that are in the pack', { skip }, () => {
  const designs = designsOf(JSON.parse(fs.readFileSync(path.join(dir, 'designs.json'), 'utf8')));
  assert.ok(designs.length >= 4);
  assert.equal(designs[0].id, 'black');
  for (const d of designs) {
    const f = path.join(dir, d.coat);
    assert.ok(fs.existsSync(f), f);
    assert.equal(fs.readFileSync(f).subarray(8, 12).toString(), 'WEBP');
  }
});

// The model's frame at time t of a clip: its feet (across, +z its left) and the box round it.
function posed(gltf, name, t) {
  const mx = new THREE.AnimationMixer(gltf.scene);
  mx.clipAction(gltf.animations.find((a) => a.name === name)).play();
  mx.setTime(t);
  gltf.scene.updateMatrixWorld(true);
  const z = (n) => gltf.scene.getObjectByName(n).getWorldPosition(new THREE.Vector3()).z;
  const out = { L: z('foot_L'), R: z('foot_R'), box: new THREE.Box3().setFromObject(gltf.scene, true) };
  mx.stopAllAction();
  mx.uncacheRoot(gltf.scene);
  return out;
}

test('a side step is hand over hand: a foot that holds the edge stays put while the body slides', { skip }, async () => {
  const gltf = await load();
  const slide = (t) => { const x = Math.min(1, Math.max(0, (t - SH_T0) / (SH_T1 - SH_T0))); return x * x * (3 - 2 * x); };
  for (const [name, dir] of [['shuffle', 1], ['shuffle_r', -1]]) {
    const len = gltf.animations.find((a) => a.name === name).duration;
    const start = posed(gltf, name, 0);
    const [lead, trail] = dir > 0 ? ['L', 'R'] : ['R', 'L'];
    // where each foot is on the edge: its place in the body plus the body's slide so far, from its start
    const onEdge = (f, t) => (posed(gltf, name, t)[f] + dir * SH_STEP * slide(t) - start[f]) * dir;
    const off = [];
    for (let t = 0; t <= len + 1e-9; t += 1 / 60) {
      // the leading foot has moved one step by the time the body slides; the trailing one moves after it
      if (t <= 0.1 || t >= SH_T0 - 0.1) off.push([name, lead, t, onEdge(lead, t) - (t >= SH_T0 - 0.1 ? SH_STEP : 0)]);
      if (t <= SH_T1 || t >= len - 0.05) off.push([name, trail, t, onEdge(trail, t) - (t > SH_T1 ? SH_STEP : 0)]);
    }
    const worst = off.reduce((a, o) => (Math.abs(o[3]) > Math.abs(a[3]) ? o : a));
    assert.ok(Math.abs(worst[3]) < 0.1 * SH_STEP, `a holding foot slid: ${worst}`);
  }
});

test('hanging, the wings are folded along the flanks: the bat is narrow seen from the front', { skip }, async () => {
  const gltf = await load();
  for (const t of [0, 1.2]) {
    const { box } = posed(gltf, 'hang', t);
    // the span (z) is seen across the screen while hanging; open wings span one unit
    assert.ok(box.max.z - box.min.z < 0.25, `hanging ${box.max.z - box.min.z} wide`);
  }
});

// Seen as the page turns a flying bat (head along +x, belly down, the back leaned toward the viewer
// by TILT_FLY), both wings show through the whole beat: a beat that swept a wing through the line
// of sight left a body with one wing, which read as a leaf.
test('in flight each wing shows across the screen through the whole beat', { skip }, async () => {
  const gltf = await load();
  const tilt = new THREE.Group();
  tilt.rotation.x = TILT_FLY;
  const orient = new THREE.Group();
  orient.quaternion.setFromAxisAngle(new THREE.Vector3(0, 0, 1), -Math.PI / 2);
  tilt.add(orient);
  orient.add(gltf.scene);
  const mx = new THREE.AnimationMixer(gltf.scene);
  const fly = gltf.animations.find((a) => a.name === 'fly');
  mx.clipAction(fly).play();
  const at = (n) => gltf.scene.getObjectByName(n).getWorldPosition(new THREE.Vector3());
  for (let k = 0; k < 30; k++) {
    mx.setTime((fly.duration * k) / 30);
    tilt.updateMatrixWorld(true);
    for (const side of ['L', 'R']) {
      const a = at(`upperarm_${side}`), b = at(`hand_${side}`);
      // the arm's length on the screen (x, y) over its length
      const shown = Math.hypot(b.x - a.x, b.y - a.y) / a.distanceTo(b);
      assert.ok(shown > 0.2, `${side} wing at ${k}/30 of the beat shows ${shown.toFixed(2)} of its length`);
    }
  }
});
