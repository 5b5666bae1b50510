// A dog's proportions from a breed's parameter set: the skeleton's rest places and the body's
// shapes, drawn in the cat's working size (hips near 0.285) and scaled to the breed's height when
// the model is finished. Every number of a breed is a share of a medium dog's.
//
// build: leg (leg length), len (body length), girth (torso), chest (chest depth), tuck (waist),
//        neck (length), neckR (thickness), limb (leg thickness), paw
// head:  size, width, stop (0 = the skull runs into the muzzle, as the bull terrier's), dome,
//        cheek (the cheeks' width over the skull's)
// muzzle: len, width, drop (jowls), nose (size), depth (its height over its width),
//         taper (its width at the nose over the stop's): the bull terrier's deep, narrowing one,
//         arch (how far the face curves down to the nose, as a share of its length)
// ears:  kind (prick, bat, hang, fold, rose), size, width
// tail:  len, carriage (up, level, low, curl, docked), thick

import { makeField } from './body.mjs';

const V = (x, y, z) => [x, y, z];
const add = (a, b) => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const mul = (a, k) => [a[0] * k, a[1] * k, a[2] * k];
const norm = (a) => { const l = Math.hypot(...a) || 1; return mul(a, 1 / l); };

const DEFAULTS = {
  build: { leg: 1, len: 1, girth: 1, chest: 1, tuck: 0.3, neck: 1, neckR: 1, limb: 1, paw: 1 },
  head: { size: 1, width: 1, stop: 1, dome: 1, cheek: 1 },
  muzzle: { len: 1, width: 1, drop: 0, nose: 1, arch: 0 },
  ears: { kind: 'prick', size: 1, width: 1 },
  tail: { len: 1, carriage: 'level', thick: 1 },
};

export function dogParams(breed) {
  const b = Object.fromEntries(Object.entries(DEFAULTS).map(([k, v]) => [k, { ...v, ...(breed[k] || {}) }]));
  const { build: B, head: Hd, muzzle: M, ears: E, tail: T } = b;
  const H = 0.285 * B.leg; // pelvis height
  const Lz = B.len;
  const g = B.girth;
  const P = { scale: 1, breed: b, H, whiskers: false, earKind: E.kind, pupil: 'round' };
  P.pelvis = V(0, H, -0.2 * Lz);
  P.spine = [V(0, H + 0.008, -0.135 * Lz), V(0, H + 0.012, -0.065 * Lz), V(0, H + 0.014, 0.005 * Lz), V(0, H + 0.01, 0.075 * Lz)];
  P.neck = V(0, H + 0.022, 0.14 * Lz);
  // the head bone sits at the back of the skull, up and forward of the neck's root
  const hs = Hd.size;
  P.head = add(P.neck, V(0, 0.085 * B.neck + 0.01, 0.05 * B.neck));
  const skull = add(P.head, V(0, 0.022 * hs, 0.035 * hs));
  const skullR = 0.05 * hs;
  P.skull = skull; P.skullR = skullR;
  // the muzzle runs forward from the stop; a low stop lets the skull flow into it, an arched face
  // bends down to the nose halfway along
  const mLen = 0.075 * M.len * hs;
  const stopAt = add(skull, V(0, -0.012 * hs * (0.4 + 0.6 * Hd.stop), skullR * (0.72 + 0.2 * (1 - Hd.stop))));
  const tip = add(stopAt, V(0, -0.012 * hs - 0.1 * mLen * (1 - Hd.stop) - M.arch * mLen, mLen));
  P.stop = stopAt; P.muzzleTip = tip; P.mLen = mLen;
  P.muzzleMid = add(mul(add(stopAt, tip), 0.5), V(0, 0.3 * M.arch * mLen, 0));
  P.mouth = add(stopAt, V(0, -0.03 * hs * M.width, -0.005));
  // the eyes at the stop, above the bridge and outside its sides, so the face shows them from the
  // front; seated in the head's surface once the shapes are known
  const mw = 0.026 * M.width * hs;
  P.eyeR = 0.0125 * hs * (b.head.eye ?? 1);
  const bridgeTop = stopAt[1] + 0.026 * hs * 1.15 * (0.95 + 0.1 * M.drop) * (M.depth ?? 1);
  const clear = mw * 1.15 * 1.2 + 0.2 * P.eyeR, most = 0.7 * skullR * Hd.width;
  const eyeSide = Math.max(0.028 * hs * Hd.width, Math.min(clear, most));
  // a muzzle too wide to set the eyes beside it: over its bridge (a face without a stop has none)
  const eyeUp = clear > most && Hd.stop > 0.3 ? Math.max(0.01 * hs, bridgeTop - skull[1] - 0.15 * P.eyeR) : 0.01 * hs;
  P.eye = add(skull, V(eyeSide, eyeUp, skullR * 0.82));
  P.eyeAim = [0.35, 0.08, 1];
  // ears: the root on the skull's top corner, the tip by kind; a fold or a rose ear rises to a
  // crease at the top of the skull's side and its flap lies down the side of the head, forward
  // toward the eye (fold) or back (rose)
  const es = 0.062 * E.size * hs;
  const side = skullR * Hd.width * 1.02;
  if (E.kind === 'fold' || E.kind === 'rose') {
    const fold = E.kind === 'fold';
    const root = add(skull, V(side * 0.45, skullR * 0.8, -skullR * (fold ? 0.1 : 0.25)));
    const crease = add(skull, V(side * 0.8 + 0.004 * hs, skullR * 0.74, -skullR * (fold ? 0.02 : 0.3)));
    const drop = fold ? V(0, -0.85 * es, 0.4 * es) : V(0, -0.45 * es, -0.4 * es);
    const t = add(crease, drop);
    t[0] = side * (fold ? 1.0 : 0.95) + 0.007 * hs;
    P.ear = [root, t];
    P.earCrease = crease;
  } else {
    const root = add(skull, V(skullR * 0.62 * Hd.width, skullR * 0.7, -skullR * 0.15));
    const tipBy = { prick: V(0.28, 1, -0.12), bat: V(0.42, 0.9, -0.05), hang: V(0.3, -1, 0.15) }[E.kind];
    P.ear = [root, add(root, mul(norm(tipBy), E.kind === 'hang' ? es * 1.25 : es))];
  }
  // legs: shoulder, elbow, wrist, toe tip / hip, knee, hock, toe tip
  const lx = 0.046 * g, hx = 0.05 * g, pw = B.paw;
  P.front = [V(lx, H - 0.035, 0.112 * Lz), V(lx, 0.145 * B.leg, 0.088 * Lz), V(lx, 0.036, 0.1 * Lz), V(lx, 0.011, 0.1 * Lz + 0.038 * pw)];
  const hock = V(hx, 0.075 * B.leg, -0.238 * Lz);
  P.hind = [V(hx, H - 0.022, -0.212 * Lz), V(hx, 0.168 * B.leg, -0.15 * Lz), hock, V(hx, 0.011, hock[2] + 0.048 * pw)];
  P.tail = tailPoints(add(P.pelvis, V(0, 0.012, -0.075 * Lz)), T);
  seatEyes(P);
  return P;
}

// Seats each eye in the head's surface as seen from the front: moved back from in front of the
// face until a little over half of it is under the skin (lowered when it would miss the head).
function seatEyes(P) {
  const { field } = makeField(dogShapes(P));
  const r = P.eyeR;
  for (let lower = 0; lower < 40; lower++) {
    const [x, y] = [P.eye[0], P.eye[1] - lower * 0.001];
    for (let z = P.skull[2] + 0.2; z > P.skull[2] - P.skullR; z -= 0.0004) {
      if (field(x, y, z) < -0.52 * r) { P.eye = [x, y, z]; return; }
    }
  }
}

// Six points of the tail from its root, by carriage.
function tailPoints(root, T) {
  const L = 0.28 * T.len;
  const pts = [root];
  if (T.carriage === 'curl') {
    // a tight curl over the hip: round a circle whose bottom is the root
    const r = 0.032 * T.len;
    for (let i = 1; i <= 5; i++) {
      const a = (i / 5) * 1.7 * Math.PI;
      pts.push(add(root, V(0.006 * i, r * (1 - Math.cos(a)) * 1.1, -r * Math.sin(a) - 0.004 * i)));
    }
    return pts;
  }
  // angles of each segment up from straight back (radians)
  const ang = {
    up: [0.7, 0.95, 1.15, 1.3, 1.4], level: [0.25, 0.1, 0.0, -0.05, -0.05], low: [-0.3, -0.7, -1.0, -1.1, -1.15],
    sickle: [0.6, 0.9, 1.3, 1.7, 2.0], docked: [0.6, 0.6, 0.6, 0.6, 0.6],
  }[T.carriage];
  const seg = T.carriage === 'docked' ? 0.05 * T.len / 5 : L / 5;
  let p = root;
  for (const a of ang) { p = add(p, V(0, seg * Math.sin(a), -seg * Math.cos(a))); pts.push(p); }
  return pts;
}

// The body's shapes, as catShapes: round cones blended with radius k, each naming its bones and part.
export function dogShapes(P) {
  const S = [];
  const { build: B, head: Hd, muzzle: M, ears: E, tail: T } = P.breed;
  const addS = (o) => S.push({ k: 0.018, sq: [1, 1], ...o });
  const m = (p, side) => [p[0] * side, p[1], p[2]];
  const H = P.H, Lz = B.len, g = B.girth, c = B.chest;
  // torso: rump, a waist that tucks up, a deep chest and the forechest
  addS({ part: 'rump', a: [0, H - 0.006, -0.25 * Lz], b: [0, H - 0.01, -0.15 * Lz], ra: 0.058 * g, rb: 0.062 * g, bones: ['Spine_base', 'spine_02'], sq: [1, 1.05], k: 0.03 });
  addS({ part: 'belly', a: [0, H - 0.01 + 0.012 * B.tuck, -0.15 * Lz], b: [0, H - 0.022 * c, 0.0], ra: 0.062 * g * (1 - 0.18 * B.tuck), rb: 0.075 * g,
    bones: ['spine_02', 'spine_04'], sq: [0.92, 1.05 + 0.1 * c], k: 0.035 });
  addS({ part: 'chest', a: [0, H - 0.026 * c, 0.0], b: [0, H - 0.024 * c, 0.1 * Lz], ra: 0.075 * g, rb: 0.068 * g, bones: ['spine_04', 'spine_05'],
    sq: [0.84, 1.12 + 0.16 * (c - 1) + 0.1], k: 0.03 });
  addS({ part: 'chest', a: [0, H - 0.045 * c, 0.1 * Lz], b: [0, H - 0.03, 0.135 * Lz], ra: 0.05 * g, rb: 0.045 * g, bones: ['spine_05', 'spine_05'], sq: [1.1, 1], k: 0.035 });
  // neck to the back of the skull
  const nr = 0.048 * B.neckR;
  addS({ part: 'neck', a: [0, H + 0.0, 0.11 * Lz], b: [0, P.head[1] - 0.005, P.head[2] + 0.01], ra: nr * 1.15, rb: nr * 0.92, bones: ['neck', 'head'], sq: [0.95, 1.05], k: 0.035 });
  // head: the skull, cheeks, muzzle, jowls, chin and nose
  const sk = P.skull, R = P.skullR, hs = Hd.size;
  addS({ part: 'head', a: [0, sk[1] + 0.004, sk[2] - 0.012 * hs], b: [0, sk[1], sk[2] + 0.012 * hs], ra: R, rb: R * 0.96,
    bones: ['head', 'head'], sq: [Hd.width * 1.02, 0.9 * Hd.dome], k: 0.022 });
  addS({ part: 'cheek', a: [0, sk[1] - 0.018 * hs, sk[2] + 0.0], b: [0, sk[1] - 0.022 * hs, sk[2] + 0.025 * hs], ra: R * 0.78, rb: R * 0.7,
    bones: ['head', 'head'], sq: [Hd.width * 1.18 * Hd.cheek, 0.75], k: 0.02 });
  const st = P.stop, tip = P.muzzleTip;
  const mw = 0.026 * M.width * hs;
  // a broad muzzle is wide, not tall: its width squashes the cone across
  const m0 = 0.026 * hs;
  const msq = [1.2 * M.width, (0.95 + 0.1 * M.drop) * (M.depth ?? 1)], mk = 0.018 * (0.4 + 0.6 * Hd.stop) + 0.004;
  if (M.arch > 0) {
    const rm = m0 * (1.15 + (M.taper ?? 0.85)) / 2;
    addS({ part: 'muzzle', a: st, b: P.muzzleMid, ra: m0 * 1.15, rb: rm, bones: ['head', 'head'], sq: msq, k: mk });
    addS({ part: 'muzzle', a: P.muzzleMid, b: tip, ra: rm, rb: m0 * (M.taper ?? 0.85), bones: ['head', 'head'], sq: msq, k: mk });
  } else {
    addS({ part: 'muzzle', a: st, b: tip, ra: m0 * 1.15, rb: m0 * (M.taper ?? 0.85), bones: ['head', 'head'], sq: msq, k: mk });
  }
  if (M.drop > 0) {
    for (const side of [1, -1]) {
      addS({ part: 'jowl', side, a: [0.018 * side * M.width * hs, st[1] - 0.022 * hs, st[2] + 0.01], b: [0.016 * side * M.width * hs, tip[1] - 0.02 * hs * (0.6 + M.drop * 0.4), tip[2] - 0.006],
        ra: 0.016 * hs * M.width, rb: 0.013 * hs * M.width, bones: ['head', 'head'], sq: [0.8, 1.1], k: 0.012 });
    }
  }
  const mo = P.mouth;
  addS({ part: 'chin', a: [0, mo[1] - 0.004, mo[2] + 0.006], b: [0, tip[1] - 0.026 * hs * (0.7 + 0.3 * M.width), tip[2] - 0.008], ra: mw * 0.72, rb: mw * 0.55,
    bones: ['mouth', 'mouth'], sq: [1.1, 0.75], k: 0.01 });
  const nose = add(tip, [0, 0.004 * hs, 0.004]);
  addS({ part: 'nose', a: add(nose, [0, 0, -0.006]), b: nose, ra: 0.012 * hs * M.nose, rb: 0.011 * hs * M.nose, bones: ['head', 'head'], sq: [1.35, 0.85], k: 0.005 });
  // ears
  for (const side of [1, -1]) {
    const s = side > 0 ? 'L' : 'R';
    const [r, t] = P.ear.map((p) => m(p, side));
    const ew = 0.03 * E.size * E.width * hs;
    if (E.kind === 'prick' || E.kind === 'bat') {
      addS({ part: 'ear', side, a: r, b: t, ra: ew * (E.kind === 'bat' ? 1.2 : 1), rb: E.kind === 'bat' ? ew * 0.7 : 0.004,
        bones: [`ear_1${s}`, `ear_2${s}`], sq: [1, 0.32], up: [0.5 * side, 0.1, 0.86], k: 0.008 });
    } else if (E.kind === 'hang') {
      addS({ part: 'ear', side, a: r, b: t, ra: ew * 0.9, rb: ew * 0.95, bones: [`ear_1${s}`, `ear_2${s}`], sq: [0.28, 1], up: [0, 0.2, 1], k: 0.01 });
    } else {
      // a fold or a rose: out over the top of the skull to the crease, then the flap lies flat
      // down the side of the head
      const c = m(P.earCrease, side);
      addS({ part: 'ear', side, a: r, b: c, ra: ew * 0.7, rb: ew * 0.75, bones: [`ear_1${s}`, `ear_1${s}`], sq: [1, 0.38], up: [0, 1, 0], k: 0.008 });
      addS({ part: 'ear', side, a: c, b: t, ra: ew, rb: ew * (E.kind === 'rose' ? 0.5 : 0.6), bones: [`ear_1${s}`, `ear_2${s}`], sq: [1, 0.3], up: [side, 0, 0], k: 0.006 });
    }
  }
  // legs
  const lb = B.limb;
  for (const side of [1, -1]) {
    const s = side > 0 ? 'L' : 'R';
    const F = P.front.map((p) => m(p, side));
    addS({ part: 'arm', side, a: [F[0][0] * 0.8, F[0][1] + 0.015, F[0][2] - 0.008], b: F[1], ra: 0.044 * lb * g, rb: 0.028 * lb, bones: [`hip_f${s}`, `leg_f${s}`], k: 0.022 });
    addS({ part: 'foreleg', side, a: F[1], b: F[2], ra: 0.024 * lb, rb: 0.019 * lb, bones: [`leg_f${s}`, `foot_f${s}`], k: 0.01 });
    addS({ part: 'paw', side, a: [F[2][0], 0.021, F[2][2] + 0.004], b: [F[3][0], 0.017, F[3][2] - 0.01], ra: 0.02 * B.paw * lb, rb: 0.02 * B.paw * lb,
      bones: [`foot_f${s}`, `claw_f${s}`], sq: [1.12, 0.85], k: 0.012 });
    const Hn = P.hind.map((p) => m(p, side));
    addS({ part: 'thigh', side, a: [Hn[0][0] * 0.7, Hn[0][1] + 0.008, Hn[0][2] + 0.01], b: Hn[1], ra: 0.056 * lb * g, rb: 0.031 * lb, bones: [`hip_b${s}`, `leg_b${s}`], sq: [0.8, 1], k: 0.026 });
    addS({ part: 'shin', side, a: Hn[1], b: Hn[2], ra: 0.027 * lb, rb: 0.017 * lb, bones: [`leg_b${s}`, `foot_b${s}`], k: 0.012 });
    addS({ part: 'hock', side, a: Hn[2], b: [Hn[3][0], 0.021, Hn[3][2] - 0.018], ra: 0.016 * lb, rb: 0.018 * lb, bones: [`foot_b${s}`, `foot_b${s}`], k: 0.01 });
    addS({ part: 'paw', side, a: [Hn[3][0], 0.019, Hn[3][2] - 0.02], b: [Hn[3][0], 0.017, Hn[3][2] - 0.006], ra: 0.02 * B.paw * lb, rb: 0.02 * B.paw * lb,
      bones: [`foot_b${s}`, `claw_b${s}`], sq: [1.12, 0.85], k: 0.01 });
  }
  // tail: thick at the root, tapering; a docked tail is one stub
  const TT = P.tail;
  const names = ['tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05'];
  const r0 = 0.02 * T.thick;
  const segs = T.carriage === 'docked' ? 1 : 5;
  const tipR = T.carriage === 'docked' ? 0.013 * T.thick : 0.006 * T.thick;
  for (let i = 0; i < segs; i++) {
    const a = T.carriage === 'docked' ? TT[0] : TT[i], bb = T.carriage === 'docked' ? TT[5] : TT[i + 1];
    const ra = r0 + (tipR - r0) * (i / segs), rb = r0 + (tipR - r0) * ((i + 1) / segs);
    addS({ part: 'tail', a, b: bb, ra, rb, bones: [names[i], names[Math.min(4, i + 1)]], k: 0.012, seg: i });
  }
  return S;
}
