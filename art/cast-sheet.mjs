#!/usr/bin/env node
// The cast's contact sheet: Dodozir and every pack pet, drawn by three.js in headless Chromium from
// the built files (the packs served as the pack store would), standing, walking and sitting, in
// their default designs, at the size they have on the desktop (100 points tall) and twice that.
// Writes build/art-sheet/cast.png and cast-large.png.
//
//   node art/cast-sheet.mjs [--build DIR]
import fs from 'node:fs';
import path from 'node:path';
import { repo } from '../tests/web/lib/pages.mjs';
import { drawSheets } from './tools/sheetpages.mjs';
import { PACK_PETS } from './pets/index.mjs';

const at = process.argv.indexOf('--build');
const build = path.resolve(at > 0 ? process.argv[at + 1] : path.join(repo, 'build'));
const root = path.join(build, 'assets');
const packs = path.join(build, 'art', 'packs');
const outDir = path.join(build, 'art-sheet');
if (!fs.existsSync(path.join(packs, PACK_PETS[0], 'designs.json'))) {
  console.error(`cast sheet: no packs under ${packs} (run scripts/build first)`);
  process.exit(1);
}
const Q = 1.22; // the pets' three-quarter yaw, facing right
const POSES = [['stand', 'Idle_1', 0, Q], ['walk', 'Walk_F_IP', 0.2, Math.PI / 2], ['sit', 'Sit_loop_1', 0, Q]];
const DOG_NAMES = { Sit_loop_1: 'Sitting_loop_1' };

const page = (scale) => `<!doctype html><html><head><meta charset="utf-8"><style nonce="__SHELL_NONCE__">
body{margin:0;background:#d9dcd4}canvas{display:block}</style></head><body><canvas id="c"></canvas>
<script type="module">
import * as THREE from '/3d/lib/three.module.js';
import { GLTFLoader } from '/3d/lib/GLTFLoader.js';
const PETS = ${JSON.stringify(['cat-dodozir', ...PACK_PETS])};
const POSES = ${JSON.stringify(POSES)};
const DOG = ${JSON.stringify(DOG_NAMES)};
const PX = ${100 * scale}; // points per model height
const CW = Math.round(2 * PX), CH = Math.round(1.2 * PX), LW = 150;
const canvas = document.getElementById('c');
const W = LW + CW * POSES.length, H = CH * PETS.length;
const renderer = new THREE.WebGLRenderer({ canvas, antialias: true, alpha: true, preserveDrawingBuffer: true });
renderer.setSize(W, H);
renderer.setScissorTest(true);
renderer.outputColorSpace = THREE.SRGBColorSpace;
const tl = new THREE.TextureLoader();
const tex = async (url, srgb) => { const t = await tl.loadAsync(url); t.flipY = false; t.colorSpace = srgb ? THREE.SRGBColorSpace : THREE.NoColorSpace; t.wrapS = t.wrapT = THREE.RepeatWrapping; return t; };
const scene = new THREE.Scene();
const key = new THREE.DirectionalLight(0xfff4ec, 3.9); key.position.set(-4, 6, 6); scene.add(key);
const fill = new THREE.DirectionalLight(0xeef2ff, 1.2); fill.position.set(3, 1, 8); scene.add(fill);
scene.add(new THREE.HemisphereLight(0xf4f6ff, 0x6a4a50, 1.6));
const label = document.createElement('canvas'); label.width = W; label.height = H;
const g2 = label.getContext('2d'); g2.font = '13px sans-serif'; g2.fillStyle = '#222';
const loader = new GLTFLoader();
for (const [row, id] of PETS.entries()) {
  let gltf, map, normal;
  if (id === 'cat-dodozir') {
    gltf = await loader.loadAsync('/3d/cat-dodozir/catsimple_fur.glb');
    [map, normal] = await Promise.all([tex('/3d/cat-dodozir/coats/bold_tuxedo.webp', true), tex('/3d/cat-dodozir/coats/normal.webp', false)]);
  } else {
    const dj = await (await fetch('/3d/' + id + '/designs.json')).json();
    gltf = await loader.loadAsync('/3d/' + id + '/' + dj.model);
    const d = dj.designs.find((x) => x.id === dj.default);
    [map, normal] = await Promise.all([tex('/3d/' + id + '/' + d.coat, true), tex('/3d/' + id + '/' + dj.maps.normal, false)]);
  }
  const body = gltf.scene.getObjectByProperty('isSkinnedMesh', true);
  const coat = new THREE.MeshPhysicalMaterial({ map, normalMap: normal, roughness: 0.6, sheen: 0.35, sheenRoughness: 0.5, side: THREE.DoubleSide, alphaTest: 0.5 });
  coat.normalScale.set(0.7, -0.7);
  body.material = coat;
  const box = new THREE.Box3().setFromObject(gltf.scene);
  const height = box.max.y - box.min.y;
  const centre = box.getCenter(new THREE.Vector3());
  const mixer = new THREE.AnimationMixer(gltf.scene);
  g2.fillText(id, 8, row * CH + CH / 2);
  POSES.forEach(([, clip, t, yaw], col) => {
    const name = gltf.animations.some((c) => c.name === clip) ? clip : DOG[clip];
    mixer.stopAllAction();
    const a = mixer.clipAction(gltf.animations.find((c) => c.name === name)); a.play(); a.time = t; mixer.update(0);
    const holder = new THREE.Group();
    gltf.scene.position.set(-centre.x, -box.min.y, -centre.z);
    holder.add(gltf.scene);
    holder.rotation.set(8 * Math.PI / 180, yaw, 0, 'XYZ');
    holder.scale.setScalar(PX / height);
    body.frustumCulled = false;
    scene.add(holder);
    const cam = new THREE.OrthographicCamera(-CW / 2, CW / 2, CH * 0.85, -CH * 0.15, -3000, 3000);
    cam.position.set(0, 0, 1000);
    const x = LW + col * CW, y = H - (row + 1) * CH;
    renderer.setViewport(x, y, CW, CH); renderer.setScissor(x, y, CW, CH);
    renderer.setClearColor((row + col) % 2 ? 0xe4e6df : 0xeceee8, 1);
    renderer.render(scene, cam);
    scene.remove(holder);
  });
}
renderer.setViewport(0, 0, LW, H); renderer.setScissor(0, 0, LW, H); renderer.setClearColor(0xf4f4f0, 1); renderer.clear();
const out = document.createElement('canvas'); out.width = W; out.height = H;
const o = out.getContext('2d'); o.drawImage(canvas, 0, 0); o.drawImage(label, 0, 0);
window.__sheet = out.toDataURL('image/png');
</script></body></html>`;

await drawSheets({ root, packs, outDir, what: 'cast sheet', pages: { 'cast.png': page(1), 'cast-large.png': page(2.2) } });
