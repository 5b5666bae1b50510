// Thins a skinned mesh for the size it is drawn at: meshoptimizer's simplifier collapses the body's
// edges while the surface moves less than `error` (a share of the mesh's extent), keeping UV seams
// and normals; the triangles after `keepFrom` (eyes, whisker cards) are kept as they are, and the
// vertices no triangle uses any more are dropped. A pet is drawn about 100 points tall (125 at the
// largest size): a fifth of the body's triangles shows all that is seen there.
import { MeshoptSimplifier } from 'meshoptimizer';

// mesh: {pos, nrm, uv, joints, weights, furw, idx, triPart?} (plain arrays); returns a new mesh of
// the same form (triPart 0 for every thinned body triangle). Without `keepFrom`, the body ends at
// the first triangle of a part below 0.
export async function thinMesh(mesh, { keepFrom = bodyEnd(mesh), ratio = 0.2, error = 0.004, normalWeight = 0.5 } = {}) {
  await MeshoptSimplifier.ready;
  const pos = new Float32Array(mesh.pos);
  const nrm = new Float32Array(mesh.nrm);
  const body = new Uint32Array(mesh.idx.slice(0, 3 * keepFrom));
  const target = 3 * Math.floor((body.length / 3) * ratio);
  const [thin] = MeshoptSimplifier.simplifyWithAttributes(body, pos, 3, nrm, 3, [normalWeight, normalWeight, normalWeight], null, target, error);
  const idx = [...thin, ...mesh.idx.slice(3 * keepFrom)];
  const triPart = mesh.triPart ? [...Array(thin.length / 3).fill(0), ...mesh.triPart.slice(keepFrom)] : undefined;

  // Vertices in first-use order, so the drawn ones stay together.
  const remap = new Map();
  const out = { pos: [], nrm: [], uv: [], joints: [], weights: [], furw: [], idx: [] };
  const per = { pos: 3, nrm: 3, uv: 2, joints: 4, weights: 4, furw: 1 };
  for (const v of idx) {
    if (!remap.has(v)) {
      remap.set(v, remap.size);
      for (const [k, n] of Object.entries(per)) for (let j = 0; j < n; j++) out[k].push(mesh[k][n * v + j]);
    }
    out.idx.push(remap.get(v));
  }
  return triPart ? { ...out, triPart } : out;
}

function bodyEnd(mesh) {
  const k = mesh.triPart ? mesh.triPart.findIndex((p) => p < 0) : -1;
  return k < 0 ? mesh.idx.length / 3 : k;
}
