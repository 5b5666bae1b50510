// A frame is drawn only when the picture would change: a point of the pet moved half a pixel or
// less since the last drawn frame, or something else that shows changed.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';

const lib = (f) => import(path.join(assetRoot, '3d/lib', f));
const THREE = await lib('three.module.js');
const { makeStillCheck } = await lib('pet/stillframe.js');

// A 200 px tall strip on two bones (the upper half on the second, at 100 px), inside a turned and
// scaled holder as her body is, seen by the page's camera over a patch. Packed, as her model comes
// from its file: quantized positions on a scaled mesh, the skin attributes interleaved.
function pet({ packed = false } = {}) {
  const scene = new THREE.Scene();
  scene.add(new THREE.DirectionalLight(0xffffff, 2));
  const holder = new THREE.Group();
  holder.position.set(300, 200, 0);
  holder.rotation.set(0.2, 0.7, 0);
  holder.scale.setScalar(2);
  scene.add(holder);
  const pos = [];
  const si = [];
  const sw = [];
  for (let i = 0; i <= 20; i++) for (const x of [-20, 20]) {
    pos.push(x, i * 5, x / 4);
    si.push(i < 10 ? 0 : 1, 0, 0, 0);
    sw.push(1, 0, 0, 0);
  }
  const g = new THREE.BufferGeometry();
  if (packed) {
    g.setAttribute('position', new THREE.BufferAttribute(new Int16Array(pos.map((v) => Math.round((v / 200) * 32767))), 3, true));
    const skin = new THREE.InterleavedBuffer(new Float32Array(si.flatMap((v, i) => (i % 4 === 3 ? [v, ...sw.slice(i - 3, i + 1)] : [v]))), 8);
    g.setAttribute('skinIndex', new THREE.InterleavedBufferAttribute(skin, 4, 0));
    g.setAttribute('skinWeight', new THREE.InterleavedBufferAttribute(skin, 4, 4));
  } else {
    g.setAttribute('position', new THREE.Float32BufferAttribute(pos, 3));
    g.setAttribute('skinIndex', new THREE.Uint16BufferAttribute(si, 4));
    g.setAttribute('skinWeight', new THREE.Float32BufferAttribute(sw, 4));
  }
  const root = new THREE.Bone();
  const tip = new THREE.Bone();
  tip.position.y = 50;
  root.add(tip);
  const floorCut = new THREE.Plane(new THREE.Vector3(0, 1, 0), 1000);
  const mesh = new THREE.SkinnedMesh(g, new THREE.MeshStandardMaterial({ transparent: true, map: new THREE.Texture(), clippingPlanes: [floorCut] }));
  if (packed) { mesh.scale.setScalar(200); root.scale.setScalar(1 / 200); }
  mesh.add(root);
  holder.add(mesh);
  scene.updateMatrixWorld(true);
  mesh.bind(new THREE.Skeleton([root, tip]));
  const camera = new THREE.OrthographicCamera(0, 1, 1, 0, -3000, 3000);
  const view = { x: 100, y: 0, w: 400, h: 500 };
  Object.assign(camera, { left: view.x, right: view.x + view.w, bottom: view.y, top: view.y + view.h });
  camera.position.z = 1000;
  camera.updateProjectionMatrix();
  return { scene, holder, mesh, root, tip, camera, view, floorCut, renderer: { toneMappingExposure: 1 } };
}

// Where each vertex is in the world, skinned.
function vertices(mesh) {
  mesh.parent.updateMatrixWorld(true);
  const out = [];
  for (let i = 0; i < mesh.geometry.attributes.position.count; i++) {
    out.push(mesh.getVertexPosition(i, new THREE.Vector3()).applyMatrix4(mesh.matrixWorld));
  }
  return out;
}
// how far the farthest vertex moved across the screen (the camera looks down -z)
const farthest = (a, b) => Math.max(...a.map((v, i) => Math.hypot(v.x - b[i].x, v.y - b[i].y)));

test('a change is drawn when it shows, and not while every point stays within the limit', () => {
  const cases = [
    ['nothing changed', () => {}, false],
    ['the tip bends 0.001 rad (its farthest point moves about 0.2 px)', (p) => { p.tip.rotation.z += 0.001; }, false],
    ['the tip bends 0.01 rad', (p) => { p.tip.rotation.z += 0.01; }, true],
    ['the body moves 0.1 px', (p) => { p.holder.position.x += 0.1; }, false],
    ['the body moves 0.5 px', (p) => { p.holder.position.x += 0.5; }, true],
    ['she turns 0.02 rad about her root', (p) => { p.root.rotation.y += 0.02; }, true],
    ['the patch moves', (p) => { p.view.x += 1; }, true],
    ['the material fades', (p) => { p.mesh.material.opacity = 0.9; }, true],
    ['the material is made anew', (p) => { p.mesh.material.needsUpdate = true; }, true],
    ['she is hidden', (p) => { p.mesh.visible = false; }, true],
    ['a light dims', (p) => { p.scene.children[0].intensity = 1.5; }, true],
    ['a light turns', (p) => { p.scene.children[0].position.x += 1; }, true],
    ['a light\'s direction, worked out anew, differs in its last bits', (p) => { p.scene.children[0].position.x += 1e-12; }, false],
    // a new coat or design: a number set without a new version shows as much as a new picture
    ['the surface gets rougher', (p) => { p.mesh.material.roughness = 0.3; }, true],
    ['the glow colour changes', (p) => { p.mesh.material.emissive.setRGB(0.2, 0, 0); }, true],
    ['the surface map is scaled', (p) => { p.mesh.material.normalScale.set(0.8, -0.8); }, true],
    ['a picture is put in a slot no coat used before', (p) => { p.mesh.material.lightMap = new THREE.Texture(); }, true],
    ['the picture is replaced', (p) => { p.mesh.material.map = new THREE.Texture(); }, true],
    ['the picture is changed in place', (p) => { p.mesh.material.map.needsUpdate = true; }, true],
    ['the picture is moved on her', (p) => { p.mesh.material.map.offset.x = 0.1; }, true],
    ['the floor cut moves', (p) => { p.floorCut.constant -= 5; }, true],
    ['the exposure changes', (p) => { p.renderer.toneMappingExposure = 1.2; }, true],
    ['a new part comes into the scene', (p) => { p.holder.add(new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1))); }, true],
    ['her shape is changed in place (hair swaying in the shader)', (p) => { p.mesh.geometry.attributes.skinWeight.needsUpdate = true; }, true],
  ];
  for (const [what, change, drawn] of cases.flatMap((c) => [c, [`${c[0]} (packed)`, c[1], c[2], true]])) {
    const p = pet({ packed: what.endsWith('(packed)') });
    const still = makeStillCheck(p.scene, { settings: () => [p.renderer.toneMappingExposure] });
    assert.equal(still.moved(p.camera, p.view), true, `${what}: the first frame is drawn`);
    still.drawn();
    change(p);
    assert.equal(still.moved(p.camera, p.view), drawn, what);
  }
});

test('a shape changed while it is drawn counts as drawn', () => {
  const p = pet();
  const still = makeStillCheck(p.scene);
  still.moved(p.camera, p.view);
  p.mesh.geometry.attributes.position.needsUpdate = true;   // as whiskers following the skin do
  still.drawn();
  assert.equal(still.moved(p.camera, p.view), false);
});

test('the pixel ratio scales the limit', () => {
  const p = pet();
  const still = makeStillCheck(p.scene);
  still.moved(p.camera, p.view, 2);
  still.drawn();
  p.holder.position.x += 0.3;
  assert.equal(still.moved(p.camera, p.view, 2), true, '0.3 px is 0.6 screen pixels at ratio 2');
});

test('a step asked for replaces the limit, in screen pixels', () => {
  const cases = [
    // moved (page px), ratio, step, drawn
    [0.6, 1, undefined, true],
    [0.6, 1, 1, false],
    [0.9, 1, 1, false],
    [1.1, 1, 1, true],
    [0.6, 2, 1, true],
  ];
  for (const [dx, ratio, step, drawn] of cases) {
    const p = pet();
    const still = makeStillCheck(p.scene);
    still.moved(p.camera, p.view, ratio);
    still.drawn();
    p.holder.position.x += dx;
    assert.equal(still.moved(p.camera, p.view, ratio, step), drawn, `${dx} px at ratio ${ratio}, step ${step}`);
  }
});

// Slow motion is measured from the picture on screen, not from the last frame: however small each
// step, the picture never lags more than the limit, and it catches up.
test('a slow drift is drawn as soon as it adds up to the limit', () => {
  const p = pet();
  const still = makeStillCheck(p.scene, { subPx: 0.4 });
  still.moved(p.camera, p.view);
  still.drawn();
  let shown = vertices(p.mesh);
  let draws = 0;
  for (let i = 0; i < 200; i++) {
    p.tip.rotation.z += 0.0002;
    p.holder.position.x += 0.01;
    const now = vertices(p.mesh);
    if (still.moved(p.camera, p.view)) {
      still.drawn();
      draws++;
      shown = now;
    } else {
      assert.ok(farthest(shown, now) < 0.4, `frame ${i}: a point ${farthest(shown, now).toFixed(3)} px from the picture`);
    }
  }
  assert.ok(draws >= 5 && draws < 200, `${draws} of 200 frames drawn`);
});

// The bound holds for any pose: no skinned vertex moves further than the check allows, or than the
// shift it reports (her frame rate is chosen by that shift).
test('no vertex moves further than the bound says, in random poses', () => {
  let seed = 7;
  let unseen = 0;
  const rnd = () => { seed = (seed * 16807) % 2147483647; return seed / 2147483647 - 0.5; };
  for (let k = 0; k < 100; k++) {
    const p = pet({ packed: k % 2 === 1 });
    const still = makeStillCheck(p.scene, { subPx: 0.4 });
    still.moved(p.camera, p.view);
    still.drawn();
    const before = vertices(p.mesh);
    const s = 0.002 * (k % 5 + 1);
    p.root.rotation.set(rnd() * s, rnd() * s, rnd() * s);
    p.tip.rotation.set(rnd() * s, rnd() * s, rnd() * s);
    p.tip.position.x += rnd() * s * 20;
    p.holder.position.y += rnd() * s * 20;
    const moved = farthest(before, vertices(p.mesh));
    const show = still.moved(p.camera, p.view);
    assert.ok(still.shift() >= moved, `pose ${k}: shift ${still.shift().toFixed(3)} px, a vertex moved ${moved.toFixed(3)} px`);
    if (show) continue;
    unseen++;
    assert.ok(moved < 0.4, `pose ${k}: a vertex moved ${moved.toFixed(3)} px unseen`);
  }
  assert.ok(unseen >= 5, `${unseen} poses taken as still`);
});

// The shift says how far the picture moved in screen pixels, and "unbounded" for any other change.
test('the shift reported: none when nothing moved, scaled by the pixel ratio, unbounded for a change that is not a move', () => {
  const p = pet();
  const still = makeStillCheck(p.scene);
  still.moved(p.camera, p.view, 2);
  assert.equal(still.shift(), Infinity, 'nothing drawn yet');
  still.drawn();
  still.moved(p.camera, p.view, 2);
  assert.equal(still.shift(), 0);
  p.holder.position.x += 0.1;
  assert.equal(still.moved(p.camera, p.view, 2), false);
  assert.ok(still.shift() > 0.2 - 1e-9 && still.shift() < 0.4, `0.1 px at ratio 2: ${still.shift()}`);
  p.mesh.material.opacity = 0.5;
  assert.equal(still.moved(p.camera, p.view, 2), true);
  assert.equal(still.shift(), Infinity);
});

test('a check that read the scene leaves every matrix as a fresh update would; one that could not read it says so', () => {
  const p = pet();
  const still = makeStillCheck(p.scene);
  p.holder.position.x += 3;
  p.holder.rotation.z = 0.2;
  still.moved(p.camera, p.view);
  assert.equal(still.read(), true);
  const kept = [];
  p.scene.traverse((o) => kept.push(o.matrixWorld.clone()));
  p.scene.updateMatrixWorld(true);
  let i = 0;
  p.scene.traverse((o) => assert.deepEqual(o.matrixWorld.elements, kept[i++].elements, o.name || o.type));
  const broken = makeStillCheck(p.scene, { settings: () => { throw new Error('unreadable'); } });
  assert.equal(broken.moved(p.camera, p.view), true);
  assert.equal(broken.read(), false);
});
