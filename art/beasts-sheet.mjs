#!/usr/bin/env node
// The horse's and the lion's contact sheet: each model with every mesh wearing its default design
// (the coat, the see-through hair, the lion's tail and tuft, the eyes), drawn by three.js in headless
// Chromium from the built packs, in three poses, at the size they have on the desktop (100 points
// tall) and 2.2 times that. Writes build/art-sheet/beasts.png and beasts-large.png.
//
//   node art/beasts-sheet.mjs [--build DIR]
import fs from 'node:fs';
import path from 'node:path';
import { repo } from '../tests/web/lib/pages.mjs';
import { drawSheets } from './tools/sheetpages.mjs';
import { BEASTS } from './pets/index.mjs';

const at = process.argv.indexOf('--build');
const build = path.resolve(at > 0 ? process.argv[at + 1] : path.join(repo, 'build'));
const root = path.join(build, 'assets');
const packs = path.join(build, 'art', 'packs');
const outDir = path.join(build, 'art-sheet');
if (!fs.existsSync(path.join(packs, BEASTS[0], 'designs.json'))) {
  console.error(`beasts sheet: no packs under ${packs} (run scripts/build first)`);
  process.exit(1);
}
const Q = 1.22;
const POSES = {
  'horse-g10': [['Idle1', 0, Q], ['Walk1', 0.2, Math.PI / 2], ['Runfast', 0.1, Q]],
  'lion-c2': [['Idle', 0, Q], ['Walk', 0.2, Math.PI / 2], ['Roar', 1.0, Q]],
};

const page = (scale) => `<!doctype html><html><head><meta charset="utf-8"><style nonce="__SHELL_NONCE__">
body{margin:0;background:#d9dcd4}canvas{display:block}</style></head><body><canvas id="c"></canvas>
<script type="module">
import * as THREE from '/3d/lib/three.module.js';
import { GLTFLoader } from '/3d/lib/GLTFLoader.js';
import { tuftSplit } from '/3d/lib/bigbeasts.js';
const PETS = ${JSON.stringify(BEASTS)};
const POSES = ${JSON.stringify(POSES)};
const PX = ${100 * scale};
const CW = Math.round(2.2 * PX), CH = Math.round(1.25 * PX), LW = 120;
const canvas = document.getElementById('c');
const W = LW + CW * 3, H = CH * PETS.length;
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
const hairMat = (map) => new THREE.MeshStandardMaterial({ map, roughness: 0.7, side: THREE.DoubleSide, alphaTest: 0.35 });
for (const [row, id] of PETS.entries()) {
  const base = '/3d/' + id + '/';
  const dj = await (await fetch(base + 'designs.json')).json();
  const gltf = await loader.loadAsync(base + dj.model);
  const d = dj.designs.find((x) => x.id === dj.default);
  const [map, normal, eye, hair] = await Promise.all([tex(base + d.coat, true), tex(base + dj.maps.normal, false), tex(base + dj.maps.eye, true), tex(base + d.hair.albedo, true)]);
  const mesh = (n) => gltf.scene.getObjectByName(n);
  const body = mesh('Body');
  body.material = new THREE.MeshPhysicalMaterial({ map, normalMap: normal, roughness: 0.6, sheen: 0.35, sheenRoughness: 0.5, side: THREE.DoubleSide, alphaTest: 0.5 });
  body.material.normalScale.set(0.6, -0.6);
  mesh('Hair').material = hairMat(hair);
  mesh('Eye').material = new THREE.MeshStandardMaterial({ map: eye, roughness: 0.15 });
  if (d.tail) {
    const tail = mesh('Tail');
    const [tmap, fmap] = await Promise.all([tex(base + d.tail.albedo, true), tex(base + d.tuft.albedo, true)]);
    const g = tail.geometry;
    const split = tuftSplit(g.attributes.position.count, g.index.array);
    g.setIndex([...split.tail, ...split.tuft]);
    g.clearGroups(); g.addGroup(0, split.tail.length, 0); g.addGroup(split.tail.length, split.tuft.length, 1);
    tail.material = [hairMat(tmap), hairMat(fmap)];
  }
  gltf.scene.traverse((o) => { if (o.isMesh) o.frustumCulled = false; });
  const box = new THREE.Box3().setFromObject(gltf.scene);
  const height = box.max.y - box.min.y;
  const centre = box.getCenter(new THREE.Vector3());
  const mixer = new THREE.AnimationMixer(gltf.scene);
  g2.fillText(id, 8, row * CH + CH / 2);
  POSES[id].forEach(([clip, t, yaw], col) => {
    mixer.stopAllAction();
    const a = mixer.clipAction(gltf.animations.find((c) => c.name === clip)); a.play(); a.time = t; mixer.update(0);
    const holder = new THREE.Group();
    gltf.scene.position.set(-centre.x, -box.min.y, -centre.z);
    holder.add(gltf.scene);
    holder.rotation.set(8 * Math.PI / 180, yaw, 0, 'XYZ');
    holder.scale.setScalar(PX / height);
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

await drawSheets({ root, packs, outDir, what: 'beasts sheet', pages: { 'beasts.png': page(1), 'beasts-large.png': page(2.2) } });
