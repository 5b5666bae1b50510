#!/usr/bin/env node
// The contact sheet: Dodozir drawn by three.js in headless Chromium from the staged files, in every
// coat from the side and from the pets' three-quarter view, frames of her walk, trot, run, sit, lie,
// crouch, meal and jumps, and a row at her real size (100 points tall). Writes build/art-sheet/*.png.
//
//   node art/contact-sheet.mjs [--build DIR]
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch, repo } from '../tests/web/lib/pages.mjs';

const at = process.argv.indexOf('--build');
const build = path.resolve(at > 0 ? process.argv[at + 1] : path.join(repo, 'build'));
const root = path.join(build, 'assets');
const outDir = path.join(build, 'art-sheet');
if (!fs.existsSync(path.join(root, '3d/cat-dodozir/catsimple_fur.glb'))) {
  console.error(`contact sheet: no staged model under ${root} (run scripts/build first)`);
  process.exit(1);
}

const COATS = [['tuxedo', 'bold_tuxedo', 'normal'], ['bw_photo', 'bold_bw_photo', 'normal'], ['live', 'coat_live', 'normal'],
  ['solidwhite', 'bold_solidwhite', 'normal_smooth'], ['solidblack', 'bold_solidblack', 'normal_smooth']];
const Q = 1.22; // the pets' three-quarter yaw, facing right
// [label, clip, time, coat, yaw, cell size in px per model unit]
const cells = [];
for (const [c] of COATS) cells.push([`${c} 3/4`, 'Idle_1', 0, c, Q, 230]);
for (const [c] of COATS) cells.push([`${c} side`, 'Idle_1', 0, c, Math.PI / 2, 230]);
for (const t of [0, 0.19, 0.375, 0.56]) cells.push([`walk ${t}`, 'Walk_F_IP', t, 'tuxedo', Q, 230]);
cells.push(['trot', 'Trot_F_IP', 0.12, 'live', Q, 230]);
cells.push(['run', 'Run_F_IP', 0.1, 'live', Math.PI / 2, 230]);
cells.push(['run', 'Run_F_IP', 0.25, 'live', Math.PI / 2, 230]);
cells.push(['crouch walk 0.414', 'Crouch_F_IP', 0.414, 'tuxedo', Q, 230]);
cells.push(['sit', 'Sit_loop_1', 0, 'tuxedo', Q, 230]);
cells.push(['sit side', 'Sit_loop_1', 0, 'bw_photo', Math.PI / 2, 230]);
cells.push(['lie side', 'Lie_side_loop_1', 0, 'live', Q, 230]);
cells.push(['lie belly', 'Lie_belly_loop_1', 0, 'solidblack', Q, 230]);
cells.push(['crouch', 'CrouchIdle_loop_2', 0.3, 'solidwhite', Q, 230]);
cells.push(['eat', 'Eating', 0.5, 'tuxedo', Math.PI / 2, 230]);
cells.push(['meow', 'Idle_3', 0.8, 'live', 0.6, 230]);
cells.push(['lick', 'Lick', 1.5, 'bw_photo', 0.8, 230]);
cells.push(['scratch', 'Scratching', 1.2, 'tuxedo', 0.8, 230]);
cells.push(['claws vert', 'SharpenClaws_Vert', 1.2, 'live', Math.PI / 2, 230]);
cells.push(['attack', 'Attack_F', 0.45, 'solidblack', Q, 230]);
cells.push(['pounce', 'Attack_Crouch_IP', 0.45, 'tuxedo', Math.PI / 2, 230]);
cells.push(['leap up', 'JumpAir_up_F', 0.3, 'live', Math.PI / 2, 230]);
cells.push(['catch', 'JumpUp3_end_IP', 0.05, 'tuxedo', Math.PI / 2, 230]);
cells.push(['pull 0.8', 'JumpUp3_end_IP', 0.8, 'tuxedo', Math.PI / 2, 230]);
cells.push(['jump down', 'JumpAir_low_F', 0.5, 'solidwhite', Math.PI / 2, 230]);
for (const [c] of COATS) cells.push([`${c} at 100 pt`, 'Idle_1', 0, c, Q, 100 / 0.477]);
cells.push(['walk at 100 pt', 'Walk_F_IP', 0.19, 'tuxedo', -Q, 100 / 0.477]);
cells.push(['sit at 100 pt', 'Sit_loop_1', 0, 'live', -Q, 100 / 0.477]);
cells.push(['lie at 100 pt', 'Lie_side_loop_1', 0, 'tuxedo', -Q, 100 / 0.477]);

const PAGE = `<!doctype html><html><head><meta charset="utf-8"><style nonce="__SHELL_NONCE__">
body{margin:0;background:#d9dcd4;font:12px sans-serif}canvas{display:block}</style></head><body><canvas id="c"></canvas>
<script type="module">
import * as THREE from '/3d/lib/three.module.js';
import { GLTFLoader } from '/3d/lib/GLTFLoader.js';
import * as SkeletonUtils from '/3d/lib/SkeletonUtils.js';
const CELLS = ${JSON.stringify(cells)};
const COATS = ${JSON.stringify(COATS)};
const CW = 240, CH = 200, COLS = 6;
const rows = Math.ceil(CELLS.length / COLS);
const canvas = document.getElementById('c');
const renderer = new THREE.WebGLRenderer({ canvas, antialias: true, alpha: true, preserveDrawingBuffer: true });
renderer.setSize(CW * COLS, CH * rows);
renderer.setScissorTest(true);
renderer.outputColorSpace = THREE.SRGBColorSpace;
const gltf = await new GLTFLoader().loadAsync('/3d/cat-dodozir/catsimple_fur.glb');
const base = gltf.scene.getObjectByProperty('isSkinnedMesh', true);
const own = base.material.map;
const tl = new THREE.TextureLoader();
const place = (t, srgb) => { t.flipY = own.flipY; t.colorSpace = srgb ? THREE.SRGBColorSpace : THREE.NoColorSpace; t.wrapS = own.wrapS; t.wrapT = own.wrapT; t.anisotropy = renderer.capabilities.getMaxAnisotropy(); return t; };
const maps = {};
for (const [name, file, normal] of COATS) {
  const [m, n] = await Promise.all([tl.loadAsync('/3d/cat-dodozir/coats/' + file + '.webp'), tl.loadAsync('/3d/cat-dodozir/coats/' + normal + '.webp')]);
  maps[name] = { map: place(m, true), normal: place(n, false) };
}
// the coat and the eye materials, as her page makes them; the whisker cards are left out here
const geo = base.geometry;
const names = base.skeleton.bones.map((b) => b.name);
const si = geo.attributes.skinIndex, sw = geo.attributes.skinWeight, uv = geo.attributes.uv, fw = geo.attributes._furw;
const top = (i) => { let b = 0; for (let k = 1; k < 4; k++) if (sw.getComponent(i, k) > sw.getComponent(i, b)) b = k; return names[si.getComponent(i, b)]; };
const idx = geo.index.array, coatIdx = [], eyeIdx = [];
for (let t = 0; t < idx.length; t += 3) {
  const c = [idx[t], idx[t + 1], idx[t + 2]];
  if (c.every((i) => uv.getX(i) < 0.09 && uv.getY(i) > 0.1 && uv.getY(i) < 0.135 && fw.getX(i) === 0)) continue;
  (c.every((i) => top(i) === 'eyeL' || top(i) === 'eyeR') ? eyeIdx : coatIdx).push(...c);
}
geo.setIndex([...coatIdx, ...eyeIdx]);
geo.clearGroups(); geo.addGroup(0, coatIdx.length, 0); geo.addGroup(coatIdx.length, eyeIdx.length, 1);
const mats = {};
for (const [name] of COATS) {
  const coat = new THREE.MeshPhysicalMaterial({ map: maps[name].map, normalMap: maps[name].normal, alphaTest: 0.5, side: THREE.DoubleSide,
    roughness: 0.6, metalness: 0, sheen: 0.4, sheenRoughness: 0.45, sheenColor: new THREE.Color(0x161616), specularIntensity: 0.5,
    specularColor: new THREE.Color(0x909090) });
  coat.normalScale.set(0.8, -0.8);
  const eye = new THREE.MeshPhysicalMaterial({ map: maps[name].map, roughness: 0.12, metalness: 0, clearcoat: 1, clearcoatRoughness: 0.08 });
  mats[name] = [coat, eye];
}
const scene = new THREE.Scene();
const k = 3.9 * Math.pow(2, 0.1);
const dirOf = (az, el) => { const a = az * Math.PI / 180, e = el * Math.PI / 180; return new THREE.Vector3(Math.sin(a) * Math.cos(e), Math.sin(e), Math.cos(a) * Math.cos(e)).multiplyScalar(10); };
const key = new THREE.DirectionalLight(0xfff4ec, 1.0 * k); key.position.copy(dirOf(-40, 35)); scene.add(key);
const fill = new THREE.DirectionalLight(0xeef2ff, 0.3 * k); fill.position.copy(dirOf(0, 5)); scene.add(fill);
scene.add(new THREE.HemisphereLight(0xf4f6ff, 0x6a4a50, 0.4 * k));
const box = new THREE.Box3().setFromObject(gltf.scene);
const centre = box.getCenter(new THREE.Vector3());
const label = document.createElement('canvas'); label.width = CW * COLS; label.height = CH * rows;
const g2 = label.getContext('2d'); g2.font = '12px sans-serif'; g2.fillStyle = '#333';
CELLS.forEach(([text, clip, t, coat, yaw, ppu], n) => {
  const cx = (n % COLS) * CW, cy = Math.floor(n / COLS) * CH;
  const model = SkeletonUtils.clone(gltf.scene);
  model.position.set(-centre.x, -box.min.y, -centre.z);
  const holder = new THREE.Group(); holder.add(model);
  holder.rotation.set(8 * Math.PI / 180, yaw, 0, 'XYZ');
  model.traverse((o) => { if (o.isSkinnedMesh) { o.material = mats[coat]; o.frustumCulled = false; } });
  const mixer = new THREE.AnimationMixer(model);
  const a = mixer.clipAction(gltf.animations.find((c) => c.name === clip)); a.play(); a.time = t; mixer.update(0);
  scene.add(holder);
  const w = CW / ppu, h = CH / ppu;
  const cam = new THREE.OrthographicCamera(-w / 2, w / 2, h * 0.72, -h * 0.28, -30, 30);
  cam.position.set(0, 0, 10);
  renderer.setViewport(cx, CH * rows - cy - CH, CW, CH);
  renderer.setScissor(cx, CH * rows - cy - CH, CW, CH);
  renderer.setClearColor(n % 2 ? 0xe4e6df : 0xeceee8, 1);
  renderer.render(scene, cam);
  scene.remove(holder);
  g2.fillText(text, cx + 6, cy + 14);
});
const out = document.createElement('canvas'); out.width = CW * COLS; out.height = CH * rows;
const o = out.getContext('2d'); o.drawImage(canvas, 0, 0); o.drawImage(label, 0, 0);
window.__sheet = out.toDataURL('image/png');
</script></body></html>`;

const server = await startServer({ root, overrides: { '/art-sheet.html': { body: PAGE, type: 'text/html' } } });
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 1500, height: 1200 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  // the bare 404 console line is the browser asking for a favicon
  page.on('console', (m) => { if (m.type() === 'error' && !/^Failed to load resource/.test(m.text())) errors.push(m.text()); });
  await page.goto(`${server.origin}/art-sheet.html`);
  await page.waitForFunction(() => window.__sheet, null, { timeout: 120000 }).catch(() => {
    throw new Error(`contact sheet: the page did not finish: ${errors.join('; ')}`);
  });
  const url = await page.evaluate(() => window.__sheet);
  fs.mkdirSync(outDir, { recursive: true });
  const file = path.join(outDir, 'dodozir.png');
  fs.writeFileSync(file, Buffer.from(url.split(',')[1], 'base64'));
  console.log(`contact sheet: ${file}${errors.length ? ` (page errors: ${errors.join('; ')})` : ''}`);
} finally {
  await browser.close();
  await server.close();
}
