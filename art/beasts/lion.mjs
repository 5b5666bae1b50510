// The lion: the cat family made big-headed, heavy in the shoulders and long in the leg, with small
// round ears; its mane is hair cards round the head and neck, its tail a mesh of its own with the end
// tuft, laid out in the runs the lion's page splits it by.
import { catParams, catShapes } from '../quadruped/cat.mjs';
import { TUFT_RUNS } from '../../web/3d/lib/beasts/bigbeasts.js';
import { card, chainWeights, merge } from './cards.mjs';
import * as THREE from 'three';

export function lionParams(pet) {
  const P = catParams({ cat: pet.cat });
  const mid = P.neck.map((v, i) => (v + P.head[i]) / 2);
  // the tail hangs from the rump in a long curve
  const t0 = P.tail[0], step = Math.hypot(...P.tail[1].map((v, i) => v - t0[i])) * 1.05;
  let [y, z] = [t0[1], t0[2]];
  P.tail = [t0, ...[0.35, 0.7, 0.95, 1.05, 0.9].map((a) => { y -= step * Math.sin(a); z -= step * Math.cos(a); return [0, y, z]; })];
  Object.assign(P, { neckChain: [mid], pupil: 'round', earKind: 'prick', eyeAim: [0.25, 0.04, 1] });
  return P;
}

// The body without its tail (the tail is a mesh of its own), with a lion's face over the cat's: a
// long broad muzzle with a bridge down to a wide nose pad, a heavy chin and a brow over the eyes.
export function lionShapes(P) {
  const h = P.cat.head, dz = P.neck[2] - 0.14;
  // Dodozir's head places, moved to the lion's head as the cat's own head shapes are
  const at = (p) => [p[0] * h, 0.36 + (p[1] - 0.36) * h, 0.2 + (p[2] - 0.2) * h + dz];
  const face = (part, a, b, ra, rb, sq, k, bones = ['head', 'head']) => ({ part, a: at(a), b: at(b), ra: ra * h, rb: rb * h, sq, k: k * h, bones });
  return [
    ...catShapes(P).filter((s) => s.part !== 'tail'),
    face('muzzle', [0, 0.358, 0.27], [0, 0.352, 0.338], 0.034, 0.028, [1.3, 0.92], 0.014),
    face('muzzle', [0, 0.404, 0.262], [0, 0.38, 0.34], 0.015, 0.016, [1.45, 0.9], 0.014),
    face('nose', [0, 0.376, 0.346], [0, 0.37, 0.36], 0.011, 0.01, [1.7, 0.75], 0.006),
    face('head', [-0.034, 0.414, 0.272], [0.034, 0.414, 0.272], 0.012, 0.012, [1, 0.75], 0.012),
    face('chin', [0, 0.33, 0.28], [0, 0.328, 0.326], 0.021, 0.016, [1.25, 0.8], 0.012, ['mouth', 'mouth']),
  ];
}

// Deterministic numbers for the cards' scatter.
const rnd = (i, k) => { const x = Math.sin(i * 127.1 + k * 311.7) * 43758.5453; return x - Math.floor(x); };

// The mane: rings of cards from round the face back over the neck to the withers and down the
// chest; each lies back along the neck and out from it, so the mane is a full ruff framing the
// face that covers the neck and chest, never a flat disc nor a curtain to the floor (the chest's
// cards end above the elbows).
export function lionMane(rig, P) {
  const at = (n) => rig.bones[rig.index.get(n)].pos;
  const weights = chainWeights(rig, ['spine_05', 'neck', 'neck_1', 'head']);
  const head = at('head'), neck = at('neck');
  const skull = new THREE.Vector3(...P.skull).add(new THREE.Vector3(0, 0, -0.01 * P.cat.head));
  const axis = head.clone().sub(neck).normalize(); // along the neck, toward the head
  const side = new THREE.Vector3(1, 0, 0);
  const up = new THREE.Vector3().crossVectors(axis, side).normalize();
  const lowest = P.front[1][1] + 0.03; // the elbows, and a little
  const hs = P.cat.head;
  const cards = [];
  const rings = 11, per = 24;
  for (let r = 0; r < rings; r++) {
    const s = r / (rings - 1); // 0 round the face, 1 at the withers
    // the first rings round the back of the skull, the rest down the neck
    const c = s < 0.3 ? new THREE.Vector3().lerpVectors(skull, head, s / 0.3) : new THREE.Vector3().lerpVectors(head, neck, (s - 0.3) / 0.7);
    const rad = (s < 0.3 ? 0.07 - 0.012 * (s / 0.3) : 0.058 + 0.016 * Math.sin(Math.PI * Math.min(1, (s - 0.3) * 1.6))) * hs;
    for (let k = 0; k < per; k++) {
      const a = ((k + 0.5 * (r % 2)) / per) * Math.PI * 2; // 0 on top, round over the left side
      const out = side.clone().multiplyScalar(Math.sin(a)).addScaledVector(up, Math.cos(a));
      const root = c.clone().addScaledVector(out, rad * (0.88 + 0.1 * rnd(r, k)));
      const under = Math.max(0, -Math.cos(a));
      // round the face the cards stand out (a ruff); down the neck they lie back toward the body
      const dir = out.clone().multiplyScalar(0.95 - 0.45 * s).addScaledVector(axis, -(0.35 + 0.6 * s)).add(new THREE.Vector3(0, -0.12 - 0.25 * under, 0));
      dir.normalize();
      let len = (0.05 + 0.035 * Math.min(1, s * 1.6) + 0.02 * under) * (0.85 + 0.3 * rnd(k, r)) * hs;
      if (dir.y < 0) len = Math.min(len, (root.y - lowest) / -dir.y);
      const col = (r * 3 + k) % 8;
      cards.push(card({ root: root.toArray(), dir: dir.toArray(), len: Math.max(0.02 * hs, len), width: 0.042, rows: 4, across: out.clone().cross(dir).toArray(),
        droop: 0.12, u: [col / 8, (col + 1) / 8], weights }));
    }
  }
  return merge(cards);
}

// The tail: a tube along the tail bones made of separate quads (a vertex per quad corner), and
// the tuft's cards at its end, likewise of separate quads, and one three-cornered card; their
// vertices are then laid out in TUFT_RUNS (tail first). The tube's picture is the upper half of the
// tail's, the tuft's strands the lower half.
export function lionTail(rig, P) {
  const names = ['tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05'];
  const weights = chainWeights(rig, names);
  const pts = [...names, 'tail_end'].map((n) => rig.bones[rig.index.get(n)].pos.clone());
  pts[0].add(new THREE.Vector3(0, 0, 0.02));
  const lens = pts.slice(1).map((p, i) => p.distanceTo(pts[i]));
  const total = lens.reduce((a, b) => a + b, 0);
  const along = (s) => {
    let d = s * total;
    for (let i = 0; i < lens.length; i++) {
      if (d <= lens[i] || i === lens.length - 1) return pts[i].clone().lerp(pts[i + 1], Math.min(1, d / lens[i]));
      d -= lens[i];
    }
    return pts[pts.length - 1].clone();
  };
  const runs = (k) => TUFT_RUNS.filter((_, i) => i % 2 === k).reduce((a, b) => a + b, 0);
  const around = 18, rings = runs(0) / 4 / around + 1;
  const tube = { pos: [], nrm: [], uv: [], joints: [], weights: [], idx: [] };
  const ring = (j) => {
    const s = j / (rings - 1);
    const c = along(s), t = along(Math.min(1, s + 0.01)).sub(along(Math.max(0, s - 0.01))).normalize();
    const side = new THREE.Vector3(0, 1, 0).cross(t).normalize();
    const up = t.clone().cross(side).normalize();
    const r = (0.016 - 0.007 * s) * P.scale;
    return Array.from({ length: around + 1 }, (_, k) => {
      const a = (k / around) * Math.PI * 2;
      const n = side.clone().multiplyScalar(Math.cos(a)).addScaledVector(up, Math.sin(a));
      return { p: c.clone().addScaledVector(n, r), n, u: k / around, v: 0.5 * s };
    });
  };
  const R = Array.from({ length: rings }, (_, j) => ring(j));
  const vert = (m, q) => {
    m.pos.push(q.p.x, q.p.y, q.p.z); m.nrm.push(q.n.x, q.n.y, q.n.z); m.uv.push(q.u, q.v);
    const w = weights(q.p);
    m.joints.push(...w.j); m.weights.push(...w.w);
  };
  for (let j = 0; j + 1 < rings; j++) for (let k = 0; k < around; k++) {
    const b = tube.pos.length / 3;
    for (const q of [R[j][k], R[j][k + 1], R[j + 1][k], R[j + 1][k + 1]]) vert(tube, q);
    tube.idx.push(b, b + 2, b + 1, b + 1, b + 2, b + 3);
  }
  // the tuft: cards of three quads, apart at their corners, out from the last bone and past the tip
  const tuftVerts = runs(1);
  const nCards = Math.floor((tuftVerts - 3) / 12);
  const tip = along(1), base = along(0.9);
  const axis = tip.clone().sub(base).normalize();
  const pieces = [];
  for (let i = 0; i < nCards; i++) {
    const s = 0.9 + 0.1 * rnd(i, 1) + 0.02;
    const root = along(Math.min(1, s));
    const a = rnd(i, 2) * Math.PI * 2;
    const side = new THREE.Vector3(0, 1, 0).cross(axis).normalize();
    const up = axis.clone().cross(side).normalize();
    const out = side.clone().multiplyScalar(Math.cos(a)).addScaledVector(up, Math.sin(a));
    const dir = axis.clone().multiplyScalar(0.7 + 0.5 * rnd(i, 3)).addScaledVector(out, 0.6 + 0.3 * rnd(i, 4));
    const col = i % 8;
    const c = card({ root: root.addScaledVector(out, 0.008 * P.scale).toArray(), dir: dir.toArray(), len: (0.032 + 0.022 * rnd(i, 5)) * P.scale,
      width: 0.012 * P.scale, rows: 3, across: out.clone().cross(dir).toArray(), droop: 0.1, u: [col / 8, (col + 1) / 8], weights, vFrom: 0.5, vScale: 0.5 });
    pieces.push(apart(c));
  }
  // one three-cornered card at the very tip makes the count whole
  const tri = card({ root: tip.toArray(), dir: axis.toArray(), len: 0.02 * P.scale, width: 0.01 * P.scale, rows: 1, across: [1, 0, 0], u: [0, 0.125], weights, vFrom: 0.5, vScale: 0.5 });
  pieces.push({ pos: tri.pos.slice(0, 9), nrm: tri.nrm.slice(0, 9), uv: tri.uv.slice(0, 6), joints: tri.joints.slice(0, 12), weights: tri.weights.slice(0, 12), idx: [0, 2, 1] });
  const tuft = merge(pieces);
  return inRuns(tube, tuft);
}

// A strip card's quads as separate pieces of four corners each.
function apart(c) {
  const out = { pos: [], nrm: [], uv: [], joints: [], weights: [], idx: [] };
  const rows = c.pos.length / 6 - 1;
  for (let k = 0; k < rows; k++) {
    const b = out.pos.length / 3;
    for (let v = 2 * k; v < 2 * k + 4; v++) {
      out.pos.push(...c.pos.slice(3 * v, 3 * v + 3)); out.nrm.push(...c.nrm.slice(3 * v, 3 * v + 3)); out.uv.push(...c.uv.slice(2 * v, 2 * v + 2));
      out.joints.push(...c.joints.slice(4 * v, 4 * v + 4)); out.weights.push(...c.weights.slice(4 * v, 4 * v + 4));
    }
    out.idx.push(b, b + 2, b + 1, b + 1, b + 2, b + 3);
  }
  return out;
}

// Lays the tail's and the tuft's vertices out in the runs (tail first), each in its own order.
export function inRuns(tail, tuft) {
  const n = [tail.pos.length / 3, tuft.pos.length / 3];
  const want = [0, 1].map((k) => TUFT_RUNS.filter((_, i) => i % 2 === k).reduce((a, b) => a + b, 0));
  if (n[0] !== want[0] || n[1] !== want[1]) throw new Error(`lion tail: ${n} vertices, the runs want ${want}`);
  const src = [tail, tuft];
  const map = [new Int32Array(n[0]), new Int32Array(n[1])];
  const out = { pos: [], nrm: [], uv: [], joints: [], weights: [], idx: [] };
  const next = [0, 0];
  TUFT_RUNS.forEach((len, r) => {
    const k = r % 2, m = src[k];
    for (let i = 0; i < len; i++) {
      const v = next[k]++;
      map[k][v] = out.pos.length / 3;
      out.pos.push(m.pos[3 * v], m.pos[3 * v + 1], m.pos[3 * v + 2]);
      out.nrm.push(m.nrm[3 * v], m.nrm[3 * v + 1], m.nrm[3 * v + 2]);
      out.uv.push(m.uv[2 * v], m.uv[2 * v + 1]);
      for (let c = 0; c < 4; c++) { out.joints.push(m.joints[4 * v + c]); out.weights.push(m.weights[4 * v + c]); }
    }
  });
  for (const k of [0, 1]) for (const i of src[k].idx) out.idx.push(map[k][i]);
  return out;
}
