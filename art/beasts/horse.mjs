// The horse: long legs on hooves, a deep barrel, a long neck carried high and a long head; its mane,
// forelock and tail are hair cards of their own. Drawn in the quadrupeds' working size (the clips'
// poses fit there) with the page's bone names, renamed to the horse's own when written.
import { card, chainWeights } from './cards.mjs';

const mir = (p, side) => [p[0] * side, p[1], p[2]];

export function horseParams() {
  const P = {
    pelvis: [0, 0.352, -0.17],
    spine: [[0, 0.356, -0.105], [0, 0.358, -0.035], [0, 0.36, 0.035], [0, 0.366, 0.1]],
    neck: [0, 0.39, 0.13],
    // the neck's own bones up to the poll (the page hangs its mouth from the top one)
    neckChain: [[0, 0.43, 0.18], [0, 0.47, 0.225], [0, 0.51, 0.265]],
    head: [0, 0.54, 0.29],
    mouth: [0, 0.4, 0.4],
    eye: [0.0265, 0.512, 0.327],
    ear: [[0.022, 0.567, 0.284], [0.03, 0.612, 0.27]],
    // shoulder, elbow, knee, hoof tip
    front: [[0.054, 0.34, 0.108], [0.054, 0.225, 0.055], [0.05, 0.125, 0.094], [0.05, 0.008, 0.112]],
    // hip, stifle, hock, hoof tip
    hind: [[0.058, 0.34, -0.185], [0.06, 0.232, -0.128], [0.055, 0.14, -0.222], [0.055, 0.008, -0.198]],
    tail: [[0, 0.36, -0.24], [0, 0.346, -0.262], [0, 0.328, -0.278], [0, 0.31, -0.29], [0, 0.293, -0.298], [0, 0.278, -0.302]],
    scale: 1,
  };
  Object.assign(P, {
    H: P.pelvis[1], skull: [0, 0.535, 0.31], stop: [0, 0.47, 0.36], skullR: 0.04, eyeR: 0.0115,
    earKind: 'prick', pupil: 'round', whiskers: false, eyeAim: [1.0, 0.12, 0.35],
    whiskerRoot: [0.02, 0.48, 0.34],
  });
  return P;
}

export function horseShapes(P) {
  const S = [];
  const add = (o) => S.push({ k: 0.018, sq: [1, 1], ...o });
  const [n1, n2, n3] = P.neckChain;
  add({ part: 'rump', a: [0, 0.33, -0.22], b: [0, 0.318, -0.13], ra: 0.074, rb: 0.08, bones: ['Spine_base', 'spine_02'], sq: [0.9, 1], k: 0.03 });
  add({ part: 'belly', a: [0, 0.318, -0.13], b: [0, 0.304, 0.0], ra: 0.08, rb: 0.086, bones: ['spine_02', 'spine_04'], sq: [0.86, 1.04], k: 0.03 });
  add({ part: 'chest', a: [0, 0.304, 0.0], b: [0, 0.31, 0.1], ra: 0.086, rb: 0.068, bones: ['spine_04', 'spine_05'], sq: [0.78, 1.1], k: 0.03 });
  // the neck: flat from side to side, deep at the base, up to the throat
  add({ part: 'neck', a: [0, 0.35, 0.11], b: n1, ra: 0.072, rb: 0.052, bones: ['neck', 'neck'], sq: [0.58, 1], k: 0.03 });
  add({ part: 'neck', a: n1, b: n2, ra: 0.052, rb: 0.045, bones: ['neck', 'neck'], sq: [0.56, 1], k: 0.02 });
  add({ part: 'neck', a: n2, b: [0, 0.515, 0.28], ra: 0.045, rb: 0.04, bones: ['neck', 'head'], sq: [0.6, 1], k: 0.02 });
  // the head: a long wedge from the poll to the muzzle, the jowls round below the eyes
  add({ part: 'head', a: [0, 0.535, 0.3], b: [0, 0.44, 0.385], ra: 0.034, rb: 0.026, bones: ['head', 'head'], sq: [0.8, 1], k: 0.02 });
  add({ part: 'cheek', a: [0, 0.5, 0.305], b: [0, 0.482, 0.33], ra: 0.04, rb: 0.032, bones: ['head', 'head'], sq: [0.85, 1], k: 0.02 });
  add({ part: 'muzzle', a: [0, 0.44, 0.385], b: [0, 0.408, 0.413], ra: 0.027, rb: 0.027, bones: ['head', 'head'], sq: [0.95, 1], k: 0.016 });
  add({ part: 'nose', a: [0, 0.41, 0.418], b: [0, 0.402, 0.424], ra: 0.021, rb: 0.019, bones: ['head', 'head'], sq: [1.05, 0.9], k: 0.01 });
  add({ part: 'chin', a: [0, 0.394, 0.392], b: [0, 0.391, 0.408], ra: 0.015, rb: 0.013, bones: ['mouth', 'mouth'], sq: [1, 0.8], k: 0.01 });
  // lids: a brow ridge over each eye and a softer rim under it, so the eye sits in its socket
  for (const side of [1, -1]) {
    const e = mir(P.eye, side);
    add({ part: 'head', a: [e[0], e[1] + 0.0095, e[2] - 0.011], b: [e[0], e[1] + 0.0085, e[2] + 0.01], ra: 0.0075, rb: 0.006, bones: ['head', 'head'], sq: [1, 0.7], k: 0.006 });
    add({ part: 'head', a: [e[0] - 0.001, e[1] - 0.0095, e[2] - 0.009], b: [e[0] - 0.001, e[1] - 0.0085, e[2] + 0.008], ra: 0.0055, rb: 0.0045, bones: ['head', 'head'], sq: [1, 0.7], k: 0.006 });
  }
  for (const side of [1, -1]) {
    const s = side > 0 ? 'L' : 'R';
    const E = P.ear.map((p) => mir(p, side));
    add({ part: 'ear', side, a: [E[0][0], E[0][1] - 0.006, E[0][2]], b: E[1], ra: 0.011, rb: 0.002, bones: [`ear_1${s}`, `ear_2${s}`], sq: [1, 0.55], up: [0.6 * side, 0, 0.8], k: 0.005 });
    const F = P.front.map((p) => mir(p, side));
    add({ part: 'arm', side, a: [F[0][0] * 0.7, F[0][1] + 0.01, F[0][2] - 0.01], b: F[1], ra: 0.036, rb: 0.022, bones: [`hip_f${s}`, `leg_f${s}`], sq: [0.8, 1], k: 0.02 });
    add({ part: 'foreleg', side, a: F[1], b: F[2], ra: 0.017, rb: 0.012, bones: [`leg_f${s}`, `foot_f${s}`], k: 0.008 });
    add({ part: 'foreleg', side, a: F[2], b: [F[3][0], 0.03, F[3][2] - 0.012], ra: 0.011, rb: 0.01, bones: [`foot_f${s}`, `foot_f${s}`], k: 0.006 });
    add({ part: 'paw', side, a: [F[3][0], 0.024, F[3][2] - 0.012], b: [F[3][0], 0.012, F[3][2] - 0.006], ra: 0.012, rb: 0.016, bones: [`foot_f${s}`, `claw_f${s}`], k: 0.005 });
    const H = P.hind.map((p) => mir(p, side));
    add({ part: 'thigh', side, a: [H[0][0] * 0.6, H[0][1] - 0.005, H[0][2] + 0.01], b: H[1], ra: 0.052, rb: 0.028, bones: [`hip_b${s}`, `leg_b${s}`], sq: [0.7, 1], k: 0.025 });
    add({ part: 'shin', side, a: H[1], b: H[2], ra: 0.022, rb: 0.013, bones: [`leg_b${s}`, `foot_b${s}`], sq: [0.7, 1], k: 0.01 });
    add({ part: 'hock', side, a: H[2], b: [H[3][0], 0.03, H[3][2] - 0.012], ra: 0.011, rb: 0.01, bones: [`foot_b${s}`, `foot_b${s}`], k: 0.006 });
    add({ part: 'paw', side, a: [H[3][0], 0.024, H[3][2] - 0.012], b: [H[3][0], 0.012, H[3][2] - 0.006], ra: 0.012, rb: 0.016, bones: [`foot_b${s}`, `claw_b${s}`], k: 0.005 });
  }
  // the dock: the hair hangs from it
  const T = P.tail;
  add({ part: 'tail', a: T[0], b: T[2], ra: 0.022, rb: 0.016, bones: ['tail_01', 'tail_02'], k: 0.012, seg: 0 });
  add({ part: 'tail', a: T[2], b: T[4], ra: 0.016, rb: 0.011, bones: ['tail_03', 'tail_04'], k: 0.01, seg: 1 });
  return S;
}

// The mane (falling to the right), the forelock and the tail: cards in the hair picture's columns.
export function horseHair(rig, P) {
  const cards = [];
  const neckBones = ['neck', 'neck_1', 'neck_2', 'neck_3', 'head'];
  const crest = [[0, 0.405, 0.075], [0, 0.462, 0.14], [0, 0.5, 0.188], [0, 0.54, 0.25], [0, 0.566, 0.284]];
  const along = (u) => {
    const x = u * (crest.length - 1), i = Math.min(crest.length - 2, Math.floor(x)), f = x - i;
    return crest[i].map((v, k) => v + (crest[i + 1][k] - v) * f);
  };
  const N = 26;
  for (let i = 0; i < N; i++) {
    const u = i / (N - 1);
    const root = along(u);
    const len = 0.075 - 0.025 * u;
    for (const lean of [-1, 1]) {
      const side = lean < 0 ? -0.9 : -0.35;
      cards.push(card({ root: [root[0] + 0.004 * lean, root[1] + 0.004, root[2]], dir: [side, -0.75, -0.12], len, width: 0.02, rows: 4,
        across: [0, 0.3, 1], droop: 0.25, u: [(i % 8) / 8, (i % 8 + 1) / 8], weights: chainWeights(rig, neckBones) }));
    }
  }
  // forelock
  for (const x of [-0.008, 0.008]) {
    cards.push(card({ root: [x, 0.567, 0.292], dir: [x * 4, -0.6, 1], len: 0.05, width: 0.016, rows: 4, across: [1, 0, 0], droop: 0.5,
      u: [0.25, 0.375], weights: chainWeights(rig, ['head']) }));
  }
  // tail: hanging from the dock to the hocks, a little fanned
  const tailBones = ['tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05'];
  const T = P.tail;
  for (let i = 0; i < 16; i++) {
    const a = (i / 16) * Math.PI * 2;
    const r = T[Math.min(3, i % 4)];
    const root = [r[0] + 0.012 * Math.cos(a), r[1] + 0.008 * Math.sin(a), r[2]];
    cards.push(card({ root, dir: [0.12 * Math.cos(a), -1, -0.22 + 0.06 * Math.sin(a)], len: 0.24 - 0.03 * (i % 3), width: 0.026, rows: 6,
      across: [Math.cos(a), 0, Math.sin(a) * 0.4], droop: -0.15, u: [(i % 8) / 8, (i % 8 + 1) / 8], weights: chainWeights(rig, tailBones) }));
  }
  return cards;
}
