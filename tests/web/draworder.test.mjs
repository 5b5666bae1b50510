// Her coat's triangles nearest first: each group sorted on its own with its corners kept, and
// sorted again only when the view has turned or the index was replaced.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';

const skip = fs.existsSync(path.join(assetRoot, '3d/lib/looks/meshes.js')) ? false : 'no staged pages (run scripts/build)';
const lib = (f) => import(path.join(assetRoot, '3d/lib', f));

// Triangle t lies flat at z = zs[t]; its corners are 3t, 3t+1, 3t+2.
function flat(THREE, zs) {
  const pos = zs.flatMap((z, t) => [t, 0, z, t + 1, 0, z, t, 1, z]);
  return new THREE.Float32BufferAttribute(pos, 3);
}
const tris = (idx) => Array.from({ length: idx.length / 3 }, (_, t) => [...idx.slice(3 * t, 3 * t + 3)]);

test('each group is ordered nearest first with its corners kept; the rest stays where it was', { skip }, async () => {
  const THREE = await lib('three.module.js');
  const { nearFirst } = await lib('looks/meshes.js');
  const zs = [0, 3, 1, 2, 5, 4, 9];
  const index = Uint32Array.from({ length: 3 * zs.length }, (_, i) => i);
  // two groups (four triangles, then two); the last triangle in no group
  const groups = [{ start: 0, count: 12 }, { start: 12, count: 6 }];
  const cases = [
    { toward: new THREE.Vector3(0, 0, 1), want: [1, 3, 2, 0, 4, 5, 6] },
    { toward: new THREE.Vector3(0, 0, -1), want: [0, 2, 3, 1, 5, 4, 6] },
  ];
  // arrays kept from sort to sort give the same order, whatever the sort before them held
  const kept = {};
  for (const scratch of [undefined, kept, kept]) {
    for (const { toward, want } of cases) {
      const out = nearFirst(index, flat(THREE, zs), groups, toward, scratch);
      assert.deepEqual(tris(out), want.map((t) => [3 * t, 3 * t + 1, 3 * t + 2]), `toward z ${toward.z}${scratch ? ', arrays kept' : ''}`);
    }
  }
  const small = nearFirst(Uint32Array.from([0, 1, 2, 3, 4, 5]), flat(THREE, [1, 2]), [{ start: 0, count: 6 }], cases[0].toward, kept);
  assert.deepEqual(tris(small), [[3, 4, 5], [0, 1, 2]], 'a smaller index after a larger one');
});

test('sorted again only once the view turned past the limit, or for a new index', { skip }, async () => {
  const THREE = await lib('three.module.js');
  const { makeNearFirst } = await lib('looks/meshes.js');
  const geo = new THREE.BufferGeometry();
  geo.setAttribute('position', flat(THREE, [0, 2, 1]));
  geo.setIndex(Array.from({ length: 9 }, (_, i) => i));
  geo.addGroup(0, 9, 0);
  const mesh = new THREE.Mesh(geo);
  const camera = new THREE.OrthographicCamera(0, 1, 1, 0, -10, 10);
  camera.position.z = 5;
  camera.updateMatrixWorld();
  const order = makeNearFirst(mesh);
  const step = (yaw) => { mesh.rotation.y = yaw; mesh.updateMatrixWorld(); const v = geo.index.version; order.update(camera); return geo.index.version !== v; };
  const first = (g) => tris(g.index.array).map((t) => t[0] / 3);
  assert.equal(step(0), true, 'the first draw sorts');
  assert.deepEqual(first(geo), [1, 2, 0]);
  assert.equal(step(0.3), false, 'a small turn keeps the order');
  assert.equal(step(Math.PI), true, 'turned round: sorted again');
  assert.deepEqual(first(geo), [0, 2, 1]);
  geo.setIndex(Array.from({ length: 9 }, (_, i) => i));
  assert.equal(step(Math.PI), true, 'a new index is sorted');
  assert.deepEqual(first(geo), [0, 2, 1]);
});
