// A cat's proportions: the skeleton's rest places and the body's shapes, in model units (an ear tip
// about 0.49 above the floor, as tall as the pack dogs). Other cats are this set with other numbers.

// A breed's changes (o.cat): ears (size) and earWidth, head (size), girth, len (body), tail (length;
// a bobtail's is a short pom), leg. Without them, Dodozir.
export function catParams(o = {}) {
  const s = o.scale ?? 1;
  const k = (p) => p.map((v) => v * s);
  const c = { ears: 1, earWidth: 1, head: 1, girth: 1, len: 1, tail: 1, leg: 1, ...(o.cat || {}) };
  const P = {
    pelvis: [0, 0.285, -0.2],
    spine: [[0, 0.292, -0.135], [0, 0.297, -0.065], [0, 0.298, 0.005], [0, 0.293, 0.075]],
    neck: [0, 0.305, 0.14],
    head: [0, 0.36, 0.2],
    mouth: [0, 0.332, 0.292],
    eye: [0.036, 0.397, 0.287],
    ear: [[0.043, 0.432, 0.225], [0.059, 0.484, 0.217]],
    // shoulder, elbow, wrist, toe tip
    front: [[0.044, 0.25, 0.112], [0.044, 0.14, 0.088], [0.044, 0.032, 0.106], [0.044, 0.011, 0.148]],
    // hip, knee, hock, toe tip
    hind: [[0.048, 0.262, -0.212], [0.048, 0.165, -0.148], [0.048, 0.07, -0.232], [0.048, 0.011, -0.185]],
    tail: [[0, 0.298, -0.272], [0, 0.283, -0.327], [0, 0.272, -0.384], [0, 0.268, -0.441], [0, 0.273, -0.497], [0, 0.286, -0.55]],
  };
  if (o.cat) breedCat(P, c);
  for (const key of Object.keys(P)) {
    const v = P[key];
    P[key] = Array.isArray(v[0]) ? v.map(k) : k(v);
  }
  P.scale = s;
  if (o.cat) {
    // the landmarks the pack pets' coat painter reads
    Object.assign(P, { cat: c, H: P.pelvis[1], skull: [0, P.head[1] + 0.029 * c.head, P.head[2] + 0.034 * c.head], stop: P.mouth.map((v, i) => v + [0, 0.024, -0.012][i] * c.head),
      skullR: 0.07 * c.head, eyeR: 0.0165 * c.head, earKind: 'prick', pupil: 'slit',
      whiskerRoot: [0.024 * c.head, P.head[1] + (0.357 - 0.36) * c.head, P.head[2] + 0.102 * c.head] });
    P.eyeR = 0.0165 * c.head;
  }
  return P;
}

// Moves the places of a breed's head, ears, body, legs and tail (Dodozir's as the start).
function breedCat(P, c) {
  const headAt = P.head;
  const rel = (p) => [p[0] * c.head, headAt[1] + (p[1] - headAt[1]) * c.head, headAt[2] + (p[2] - headAt[2]) * c.head];
  P.mouth = rel(P.mouth); P.eye = rel(P.eye);
  const root = rel(P.ear[0]);
  const tip = P.ear[1].map((v, i) => root[i] + (v - P.ear[0][i]) * c.ears * c.head);
  P.ear = [root, tip];
  const z = (p) => [p[0] * c.girth, p[1], p[2] * c.len];
  P.pelvis = z(P.pelvis); P.spine = P.spine.map(z); P.neck = z(P.neck);
  const dz = P.neck[2] - 0.14;
  for (const key of ['head', 'mouth', 'eye']) P[key] = [P[key][0], P[key][1], P[key][2] + dz];
  P.ear = P.ear.map((p) => [p[0], p[1], p[2] + dz]);
  const leg = (chain) => chain.map((p, i) => [p[0] * c.girth, i === 0 ? p[1] : p[1] * c.leg, p[2] * c.len]);
  P.front = leg(P.front); P.hind = leg(P.hind);
  const t0 = z(P.tail[0]);
  P.tail = P.tail.map((p, i) => (i === 0 ? t0 : [p[0], t0[1] + (p[1] - P.tail[0][1]) * c.tail, t0[2] + (p[2] - P.tail[0][2]) * c.tail]));
}

// The body's shapes: round cones (a to b, radii ra to rb), blended smoothly with blend radius k.
// `bones` are the bones at the two ends (the skin weights slide from one to the other); `part`
// names what the coat painter and the fur weight read; `sq` squashes the cross-section [side, up].
export function catShapes(P) {
  const S = [];
  const m = (p, side) => [p[0] * side, p[1], p[2]];
  const add = P.cat ? (o) => S.push({ k: 0.018, sq: [1, 1], ...breedShape(o, P) }) : (o) => S.push({ k: 0.018, sq: [1, 1], ...o });
  // torso
  add({ part: 'rump', a: [0, 0.272, -0.245], b: [0, 0.27, -0.14], ra: 0.062, rb: 0.07, bones: ['Spine_base', 'spine_02'], sq: [1, 1.05], k: 0.03 });
  add({ part: 'belly', a: [0, 0.27, -0.14], b: [0, 0.262, 0.0], ra: 0.07, rb: 0.078, bones: ['spine_02', 'spine_04'], sq: [0.95, 1.08], k: 0.03 });
  add({ part: 'chest', a: [0, 0.262, 0.0], b: [0, 0.262, 0.1], ra: 0.078, rb: 0.068, bones: ['spine_04', 'spine_05'], sq: [0.88, 1.12], k: 0.03 });
  add({ part: 'neck', a: [0, 0.284, 0.12], b: [0, 0.345, 0.2], ra: 0.06, rb: 0.054, bones: ['neck', 'head'], sq: [0.95, 1], k: 0.03 });
  // head
  add({ part: 'head', a: [0, 0.39, 0.226], b: [0, 0.388, 0.242], ra: 0.07, rb: 0.07, bones: ['head', 'head'], sq: [1.06, 0.94], k: 0.02 });
  add({ part: 'cheek', a: [0, 0.362, 0.25], b: [0, 0.36, 0.266], ra: 0.057, rb: 0.057, bones: ['head', 'head'], sq: [1.22, 0.78], k: 0.02 });
  add({ part: 'muzzle', a: [0, 0.356, 0.28], b: [0, 0.352, 0.305], ra: 0.03, rb: 0.026, bones: ['head', 'head'], sq: [1.25, 0.9], k: 0.012 });
  add({ part: 'chin', a: [0, 0.334, 0.274], b: [0, 0.332, 0.292], ra: 0.019, rb: 0.015, bones: ['mouth', 'mouth'], sq: [1.2, 0.8], k: 0.012 });
  add({ part: 'nose', a: [0, 0.37, 0.309], b: [0, 0.367, 0.318], ra: 0.009, rb: 0.008, bones: ['head', 'head'], sq: [1.3, 0.8], k: 0.006 });
  for (const side of [1, -1]) {
    const s = side > 0 ? 'L' : 'R';
    // ears: flat cones leaning out, their open face toward the front
    add({ part: 'ear', side, a: m([0.04, 0.422, 0.226], side), b: m([0.064, 0.5, 0.214], side), ra: 0.041, rb: 0.005,
      bones: [`ear_1${s}`, `ear_2${s}`], sq: [1, 0.4], up: [0.55 * side, 0, 0.84], k: 0.008 });
    const F = P.front.map((p) => m(p, side));
    add({ part: 'arm', side, a: [F[0][0] * 0.8, F[0][1] + 0.012, F[0][2] - 0.006], b: F[1], ra: 0.046, rb: 0.029, bones: [`hip_f${s}`, `leg_f${s}`], k: 0.02 });
    add({ part: 'foreleg', side, a: F[1], b: F[2], ra: 0.026, rb: 0.019, bones: [`leg_f${s}`, `foot_f${s}`], k: 0.01 });
    add({ part: 'paw', side, a: [F[2][0], 0.022, F[2][2] + 0.004], b: [F[3][0], 0.017, F[3][2] - 0.01], ra: 0.022, rb: 0.021,
      bones: [`foot_f${s}`, `claw_f${s}`], sq: [1.15, 0.9], k: 0.012 });
    const H = P.hind.map((p) => m(p, side));
    add({ part: 'thigh', side, a: [H[0][0] * 0.7, H[0][1] + 0.006, H[0][2] + 0.008], b: H[1], ra: 0.058, rb: 0.033, bones: [`hip_b${s}`, `leg_b${s}`], sq: [0.8, 1], k: 0.025 });
    add({ part: 'shin', side, a: H[1], b: H[2], ra: 0.03, rb: 0.018, bones: [`leg_b${s}`, `foot_b${s}`], k: 0.012 });
    add({ part: 'hock', side, a: H[2], b: [H[3][0], 0.022, H[3][2] - 0.018], ra: 0.017, rb: 0.019, bones: [`foot_b${s}`, `foot_b${s}`], k: 0.01 });
    add({ part: 'paw', side, a: [H[3][0], 0.019, H[3][2] - 0.02], b: [H[3][0], 0.017, H[3][2] - 0.006], ra: 0.022, rb: 0.021,
      bones: [`foot_b${s}`, `claw_b${s}`], sq: [1.15, 0.9], k: 0.01 });
  }
  const T = P.tail;
  const names = ['tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05'];
  const radii = [0.029, 0.026, 0.023, 0.021, 0.019, 0.014];
  for (let i = 0; i < 5; i++) {
    add({ part: 'tail', a: T[i], b: T[i + 1], ra: radii[i], rb: radii[i + 1], bones: [names[i], names[Math.min(4, i + 1)]], k: 0.012, seg: i });
  }
  return S;
}

const HEAD_PARTS = new Set(['head', 'cheek', 'muzzle', 'chin', 'nose']);
const TORSO_PARTS = new Set(['rump', 'belly', 'chest']);
// A shape of Dodozir's moved to a breed's places (legs and tail already follow the skeleton).
function breedShape(o, P) {
  const c = P.cat;
  const dz = P.neck[2] - 0.14;
  const head = (p) => [p[0] * c.head, 0.36 + (p[1] - 0.36) * c.head, 0.2 + (p[2] - 0.2) * c.head + dz];
  if (HEAD_PARTS.has(o.part)) return { ...o, a: head(o.a), b: head(o.b), ra: o.ra * c.head, rb: o.rb * c.head, k: o.k * c.head };
  if (TORSO_PARTS.has(o.part)) {
    const t = (p) => [p[0], p[1], p[2] * c.len];
    return { ...o, a: t(o.a), b: t(o.b), ra: o.ra * c.girth, rb: o.rb * c.girth };
  }
  if (o.part === 'neck') return { ...o, a: [0, o.a[1], o.a[2] * c.len], b: [0, o.b[1], o.b[2] + dz], ra: o.ra * c.girth, rb: o.rb * Math.max(c.girth, c.head) };
  if (o.part === 'ear') {
    const side = Math.sign(o.a[0]);
    const root = P.ear[0], tip = P.ear[1];
    return { ...o, a: [(root[0] - 0.003 * c.head) * side, root[1] - 0.01 * c.head, root[2] + 0.001], b: [(tip[0] + 0.005 * c.head * c.ears) * side, tip[1] + 0.016 * c.head * c.ears, tip[2] - 0.003],
      ra: o.ra * c.earWidth * c.head };
  }
  if (o.part === 'arm' || o.part === 'thigh') return { ...o, ra: o.ra * c.girth };
  if (o.part === 'tail') return { ...o, ra: o.ra * (c.tailThick ?? 1), rb: o.rb * (c.tailThick ?? 1) };
  return o;
}
