// Splitting a skinned body into its coat and eye groups.
import * as THREE from './three.module.js';

// The bone carrying a vertex most.
export function mainBone(geo, i) {
  const SI = geo.attributes.skinIndex;
  const SW = geo.attributes.skinWeight;
  if (!SI) return -1;
  let best = -1;
  let bw = -1;
  for (let j = 0; j < 4; j++) if (SW.getComponent(i, j) > bw) { bw = SW.getComponent(i, j); best = SI.getComponent(i, j); }
  return best;
}

// Triangles whose three corners are each carried most by an eye bone form the eye group, drawn
// after the coat group; or, with `isEye` (a vertex index -> whether it lies on the eyes), those
// whose three corners it answers for.
export function splitEyes(mesh, coat, eye, isEye = null) {
  const geo = mesh.geometry;
  const bones = mesh.skeleton ? mesh.skeleton.bones : [];
  const eyes = new Set(bones.map((b, i) => (b.name === 'eyeL' || b.name === 'eyeR' ? i : -1)).filter((i) => i >= 0));
  const onEye = isEye || (eyes.size ? (v) => eyes.has(mainBone(geo, v)) : () => false);
  if (!geo.index) geo.setIndex([...Array(geo.attributes.position.count).keys()]);
  const idx = geo.index.array;
  const body = [];
  const eyeTris = [];
  for (let t = 0; t < idx.length; t += 3) {
    const tri = [idx[t], idx[t + 1], idx[t + 2]];
    (tri.every(onEye) ? eyeTris : body).push(...tri);
  }
  geo.setIndex(new THREE.BufferAttribute(new Uint32Array([...body, ...eyeTris]), 1));
  geo.clearGroups();
  geo.addGroup(0, body.length, 0);
  if (eyeTris.length) geo.addGroup(body.length, eyeTris.length, 1);
  mesh.material = [coat, eye];
  return { body: body.length / 3, eyes: eyeTris.length / 3 };
}

// A vertex test from a mask picture ({width, height, data: RGBA}): the vertex's UV, wrapped into
// 0..1, falls on a pixel whose red is over 128.
export function maskTest(geo, mask) {
  const uv = geo.attributes.uv;
  const frac = (x) => x - Math.floor(x);
  return (v) => {
    const x = Math.min(mask.width - 1, Math.floor(frac(uv.getX(v)) * mask.width));
    const y = Math.min(mask.height - 1, Math.floor(frac(uv.getY(v)) * mask.height));
    return mask.data[4 * (y * mask.width + x)] > 128;
  };
}
