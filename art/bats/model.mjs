// The colony's bat: one rigged bat, head +Y, belly +X, wings along Z, one unit of wingspan; its
// fur and wing membranes share one coat picture (body v 0..0.45, wings v 0.5..1), the eyes have
// their own material. Eyelids are scaled from nothing over the eyes, and only "blink" moves them.
import * as THREE from 'three';
import { makeRig, MeshBuilder, sampleClip, quat, smooth, lerp } from '../flock/rig.mjs';
import { SH_STEP, SH_T0, SH_T1 } from '../../web/3d/lib/flocks/batcolony.js';

const EYE = [0.03, 0.125, 0.017];
export const rig = makeRig([
  ['pelvis', null, [0, -0.04, 0]],
  ['spine', 'pelvis', [0, 0.03, 0]],
  ['head', 'spine', [0, 0.1, 0]],
  ['lid_L', 'head', EYE],
  ['lid_R', 'head', [EYE[0], EYE[1], -EYE[2]]],
  ['upperarm_L', 'spine', [0, 0.06, 0.03]], ['forearm_L', 'upperarm_L', [0, 0.07, 0.16]], ['hand_L', 'forearm_L', [0, 0.06, 0.3]],
  ['upperarm_R', 'spine', [0, 0.06, -0.03]], ['forearm_R', 'upperarm_R', [0, 0.07, -0.16]], ['hand_R', 'forearm_R', [0, 0.06, -0.3]],
  ['thigh_L', 'pelvis', [0, -0.08, 0.025]], ['foot_L', 'thigh_L', [0, -0.14, 0.03]],
  ['thigh_R', 'pelvis', [0, -0.08, -0.025]], ['foot_R', 'thigh_R', [0, -0.14, -0.03]],
]);

function ellipsoid(mb, c, r, bones, uv, n = 12) {
  const [u0, u1, v0, v1] = uv;
  mb.grid(n, n, (u, v) => {
    const th = Math.PI * v, ph = 2 * Math.PI * u;
    const d = [Math.sin(th) * Math.cos(ph), -Math.cos(th), Math.sin(th) * Math.sin(ph)];
    const p = [c[0] + r[0] * d[0], c[1] + r[1] * d[1], c[2] + r[2] * d[2]];
    return { p, n: [d[0] / r[0], d[1] / r[1], d[2] / r[2]], uv: [lerp(u0, u1, u), lerp(v0, v1, v)], bones: bones(p) };
  });
}
function tube(mb, a, b, r0, r1, bone, uv, n = 6) {
  const A = new THREE.Vector3(...a), Bv = new THREE.Vector3(...b);
  const d = Bv.clone().sub(A).normalize();
  const side = Math.abs(d.x) > 0.9 ? new THREE.Vector3(0, 1, 0) : new THREE.Vector3(1, 0, 0);
  const e1 = new THREE.Vector3().crossVectors(d, side).normalize(), e2 = new THREE.Vector3().crossVectors(d, e1);
  mb.grid(n, 1, (u, s) => {
    const nr = e1.clone().multiplyScalar(Math.cos(2 * Math.PI * u)).addScaledVector(e2, Math.sin(2 * Math.PI * u));
    return { p: A.clone().lerp(Bv, s).addScaledVector(nr, lerp(r0, r1, s)).toArray(), n: nr.toArray(), uv: [lerp(uv[0], uv[1], u), lerp(uv[2], uv[3], s)], bones: [[bone, 1]] };
  });
}

// The membrane's outline at s along the span (0 at the body, 1 at the tip): leading and trailing y.
// The arm's leading edge bulges forward to the wrist, then runs straight back to a pointed tip; the
// trailing edge hangs from the ankle and the finger tips in deep scallops, which with the fingers
// is what tells a bat's wing from a leaf or a bird's.
export const WRIST = [0.4, 0.118];
export const TIPS = [[0, -0.135], [0.46, -0.075], [0.72, -0.015], [1, 0.07]];
const SAG = [0.05, 0.032, 0.03];
export function wingEdge(s) {
  const lead = s < WRIST[0] ? lerp(0.06, WRIST[1], Math.sin((Math.PI / 2) * (s / WRIST[0])))
    : lerp(WRIST[1], TIPS[3][1], (s - WRIST[0]) / (1 - WRIST[0]));
  let k = 0;
  while (k < TIPS.length - 2 && s > TIPS[k + 1][0]) k++;
  const [a, b] = [TIPS[k], TIPS[k + 1]], u = (s - a[0]) / (b[0] - a[0]);
  const trail = lerp(a[1], b[1], u) + SAG[k] * Math.sin(Math.PI * u);
  return [lead, Math.min(trail, lead - 0.004)];
}
const wingBones = (side, s) => {
  const k = side > 0 ? 'L' : 'R';
  if (s < 0.26) return [[`upperarm_${k}`, 1]];
  if (s < 0.36) { const w = smooth((s - 0.26) / 0.1); return [[`upperarm_${k}`, 1 - w], [`forearm_${k}`, w]]; }
  if (s < 0.56) return [[`forearm_${k}`, 1]];
  if (s < 0.66) { const w = smooth((s - 0.56) / 0.1); return [[`forearm_${k}`, 1 - w], [`hand_${k}`, w]]; }
  return [[`hand_${k}`, 1]];
};

export function coatMesh() {
  const mb = new MeshBuilder(rig);
  const bodyBones = (p) => (p[1] > 0.07 ? [['head', 1]] : p[1] > 0.0 ? [['spine', 1]] : [['pelvis', 1]]);
  ellipsoid(mb, [0, 0, 0], [0.045, 0.085, 0.042], bodyBones, [0, 1, 0, 0.3]);
  ellipsoid(mb, [0.004, 0.118, 0], [0.036, 0.036, 0.034], () => [['head', 1]], [0, 1, 0.3, 0.4], 10);
  tube(mb, [0.02, 0.118, 0], [0.058, 0.126, 0], 0.017, 0.008, 'head', [0, 1, 0.4, 0.42]);
  for (const z of [1, -1]) {
    tube(mb, [-0.004, 0.138, z * 0.02], [-0.016, 0.212, z * 0.044], 0.022, 0.002, 'head', [0, 1, 0.42, 0.44], 6);
    tube(mb, [0, -0.08, z * 0.025], [0, -0.14, z * 0.03], 0.008, 0.005, z > 0 ? 'thigh_L' : 'thigh_R', [0, 1, 0.44, 0.45], 5);
    // eyelids: scaled from nothing over the eyes
    ellipsoid(mb, [EYE[0], EYE[1], z * EYE[2]], [0.0105, 0.0105, 0.0105], () => [[z > 0 ? 'lid_L' : 'lid_R', 1]], [0, 1, 0.3, 0.32], 6);
    // the membrane: a double-sided sheet from the flank to the wing tip
    mb.grid(48, 6, (s, c) => {
      const [lead, trail] = wingEdge(s);
      const y = lerp(lead, trail, c);
      const zz = z * (0.035 + 0.465 * s);
      return { p: [0.004 * Math.sin(Math.PI * c), y, zz], n: [1, 0, 0], uv: [s, lerp(0.5, 1, c)], bones: wingBones(z, s) };
    }, { flip: z < 0 });
  }
  return mb.build();
}

export function eyeMesh() {
  const mb = new MeshBuilder(rig);
  for (const z of [1, -1]) ellipsoid(mb, [EYE[0] - 0.002, EYE[1], z * EYE[2]], [0.0095, 0.0095, 0.0095], () => [['head', 1]], [0, 1, 0, 1], 8);
  return mb.build();
}

// ---- poses ----
const mirror = (q) => new THREE.Quaternion(-q.x, -q.y, q.z, q.w);
// wing: {open 0..1, beat (about the body's long axis, + toward the belly), wrap (round the belly)}.
// Folding turns the membrane edge-on to the belly as well, so a folded wing lies as a narrow
// bundle along the flank instead of a sheet spread beside it.
function wings(p, L, R = L) {
  for (const [side, w] of [['L', L], ['R', R]]) {
    const open = w.open ?? 0;
    const up = quat(1.35 * (1 - open), w.beat ?? 0, (Math.PI / 2) * (1 - open), 'YXZ');
    const fore = quat(-2.7 * (1 - open), (w.wrap ?? 0) * 0.5, 0, 'YXZ');
    const hand = quat(2.6 * (1 - open) + (w.bend ?? 0), 0, 0);
    const base = quat(0, (w.wrap ?? 0), 0);
    const u = base.multiply(up);
    p.rot[`upperarm_${side}`] = side === 'L' ? u : mirror(u);
    p.rot[`forearm_${side}`] = side === 'L' ? fore : mirror(fore);
    p.rot[`hand_${side}`] = side === 'L' ? hand : mirror(hand);
  }
}
const pose = () => ({ rot: {}, trans: {} });
// reach: outward (+) or inward (-) about the hip; lift: the foot swung toward the belly, off its hold
const feet = (p, { reachL = 0, reachR = 0, spread = 0, liftL = 0, liftR = 0 } = {}) => {
  p.rot.thigh_L = quat(-spread - reachL, 0, liftL, 'ZXY');
  p.rot.thigh_R = quat(spread + reachR, 0, liftR, 'ZXY');
};
const head = (p, { turn = 0, nod = 0 } = {}) => { p.rot.head = quat(turn, 0, nod, 'YXZ'); };
const bump = (x, a, b) => (x <= a || x >= b ? 0 : Math.sin((Math.PI * (x - a)) / (b - a)));
const hangWings = { open: 0, wrap: 0.15 };
function hanging(over) {
  const p = pose();
  wings(p, over.L || hangWings, over.R || over.L || hangWings);
  feet(p, over.feet || {});
  head(p, over.head || {});
  return p;
}

const FLY_T = 0.3;
export const CLIPS = {
  fly: { len: FLY_T, fn: (t) => {
    const ph = t / FLY_T;
    // level on average: with the page's lean of the back toward the viewer both wings show
    // through the beat; spread on the downstroke, folded at the wrist on the way up
    const beat = -0.6 * Math.cos(2 * Math.PI * ph);
    const fold = 0.35 * Math.max(0, -Math.sin(2 * Math.PI * ph));
    const p = pose();
    wings(p, { open: 1 - fold, beat, bend: 0.5 * fold });
    feet(p, { spread: 0.2 });
    head(p, { nod: 0 });
    return p;
  } },
  hang: { len: 2.4, fn: (t) => hanging({ head: { nod: 0.05 * Math.sin((2 * Math.PI * t) / 2.4) } }) },
  wrap: { len: 2.0, fn: (t) => hanging({ L: { open: 0, wrap: 0.9 + 0.05 * Math.sin(Math.PI * t) }, head: { nod: -0.2 } }) },
  groom: { len: 2.2, fn: (t) => {
    const k = bump(t / 2.2, 0.05, 0.95);
    return hanging({ L: { open: 0.25 * k, wrap: 0.15 }, R: hangWings, head: { turn: 0.9 * k, nod: 0.3 * k + 0.1 * Math.sin(12 * t) * k } });
  } },
  stretch: { len: 2.4, fn: (t) => {
    const k = bump(t / 2.4, 0.1, 0.9);
    return hanging({ L: { open: 0.95 * k, beat: 0.3 * k, wrap: 0.15 * (1 - k) }, R: hangWings, head: { nod: -0.1 * k } });
  } },
  takeoff: { len: 0.8, fn: (t) => {
    const k = smooth(t / 0.5);
    const p = pose();
    const ph = Math.max(0, (t - 0.3) / FLY_T);
    wings(p, { open: k, beat: -k * 0.6 * Math.cos(2 * Math.PI * ph) });
    feet(p, { spread: 0.2 * k });
    return p;
  } },
  land: { len: 0.95, fn: (t) => {
    const k = smooth((t - 0.45) / 0.45);
    const p = pose();
    wings(p, { open: 1 - k, beat: (1 - k) * (0.6 + 0.3 * Math.cos(2 * Math.PI * t / 0.4)), wrap: 0.15 * k });
    feet(p, { reachL: 0.4 * (1 - k), reachR: 0.4 * (1 - k) });
    return p;
  } },
  blink: { len: 0.24, fn: (t) => {
    const s = Math.max(LID_REST, bump(t / 0.24, 0, 1));
    return { rot: {}, trans: {}, scale: { lid_L: [s, s, s], lid_R: [s, s, s] } };
  } },
};
// A hand-over-hand step of STEP toward the bat's own left (dir 1, +z) or right: the leading foot
// lets go, swings over and grabs; the body slides after it between 21/30 and 33/30 s (the page
// moves it); then the trailing foot lets go and comes along. A foot that holds stays where it
// is on the edge, so in the body's frame it moves back as the body slides.
const HIP = rig.bones[rig.index.get('foot_L')].offset;
const HIP_R = Math.hypot(HIP.y, HIP.z), HIP_A = Math.atan2(HIP.z, -HIP.y);
// the reach that puts a foot dz further out than at rest
const reachFor = (dz) => Math.asin(Math.max(-1, Math.min(1, (HIP.z + dz) / HIP_R))) - HIP_A;
const STEP = SH_STEP, SLIDE = [SH_T0, SH_T1];
export function shuffleFeet(dir, t) {
  const slide = smooth((t - SLIDE[0]) / (SLIDE[1] - SLIDE[0]));
  const lead = smooth((t - 0.1) / 0.5), trail = smooth((t - SLIDE[1]) / 0.25);
  // each foot's place on the edge (+z), less the body's slide
  const moved = { lead: dir * STEP * (lead - slide), trail: dir * STEP * (trail - slide) };
  const [dL, dR] = dir > 0 ? [moved.lead, moved.trail] : [moved.trail, moved.lead];
  const liftLead = 0.5 * bump(t, 0.1, 0.6), liftTrail = 0.5 * bump(t, SLIDE[1], SLIDE[1] + 0.25);
  return {
    reachL: reachFor(dL), reachR: reachFor(-dR),
    liftL: dir > 0 ? liftLead : liftTrail, liftR: dir > 0 ? liftTrail : liftLead,
  };
}
function shuffle(dir) {
  return { len: 1.4, fn: (t) => hanging({ feet: shuffleFeet(dir, t), head: { nod: 0.05 * bump(t, 0.1, 0.65) } }) };
}
CLIPS.shuffle = shuffle(1);
CLIPS.shuffle_r = shuffle(-1);

// Only blink moves the lids (open: scaled to nothing at rest) and blink moves nothing else.
export const LID_REST = 0.001;
export function sampledClips() {
  return Object.entries(CLIPS).map(([name, c]) => sampleClip(rig, name, c.len, c.fn));
}
