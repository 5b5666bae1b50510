// Splitting a skinned body into its coat and eye groups.
import * as THREE from '../three.module.js';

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

// The triangles of each draw group ordered nearest first along `toward` (a unit direction in the
// mesh's own space, pointing at the viewer; a triangle's depth is its corners' sum along it). Drawn
// so, a software rasterizer's depth test drops most of the far side before shading it: her coat is
// drawn on both sides, and its far flank and insides cost as much as what shows. Triangles outside
// every group stay where they are. `scratch` keeps the arrays from one sort to the next (a sort runs
// as she turns, and fresh arrays of her whole index each time are garbage the collector must chase).
export function nearFirst(index, position, groups, toward, scratch = {}) {
  if (!scratch.out || scratch.out.length !== index.length) scratch.out = new Uint32Array(index.length);
  const out = scratch.out;
  out.set(index);
  for (const g of groups) {
    const n = Math.floor(Math.min(g.count, index.length - g.start) / 3);
    if (!scratch.key || scratch.key.length < n) { scratch.key = new Float64Array(n); scratch.order = new Uint32Array(n); }
    const { key, order } = scratch;
    for (let t = 0; t < n; t++) {
      let k = 0;
      for (let j = 0; j < 3; j++) {
        const v = index[g.start + 3 * t + j];
        k += position.getX(v) * toward.x + position.getY(v) * toward.y + position.getZ(v) * toward.z;
      }
      key[t] = k;
      order[t] = t;
    }
    order.subarray(0, n).sort((a, b) => key[b] - key[a] || a - b);
    for (let i = 0; i < n; i++) {
      const t = order[i];
      for (let j = 0; j < 3; j++) out[g.start + 3 * i + j] = index[g.start + 3 * t + j];
    }
  }
  return out;
}

// Keeps a mesh's triangles nearest first as the view turns: sorted again once the direction to
// the viewer, in the mesh's space, has turned more than about 25 degrees since the last sort (or
// the index was replaced). `update(camera)` before each draw.
export function makeNearFirst(mesh) {
  const inv = new THREE.Matrix4();
  const toward = new THREE.Vector3();
  const last = new THREE.Vector3();
  let sortedFor = null;
  const scratch = {};
  return {
    update(camera) {
      const geo = mesh.geometry;
      if (!geo.index || !geo.groups.length) return;
      toward.set(0, 0, 1).transformDirection(camera.matrixWorld);
      toward.transformDirection(inv.copy(mesh.matrixWorld).invert());
      if (sortedFor === geo.index && last.dot(toward) > 0.9) return;
      geo.index.array.set(nearFirst(geo.index.array, geo.attributes.position, geo.groups, toward, scratch));
      geo.index.needsUpdate = true;
      sortedFor = geo.index;
      last.copy(toward);
    },
  };
}
