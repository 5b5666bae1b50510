// The lion's mane and tail tuft on the page: the cards found at load, each frame's spring at every
// card's tip (manesway.js) in world space, and its lag shared out along the card through a
// per-vertex offset the meshes' materials add before skinning.
import * as THREE from './three.module.js';
import { MANE, TUFT, findCards, swayStep, phaseOf } from './manesway.js';

const A = (v) => [v.x, v.y, v.z];
const unit = (a) => { const l = Math.hypot(a[0], a[1], a[2]); return l > 1e-12 ? a.map((x) => x / l) : [0, 0, 1]; };

// Adds the offset to a material's vertex work (before skinning), once per material.
const patched = new WeakSet();
export function patchSway(mat) {
  if (patched.has(mat)) return;
  patched.add(mat);
  const before = mat.onBeforeCompile;
  mat.onBeforeCompile = (sh, r) => {
    sh.vertexShader = sh.vertexShader
      .replace('#include <common>', '#include <common>\nattribute vec3 swayOff;')
      .replace('#include <begin_vertex>', '#include <begin_vertex>\ntransformed += swayOff;');
    if (before) before(sh, r);
  };
  const key = mat.customProgramCacheKey ? mat.customProgramCacheKey.bind(mat) : () => '';
  mat.customProgramCacheKey = () => `${key()}|sway`;
}

// An attribute's xyz as one flat array (the loader may interleave them).
function flat(attr) {
  const out = new Float32Array(attr.count * 3);
  for (let i = 0; i < attr.count; i++) { out[3 * i] = attr.getX(i); out[3 * i + 1] = attr.getY(i); out[3 * i + 2] = attr.getZ(i); }
  return out;
}

// The nearest of some vertices (a few thousand at most) to a point, in bind space.
function nearest(pos, list, p) {
  let best = list[0], d0 = Infinity;
  for (const i of list) {
    const d = (pos[3 * i] - p[0]) ** 2 + (pos[3 * i + 1] - p[1]) ** 2 + (pos[3 * i + 2] - p[2]) ** 2;
    if (d < d0) { d0 = d; best = i; }
  }
  return best;
}

// groups: [{mesh, index (triangles to look at), body: {mesh, verts}, settings}]; answers the card
// counts and the frame step.
export function installSway(P, groups) {
  const sets = [];
  for (const g of groups) {
    const pos = flat(g.mesh.geometry.attributes.position);
    const bodyPos = flat(g.body.mesh.geometry.attributes.position);
    const step = Math.max(1, Math.floor(g.body.verts.length / 3000));
    const near = g.body.verts.filter((_, k) => k % step === 0);
    const toBody = (p) => { const i = nearest(bodyPos, near, p); return Math.hypot(bodyPos[3 * i] - p[0], bodyPos[3 * i + 1] - p[1], bodyPos[3 * i + 2] - p[2]); };
    const cards = findCards(pos, g.index, toBody);
    const geo = g.mesh.geometry;
    if (!geo.attributes.swayOff) geo.setAttribute('swayOff', new THREE.BufferAttribute(new Float32Array(geo.attributes.position.count * 3), 3));
    for (const [k, c] of cards.entries()) {
      c.phase = phaseOf(k);
      c.rootVert = c.verts.reduce((a, v) => (Math.hypot(pos[3 * v] - c.root[0], pos[3 * v + 1] - c.root[1], pos[3 * v + 2] - c.root[2]) <
        Math.hypot(pos[3 * a] - c.root[0], pos[3 * a + 1] - c.root[1], pos[3 * a + 2] - c.root[2]) ? v : a));
      c.tipVert = c.verts[c.share.indexOf(Math.max(...c.share))];
      c.bodyRoot = nearest(bodyPos, near, c.root);
      c.bodyTip = nearest(bodyPos, near, c.tip);
      c.state = null;
    }
    sets.push({ ...g, cards, off: geo.attributes.swayOff });
  }
  const v = new THREE.Vector3(), w = new THREE.Vector3(), m = new THREE.Matrix4(), m3 = new THREE.Matrix3();
  const last = new THREE.Vector3();
  let started = false;
  const drawn = (mesh, i) => mesh.getVertexPosition(i, v).applyMatrix4(mesh.matrixWorld).clone();
  // world -> the mesh's bind space, for the card's root bone
  function toBind(mesh, vert, lag) {
    const si = mesh.geometry.attributes.skinIndex, sw = mesh.geometry.attributes.skinWeight;
    let j = si.getComponent(vert, 0), best = sw.getComponent(vert, 0);
    for (let k = 1; k < 4; k++) if (sw.getComponent(vert, k) > best) { best = sw.getComponent(vert, k); j = si.getComponent(vert, k); }
    const sk = mesh.skeleton;
    m.multiplyMatrices(mesh.matrixWorld, mesh.bindMatrixInverse).multiply(sk.bones[j].matrixWorld).multiply(sk.boneInverses[j]).multiply(mesh.bindMatrix);
    m3.setFromMatrix4(m).invert();
    return w.set(...lag).applyMatrix3(m3);
  }
  function frame() {
    const { S, holder } = P;
    holder.updateMatrixWorld(true);
    const here = holder.getWorldPosition(new THREE.Vector3());
    const move = started ? A(here.clone().sub(last)) : [0, 0, 0];
    last.copy(here);
    started = true;
    const dt = Math.min(0.1, S.dt || 0);
    for (const set of sets) {
      const arr = set.off.array;
      arr.fill(0);
      set.mesh.updateMatrixWorld(true);
      for (const c of set.cards) {
        const root = drawn(set.mesh, c.rootVert), tip = drawn(set.mesh, c.tipVert);
        const br = drawn(set.body.mesh, c.bodyRoot), bt = drawn(set.body.mesh, c.bodyTip);
        const dir = unit(A(tip.clone().sub(root)));
        const across = unit([dir[1], -dir[0], 0]);
        const card = { root: A(root), tip: A(tip), nRoot: unit(A(root.clone().sub(br))), nTip: unit(A(tip.clone().sub(bt))), across, depth: [0, 0, 1], phase: c.phase };
        const r = swayStep(card, c.state, move, S.clock, dt, set.settings, P.CAT_PX);
        c.state = r.state;
        c.lag = r.lag;
        const off = toBind(set.mesh, c.rootVert, r.lag);
        c.verts.forEach((vert, k) => { arr[3 * vert] = off.x * c.share[k]; arr[3 * vert + 1] = off.y * c.share[k]; arr[3 * vert + 2] = off.z * c.share[k]; });
      }
      set.off.needsUpdate = true;
    }
  }
  return { counts: sets.map((s) => s.cards.length), frame, sets };
}

export { MANE, TUFT };
