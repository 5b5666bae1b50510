#!/usr/bin/env node
// The cast's contact sheet: Dodozir and the twelve dogs and eight cats of the packs, drawn by
// three.js in headless Chromium from the built files (the packs served as the pack store would),
// standing, walking and sitting, in their default designs, at the size they have on the desktop
// (100 points tall) and twice that.
// Writes build/art-sheet/cast.png and cast-large.png (or into --out DIR); ends with status 1 when
// a pet is cut off at its cell's edge. The horse, the lion, the birds, the bats and the butterflies
// have sheets of their own (beasts-sheet, bigcats-sheet, flock-sheet, bfly-sheet).
//
//   node art/cast-sheet.mjs [--build DIR] [--out DIR]
import fs from 'node:fs';
import path from 'node:path';
import { repo } from '../tests/web/lib/pages.mjs';
import { drawSheets, sheetPage } from './tools/sheetpages.mjs';
import { PACK_PETS } from './pets/index.mjs';

const at = process.argv.indexOf('--build');
const build = path.resolve(at > 0 ? process.argv[at + 1] : path.join(repo, 'build'));
const root = path.join(build, 'assets');
const packs = path.join(build, 'art', 'packs');
const to = process.argv.indexOf('--out');
const outDir = to > 0 ? path.resolve(process.argv[to + 1]) : path.join(build, 'art-sheet');
if (!fs.existsSync(path.join(packs, PACK_PETS[0], 'designs.json'))) {
  console.error(`cast sheet: no packs under ${packs} (run scripts/build first)`);
  process.exit(1);
}
const Q = 1.22; // the pets' three-quarter yaw, facing right
const POSES = [['stand', 'Idle_1', 0, Q], ['walk', 'Walk_F_IP', 0.2, Math.PI / 2], ['sit', 'Sit_loop_1', 0, Q]];
const DOG_NAMES = { Sit_loop_1: 'Sitting_loop_1' };

// Cells wide and tall enough for the longest pet walking with its tail up (the panther).
const page = (scale) => sheetPage({
  scale, cw: 2.4, ch: 1.4, lw: 150, cols: POSES.length, rows: 1 + PACK_PETS.length,
  consts: { PETS: ['cat-dodozir', ...PACK_PETS], POSES, DOG: DOG_NAMES },
  body: `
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
  const mixer = new THREE.AnimationMixer(gltf.scene);
  label(id, row);
  POSES.forEach(([, clip, t, yaw], col) => {
    const name = gltf.animations.some((c) => c.name === clip) ? clip : DOG[clip];
    mixer.stopAllAction();
    const a = mixer.clipAction(gltf.animations.find((c) => c.name === name)); a.play(); a.time = t; mixer.update(0);
    cell(gltf.scene, box, row, col, yaw);
  });
}`,
});

await drawSheets({ root, packs, outDir, what: 'cast sheet', pages: { 'cast.png': page(1), 'cast-large.png': page(2.2) } });
