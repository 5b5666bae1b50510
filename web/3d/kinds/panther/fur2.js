// The fur's base layer. The panther uses only its surface scale: per vertex, the points of body
// surface one unit of UV covers (the `_pt` attribute), so strand cells keep one size on the body
// wherever the coat picture's atlas is denser.
import * as THREE from '../lib/three.module.js';

// mesh: the skinned body; scale: its world scale (points per model unit); map: the coat picture
// (its repeat and offset count). Sets and answers the attribute.
export function installFur2(mesh, { scale = 1, map = null } = {}) {
  const geo = mesh.geometry;
  const pos = geo.attributes.position, uv = geo.attributes.uv;
  const n = pos.count;
  const rx = map ? map.repeat.x : 1, ry = map ? map.repeat.y : 1;
  const idx = geo.index ? geo.index.array : Uint32Array.from({ length: n }, (_, i) => i);
  const sum = new Float64Array(n), cnt = new Uint32Array(n);
  const a = new THREE.Vector3(), b = new THREE.Vector3(), c = new THREE.Vector3();
  let all = 0, allN = 0;
  for (let t = 0; t < idx.length; t += 3) {
    const [i, j, k] = [idx[t], idx[t + 1], idx[t + 2]];
    a.fromBufferAttribute(pos, i); b.fromBufferAttribute(pos, j); c.fromBufferAttribute(pos, k);
    const world = b.sub(a).cross(c.sub(a)).length() / 2 * scale * scale;
    const u1 = (uv.getX(j) - uv.getX(i)) * rx, v1 = (uv.getY(j) - uv.getY(i)) * ry;
    const u2 = (uv.getX(k) - uv.getX(i)) * rx, v2 = (uv.getY(k) - uv.getY(i)) * ry;
    const flat = Math.abs(u1 * v2 - u2 * v1) / 2;
    if (!(world > 0) || !(flat > 0)) continue;
    const kk = Math.log(Math.sqrt(world / flat));
    for (const v of [i, j, k]) { sum[v] += kk; cnt[v]++; }
    all += kk; allN++;
  }
  const mean = allN ? all / allN : 0;
  const pt = new Float32Array(n);
  for (let v = 0; v < n; v++) pt[v] = Math.exp(cnt[v] ? sum[v] / cnt[v] : mean);
  const attr = new THREE.BufferAttribute(pt, 1);
  geo.setAttribute('_pt', attr);
  return attr;
}
