// The bat pack's generated files as the colony page reads them: the model's bones, clips and
// materials, blinking that moves only the eyelids, and designs.json naming pictures that exist.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { buildDir } from './lib/pages.mjs';
import { CLIPS, designsOf } from '../../web/3d/lib/batcolony.js';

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
