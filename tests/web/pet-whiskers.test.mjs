// Her whiskers: cards found by their fur weight and picture region leave the body and become
// polylines from root to tip; cards wholly above the eyes are dropped.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';

const lib = (f) => import(path.join(assetRoot, '3d/lib', f));

test('whisker cards become root-to-tip polylines and leave the body', async () => {
  const THREE = await lib('three.module.js');
  const { whiskerLines } = await lib('looks/whiskers.js');
  const pos = [];
  const uv = [];
  const furw = [];
  const idx = [];
  const quad = (a, b, c, d) => idx.push(a, b, c, a, c, d);
  // the body: one quad with fur
  for (const [x, y] of [[-1, 0], [1, 0], [1, 1], [-1, 1]]) { pos.push(x, y, 0); uv.push(0.5, 0.5); furw.push(1); }
  quad(0, 1, 2, 3);
  // a card: a strip of three corner pairs along x, u rising outward, fanning out from the muzzle
  const card = (side, y, fan, step = 0.3) => {
    const base = pos.length / 3;
    [0, 1, 2].forEach((k) => {
      const x = side * (0.2 + step * k);
      y += k ? fan : 0;
      const u = 0.01 + 0.035 * k;
      pos.push(x, y, 0.5, x, y + 0.01, 0.5);
      uv.push(u, 0.11, u, 0.12);
      furw.push(0, 0);
    });
    for (const k of [0, 1]) quad(base + 2 * k, base + 2 * k + 2, base + 2 * k + 3, base + 2 * k + 1);
  };
  card(1, 0.3, -0.1); card(1, 0.35, 0.1); card(-1, 0.3, -0.1); card(-1, 0.35, 0.1);
  card(1, 0.9, 0.02, 0.05);   // a short brow whisker above both eyes
  const g = new THREE.BufferGeometry();
  g.setAttribute('position', new THREE.Float32BufferAttribute(pos, 3));
  g.setAttribute('uv', new THREE.Float32BufferAttribute(uv, 2));
  g.setAttribute('_furw', new THREE.Float32BufferAttribute(furw, 1));
  g.setIndex(idx);
  const n = pos.length / 3;
  g.setAttribute('skinIndex', new THREE.Uint16BufferAttribute(new Array(n * 4).fill(0), 4));
  g.setAttribute('skinWeight', new THREE.Float32BufferAttribute(new Array(n).fill([1, 0, 0, 0]).flat(), 4));
  const bones = ['root', 'eyeL', 'eyeR'].map((name, i) => { const b = new THREE.Bone(); b.name = name; if (i) b.position.set(i === 1 ? 0.2 : -0.2, 0.5, 0.4); return b; });
  bones[0].add(bones[1], bones[2]);
  const mesh = new THREE.SkinnedMesh(g, new THREE.MeshBasicMaterial());
  mesh.add(bones[0]);
  mesh.updateMatrixWorld(true);
  mesh.bind(new THREE.Skeleton(bones));
  const polys = whiskerLines(mesh, null);
  assert.equal(polys.length, 4, 'four whiskers; the card above the eyes is dropped');
  for (const p of polys) {
    assert.equal(p.length, 3);
    const xs = p.map((i) => Math.abs(g.attributes.position.getX(i)));
    assert.ok(xs[0] < xs[2], 'the root is the inner end, nearer the middle of its side');
  }
  assert.equal(g.index.count, 6, 'only the body\'s triangles are left');
});
