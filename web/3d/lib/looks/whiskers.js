// Whiskers drawn as lines: the whisker cards leave the body and each becomes a polyline from its
// root to its tip, skinned on the CPU before every draw.
import * as THREE from '../three.module.js';
import { makeSkinReader } from '../core/skinread.js';

const onCard = (u, v) => u < 0.09 && v > 0.10 && v < 0.135;

export function whiskerLines(mesh, map) {
  const geo = mesh.geometry;
  const uv = geo.attributes.uv;
  if (!uv || !geo.index) return null;
  const fw = geo.attributes._furw;
  const rep = map ? map.repeat : { x: 1, y: 1 };
  const off = map ? map.offset : { x: 0, y: 0 };
  const card = (i) => (!fw || fw.getX(i) === 0) && onCard(uv.getX(i) * rep.x + off.x, uv.getY(i) * rep.y + off.y);
  const idx = Array.from(geo.index.array);
  const keep = [];
  const cut = [];
  for (let t = 0; t < idx.length; t += 3) {
    const tri = idx.slice(t, t + 3);
    (tri.every(card) ? cut : keep).push(...tri);
  }
  if (!cut.length) return null;
  // pieces joined by shared corners
  const parent = new Map();
  const find = (a) => { while (parent.get(a) !== a) { parent.set(a, parent.get(parent.get(a))); a = parent.get(a); } return a; };
  for (const v of cut) if (!parent.has(v)) parent.set(v, v);
  for (let t = 0; t < cut.length; t += 3) { const r = find(cut[t]); parent.set(find(cut[t + 1]), r); parent.set(find(cut[t + 2]), find(r)); }
  const pieces = new Map();
  for (const v of parent.keys()) { const r = find(v); if (!pieces.has(r)) pieces.set(r, []); pieces.get(r).push(v); }
  const P = geo.attributes.position;
  const pos = (i) => new THREE.Vector3().fromBufferAttribute(P, i);
  const lines = [];
  for (const vs of pieces.values()) {
    const groups = new Map();
    for (const v of vs) { const k = Math.round(uv.getX(v) * 10000); if (!groups.has(k)) groups.set(k, []); groups.get(k).push(v); }
    if (groups.size < 2) continue;
    const poly = [...groups.keys()].sort((a, b) => a - b).map((k) => {
      const g = groups.get(k);
      const c = g.reduce((a, v) => a.add(pos(v)), new THREE.Vector3()).multiplyScalar(1 / g.length);
      return g.reduce((a, v) => (pos(v).distanceTo(c) < pos(a).distanceTo(c) ? v : a));
    });
    lines.push(poly);
  }
  const allX = cut.map((v) => P.getX(v));
  const midX = allX.reduce((a, b) => a + b, 0) / allX.length;
  const sideCentre = (s) => {
    const vs = [...parent.keys()].filter((v) => Math.sign(P.getX(v) - midX) === s);
    return vs.reduce((a, v) => a.add(pos(v)), new THREE.Vector3()).multiplyScalar(1 / Math.max(1, vs.length));
  };
  const centres = { 1: sideCentre(1), '-1': sideCentre(-1) };
  const eyeY = Math.max(...['eyeL', 'eyeR'].map((n) => {
    const i = mesh.skeleton.bones.findIndex((b) => b.name === n);
    return i < 0 ? -Infinity : new THREE.Vector3().setFromMatrixPosition(mesh.skeleton.boneInverses[i].clone().invert()).y;
  }));
  const out = [];
  for (let poly of lines) {
    const c = centres[Math.sign(P.getX(poly[0]) - midX) || 1] || centres[1];
    if (pos(poly[poly.length - 1]).distanceTo(c) < pos(poly[0]).distanceTo(c)) poly = poly.slice().reverse();
    if (P.getY(poly[0]) > eyeY && P.getY(poly[poly.length - 1]) > eyeY) continue;
    out.push(poly);
  }
  geo.setIndex(keep);
  return out;
}

export function makeWhiskers(mesh, map) {
  const polys = whiskerLines(mesh, map);
  if (!polys || !polys.length) return null;
  const segs = [];
  const alpha = [];
  for (const p of polys) {
    for (let i = 0; i + 1 < p.length; i++) {
      segs.push(p[i], p[i + 1]);
      const a = (k) => 0.55 * (1 - 0.65 * (k / (p.length - 1)));
      alpha.push(a(i), a(i + 1));
    }
  }
  const g = new THREE.BufferGeometry();
  const pos = new Float32Array(segs.length * 3);
  g.setAttribute('position', new THREE.BufferAttribute(pos, 3));
  const col = new Float32Array(segs.length * 4);
  const grey = new THREE.Color(0xdedede);
  alpha.forEach((a, i) => col.set([grey.r, grey.g, grey.b, a], i * 4));
  g.setAttribute('color', new THREE.BufferAttribute(col, 4));
  const mat = new THREE.LineBasicMaterial({ vertexColors: true, transparent: true, depthWrite: false });
  const lines = new THREE.LineSegments(g, mat);
  lines.renderOrder = 10;
  lines.frustumCulled = false;
  const v = new THREE.Vector3();
  const skin = makeSkinReader(mesh);
  lines.onBeforeRender = () => {
    skin.begin();
    for (let k = 0; k < segs.length; k++) {
      skin.position(segs[k], v);
      pos[3 * k] = v.x; pos[3 * k + 1] = v.y; pos[3 * k + 2] = v.z;
    }
    g.attributes.position.needsUpdate = true;
  };
  mesh.add(lines);
  return { object: lines, count: polys.length, setMap: () => {} };
}
