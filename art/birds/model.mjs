// The shared bird of the bird packs: a small songbird, about one unit tall, facing +z, with a body
// material and a wing material ("open_wings"), its rig, its flying clips and its idle moves.
//
// Atlas of the body picture: the body and head wrap v 0..0.75 (u round the body, 0 on the back,
// 0.5 on the belly; v from the rump to the beak's base), the tail v 0.76..0.87, the beak and the
// legs v 0.88..0.93, the eyes v 0.94..0.99. The wing picture: u along the span, v across it from
// the leading edge.
import * as THREE from 'three';
import { makeRig, MeshBuilder, sampleClip, quat, smooth, lerp } from '../flock/rig.mjs';

export const ATLAS = { body: 0.75, tail: [0.76, 0.87], beak: [0.88, 0.93, 0, 0.45], legs: [0.88, 0.93, 0.55, 1], eye: [0.94, 0.99, 0.02, 0.2] };

const SHOULDER = [0.125, 0.54, 0.08];
const SPAN = 0.78;
const ELBOW_S = 0.42;
const HIP = [0.062, 0.28, 0.02];
const FOOT = [0.066, 0.04, 0.05];
const TOES = [[-0.045, 0.1], [0, 0.115], [0.045, 0.1], [0, -0.085]];
export const TOE_Y = 0.011;

export const rig = makeRig([
  ['RigPelvis', null, [0, 0.4, 0]],
  ['RigNeck', 'RigPelvis', [0, 0.58, 0.19]],
  ['RigHead', 'RigNeck', [0, 0.7, 0.3]],
  ['RigTail', 'RigPelvis', [0, 0.37, -0.3]],
  ['RigLWing1', 'RigPelvis', SHOULDER],
  ['RigLWing2', 'RigLWing1', [SHOULDER[0] + SPAN * ELBOW_S, SHOULDER[1], SHOULDER[2]]],
  ['RigRWing1', 'RigPelvis', [-SHOULDER[0], SHOULDER[1], SHOULDER[2]]],
  ['RigRWing2', 'RigRWing1', [-(SHOULDER[0] + SPAN * ELBOW_S), SHOULDER[1], SHOULDER[2]]],
  ['RigLLeg', 'RigPelvis', HIP],
  ['RigRLeg', 'RigPelvis', [-HIP[0], HIP[1], HIP[2]]],
  ...TOES.map(([dx, dz], i) => [`RigLLegDigit${i + 1}`, 'RigLLeg', [FOOT[0] + dx, TOE_Y, FOOT[2] + dz]]),
  ...TOES.map(([dx, dz], i) => [`RigRLegDigit${i + 1}`, 'RigRLeg', [-(FOOT[0] + dx), TOE_Y, FOOT[2] + dz]]),
]);

// The body's centre line from the rump to the beak's base: [v, z, y, radius].
const LINE = [
  [0.0, -0.36, 0.37, 0.015], [0.12, -0.28, 0.375, 0.12], [0.3, -0.12, 0.405, 0.205], [0.48, 0.04, 0.455, 0.225],
  [0.62, 0.15, 0.525, 0.18], [0.72, 0.21, 0.6, 0.13], [0.8, 0.25, 0.675, 0.138], [0.9, 0.315, 0.72, 0.14], [1.0, 0.41, 0.708, 0.03],
];
function catmull(rows, v, col) {
  let i = 0;
  while (i < rows.length - 2 && v > rows[i + 1][0]) i++;
  const p0 = rows[Math.max(0, i - 1)][col], p1 = rows[i][col], p2 = rows[i + 1][col], p3 = rows[Math.min(rows.length - 1, i + 2)][col];
  const s = (v - rows[i][0]) / (rows[i + 1][0] - rows[i][0]);
  return 0.5 * (2 * p1 + (-p0 + p2) * s + (2 * p0 - 5 * p1 + 4 * p2 - p3) * s * s + (-p0 + 3 * p1 - 3 * p2 + p3) * s * s * s);
}
// The centre line at v: its point, the radius and the way "up" across it.
export function bodyLine(v) {
  const z = catmull(LINE, v, 1), y = catmull(LINE, v, 2);
  const r = Math.max(0.004, catmull(LINE, v, 3) * (v < 0.02 ? v / 0.02 : 1));
  const e = 0.002;
  const dz = catmull(LINE, Math.min(1, v + e), 1) - catmull(LINE, Math.max(0, v - e), 1);
  const dy = catmull(LINE, Math.min(1, v + e), 2) - catmull(LINE, Math.max(0, v - e), 2);
  const l = Math.hypot(dz, dy) || 1;
  return { z, y, r, up: [0, dz / l, -dy / l] };
}
// The body surface at (u, v): position, normal and the top/side measure the painter uses.
export function bodyPoint(u, v, line = bodyLine(v)) {
  const { z, y, r, up } = line;
  const a = 2 * Math.PI * u;
  const rx = r * 0.9, ry = r;
  const sx = Math.sin(a), cy = Math.cos(a);
  const p = [sx * rx, y + up[1] * cy * ry, z + up[2] * cy * ry];
  const n = [sx / rx, (up[1] * cy) / ry, (up[2] * cy) / ry];
  return { p, n, top: cy, side: sx };
}

export const EYE = [0.092, 0.745, 0.335];
const EYE_R = 0.028;

function bodyBones(v) {
  if (v < 0.56) return [['RigPelvis', 1]];
  if (v < 0.7) { const s = smooth((v - 0.56) / 0.14); return [['RigPelvis', 1 - s], ['RigNeck', s]]; }
  if (v < 0.79) { const s = smooth((v - 0.7) / 0.09); return [['RigNeck', 1 - s], ['RigHead', s]]; }
  return [['RigHead', 1]];
}

function tube(mb, from, to, r0, r1, bone, uvRect, n = 6) {
  const a = new THREE.Vector3(...from), b = new THREE.Vector3(...to);
  const d = b.clone().sub(a).normalize();
  const side = Math.abs(d.y) > 0.9 ? new THREE.Vector3(1, 0, 0) : new THREE.Vector3(0, 1, 0);
  const e1 = new THREE.Vector3().crossVectors(d, side).normalize();
  const e2 = new THREE.Vector3().crossVectors(d, e1).normalize();
  const [v0, v1, u0, u1] = uvRect;
  mb.grid(n, 1, (u, s) => {
    const ang = 2 * Math.PI * u;
    const r = lerp(r0, r1, s);
    const nrm = e1.clone().multiplyScalar(Math.cos(ang)).addScaledVector(e2, Math.sin(ang));
    const p = a.clone().lerp(b, s).addScaledVector(nrm, r);
    return { p: p.toArray(), n: nrm.toArray(), uv: [lerp(u0, u1, u), lerp(v0, v1, s)], bones: [[bone, 1]] };
  });
}

function sphere(mb, c, r, bone, uvRect, n = 8) {
  const [v0, v1, u0, u1] = uvRect;
  mb.grid(n, n / 2, (u, s) => {
    const th = Math.PI * s, ph = 2 * Math.PI * u;
    const nrm = [Math.sin(th) * Math.cos(ph), Math.cos(th), Math.sin(th) * Math.sin(ph)];
    return { p: [c[0] + r * nrm[0], c[1] + r * nrm[1], c[2] + r * nrm[2]], n: nrm, uv: [lerp(u0, u1, u), lerp(v0, v1, s)], bones: [[bone, 1]] };
  }, { flip: true });
}

export function bodyMesh() {
  const mb = new MeshBuilder(rig);
  mb.grid(28, 36, (u, v) => {
    const b = bodyPoint(u, v);
    return { p: b.p, n: b.n, uv: [u, v * ATLAS.body], bones: bodyBones(v) };
  }, { flip: true });
  // the tail: a fan, thicker at its root, with a shallow V
  const [t0, t1] = ATLAS.tail;
  for (const face of [1, -1]) {
    mb.grid(6, 6, (u, s) => {
      const x = (u - 0.5) * lerp(0.07, 0.24, s);
      const z = -0.27 - 0.36 * s + Math.abs(u - 0.5) * 0.05 * s;
      const y = 0.37 - 0.07 * s + Math.abs(u - 0.5) * 0.02 + face * 0.006 * (1 - s);
      return { p: [x, y, z], n: [0, face, 0], uv: [u, lerp(t0, t1, s)], bones: [['RigTail', s < 0.1 ? 0.5 : 1], ['RigPelvis', s < 0.1 ? 0.5 : 0]] };
    }, { flip: face < 0 });
  }
  // the beak
  const b = ATLAS.beak;
  tube(mb, [0, 0.712, 0.392], [0, 0.692, 0.5], 0.036, 0.003, 'RigHead', [b[0], b[1], b[2], b[3]], 8);
  // the eyes
  const e = ATLAS.eye;
  for (const s of [1, -1]) sphere(mb, [s * EYE[0], EYE[1], EYE[2]], EYE_R, 'RigHead', [e[0], e[1], e[2], e[3]]);
  // legs and toes
  const L = ATLAS.legs;
  for (const s of [1, -1]) {
    const bone = s > 0 ? 'RigLLeg' : 'RigRLeg';
    tube(mb, [s * HIP[0], HIP[1] + 0.02, HIP[2]], [s * FOOT[0], FOOT[1], FOOT[2]], 0.02, 0.013, bone, L);
    for (const [dx, dz] of TOES) tube(mb, [s * FOOT[0], FOOT[1], FOOT[2]], [s * (FOOT[0] + dx), TOE_Y, FOOT[2] + dz], 0.011, 0.007, bone, L, 5);
  }
  return mb.build();
}

// The wing surface at (s along the span, c across it): bind pose spread along +x (left wing).
export function wingPoint(s, c) {
  const lead = 0.12 - 0.15 * s * s;
  const trail = -0.2 + 0.1 * Math.pow(s, 1.4);
  const z = SHOULDER[2] + lerp(lead, trail, c) - 0.02;
  const x = SHOULDER[0] + SPAN * s;
  const y = SHOULDER[1] + 0.022 * Math.sin(Math.PI * c) * (1 - 0.5 * s);
  return [x, y, z];
}

export function wingMesh() {
  const mb = new MeshBuilder(rig);
  for (const side of [1, -1]) {
    const w1 = side > 0 ? 'RigLWing1' : 'RigRWing1', w2 = side > 0 ? 'RigLWing2' : 'RigRWing2';
    mb.grid(14, 6, (s, c) => {
      const p = wingPoint(s, c);
      const k = smooth((s - ELBOW_S + 0.08) / 0.14);
      return { p: [side * p[0], p[1], p[2]], n: [0, 1, 0], uv: [s, c], bones: [[w1, 1 - k], [w2, k]] };
    }, { flip: side < 0 });
  }
  return mb.build();
}

// ---- poses ----------------------------------------------------------------------------------
const mirrorQ = (q) => new THREE.Quaternion(q.x, -q.y, -q.z, q.w);
function basisQ(a, lead) {
  const x = new THREE.Vector3(...a).normalize();
  let z = new THREE.Vector3(...lead);
  z.addScaledVector(x, -z.dot(x)).normalize();
  const y = new THREE.Vector3().crossVectors(z, x);
  return new THREE.Quaternion().setFromRotationMatrix(new THREE.Matrix4().makeBasis(x, y, z));
}
// The folded wing lies back along the flank, its leading edge up.
const FOLD1 = basisQ([0.1, -0.3, -0.95], [-0.2, 0.97, 0.05]);
const FOLD2 = quat(0, 0.12, -0.06);

// A pose built from named parts; each part is a number that blends the rest pose toward it.
function wings(p, { fold = 1, flap = 0, sweep = 0, bend = 0, twist = 0 }) {
  const spread1 = quat(twist, -sweep, flap, 'YXZ');
  const spread2 = quat(0, -sweep * 0.6 + bend * 0.5, bend, 'YXZ');
  const l1 = spread1.clone().slerp(FOLD1, fold), l2 = spread2.clone().slerp(FOLD2, fold);
  p.rot.RigLWing1 = l1; p.rot.RigLWing2 = l2;
  p.rot.RigRWing1 = mirrorQ(l1); p.rot.RigRWing2 = mirrorQ(l2);
}
function body(p, { pitch = 0, yaw = 0, drop = 0, legs = 0, neck = 0, head = 0, headYaw = 0, headRoll = 0, tail = 0 }) {
  p.rot.RigPelvis = quat(pitch, yaw, 0);
  // legs keep standing straight while the body tips, unless tucked
  const leg = quat(legs - pitch, 0, 0);
  p.rot.RigLLeg = leg; p.rot.RigRLeg = leg.clone();
  p.rot.RigNeck = quat(neck, headYaw * 0.4, 0);
  p.rot.RigHead = quat(head, headYaw * 0.6, headRoll, 'YXZ');
  p.rot.RigTail = quat(tail, 0, 0);
  p.trans.RigPelvis = [0, drop, 0];
}
function pose(bodyParts, wingParts) {
  const p = { rot: {}, trans: {} };
  body(p, bodyParts);
  wings(p, wingParts);
  return p;
}
const FLY_BODY = { pitch: 0.5, legs: 1.9, neck: -0.2, head: -0.25, tail: -0.1 };
const flapAt = (ph) => 0.25 + 0.85 * Math.cos(2 * Math.PI * ph);
const flapWings = (ph) => ({ fold: 0, flap: flapAt(ph), sweep: 0.15 + 0.2 * Math.sin(2 * Math.PI * ph), bend: 0.45 * Math.max(0, Math.sin(2 * Math.PI * ph)), twist: 0.15 * Math.sin(2 * Math.PI * ph) });
const mix = (a, b, s) => Object.fromEntries([...new Set([...Object.keys(a), ...Object.keys(b)])].map((k) => [k, lerp(a[k] ?? (k === 'fold' ? 1 : 0), b[k] ?? (k === 'fold' ? 1 : 0), s)]));

const BEAT = 0.26;
export const TAKEOFF_T = 0.63;
export const LANDING_T = 0.7;

function idle(len, f) { return { len, fn: (t) => { const r = f(t / len, t); return pose(r.body || {}, r.wings || {}); } }; }
const bump = (x, a, b) => (x <= a || x >= b ? 0 : Math.sin((Math.PI * (x - a)) / (b - a)));

export const CLIPS = {
  Flying: { len: 2 * BEAT, fn: (t) => pose({ ...FLY_BODY, drop: 0.015 * Math.sin(2 * Math.PI * (t / BEAT)) }, flapWings(t / BEAT)) },
  Glide: { len: 1.2, fn: (t) => pose({ ...FLY_BODY, drop: 0.008 * Math.sin(2 * Math.PI * (t / 1.2)) }, { fold: 0, flap: 0.12 + 0.05 * Math.sin(2 * Math.PI * (t / 1.2)), sweep: 0.32, bend: -0.05 }) },
  Trans_TakeOff: {
    len: 0.72,
    fn: (t) => {
      const crouch = bump(t, 0, 0.22);
      const lift = smooth((t - 0.12) / 0.35);
      const b = mix({ pitch: 0.25 * crouch, drop: -0.05 * crouch, legs: 0 }, FLY_BODY, lift);
      const open = smooth(t / 0.2);
      // wings open up, beat twice, and meet the flying beat at its top
      const ph = t < 0.2 ? 0 : (t - 0.2) / ((TAKEOFF_T - 0.2) / 2);
      const w = t < 0.2 ? mix({ fold: 1 }, { fold: 0, flap: 1.1, sweep: 0.1 }, open) : flapWings(Math.min(2, ph));
      return pose(b, w);
    },
  },
  Trans_Landing: {
    len: 0.8,
    fn: (t) => {
      const settle = smooth((t - 0.38) / (LANDING_T - 0.38));
      const brake = { pitch: -0.35, legs: -0.5, neck: 0.1, head: 0.25, tail: 0.3 };
      const b = t < 0.38 ? mix(FLY_BODY, brake, smooth(t / 0.25)) : mix(brake, { drop: -0.025 * bump(t, 0.45, LANDING_T) }, settle);
      const w = t < 0.38 ? { fold: 0, flap: 0.55 + 0.35 * Math.cos((Math.PI * t) / 0.19), sweep: -0.25, bend: -0.1, twist: -0.35 }
        : mix({ fold: 0, flap: 0.55 + 0.35 * Math.cos((Math.PI * 0.38) / 0.19), sweep: -0.25, twist: -0.35 }, { fold: 1 }, smooth((t - 0.38) / (LANDING_T - 0.42)));
      return pose(b, w);
    },
  },
  Idle_01_Short: idle(1.6, (x) => ({ body: { headYaw: 0.7 * bump(x, 0.1, 0.45) - 0.6 * bump(x, 0.5, 0.9) } })),
  Idle_02_Short: idle(1.2, (x) => ({ body: { tail: 0.45 * bump(x, 0.2, 0.35) + 0.3 * bump(x, 0.45, 0.6) }, wings: { fold: 1 - 0.25 * bump(x, 0.25, 0.55) } })),
  Idle_03_Long: idle(3.2, (x) => ({ body: { headYaw: 0.5 * Math.sin(2 * Math.PI * x) * bump(x, 0, 1), headRoll: 0.35 * bump(x, 0.3, 0.7), head: -0.15 * bump(x, 0.2, 0.8) } })),
  Idle_04_Long: idle(3.0, (x) => ({ body: { pitch: -0.08 * bump(x, 0.1, 0.9), neck: -0.1 * bump(x, 0.1, 0.9), head: 0.12 * bump(x, 0.15, 0.85), tail: 0.15 * Math.sin(6 * Math.PI * x) * bump(x, 0, 1) } })),
  Stand_01_Short: idle(1.4, (x) => ({ body: { pitch: 0.12 * bump(x, 0.1, 0.9), tail: 0.2 * bump(x, 0.2, 0.6) } })),
  Stand_02_Short: idle(1.5, (x) => ({ body: { drop: -0.03 * bump(x, 0.1, 0.9), neck: 0.25 * bump(x, 0.1, 0.9), head: -0.2 * bump(x, 0.1, 0.9) }, wings: { fold: 1 - 0.15 * bump(x, 0.2, 0.8) } })),
  Eating_01: idle(2.0, (x) => {
    const down = bump(x, 0.05, 0.95);
    const peck = 0.35 * Math.max(0, Math.sin(6 * Math.PI * x)) * down;
    return { body: { pitch: 0.45 * down, neck: 0.5 * down + peck, head: 0.3 * down + peck, tail: -0.3 * down } };
  }),
  Singing: idle(2.4, (x) => {
    const up = bump(x, 0.05, 0.95);
    return { body: { pitch: -0.15 * up, neck: -0.35 * up, head: -0.45 * up + 0.08 * Math.sin(30 * Math.PI * x) * up, tail: 0.2 * up } };
  }),
  Cleaning_L: idle(2.2, (x) => {
    const k = bump(x, 0.05, 0.95);
    return { body: { headYaw: 1.9 * k, neck: 0.35 * k, head: 0.25 * k + 0.12 * Math.sin(16 * Math.PI * x) * k, headRoll: -0.2 * k }, wings: { fold: 1 - 0.12 * k } };
  }),
  Cleaning_R: idle(2.2, (x) => {
    const k = bump(x, 0.05, 0.95);
    return { body: { headYaw: -1.9 * k, neck: 0.35 * k, head: 0.25 * k + 0.12 * Math.sin(16 * Math.PI * x) * k, headRoll: 0.2 * k }, wings: { fold: 1 - 0.12 * k } };
  }),
};

export function sampledClips() {
  return Object.entries(CLIPS).map(([name, c]) => sampleClip(rig, name, c.len, c.fn));
}
