// Skinned vertices read with bone matrices kept for a round come out as three.js reads them, to
// the last bit: shape keys, weights over several bones, packed attributes, bones moved between rounds.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';

const lib = (f) => import(path.join(assetRoot, '3d/lib', f));
const THREE = await lib('three.module.js');
const { makeSkinReader } = await lib('core/skinread.js');

// A column of vertices over three bones, each vertex weighted over two of them, with a shape key;
// packed: the skin attributes interleaved and the weights quantized, as a model file may hold them.
function column({ packed = false } = {}) {
  const n = 12;
  const pos = new Float32Array(3 * n);
  const key = new Float32Array(3 * n);
  const idx = new Uint16Array(4 * n);
  const wt = new Float32Array(4 * n);
  for (let i = 0; i < n; i++) {
    pos.set([Math.sin(i) * 10, i * 10, Math.cos(i) * 7], 3 * i);
    key.set([1.5, -0.25 * i, 0.75], 3 * i);
    const b = Math.min(1, Math.floor(i / 6));
    const a = (i % 6) / 6;
    idx.set([b, b + 1, 0, 0], 4 * i);
    wt.set([1 - a, a, 0, 0], 4 * i);
  }
  const g = new THREE.BufferGeometry();
  g.setAttribute('position', new THREE.BufferAttribute(pos, 3));
  g.morphAttributes.position = [new THREE.BufferAttribute(key, 3)];
  g.morphTargetsRelative = true;
  if (packed) {
    const data = new Float32Array(8 * n);
    for (let i = 0; i < n; i++) { data.set(idx.subarray(4 * i, 4 * i + 4), 8 * i); data.set(wt.subarray(4 * i, 4 * i + 4), 8 * i + 4); }
    const buf = new THREE.InterleavedBuffer(data, 8);
    g.setAttribute('skinIndex', new THREE.InterleavedBufferAttribute(buf, 4, 0));
    const q = new Uint8Array(4 * n).map((_, k) => Math.round(wt[k] * 255));
    g.setAttribute('skinWeight', new THREE.BufferAttribute(q, 4, true));
  } else {
    g.setAttribute('skinIndex', new THREE.BufferAttribute(idx, 4));
    g.setAttribute('skinWeight', new THREE.BufferAttribute(wt, 4));
  }
  const bones = [0, 1, 2].map(() => new THREE.Bone());
  bones[1].position.y = 50; bones[2].position.y = 60;
  bones[0].add(bones[1]); bones[1].add(bones[2]);
  const mesh = new THREE.SkinnedMesh(g, new THREE.MeshBasicMaterial());
  mesh.add(bones[0]);
  mesh.updateMorphTargets();
  mesh.morphTargetInfluences[0] = 0.4;
  mesh.position.set(3, 4, 5);
  mesh.updateMatrixWorld(true);
  mesh.bind(new THREE.Skeleton(bones));
  return { mesh, bones, n };
}

for (const packed of [false, true]) {
  test(`a skinned read matches three.js's bit for bit${packed ? ' (packed attributes)' : ''}, round after round`, () => {
    const { mesh, bones, n } = column({ packed });
    const r = makeSkinReader(mesh);
    const a = new THREE.Vector3();
    const b = new THREE.Vector3();
    for (let round = 0; round < 3; round++) {
      bones[1].rotation.z = 0.3 * round + 0.1;
      bones[2].rotation.x = -0.2 * round;
      bones[0].position.x = round * 2.5;
      mesh.morphTargetInfluences[0] = 0.4 - 0.3 * round;
      mesh.updateMatrixWorld(true);
      r.begin();
      for (let i = 0; i < n; i++) {
        r.position(i, a);
        mesh.getVertexPosition(i, b);
        assert.deepEqual(a.toArray(), b.toArray(), `vertex ${i}, round ${round}`);
      }
    }
  });
}

test('a read without a new round keeps the bones as they stood at its start', () => {
  const { mesh, bones } = column();
  const r = makeSkinReader(mesh);
  r.begin();
  const before = r.position(11, new THREE.Vector3()).clone();
  bones[2].rotation.x = 1;
  mesh.updateMatrixWorld(true);
  assert.deepEqual(r.position(11, new THREE.Vector3()).toArray(), before.toArray());
  r.begin();
  assert.notDeepEqual(r.position(11, new THREE.Vector3()).toArray(), before.toArray());
});
