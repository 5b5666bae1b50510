// Thinning a mesh for the size it is drawn at: the body loses triangles, the triangles kept as they
// are (eyes, whisker cards) come through unchanged, and no vertex is left that no triangle uses.
import test from 'node:test';
import assert from 'node:assert/strict';
import { thinMesh } from '../../art/lib/thin.mjs';

// A finely cut gently curved sheet (the body) and one separate triangle of a part below 0 after it (kept).
function sheet(n) {
  const m = { pos: [], nrm: [], uv: [], joints: [], weights: [], furw: [], idx: [], triPart: [] };
  const vert = (x, y, z, u, v, j) => {
    m.pos.push(x, y, z); m.nrm.push(0, 0, 1); m.uv.push(u, v); m.joints.push(j, 0, 0, 0); m.weights.push(1, 0, 0, 0); m.furw.push(0.5);
  };
  for (let i = 0; i <= n; i++) for (let k = 0; k <= n; k++) vert(i / n, k / n, 0.05 * Math.sin((3 * i) / n), i / n, k / n, i < n / 2 ? 0 : 1);
  for (let i = 0; i < n; i++) {
    for (let k = 0; k < n; k++) {
      const a = i * (n + 1) + k;
      m.idx.push(a, a + n + 1, a + 1, a + 1, a + n + 1, a + n + 2);
      m.triPart.push(0, 0);
    }
  }
  const e = m.pos.length / 3;
  vert(2, 2, 0, 0.9, 0.9, 3); vert(2.1, 2, 0, 0.95, 0.9, 3); vert(2, 2.1, 0, 0.9, 0.95, 3);
  m.idx.push(e, e + 1, e + 2);
  m.triPart.push(-1);
  return m;
}

test('a thinned body keeps its kept triangles exactly and drops the vertices it no longer uses', async () => {
  const m = sheet(30);
  const keepFrom = m.idx.length / 3 - 1;
  const t = await thinMesh(m, { ratio: 0.2 });
  const tris = t.idx.length / 3;
  assert.ok(tris - 1 <= 0.2 * keepFrom + 2 && tris - 1 >= 2, `${tris} triangles`);
  const used = new Set(t.idx);
  assert.equal(used.size, t.pos.length / 3, 'every vertex is used');
  for (const [k, n] of Object.entries({ nrm: 3, uv: 2, joints: 4, weights: 4, furw: 1 })) assert.equal(t[k].length, n * (t.pos.length / 3), k);
  // the kept triangle: same corners, same order, same attributes, same part
  const corner = (mesh, v) => [mesh.pos.slice(3 * v, 3 * v + 3), mesh.uv.slice(2 * v, 2 * v + 2), mesh.joints[4 * v]];
  const last = (mesh) => mesh.idx.slice(-3).map((v) => corner(mesh, v));
  assert.deepEqual(last(t), last(m));
  assert.equal(t.triPart.at(-1), -1);
  assert.equal(t.triPart.length, tris);
  // the sheet's corners stay where they were (its border is not pulled in)
  for (const c of [[0, 0], [1, 0], [0, 1], [1, 1]]) {
    assert.ok(t.idx.some((v) => Math.abs(t.pos[3 * v] - c[0]) < 1e-6 && Math.abs(t.pos[3 * v + 1] - c[1]) < 1e-6), `corner ${c}`);
  }
});
