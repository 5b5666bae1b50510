// The lion's mane and tail tuft on the page: the cards found at load, each frame's spring at every
// card's tip (manesway.js) in world space, and its lag shared out along the card through a
// per-vertex offset the meshes' materials add before skinning.
import * as THREE from '../three.module.js';
import { MANE, TUFT, findCards, swayStep, phaseOf, roomScale, pointGrid } from './manesway.js';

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

// The skin bone that weighs most on a vertex.
function topBone(mesh, vert) {
  const si = mesh.geometry.attributes.skinIndex, sw = mesh.geometry.attributes.skinWeight;
  let j = si.getComponent(vert, 0), best = sw.getComponent(vert, 0);
  for (let k = 1; k < 4; k++) if (sw.getComponent(vert, k) > best) { best = sw.getComponent(vert, k); j = si.getComponent(vert, k); }
  return j;
}
// A mesh's bind space -> the world, as its skin bone j moves it this frame.
const boneWorld = (mesh, j, out) => out.multiplyMatrices(mesh.matrixWorld, mesh.bindMatrixInverse)
  .multiply(mesh.skeleton.bones[j].matrixWorld).multiply(mesh.skeleton.boneInverses[j]).multiply(mesh.bindMatrix);
const SAMPLES = 16;
const GAP = 0.004;   // kept off the body, in CAT_PX
const CELL = 0.12;   // the legs' and jaw's grid, in CAT_PX

// groups: [{mesh, index (triangles to look at), body: {mesh, verts}, settings, solids (the body's
// bones, by name, whose vertices the cards never go into as posed each frame)}]; answers the card
// counts and the frame step.
export function installSway(P, groups) {
  const sets = [];
  for (const g of groups) {
    const pos = flat(g.mesh.geometry.attributes.position);
    const bodyPos = flat(g.body.mesh.geometry.attributes.position);
    const bodyNrm = g.body.mesh.geometry.attributes.normal ? flat(g.body.mesh.geometry.attributes.normal) : null;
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
      // each vertex's room along its nearest body vertex's normal, in bind space (where the lag is
      // shared out), and the few vertices tried against the legs and the jaw
      c.room = [];
      if (bodyNrm) {
        c.verts.forEach((v, k) => {
          if (c.share[k] <= 0) return;
          const b = nearest(bodyPos, near, [pos[3 * v], pos[3 * v + 1], pos[3 * v + 2]]);
          const n = unit([bodyNrm[3 * b], bodyNrm[3 * b + 1], bodyNrm[3 * b + 2]]);
          c.room.push({ share: c.share[k], room: (pos[3 * v] - bodyPos[3 * b]) * n[0] + (pos[3 * v + 1] - bodyPos[3 * b + 1]) * n[1] + (pos[3 * v + 2] - bodyPos[3 * b + 2]) * n[2], n });
        });
      }
      const moving = c.verts.map((v, k) => k).filter((k) => c.share[k] > 0);
      const every = Math.max(1, Math.ceil(moving.length / SAMPLES));
      c.samples = moving.filter((_, i) => i % every === 0).slice(0, SAMPLES).map((k) => ({ v: c.verts[k], share: c.share[k] }));
    }
    // the vertices of the body the cards keep out of as it is posed (the mane: the front legs, the jaw)
    let solid = null;
    if (g.solids && bodyNrm) {
      const names = g.body.mesh.skeleton.bones.map((b) => b.name);
      const verts = g.body.verts.filter((v) => g.solids.test(names[topBone(g.body.mesh, v)] || ''));
      solid = { verts, bone: verts.map((v) => topBone(g.body.mesh, v)), grid: null };
    }
    sets.push({ ...g, cards, off: geo.attributes.swayOff, pos, bodyPos, bodyNrm, solid });
  }
  const v = new THREE.Vector3(), w = new THREE.Vector3(), w2 = new THREE.Vector3(), m = new THREE.Matrix4(), m3 = new THREE.Matrix3();
  const last = new THREE.Vector3();
  let started = false;
  const drawn = (mesh, i) => mesh.getVertexPosition(i, v).applyMatrix4(mesh.matrixWorld).clone();
  // world -> the mesh's bind space, for the card's root bone
  function toBind(mesh, vert, lag) {
    boneWorld(mesh, topBone(mesh, vert), m);
    m3.setFromMatrix4(m).invert();
    return w.set(...lag).applyMatrix3(m3);
  }
  // the solid parts of the body where this frame poses them, filed by cells
  const bm = new THREE.Matrix4(), nm = new THREE.Matrix3(), pv = new THREE.Vector3(), nv = new THREE.Vector3();
  function fileSolid(set) {
    const sd = set.solid;
    if (!sd.grid) sd.grid = pointGrid(CELL * P.CAT_PX);
    sd.grid.clear();
    const mats = new Map();
    const body = set.body.mesh;
    sd.verts.forEach((v, i) => {
      const j = sd.bone[i];
      if (!mats.has(j)) { boneWorld(body, j, bm); mats.set(j, { m: bm.clone(), n: nm.getNormalMatrix(bm).clone() }); }
      const t = mats.get(j);
      pv.set(set.bodyPos[3 * v], set.bodyPos[3 * v + 1], set.bodyPos[3 * v + 2]).applyMatrix4(t.m);
      nv.set(set.bodyNrm[3 * v], set.bodyNrm[3 * v + 1], set.bodyNrm[3 * v + 2]).applyMatrix3(t.n).normalize();
      sd.grid.add(v, [pv.x, pv.y, pv.z], [nv.x, nv.y, nv.z]);
    });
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
      if (set.solid) fileSolid(set);
      for (const c of set.cards) {
        const root = drawn(set.mesh, c.rootVert), tip = drawn(set.mesh, c.tipVert);
        const br = drawn(set.body.mesh, c.bodyRoot), bt = drawn(set.body.mesh, c.bodyTip);
        const dir = unit(A(tip.clone().sub(root)));
        const across = unit([dir[1], -dir[0], 0]);
        const card = { root: A(root), tip: A(tip), nRoot: unit(A(root.clone().sub(br))), nTip: unit(A(tip.clone().sub(bt))), across, depth: [0, 0, 1], phase: c.phase };
        const r = swayStep(card, c.state, move, S.clock, dt, set.settings, P.CAT_PX);
        c.state = r.state;
        const off = toBind(set.mesh, c.rootVert, r.lag);
        // never into the body beside the card, nor (as posed now) into the legs or the jaw
        const unitPx = new THREE.Vector3(1, 0, 0).applyMatrix3(m3).length() || 1;
        const gap = (GAP * P.CAT_PX) * unitPx;
        let k = roomScale([off.x, off.y, off.z], c.room, gap);
        if (set.solid && k > 0) {
          const lagW = r.lag.map((x) => x * k);
          const tries = [];
          for (const sm of c.samples) {
            const p = w2.set(set.pos[3 * sm.v], set.pos[3 * sm.v + 1], set.pos[3 * sm.v + 2]).applyMatrix4(m);
            const q = set.solid.grid.nearest([p.x, p.y, p.z]);
            if (q) tries.push({ share: sm.share, room: (p.x - q.p[0]) * q.n[0] + (p.y - q.p[1]) * q.n[1] + (p.z - q.p[2]) * q.n[2], n: q.n });
          }
          k *= roomScale(lagW, tries);
        }
        off.multiplyScalar(k);
        c.kept = k;
        c.free = r.lag;
        c.lag = r.lag.map((x) => x * k);
        c.verts.forEach((vert, k) => { arr[3 * vert] = off.x * c.share[k]; arr[3 * vert + 1] = off.y * c.share[k]; arr[3 * vert + 2] = off.z * c.share[k]; });
      }
      set.off.needsUpdate = true;
    }
  }
  return { counts: sets.map((s) => s.cards.length), frame, sets };
}

export { MANE, TUFT };
