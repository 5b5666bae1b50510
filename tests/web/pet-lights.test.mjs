// The light rigs: linear colours, wearing and taking off a rig, the rim alone, and the film curve.
// The three.js parts load from the staged asset root.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';

const lib = (f) => import(path.join(assetRoot, '3d/lib', f));
const THREE = await lib('three.module.js');
const { makePetLights, lightColor, filmCurve } = await lib('looks/petlights.js');

const RIG = {
  base: 2, ev: 1,
  lights: [{ color: '#fff4ec', rel: 1, az: -40, el: 35 }, { color: 'eef2ff', rel: 0.3, az: 0, el: 5 }],
  bounce: { sky: '#f4f6ff', ground: '#6a4a50', rel: 0.4 },
};
const RIM_ONLY = { base: 1, lights: [{ color: '#8080ff', rel: 0.5, edge: [0.4, 0.9], back: true }] };

function stage() {
  const scene = new THREE.Scene();
  const hemi = new THREE.HemisphereLight(0xffffff, 0x302020, 0.3);
  const sun = new THREE.DirectionalLight(0xfff1e0, 4.2);
  scene.add(hemi, sun);
  return { scene, shared: [hemi, sun], rig: makePetLights(scene, [hemi, sun]) };
}
const lightsIn = (scene) => scene.children.filter((o) => o.isLight);

test('a rig colour is the painted value taken as linear light', () => {
  for (const c of ['#6a4a50', '6a4a50', 0x6a4a50]) {
    const col = lightColor(c);
    assert.deepEqual([col.r, col.g, col.b].map((v) => Math.round(v * 255)), [0x6a, 0x4a, 0x50], String(c));
  }
  const { scene, rig } = stage();
  rig.set(RIG, 'house');
  const bounce = lightsIn(scene).find((l) => l.isHemisphereLight && l.visible && l.intensity !== 0.3);
  assert.ok(Math.abs(bounce.groundColor.r - 0x6a / 255) < 1e-6, 'the bounce ground as painted');
  assert.ok(Math.abs(bounce.intensity - 0.4 * 2 * 2) < 1e-9, 'rel x base x 2^ev');
});

test('a design without a rig after one with a rig has the shared lights back as they were', () => {
  const { scene, shared, rig } = stage();
  const before = scene.children.slice();
  rig.set(RIG, 'night');
  assert.ok(shared.every((l) => !l.visible), 'a rig replaces the shared lights');
  assert.equal(rig.lights().filter((l) => l.isDirectionalLight).length, 2);
  rig.set(null, 'classic');
  assert.deepEqual(scene.children, before);
  assert.ok(shared.every((l) => l.visible));
  assert.deepEqual(rig.lights(), []);
  assert.equal(rig.id, 'classic');
});

test('the same rig key twice adds no lights', () => {
  const { scene, rig } = stage();
  rig.set(RIG, 'house');
  const n = scene.children.length;
  rig.set(RIG, 'house');
  rig.set({ ...RIG, lights: [...RIG.lights, ...RIG.lights] }, 'house');
  assert.equal(scene.children.length, n);
});

test('a rig with only a rim adds no light, turns the shared ones off and lights the edge', () => {
  const { scene, shared, rig } = stage();
  const before = scene.children.length;
  rig.set(RIM_ONLY, 'rim');
  assert.equal(scene.children.length, before);
  assert.ok(shared.every((l) => !l.visible));
  const U = rig.uniforms;
  assert.equal(U.rimOn.value, 1);
  assert.deepEqual([U.rimEdge.value.x, U.rimEdge.value.y], [0.4, 0.9]);
  assert.ok(Math.abs(U.rimColor.value.b - 0.5) < 1e-9 && Math.abs(U.rimColor.value.r - 0.5 * 0x80 / 255) < 1e-9);
});

test('the film curve is ACES for "aces" in any case, else none', () => {
  const cases = [
    [{ material: { toneMapping: 'ACES', exposure: 0.8 } }, THREE.ACESFilmicToneMapping, 0.8],
    [{ lights: { toneMapping: 'aces' }, material: { toneMapping: 'none' } }, THREE.ACESFilmicToneMapping, 1],
    [{ lights: { toneMapping: 'Reinhard' }, material: { toneMapping: 'ACES' } }, THREE.NoToneMapping, 1],
    [{ material: { roughness: 0.4 } }, THREE.NoToneMapping, 1],
    [null, THREE.NoToneMapping, 1],
  ];
  for (const [design, curve, exposure] of cases) {
    const r = { toneMapping: -1, toneMappingExposure: -1 };
    filmCurve(r, design);
    assert.deepEqual([r.toneMapping, r.toneMappingExposure], [curve, exposure], JSON.stringify(design));
  }
});
