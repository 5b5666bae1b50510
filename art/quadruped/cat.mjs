// A cat's proportions: the skeleton's rest places and the body's shapes, in model units (an ear tip
// about 0.49 above the floor, as tall as the pack dogs). Other cats are this set with other numbers.

export function catParams(o = {}) {
  const s = o.scale ?? 1;
  const k = (p) => p.map((v) => v * s);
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
  for (const key of Object.keys(P)) {
    const v = P[key];
    P[key] = Array.isArray(v[0]) ? v.map(k) : k(v);
  }
  P.scale = s;
  return P;
}

// The body's shapes: round cones (a to b, radii ra to rb), blended smoothly with blend radius k.
// `bones` are the bones at the two ends (the skin weights slide from one to the other); `part`
// names what the coat painter and the fur weight read; `sq` squashes the cross-section [side, up].
export function catShapes(P) {
  const S = [];
  const add = (o) => S.push({ k: 0.018, sq: [1, 1], ...o });
  const m = (p, side) => [p[0] * side, p[1], p[2]];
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
