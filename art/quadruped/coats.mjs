// Coats of the pack pets, painted from a plain description (a breed's parameter set names its
// designs' coats as data, so a painter on a worker thread needs nothing but the description):
// a pattern over the body's regions, which are found from the skeleton's landmarks.
import { fbm, noise3, paintTexels, mixc, ss, hex } from './paint.mjs';

const FACE = new Set(['head', 'cheek', 'muzzle', 'chin', 'nose', 'jowl']);
const TORSO = new Set(['rump', 'belly', 'chest', 'neck']);
const LEGS = new Set(['arm', 'foreleg', 'paw', 'thigh', 'shin', 'hock']);
const dist = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

function hash(x, y, z, seed) {
  let h = (x * 374761393 + y * 668265263 + z * 1274126177 + seed * 144665) | 0;
  h = Math.imul(h ^ (h >>> 13), 1274126177);
  h = Math.imul(h ^ (h >>> 16), 2246822519);
  return ((h ^ (h >>> 13)) >>> 0) / 4294967296;
}

// Cellular noise: the distance to the nearest of one seeded point per cell, and that cell's hash.
function cells(x, y, z, seed) {
  const xi = Math.floor(x), yi = Math.floor(y), zi = Math.floor(z);
  let best = 9, id = 0;
  for (let dx = -1; dx <= 1; dx++) for (let dy = -1; dy <= 1; dy++) for (let dz = -1; dz <= 1; dz++) {
    const cx = xi + dx, cy = yi + dy, cz = zi + dz;
    const h = (k) => hash(cx, cy, cz, seed + 7 * k);
    const px = cx + 0.15 + 0.7 * h(1), py = cy + 0.15 + 0.7 * h(2), pz = cz + 0.15 + 0.7 * h(3);
    const d = Math.hypot(x - px, y - py, z - pz);
    if (d < best) { best = d; id = h(4); }
  }
  return [best, id];
}

// How much a point is each named region (0..1), from the landmarks a family's parameters carry.
export function regions(p, n, part, P) {
  const [x, y, z] = p;
  const ax = Math.abs(x);
  const face = FACE.has(part), torso = TORSO.has(part), leg = LEGS.has(part);
  const eye = [P.eye[0] * Math.sign(x || 1), P.eye[1], P.eye[2]];
  const r = {};
  r.face = face ? 1 : 0;
  r.ear = part === 'ear' ? 1 : 0;
  r.nose = part === 'nose' ? 1 : 0;
  r.under = torso ? ss(-0.3, -0.75, n[1]) : 0;
  const front = P.front[0][2];
  r.bib = (torso ? ss(front - 0.04, front + 0.01, z) * ss(P.H - 0.01, P.H - 0.05, y) * ss(0.35, -0.1, n[1]) : 0);
  r.bib = Math.max(r.bib, part === 'neck' ? ss(-0.1, -0.55, n[1]) : 0, part === 'chin' ? 1 : 0);
  r.muzzle = ['muzzle', 'chin', 'jowl', 'nose'].includes(part) ? 1 : part === 'cheek' ? ss(P.skull[2] + 0.01, P.stop[2], z) : 0;
  r.brow = face ? ss(0.013, 0.008, dist(p, [eye[0] * 0.9, eye[1] + 0.02, eye[2] - 0.008])) : 0;
  r.cheek = face && part !== 'nose' ? ss(eye[1] - 0.006, eye[1] - 0.02, y) * ss(0.012, 0.025, ax) * ss(P.skull[2] - 0.01, P.skull[2] + 0.02, z) : 0;
  r.eyeRim = face ? ss(P.eyeR * 1.6, P.eyeR * 1.15, dist(p, eye)) : 0;
  r.lip = ['chin', 'jowl'].includes(part) ? ss(0.004, 0, Math.abs(y - (P.mouth[1] - 0.004))) : 0;
  const legTop = (part[0] === 'a' || part === 'foreleg' || (part === 'paw' && z > 0)) ? P.front[1][1] : P.hind[1][1];
  r.leg = leg ? 1 : 0;
  r.sock = (h) => (leg ? ss(h + 0.01, h - 0.01, y / legTop) : 0);
  const T = P.tail, tl = dist(T[0], T[5]) || 1;
  r.tailTip = part === 'tail' ? ss(0.72, 0.82, 1 - dist(p, T[5]) / tl + 0.001 * 0) : 0;
  r.tail = part === 'tail' ? 1 : 0;
  r.underTail = part === 'rump' ? ss(P.pelvis[2] - 0.02, P.pelvis[2] - 0.055, z) * ss(0.1, -0.4, n[1]) : 0;
  r.saddle = torso && part !== 'neck' ? ss(-0.05, 0.35, n[1]) * ss(P.pelvis[2] - 0.06, P.pelvis[2], z) * ss(front + 0.01, front - 0.04, z) : 0;
  // the blaze: a white stripe up the middle of the face, narrow on the forehead, wide at the stop
  const bw = 0.008 + 0.008 * ss(P.skull[2], P.stop[2], z);
  r.blaze = face ? ss(bw, bw * 0.5, ax) * ss(P.skull[2] - 0.03, P.skull[2] - 0.005, z) * ss(-0.2, 0.2, n[1]) : 0;
  // the inner face of the ear flap: toward the front on standing ears, toward the head on hanging ones
  r.innerEar = part === 'ear' ? (P.earKind === 'hang' || P.earKind === 'fold' || P.earKind === 'rose'
    ? ss(-0.1, -0.6, n[0] * Math.sign(x || 1)) : ss(0.1, 0.6, n[2] + 0.3 * Math.sign(x || 1) * n[0])) : 0;
  r.eyeSpot = face ? ss(0.03, 0.02, dist(p, eye)) : 0;
  return r;
}

// The coat's colour at a point.
export function coatColour(p, n, part, P, R, c) {
  const seed = c.seed ?? 5;
  const g = fbm(p[0] * 70, p[1] * 70, p[2] * 70, seed);
  const lo = c.grain ?? 0.09;
  const shade = (h) => hex(h).map((v) => v * (1 - lo + 2 * lo * g));
  let col = shade(c.base);
  const second = c.second ? shade(c.second) : col;
  const white = shade(c.white ?? '#f2efe8');
  const m = c.marks || {};
  switch (c.pattern) {
    case 'tan': {
      const tan = Math.max(R.muzzle * 0.95 * ss(0.55, 0.1, n[1]), R.brow, R.cheek * 0.9, R.sock(m.tanLegs ?? 0.45) * (1 - 0.3 * (p[2] > 0 ? 0 : 1)), R.underTail,
        R.bib * ss(0.006, 0.018, Math.abs(p[0])) * (m.chestSpots ?? 1), R.under * (m.tanBelly ?? 0));
      col = mixc(col, second, tan);
      break;
    }
    case 'spots': {
      const sc = m.spotScale ?? 30;
      const [d, id] = cells(p[0] * sc, p[1] * sc, p[2] * sc, seed + 3);
      const size = (m.spotSize ?? 0.3) * (0.75 + 0.5 * id);
      let spot = ss(size + 0.05, size - 0.05, d) * (id > (m.spotSparse ?? 0.15) ? 1 : 0);
      spot = Math.max(spot, R.ear * (m.darkEars ?? 0.85));
      col = mixc(col, second, spot);
      break;
    }
    case 'brindle': {
      const w = fbm(p[0] * 18, p[1] * 18, p[2] * 18, seed + 9);
      const stripe = Math.sin(p[1] * (m.stripes ?? 260) + w * 9 + p[2] * 40);
      col = mixc(col, second, ss(0.35, 0.85, stripe) * (m.brindle ?? 0.75) * (1 - R.face * 0.5));
      break;
    }
    case 'patches': {
      // a coloured head with a white blaze, and a few patches on the body
      const patch = fbm(p[0] * 9 + 4, p[1] * 9, p[2] * 9, seed + 21, 3);
      let on = ss((m.patchAt ?? 0.56), (m.patchAt ?? 0.56) + 0.04, patch) * (R.leg ? 0 : 1);
      if (m.headPatch !== false) on = Math.max(on, (R.face + R.ear) * (1 - R.muzzle * (m.whiteMuzzle ?? 1)) * (1 - R.blaze));
      if (m.eyePatch) on = Math.max(on, R.eyeSpot * (p[0] * m.eyePatch > 0 ? 1 : 0));
      on *= 1 - R.under * 0.9;
      col = mixc(white, second, on);
      break;
    }
    case 'tricolour': {
      let tan = 1;
      col = mixc(second, col, R.saddle * ss(0.45, 0.5, fbm(p[0] * 6, p[1] * 6, p[2] * 6, seed + 2, 2) + 0.2 * R.saddle));
      col = mixc(col, white, Math.max(R.under, R.bib, R.sock(0.55), R.muzzle * 0.9 * (1 - R.nose), R.blaze, R.tailTip));
      void tan;
      break;
    }
    case 'ticked': {
      // agouti bands: each hair's tip darker, so a fine dark grain over a warm base
      const t = noise3(p[0] * 420, p[1] * 420, p[2] * 420, seed + 1);
      col = mixc(col, second, ss(0.45, 0.8, t) * 0.7 * (1 - R.under * 0.7) * (1 - R.bib * 0.6));
      col = mixc(col, second, R.tailTip * 0.8 + ss(0.45, 0.9, n[1]) * 0.25 * (1 - R.face));
      break;
    }
    case 'spotted': {
      const sc = 26;
      const [d, id] = cells(p[0] * sc, p[1] * sc * 1.3, p[2] * sc * 0.7, seed + 3);
      let spot = ss(0.42, 0.32, d) * (R.face ? 0 : 1);
      // tabby bars on the legs and tail, an "M" of stripes on the brow
      spot = Math.max(spot, (R.leg + R.tail) * ss(0.3, 0.8, Math.sin(p[1] * 140 + p[2] * 140)));
      spot = Math.max(spot, R.face * ss(0.3, 0.85, Math.sin(p[0] * 260)) * ss(P.eye[1] + 0.01, P.eye[1] + 0.025, p[1]));
      void id;
      col = mixc(col, second, spot * 0.85 * (1 - R.under * 0.8));
      break;
    }
    case 'calico': {
      const a = fbm(p[0] * 8 + 2, p[1] * 8, p[2] * 8, seed + 4, 3), b = fbm(p[0] * 8, p[1] * 8 + 5, p[2] * 8, seed + 8, 3);
      const third = shade(c.third ?? '#1c1a1a');
      let k = col;
      k = mixc(k, second, ss(0.5, 0.54, a));
      k = mixc(k, third, ss(0.53, 0.57, b));
      const whiteAmt = Math.max(R.under, R.bib, R.sock(0.7), R.muzzle * 0.9, R.blaze, ss(0.5, 0.56, 1 - fbm(p[0] * 5, p[1] * 5, p[2] * 5, seed + 6, 2)) * (1 - R.face));
      col = mixc(k, white, whiteAmt);
      break;
    }
    case 'skin': {
      // hairless: warm skin, darker folds where the skin wrinkles (brow, neck, shoulders, legs)
      const fold = Math.sin(p[1] * 420 + fbm(p[0] * 30, p[1] * 30, p[2] * 30, seed + 3) * 8);
      const where = Math.max(R.face * ss(P.eye[1] - 0.005, P.eye[1] + 0.02, p[1]) * (1 - R.ear), (TORSO.has(part) ? 1 : 0) * ss(0.4, 1, n[1]) * 0.4,
        part === 'neck' ? 0.9 : 0, R.leg * ss(0.25, 0.12, p[1]) * 0.6, (part === 'chest' && p[2] > P.front[0][2] - 0.02) ? 0.7 : 0) * (m.folds ?? 1);
      col = mixc(col, hex(c.fold ?? '#b07a78'), ss(0.55, 0.95, fold) * where * 0.75);
      if (c.second) col = mixc(col, second, ss(0.56, 0.6, fbm(p[0] * 7, p[1] * 7, p[2] * 7, seed + 12, 3)) * (1 - R.face * 0.5));
      col = mixc(col, hex(c.blush ?? '#e7a7a5'), Math.max(R.innerEar * 0.4, R.under * 0.25));
      break;
    }
    default: break;
  }
  // white markings most dogs and cats carry
  const whiteAmt = Math.max(R.bib * (m.bib ?? 0), R.sock(m.socks ?? -1) , R.blaze * (m.blaze ?? 0), R.tailTip * (m.tailTip ?? 0),
    R.under * (m.belly ?? 0), R.muzzle * (m.whiteMuzzle2 ?? 0) * (1 - R.nose));
  if (c.pattern !== 'patches' && c.pattern !== 'calico') col = mixc(col, white, whiteAmt);
  if (m.mask) col = mixc(col, hex(m.maskColour ?? '#1d1714'), Math.max(R.muzzle, R.eyeSpot * 0.8, R.ear * 0.9 * (m.maskEars ?? 1)) * m.mask * (1 - R.nose));
  if (m.darkBack) col = mixc(col, col.map((v) => v * 0.7), R.saddle * m.darkBack);
  if (c.ear) col = mixc(col, hex(c.ear), R.ear * 0.85);
  col = mixc(col, hex(c.innerEar ?? '#c78f8c'), R.innerEar * (c.innerEarAmt ?? 0.45));
  col = mixc(col, hex(c.nose ?? '#1a1616'), R.nose * 0.92);
  col = mixc(col, hex(c.lip ?? '#2a2220'), R.lip * 0.6);
  col = mixc(col, hex(c.rim ?? '#1a1412'), R.eyeRim * 0.8);
  return col;
}

export function paintCoatSpec(bake, spec, P, chartParts) {
  return paintTexels(bake, chartParts, (p, n, part) => coatColour(p, n, part, P, regions(p, n, part, P), spec),
    { eye: spec.eye, round: P.pupil === 'round', whiskers: P.whiskers !== false });
}
