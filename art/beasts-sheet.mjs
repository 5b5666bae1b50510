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
import { drawSheets, sheetPage } from './tools/sheetpages.mjs';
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

const page = (scale) => sheetPage({
  scale, cw: 2.2, ch: 1.25, lw: 120, cols: 3, rows: BEASTS.length, consts: { PETS: BEASTS, POSES },
  imports: "import { tuftSplit } from '/3d/lib/beasts/bigbeasts.js';",
  body: `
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
  const box = new THREE.Box3().setFromObject(gltf.scene);
  const mixer = new THREE.AnimationMixer(gltf.scene);
  label(id, row);
  POSES[id].forEach(([clip, t, yaw], col) => {
    mixer.stopAllAction();
    const a = mixer.clipAction(gltf.animations.find((c) => c.name === clip)); a.play(); a.time = t; mixer.update(0);
    cell(gltf.scene, box, row, col, yaw);
  });
}`,
});

await drawSheets({ root, packs, outDir, what: 'beasts sheet', pages: { 'beasts.png': page(1), 'beasts-large.png': page(2.2) } });
