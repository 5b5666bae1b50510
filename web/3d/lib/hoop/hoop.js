// The Hoop's planner for the running jump through a ring on a gravity arc (pure, no page): where
// the run-up mark, the take-off, the landing and the stop lie and which way of jumping fits the
// room, a group of close rings, the stage's orders and layouts checked. The page's part, which
// asks it, is hoop-page.js and the modules it installs.
// Units: page points (y up) and seconds; H is the pet's standing height, a body length 1.2 H.
import { blendTime } from '../core/gait-blend.js';

// Body centre height and half height at the ring, as shares of H, measured per pet (the dogs' moved
// since by as much as their standing bodies moved when their legs grew: art/measure-dogs.mjs).
export const FIT = Object.freeze({
  'cat-abyssinian': [0.487, 0.41], 'cat-dodozir': [0.543, 0.373], 'cat-bobtail': [0.483, 0.43],
  'cat-bombay': [0.48, 0.385], 'cat-mau': [0.43, 0.442], 'cat-panther': [0.6, 0.47],
  'cat-russianblue': [0.48, 0.403], 'cat-sphynx': [0.481, 0.413],
  'dog-beagle': [0.677, 0.32], 'dog-boxer': [0.688, 0.375], 'dog-bullterrier': [0.684, 0.343],
  'dog-dalmatian': [0.637, 0.338], 'dog-doberman': [0.579, 0.408], 'dog-frenchie': [0.69, 0.466],
  'dog-jrterrier': [0.706, 0.341], 'dog-labrador': [0.706, 0.298], 'dog-pitbull': [0.686, 0.283],
  'dog-pug': [0.672, 0.274], 'dog-rottweiler': [0.698, 0.338], 'dog-toyterrier': [0.65, 0.343],
});
export const FIT_DEFAULT = Object.freeze([0.45, 0.3]);

// Where a long tail's end trails, as shares of H, measured on the pet's own running jump on her
// page: how far behind the feet (the least and the most), and its height above the feet while the
// arc rises, while it falls and once she is down. The body box above leaves it out, and it crosses
// the ring's plane last, as she comes down. The cats of the packs were measured over every frame
// of a jump through a floor ring (the landing's frames while the clip still plays); the bobtail's
// stub never reaches past her body.
const band = (lo, hi) => Object.freeze([lo, hi]);
const tailOf = (back, rise, fall, ground) => Object.freeze({ back: band(...back), rise: band(...rise), fall: band(...fall), ground: band(...ground) });
export const TAIL = Object.freeze({
  'cat-dodozir': tailOf([0.75, 0.92], [0.33, 0.64], [0.69, 1.13], [0.19, 0.65]),
  'cat-abyssinian': tailOf([0.68, 0.94], [0.22, 0.71], [0.81, 1.18], [0.23, 1.0]),
  'cat-bombay': tailOf([0.63, 0.87], [0.25, 0.68], [0.77, 1.1], [0.23, 0.91]),
  'cat-donskoy': tailOf([0.62, 0.87], [0.24, 0.65], [0.74, 1.1], [0.23, 0.9]),
  'cat-mau': tailOf([0.65, 0.9], [0.23, 0.74], [0.81, 1.13], [0.22, 0.91]),
  'cat-panther': tailOf([0.73, 1.03], [0.14, 0.73], [0.85, 1.26], [0.16, 1.01]),
  'cat-russianblue': tailOf([0.64, 0.9], [0.23, 0.68], [0.78, 1.14], [0.22, 0.94]),
  'cat-sphynx': tailOf([0.64, 0.9], [0.22, 0.67], [0.77, 1.14], [0.21, 0.92]),
});

const breed = (hop, bound, run, style) => Object.freeze({ hop, bound, run, style });
export const BREEDS = Object.freeze({
  toyterrier: breed(0.7, 0.8, 3, 'small'), pug: breed(0.75, 0.85, 3, 'small'), frenchie: breed(0.75, 0.85, 3, 'small'),
  jrterrier: breed(0.85, 0.95, 3, 'small'), beagle: breed(0.9, 1.0, 3, 'mid'), bullterrier: breed(0.95, 1.0, 3, 'mid'),
  pitbull: breed(1.0, 1.1, 3, 'mid'), boxer: breed(1.0, 1.15, 4, 'big'), dalmatian: breed(1.05, 1.2, 4, 'big'),
  doberman: breed(1.05, 1.25, 4, 'big'), labrador: breed(1.05, 1.25, 4, 'big'), rottweiler: breed(1.0, 1.2, 4, 'big'),
  cat: breed(1.7, 1.0, 2.5, 'cat'),
});

const style = (hang, up, down, absorb, soak) => Object.freeze({ hang, up, down, absorb, soak });
export const STYLES = Object.freeze({
  small: style(0.55, 0.07, 0.09, 0.07, 1.2), mid: style(0.47, 0.1, 0.12, 0.09, 1.3),
  big: style(0.42, 0.13, 0.15, 0.11, 1.4), cat: style(0.45, 0.18, 0.16, 0.09, 1.3),
});

// The running jump clip's moments per family (seconds into the clip) and its push: how far below
// the surface the lowest paw reaches after lift, as a share of H, every 1/120 s.
export const JUMP = Object.freeze({
  cat: Object.freeze({ name: 'JumpRun_IP', from: 0.08, lift: 0.333, touch: 1.258, end: 1.5, push: Object.freeze([
    0, 0.095, 0.155, 0.193, 0.22, 0.226, 0.214, 0.2, 0.184, 0.166, 0.146, 0.14, 0.134, 0.126, 0.118, 0.109, 0.106,
    0.103, 0.101, 0.098, 0.095, 0.091, 0.088, 0.084, 0.081, 0.077, 0.071, 0.066, 0.06, 0.054, 0.048, 0.043, 0.037,
    0.031, 0.024, 0.017, 0.012, 0.007, 0.001, 0]) }),
  dog: Object.freeze({ name: 'Jump_Run_IP', from: 0.1, lift: 0.417, touch: 1.325, end: 1.583, push: Object.freeze([
    0, 0.07, 0.142, 0.192, 0.216, 0.215, 0.2, 0.183, 0.162, 0.139, 0.113, 0.087, 0.06, 0.033, 0.004, 0]) }),
});
export const PUSH_STEP = 1 / 120;

export const RUN = Object.freeze({
  setS: 0.4, takeS: 0.16, landS: 0.22, carryS: 0.15, carryJumpS: 0.25, rollCarryS: 0.08, rollTakeMin: 0.25,
  rollSpeedX: 1.5, rollRampMin: 0.12, rollAccel: 3600, rollStepPt: 8, groupGapBL: 2.4, groupNearBL: 4, groupNearPadBL: 0.5,
  skidS: 0.3, trotShare: 1 / 3, outTrotBL: 0.6, fadeS: 0.3, stopS: 0.35, flightK: Object.freeze([1, 0.85, 0.7]),
  minBL: 1.5, stepBL: 0.25, groundK: 0.94, stillS: 0.18,
});

export const HOOP_CLIPS = Object.freeze({
  jumpCat: 'JumpRun_IP', jumpDog: 'Jump_Run_IP', start: 'JumpStart_F_IP', airLow: 'JumpAir_low_F',
  airHigh: 'JumpAir_high_F', land: Object.freeze(['JumpLand_F_IP', 'JumpLand']), hit: 'Hit_F', run: 'Run_F_IP',
  trot: 'Trot_F_IP', walk: 'Walk_F_IP', idle: 'Idle_1', no: 'Idle_2', set: Object.freeze(['CrouchIdle_start', 'Crouch_Idle_start']),
});

export const WHY = Object.freeze({
  small: 'the ring is too small for this pet',
  group: 'a steep spring takes one ring at a time',
  low: 'the ring is lower than the pet can cross',
  high: 'the ring is higher than the pet can jump',
  rim: 'no arc through this ring clears the rim',
  tight: 'the ring is too tight to come down clear of it',
  room: 'no room for the run-up, the jump and the run-out on this surface',
});

export const PITCH_MAX = 0.7;
const BASE_GAP = 36;
const RING_R = 64;
const HEIGHT_PT = [0, 24, 48];
export const LEVEL_PT = 30;
const STEPS = 400;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
export const num = (v) => typeof v === 'number' && Number.isFinite(v);

// Frames for s seconds while `owns()` holds; whether it still holds at the end. Asked again after
// the last frame: a take-back in that frame would else start the run of an order already ended,
// and leave her in the air, busy for good.
export function* waitOwned(owns, s, dt) {
  let t = 0;
  while (t < s) {
    if (!owns()) return false;
    yield;
    t += dt();
  }
  return owns();
}

export function breedOf(id) {
  if (typeof id === 'string' && id.startsWith('cat-')) return BREEDS.cat;
  if (typeof id === 'string' && id.startsWith('dog-')) return BREEDS[id.split('-').pop()] || BREEDS.pitbull;
  return BREEDS.pitbull;
}
export const styleOf = (name) => STYLES[name] || STYLES.mid;

// {mid, half, len}; a tucked flight folds the legs in.
export function body(H, fit = null, tuck = 1) {
  const [m, h] = Array.isArray(fit) ? fit : FIT_DEFAULT;
  const half = h * H * tuck;
  const mid = m * H - h * H * (1 - tuck) * 0.5;
  return { mid, half, len: 1.2 * H };
}

export const opening = (ring) => ring.r * Math.cos(((ring.tilt || 0) * Math.PI) / 180);

// Close rings taken in one flight, as one ring: the middle of their x range, their mean centre
// height and the smallest opening; the rings themselves in x order.
export function ringGroup(rings) {
  const rs = rings.slice().sort((p, q) => p.x - q.x);
  const lo = rs[0].x;
  const hi = rs.at(-1).x;
  return { x: (lo + hi) / 2, y: rs.reduce((s, r) => s + r.y, 0) / rs.length, r: Math.min(...rs.map(opening)), tilt: 0, h: rs[0].h || 0, rings: rs };
}
// The rings a flight must pass: a group's, else the one.
export const ringsOf = (ring) => ring.rings || [ring];
// A group whose rings stand at heights more than 3 points apart.
export const unevenRings = (ring) => {
  const ys = ringsOf(ring).map((r) => r.y);
  return Math.max(...ys) - Math.min(...ys) > 3;
};
// How far a group's last ring stands past its middle, the way she goes (0 for one ring).
const leadOf = (ring, dir) => ringsOf(ring).reduce((m, r) => Math.max(m, (r.x - ring.x) * dir), 0);

// The running jump's moments for a clip of this length: the family whose clip ends nearest it.
export function jumpMoments(duration) {
  if (!num(duration)) return JUMP.dog;
  return Math.abs(duration - JUMP.cat.end) <= Math.abs(duration - JUMP.dog.end) ? JUMP.cat : JUMP.dog;
}

export function pushAt(J, s) {
  const p = J.push;
  const u = s / PUSH_STEP;
  if (!(u >= 0) || u >= p.length - 1) return 0;
  const i = Math.floor(u);
  return p[i] + (p[i + 1] - p[i]) * (u - i);
}

// The clip's time t seconds into a flight of T: at its own speed at take-off and touch-down,
// faster between, arriving at touch as the arc lands.
export function airClipTime(J, t, T) {
  const A = J.touch - J.lift;
  const u = clamp(t, 0, T);
  if (T >= 1.9 * A) return J.lift + (A * u) / T;
  return J.lift + u + (A / T - 1) * (u - (T / (2 * Math.PI)) * Math.sin((2 * Math.PI * u) / T));
}

// Positive is nose down: up on the rise, down on the fall.
export function flightPitch(st, t, T) {
  const c = Math.cos((Math.PI * t) / T);
  return t < T / 2 ? -st.up * c : -st.down * c;
}

// How far the body may pitch at x near a ring: hardly at all while it is in the ring.
export function ringPitchCap(x, rx, len, dir) {
  const cap0 = Math.asin(Math.min(1, 1 / Math.max(1, 0.5 * len)));
  const u = Math.abs(x - rx) / len;
  const f = (x - rx) * dir > 0 ? 0.9 : 0.6;
  const k = clamp((u - f) / 0.3, 0, 1);
  return cap0 + (Math.PI / 2 - cap0) * k * k * (3 - 2 * k);
}
export const clampPitch = (p, cap) => clamp(p, -cap, cap);
export const pitchOf = (vy, vx) => clamp(Math.atan2(vy, Math.max(1, vx)), -PITCH_MAX, PITCH_MAX);

// The landing time of the running jump clip (slowed by the style's soak), else the plain landing.
export const landSec = (J, st) => (J ? (J.end - J.touch) * st.soak : RUN.landS);
// A still spring's push room for flight speed vx.
export const stillTake = (vx) => ((0.3 * vx + vx) / 2) * RUN.stillS;

// The ring plane's cut through her body (len x 2 half about mid, turned nose up by p about the
// feet at fx, fy, heading dir): the opening left above and below it, or null when the plane
// misses the body. Works on numbers only (no lists): it runs some 10^5 times for one plan.
const CUT_STEPS = 160;
export function ringCut(rx, ry, open, fx, fy, dir, p, b) {
  const c = Math.cos(p);
  const sn = Math.sin(p);
  let lo = Infinity;
  let hi = -Infinity;
  // the body's corners in turn at u (along it, + towards the nose) and v (up from the feet)
  const L = b.len / 2;
  const vLo = b.mid - b.half;
  const vHi = b.mid + b.half;
  for (let k = 0; k < 4; k++) {
    const j = (k + 1) % 4;
    const ua = k === 1 || k === 2 ? L : -L;
    const va = k >= 2 ? vHi : vLo;
    const ub = j === 1 || j === 2 ? L : -L;
    const vb = j >= 2 ? vHi : vLo;
    const xa = fx + dir * (ua * c - va * sn);
    const ya = fy + ua * sn + va * c;
    const xb = fx + dir * (ub * c - vb * sn);
    const yb = fy + ub * sn + vb * c;
    if ((xa - rx) * (xb - rx) > 0 || xa === xb) continue;
    const y = ya + ((rx - xa) / (xb - xa)) * (yb - ya);
    if (y < lo) lo = y;
    if (y > hi) hi = y;
  }
  if (lo > hi) return null;
  return Math.min(open - (hi - ry), open - (ry - lo));
}

// The opening left about the tail's end where it crosses the ring's plane: at the time her feet
// are its reach past the ring, within its band for that part of the flight (or on the ground).
function tailMargin(a, x0, vx, vy, T, Tl) {
  const { dir, gy, G, H, tail } = a;
  let m = Infinity;
  for (const ring of ringsOf(a.ring)) for (const back of tail.back) {
    const open = opening(ring);
    const t = ((ring.x + dir * back * H - x0) * dir) / vx;
    if (t < 0) continue;
    let fy;
    let b;
    if (t <= Tl) { fy = gy + vy * t - (G * t * t) / 2; b = t < T / 2 ? tail.rise : tail.fall; } else {
      fy = num(a.landGy) && Tl !== T ? a.landGy : gy;
      b = tail.ground;
    }
    m = Math.min(m, open - Math.max(ring.y - (fy + b[0] * H), fy + b[1] * H - ring.y));
  }
  return m;
}

// One arc of apex height A (above the feet's surface) at speed vx; at: the crossing time when
// it is chosen (a group's).
function arcOf(a, A, vx, c, b, open, at = null) {
  const { ring, dir, gy, G, early = 0, graze = false, landGy = null } = a;
  const T = 2 * Math.sqrt((2 * A) / G);
  const vy = (G * T) / 2;
  const fall = A > c ? Math.sqrt((2 * (A - c)) / G) : 0;
  let th = at !== null ? at * T : early ? T / 2 - fall : T / 2 + fall;
  const lead = leadOf(ring, dir);
  if (graze && (T - th) * vx < 0.75 * b.len + lead) th = Math.max(0.35 * T, T - (0.75 * b.len + lead) / vx);
  const x0 = ring.x - dir * vx * th;
  const Tl = num(landGy) && landGy < gy ? (vy + Math.sqrt(vy * vy + 2 * G * (gy - landGy))) / G : T;
  let margin = Infinity;
  if (a.pitched) {
    for (let i = 0; i <= CUT_STEPS; i++) {
      const t = (Tl * i) / CUT_STEPS;
      const fx = x0 + dir * vx * t;
      if (Math.abs(fx - ring.x) > b.len) continue;
      const m = ringCut(ring.x, ring.y, open, fx, gy + vy * t - (G * t * t) / 2, dir, pitchOf(vy - G * t, vx), b);
      if (m !== null) margin = Math.min(margin, m);
    }
  } else {
    for (const rg of ringsOf(ring)) {
      const op = ring.rings ? opening(rg) : open;
      for (let i = 0; i <= STEPS; i++) {
        const t = (Tl * i) / STEPS;
        const bx = x0 + dir * vx * t;
        if (Math.abs(bx - rg.x) > b.len / 2) continue;
        const by = gy + b.mid + vy * t - (G * t * t) / 2;
        margin = Math.min(margin, op - (Math.abs(by - rg.y) + b.half));
      }
    }
    if (a.tail) margin = Math.min(margin, tailMargin(a, x0, vx, vy, T, Tl));
    // a group's first ring too close to the take-off: her body would still be pushing off in it
    if (ring.rings && (ring.x - dir * lead - x0) * dir < 0.5 * b.len) margin = -Infinity;
  }
  return { x0, x1: x0 + dir * vx * Tl, T: Tl, Tg: T, xg: x0 + dir * vx * T, th, vx, vy, A, c, apex: gy + A, margin, G, landGy: Tl === T ? gy : landGy };
}

// The arc through one ring: {arc} or {why}. In: ring {x, y, r, tilt}, dir, gy, H, G, vFly (the
// gait speed the flight carries), breed, flourish, graze, fit, landGy, early, tuck.
export function planArc(a) {
  const { ring, H, flourish = false, graze = false, early = 0 } = a;
  const br = a.breed || BREEDS.pitbull;
  const b = body(H, a.fit, a.tuck || 1);
  const open = opening(ring);
  if (open <= 0.8 * b.half) return { why: WHY.small };
  if (a.pitched && ring.rings) return { why: WHY.group };
  const cy = ring.y;
  const off = graze ? Math.max(-(open - 0.85 * b.half), -(cy - b.mid - a.gy)) : 0;
  const c0 = cy + off - b.mid - a.gy;
  if (c0 < -(open - b.half)) return { why: WHY.low };
  const c = Math.max(0, c0);
  const minHop = 0.22 * H * br.hop;
  const uneven = !!ring.rings && unevenRings(ring);
  const cTop = uneven ? Math.max(...ring.rings.map((r) => r.y + off - b.mid - a.gy)) : c;
  if (cTop > 1.6 * H) return { why: WHY.high };
  const vx0 = Math.max(60, a.vFly * br.bound);
  const low = Math.max(c, minHop);
  const lead = leadOf(ring, a.dir);
  // a group: the apex half the fall over its stretch above the crossing, so the body is as high
  // over its first ring as under its last; the middle crossed at the apex
  const centred = (vx) => Math.max(low, c + (a.G * ((lead + b.len / 2) / vx) ** 2) / 4);
  const fly = !ring.rings ? (A, vx) => arcOf(a, A, vx, c, b, open) : (A, vx) => {
    if (!uneven) return arcOf(a, A, vx, c, b, open, 0.5);
    // rings at different heights: the crossing among 21 times, a landing clear of the last ring first
    let best = null;
    for (let k = 2; k <= 22; k++) {
      const g = arcOf(a, A, vx, c, b, open, k / 24);
      const clear = (g.x1 - ring.x) * a.dir - lead >= 0.6 * b.len;
      if (!best || (clear && !best.clear) || (clear === best.clear && g.margin > best.g.margin)) best = { g, clear };
    }
    return best.g;
  };
  const good = 0.04 * H;
  // past the last ring of a group
  const past = (g) => (g.x1 - ring.x) * a.dir - lead;
  // a level group from a given take-off point: the lowest apex over its middle that clears it well,
  // else the one that clears it best
  if (ring.rings && !uneven && num(a.from)) {
    const reach = (ring.x - a.from) * a.dir;
    let arc = null;
    for (let k = 0; k <= 15 && reach > 0; k++) {
      const A = low * (1 + 0.1 * k);
      const g = arcOf(a, A, reach / Math.sqrt((2 * A) / a.G), c, b, open, 0.5);
      if (!arc || g.margin > arc.margin) arc = g;
      if (arc.margin >= good) break;
    }
    if (!arc || !(arc.margin >= 0)) return { why: WHY.rim };
    return past(arc) < 0.5 * b.len ? { why: WHY.tight } : { arc, body: b };
  }
  let A = ring.rings ? centred(vx0) : low * (flourish ? 1.25 : 1) * Math.max(1, early);
  let arc = fly(A, vx0);
  if (graze) return { arc, body: b };
  for (let n = 0; n < 12 && arc.margin < good && A > low; n++) {
    A = Math.max(low, A * 0.93);
    arc = fly(A, vx0);
  }
  if (flourish && arc.margin < 0.02 * H) { A = low; arc = fly(A, vx0); }
  // a pitched flight keeps its speed: its body turns with the arc instead
  const bounds = a.pitched ? [] : [1.15, 1.25, 1.35, 1.45, 1.55, 1.65, 1.75, 1.9];
  for (const f of bounds) {
    if (arc.margin >= good) break;
    let next = fly(ring.rings ? centred(vx0 * f) : A, vx0 * f);
    if (c > 0.1 * H && c < A) {
      const flat = fly(c, vx0 * f);
      if (flat.margin > next.margin) next = flat;
    }
    if (next.margin > arc.margin) arc = next;
  }
  if (!(arc.margin >= 0)) return { why: WHY.rim };
  const keepM = Math.min(good, arc.margin);
  for (const f of bounds) {
    if (past(arc) >= 0.6 * b.len - 0.5) break;
    const next = fly(arc.A, Math.max(arc.vx, vx0 * f));
    if (next.margin >= keepM && past(next) > past(arc)) arc = next;
  }
  if (past(arc) < 0.5 * b.len) return { why: WHY.tight };
  return { arc, body: b };
}

// Arcs depend on their arguments only, never on the room: a pet's are remembered (at most
// ARC_CACHE, then forgotten), so trying many stretches of surface costs little.
export const ARC_CACHE = 5000;
const arcs = new Map();
const ARC_KEYS = ['dir', 'gy', 'H', 'G', 'vFly', 'flourish', 'graze', 'landGy', 'early', 'tuck', 'pitched', 'from'];
export function cachedArc(a) {
  const r = a.ring;
  const br = a.breed || BREEDS.pitbull;
  const key = [r.x, r.y, r.r, r.tilt || 0, r.rings ? r.rings.map((g) => `${g.x},${g.y},${g.r},${g.tilt || 0}`).join(';') : '', br.hop, br.bound, ...(Array.isArray(a.fit) ? a.fit : FIT_DEFAULT), a.tail ? a.tail.back.concat(a.tail.rise, a.tail.fall, a.tail.ground).join(',') : '',
    ...ARC_KEYS.map((k) => a[k] ?? '')].join('|');
  let out = arcs.get(key);
  if (!out) {
    if (arcs.size >= ARC_CACHE) arcs.clear();
    out = planArc(a);
    arcs.set(key, out);
  }
  return out;
}
export const arcCacheSize = () => arcs.size;

// The run that carries an arc: {plan} or {why, room}. span: [lo, hi] of the surface; opts: the
// way's speeds and rooms {vUp (run-up speed), vFly, vTrot, take, land, carry, outBL, runBL, minBL},
// and for a jump down past the window's end the way she goes: down {landSpan, dropAt, landGy}.
export function planRun(a, span, o) {
  const d = a.dir;
  let first = null;
  let room = Infinity;
  const on = (x, sp = span) => x >= sp[0] - 1e-6 && x <= sp[1] + 1e-6;
  for (const k of o.flightK || RUN.flightK) {
    const rs = [cachedArc({ ...a, vFly: o.vFly * k })];
    if (o.down) rs.push(cachedArc({ ...a, vFly: o.vFly * k, landGy: o.down.landGy }));
    for (const r of rs) {
      if (r.why) { if (!first) first = r.why; continue; }
      const { arc, body: b } = r;
      const vx = arc.vx;
      const vLand = Math.min(vx, Math.max(o.vUp, o.vTrot));
      const dTake = o.vUp > 0 ? ((o.vUp + vx) / 2) * o.take : stillTake(vx);
      const dLand = ((vx + vLand) / 2) * o.land + ((vLand + o.vTrot) / 2) * o.carry;
      const dOut = o.outBL * b.len + (o.vTrot * RUN.stopS) / 2;
      const xs = arc.x0 - d * dTake;
      const xe = arc.x1 + d * (dLand + dOut);
      const top = Math.max(o.runBL, o.minBL);
      const fits = (L) => {
        const xr = xs - d * L * b.len;
        const base = { xr, xs, xe, arc, body: b, L, k, cut: false, dTake, vLand, down: null };
        if (!on(xr) || !on(xs)) return null;
        if (!o.down) {
          if (on(xe)) return base;
          const end = d > 0 ? span[1] : span[0];
          if ((end - arc.x1) * d >= 0.5 * b.len && (xe - end) * d > 0) return { ...base, xe: end, cut: true };
          return null;
        }
        const { landSpan, dropAt } = o.down;
        const floorEnd = d > 0 ? landSpan[1] : landSpan[0];
        const stopOn = (x1, stop) => {
          if (on(stop, landSpan)) return stop;
          return (floorEnd - x1) * d >= 0.5 * b.len && (stop - floorEnd) * d > 0 ? floorEnd : null;
        };
        if (arc.landGy !== a.gy) {
          // on down past the end: back at the window's height her body already overhangs it
          if ((arc.xg - dropAt) * d < -0.5 * b.len) return null;
          const stop = stopOn(arc.x1, xe);
          return stop === null ? null : { ...base, xe: stop, cut: stop !== xe, down: { at: dropAt, gy: o.down.landGy, flight: true } };
        }
        // down on the window short of its end, the run-out carrying her off it
        if ((dropAt - arc.x1) * d < 0.5 * b.len) return null;
        const stop = d > 0 ? Math.max(xe, dropAt + 0.5 * b.len) : Math.min(xe, dropAt - 0.5 * b.len);
        return on(stop, landSpan) ? { ...base, xe: stop, down: { at: dropAt, gy: o.down.landGy, flight: false } } : null;
      };
      for (let L = top; L >= o.minBL - 1e-9; L -= RUN.stepBL) {
        const plan = fits(L);
        if (plan) return { plan };
      }
      room = Math.min(room, o.minBL * b.len + Math.abs(xe - xs));
    }
  }
  if (first && room === Infinity) return { why: first };
  return { why: WHY.room, room };
}

// The ways of jumping, in the order tried: run-up gait, flight gait, run-out trot, shortest run-up,
// and the crossing (0 falling, else early by that much).
export const WAYS = Object.freeze([
  { name: 'run', up: 'run', fly: 'run', outBL: 0.6, minBL: 1.5, early: 0 },
  { name: 'run, short stop', up: 'run', fly: 'run', outBL: 0, minBL: 1.5, early: 0 },
  { name: 'trot hop', up: 'trot', fly: 'trot', outBL: 0, minBL: 1, early: 0, differs: true },
  { name: 'pounce', up: 'trot', fly: 'run', outBL: 0, minBL: 0.5, early: 0 },
  { name: 'stand hop', up: 'half', fly: 'half', outBL: 0, minBL: 0.5, early: 0 },
  { name: 'standing spring', up: 'still', fly: 'run', outBL: 0, minBL: 0, early: 0 },
  { name: 'rising spring', up: 'still', fly: 'run', outBL: 0, minBL: 0, early: 1.5 },
  { name: 'high rising spring', up: 'still', fly: 'trot', outBL: 0, minBL: 0, early: 2.2 },
  { name: 'pop up', up: 'still', fly: 'pop', outBL: 0, minBL: 0, early: 2.2 },
].map(Object.freeze));

// A level group rolled into from her trot, the flight speed set by where she takes off.
export const GROUP_ROLL = Object.freeze({ name: 'group roll', up: 'trot', fly: 'trot', outBL: 0, minBL: 0, early: 0, flightK: Object.freeze([1]) });

// The steep springs, tried only when no level jump fits: from where she stands, the body turned
// with the arc (pitched), flight speeds of her run x flyK, each with five risings.
export const STEEP = Object.freeze([0.6, 0.45, 0.34, 0.25, 0.18, 0.13].flatMap((flyK) => [1, 1.2, 1.5, 1.9, 2.6].map((early) => Object.freeze({
  name: 'steep spring', up: 'still', fly: 'run', flyK, outBL: 0, minBL: 0, early, pitched: true,
}))));

// Every way, untucked and then tucked, with the hang gravity and then the full one:
// {plan, way} for the first that fits, else the first short of room, else the failure.
// a: planArc's input less vFly and G; env: {G, vRun, vTrot, J (the running jump moments or null)}.
// pick: {ways (the list to try), accept(plan, way, o) (a plan that fits but is not accepted
// counts as short of room)}.
export function planWays(a, span, env, { ways = WAYS, accept = null } = {}) {
  const { vRun, vTrot, J } = env;
  const st = styleOf((a.breed || BREEDS.pitbull).style);
  const speed = { run: vRun, trot: vTrot, half: vTrot / 2, still: 0.3 * vTrot, pop: 0.6 * vTrot };
  const gravities = J ? [env.G * st.hang, env.G] : [env.G];
  const take = J ? J.lift - J.from : RUN.takeS;
  const land = landSec(J, st);
  let short = null;
  let fail = null;
  for (const tuck of [1, 0.85, 0.72]) {
    for (const G of gravities) {
      for (const way of ways) {
        if (way.differs && Math.abs(vTrot - vRun) < 1) continue;
        const still = way.up === 'still';
        const o = {
          vUp: still ? 0 : speed[way.up], vFly: way.flyK ? vRun * way.flyK : speed[way.fly], vTrot, take, land,
          carry: J ? RUN.carryJumpS : RUN.carryS, outBL: way.outBL, runBL: way.minBL > 0 ? (a.breed || BREEDS.pitbull).run : 0,
          minBL: way.minBL, down: env.down || null, flightK: way.flightK,
        };
        const r = planRun({ ...a, G, tuck, early: way.early, pitched: !!way.pitched }, span, o);
        if (r.plan && (!accept || accept(r.plan, way, o))) return { plan: r.plan, way, G, tuck };
        if (r.plan) { if (!short) short = { why: WHY.room, room: 0, way }; continue; }
        if (r.why === WHY.room) { if (!short) short = { why: r.why, room: r.room, way }; continue; }
        if (!fail) fail = { why: r.why, way };
        // her fastest way cannot clear it, so no slower one will; a steep one turns her body
        if (!short && !way.pitched) break;
      }
    }
  }
  return short || fail || { why: WHY.room };
}

// The still springs from the very spot she stands on (36: six flight speeds, each with six
// risings), each at flight speeds around its own (1, 0.99, 1.01 ... 0.85, 1.15): a plan counts
// only when its mark lies within the push tolerance of her.
export const STILL = Object.freeze({ fly: Object.freeze([0.9, 0.75, 0.6, 0.48, 0.38, 0.3]), early: Object.freeze([1, 1.2, 1.5, 1.9, 2.6, 3.4]) });
export const SPOT_K = Object.freeze([1, ...Array.from({ length: 15 }, (_, i) => [1 - (i + 1) / 100, 1 + (i + 1) / 100]).flat()]);
export const pushTol = (vx) => Math.min(3, 0.013 * vx);
const SPOT_TRIES = 4;
export function planSpot(a, x, span, env) {
  const { vRun, vTrot, J } = env;
  const d = a.dir;
  const st = styleOf((a.breed || BREEDS.pitbull).style);
  const gravities = J ? [env.G * st.hang, env.G] : [env.G];
  const o = { vUp: 0, vTrot, take: 0, land: landSec(J, st), carry: J ? RUN.carryJumpS : RUN.carryS, outBL: 0, runBL: 0, minBL: 0 };
  for (const tuck of [1, 0.85, 0.72]) {
    for (const G of gravities) {
      for (const fly of STILL.fly) {
        for (const early of STILL.early) {
          const b = { ...a, G, tuck, early };
          // the mark moves with the flight speed: only the speeds near the one that puts it on her
          const one = cachedArc({ ...b, vFly: vRun * fly });
          if (one.why) continue;
          const reach = (a.ring.x - (one.arc.x0 - d * stillTake(one.arc.vx))) * d;
          const want = (a.ring.x - x) * d / Math.max(1e-6, reach);
          if (!(want > SPOT_K.at(-2) - 0.02 && want < SPOT_K.at(-1) + 0.02)) continue;
          const ks = SPOT_K.slice().sort((p, q) => Math.abs(p - want) - Math.abs(q - want)).slice(0, SPOT_TRIES);
          for (const k of ks) {
            const r = planRun(b, span, { ...o, vFly: vRun * fly * k, flightK: [1] });
            if (r.plan && Math.abs(r.plan.xr - x) <= pushTol(r.plan.arc.vx)) {
              return { plan: r.plan, way: { name: 'still spring', up: 'still', fly: 'run', outBL: 0, minBL: 0, early, k }, G, tuck };
            }
          }
        }
      }
    }
  }
  return { why: WHY.room };
}

// Rolling on from the last landing, trotting at x the way she heads: among the first six ways,
// the first whose take-off lies ahead of her by at least the take-off's own distance (a short
// ramp of a quarter when she runs up at the trot and flies at most 1.5 x that trot), plus for a
// run the run part of its shortest run-up. The run-up behind her is not looked at: she is
// already running.
export function planRoll(a, x, span, env, ways = WAYS.slice(0, 6)) {
  const d = a.dir;
  const wide = d > 0 ? [Math.min(span[0], x - 1e5), span[1]] : [span[0], Math.max(span[1], x + 1e5)];
  const len = 1.2 * a.H;
  const accept = (plan, way, o) => {
    const short = way.up === 'trot' && plan.arc.vx <= RUN.rollSpeedX * o.vTrot;
    const take = o.vUp > 0 ? ((o.vUp + plan.arc.vx) / 2) * o.take : stillTake(plan.arc.vx);
    const need = take * (short ? RUN.rollTakeMin : 1) + (way.up === 'run' ? (2 / 3) * way.minBL * len : 0);
    return (plan.arc.x0 - x) * d >= need && (plan.xs - x) * d >= 0;
  };
  const r = planWays(a, wide, env, { ways, accept });
  if (r.plan || !a.ring.rings || unevenRings(a.ring)) return r;
  // a level group: a take-off point near ahead, flown from her trot on a short ramp
  const ramp = (plan, way, o) => {
    const dist = (plan.arc.x0 - x) * d;
    const tR = Math.min(o.take, (2 * dist) / (o.vTrot + plan.arc.vx));
    return tR >= RUN.rollRampMin && (plan.arc.vx - o.vTrot) / tR <= RUN.rollAccel;
  };
  for (let s = RUN.rollStepPt; s <= 2 * len; s += RUN.rollStepPt) {
    const q = planWays({ ...a, from: x + d * s }, wide, env, { ways: [GROUP_ROLL], accept: ramp });
    if (q.plan) return q;
  }
  return r;
}

// A course's variety: the first choice and the other ways among the first six that fit from here
// the same way, touch down and stop no further on (within a point) and have their run-up mark no
// further behind her (within a point), or, rolling on from x, take off no faster than the first
// choice (or than 1.5 x her trot, a short ramp's most); one per way, the first choice first.
export function mixWays(a, span, env, first, roll = null) {
  const d = a.dir;
  const f = first.plan;
  const out = [first];
  for (const way of WAYS.slice(0, 6)) {
    if (way.name === first.way.name) continue;
    const r = roll ? planRoll(a, roll.x, span, env, [way]) : planWays(a, span, env, { ways: [way] });
    const q = r.plan;
    if (!q || q.down || (q.arc.x1 - f.arc.x1) * d > 1 || (q.xe - f.xe) * d > 1) continue;
    if (roll ? q.arc.vx > Math.max(f.arc.vx, RUN.rollSpeedX * env.vTrot) + 1e-6 : (f.xr - q.xr) * d > 1) continue;
    out.push(r);
  }
  return out;
}

// A lap's pace for one jump: played quicker on the same path, the change from trot (vA) to run
// (vB) with `room` left speeds up harder; where its frame step would then grow more per frame
// than at her own speed and more than a quarter of her run's frame step, the pace comes down by
// 0.01 until it does not.
export function lapPace(pace, { vA, vB, room, dt, vRun }) {
  if (!(pace > 1) || !(vB > vA) || !(dt > 0)) return pace > 1 ? pace : 1;
  const grow = (pk) => ((pk * (vB - vA)) / blendTime(pk * vA, pk * vB, room, dt)) * dt * dt;
  const most = Math.max(grow(1), (vRun * dt) / 4);
  let pk = pace;
  while (pk > 1 && grow(pk) > most + 1e-9) pk = Math.max(1, Math.round(pk * 100 - 1) / 100);
  return pk;
}

// The level jump from the surface she stands on: the stretch as it is; with no room there, on the
// floor, a screen side opened half a body length at a time (up to 24 times, only sides no hoop
// walls: open [left, right]), the side behind her first; on a window top, a jump down past the
// end she faces (down {landSpan, dropAt, landGy}). The answer carries open {side, lo, hi} when a
// side had to be opened.
export const OPEN_STEPS = 24;
export function planLevel(a, span, env, { open = [false, false], down = null } = {}) {
  const r = planWays(a, span, env);
  if (r.plan || r.why !== WHY.room) return r;
  if (down) {
    const q = planWays(a, span, { ...env, down });
    return q.plan ? q : r;
  }
  const step = 0.5 * 1.2 * a.H;
  const behind = a.dir > 0 ? 0 : 1;
  const sides = [behind, 1 - behind].filter((i) => open[i]);
  for (let k = 1; k <= OPEN_STEPS && sides.length; k++) {
    for (const i of sides) {
      const sp = i === 0 ? [span[0] - k * step, span[1]] : [span[0], span[1] + k * step];
      const q = planWays(a, sp, env);
      if (q.plan) return { ...q, open: { side: i === 0 ? -1 : 1, lo: sp[0], hi: sp[1] } };
    }
  }
  return r;
}

// ---- orders and layouts, as the stage sends them ----

// A ring's surface (a group's: its first ring's); a layout's hoop names its own.
export const footOf = (ring) => {
  const r = ringsOf(ring)[0];
  return num(r.foot) ? r.foot : r.y - BASE_GAP - RING_R - HEIGHT_PT[clamp(Math.round(r.h || 0), 0, 2)];
};

// A ring as an order or a layout names it, checked: {x, y, r, tilt, h} or null.
function ringOf(v) {
  if (!v || !num(v.x) || !num(v.y) || !num(v.r) || v.r <= 0) return null;
  return { x: v.x, y: v.y, r: v.r, tilt: num(v.tilt) ? clamp(v.tilt, -35, 35) : 0, h: num(v.h) ? v.h : 0 };
}

export function checkOrder(m) {
  if (!m || m.op !== 'hoop' || !Number.isInteger(m.id) || m.id < 1) return null;
  let rings;
  if (m.chain === true) {
    if (!Array.isArray(m.course) || m.course.length < 1 || m.course.length > 8) return null;
    rings = m.course.map(ringOf);
  } else rings = [ringOf(m.hoop)];
  if (rings.some((r) => !r)) return null;
  const i = m.chain === true && Number.isInteger(m.i) && m.i >= 0 && m.i < rings.length ? m.i : 0;
  return {
    id: m.id, rings, i, chain: m.chain === true, from: m.from, clip: m.clip === true,
    level: ['shy', 'learning', 'clean', 'flourish'].includes(m.level) ? m.level : 'learning',
    at: num(m.at) ? m.at : 0, pace: num(m.pace) ? clamp(m.pace, 1, 1.2) : 1, mix: num(m.mix) ? clamp(m.mix, 0, 1) : 0,
    together: num(m.together) ? clamp(m.together, 0, 1) : 0,
  };
}

// The walls a layout message gives: at most 8, each {x, foot, r, tilt, y, h}.
export function wallsOf(m) {
  const out = [];
  for (const h of Array.isArray(m && m.hoops) ? m.hoops.slice(0, 8) : []) {
    if (!h || !num(h.x) || !num(h.foot) || !num(h.r) || h.r <= 0) continue;
    out.push({ x: h.x, foot: h.foot, r: h.r, tilt: num(h.tilt) ? clamp(h.tilt, -35, 35) : 0, y: num(h.y) ? h.y : h.foot + BASE_GAP + h.r, h: num(h.h) ? h.h : 0 });
  }
  return out;
}

// Cuts a stretch short of every wall on this surface, on her side; never past where she stands.
export function wallCut(lo, hi, x, surfY, walls, pad) {
  for (const w of walls) {
    if (Math.abs(w.foot - surfY) > 3) continue;
    const p = pad(w);
    if (x <= w.x) hi = Math.min(hi, Math.max(w.x - p, x));
    else lo = Math.max(lo, Math.min(w.x + p, x));
  }
  return lo <= hi ? [lo, hi] : [x, x];
}

// Where the jump of plan q leaves her to run on into another ring: its landing point, the rolling
// carry and half a body length on.
export function runOnFrom(q, d, vTrot) {
  return q.arc.x1 + d * (((q.vLand + vTrot) / 2) * RUN.rollCarryS + RUN.groupNearPadBL * q.body.len);
}

// The flight for ring i of an order's rings, her at x on the surface at gy heading for it: {ring
// (ring i, or a group of close rings), n (how many of the order's rings from i it passes), why
// (what made the group)}. Ring i goes alone unless it has no room ('room'), the order's next ring
// stands close ahead ('near'), or the order's chance puts every ring left in one ('chance'). A group
// is the rings between her and ring i, ring i and the nearest ahead on this surface (the order's and
// the other hoops, walls), never past the order's farthest: with no room the fewest that fit, else
// the most. plan(ring) answers ring i's plan or a group's (a rolling one must take off ahead of
// her); tooNear(plan, ring, dir): she could not run on into that ring from where the plan leaves her.
export function closeFlight(rings, i, { x, gy, walls = [], len, floor, together = 0, plan, tooNear, random = Math.random }) {
  const ring = rings[i];
  const alone = { ring, n: 1, why: null };
  const d = x <= ring.x ? 1 : -1;
  const same = (r) => Math.abs(footOf(r) - gy) <= LEVEL_PT;
  const at = (r) => (r.x - ring.x) * d;
  // every hoop on this surface, the order's and the others, each once
  const pool = [];
  for (const r of rings.concat(walls)) if (same(r) && !pool.some((q) => Math.abs(q.x - r.x) <= 1)) pool.push(r);
  const between = pool.filter((r) => (r.x - x) * d > 0 && at(r) < -1);
  const rest = rings.slice(i + 1);
  const far = Math.max(0, ...rest.filter(same).map(at));
  const ahead = pool.filter((r) => at(r) > 1 && at(r) <= far + 1).sort((p, q) => at(p) - at(q));
  if (!ahead.length && !between.length) return alone;
  const next = rest[0];
  const gap = next && same(next) ? at(next) : -1;
  const single = plan(ring);
  let why = null;
  if (!single.plan && single.why === WHY.room) why = 'room';
  else if (gap > 0 && (gap < RUN.groupGapBL * len || (floor && gap < RUN.groupNearBL * len && single.plan && tooNear(single, next, d)))) why = 'near';
  else if (rest.length && rest.every((r) => same(r) && at(r) > 0) && random() < together) why = 'chance';
  if (!why) return alone;
  const ks = why === 'chance' ? [ahead.length] : Array.from({ length: ahead.length + 1 }, (_, k) => (why === 'room' ? k : ahead.length - k));
  for (const k of ks) {
    const members = [...between, ring, ...ahead.slice(0, k)];
    if (members.length < 2) continue;
    const g = ringGroup(members);
    const p = plan(g);
    if (!p.plan) continue;
    // the order's rings it passes, in turn from ring i
    let n = 1;
    while (n < rings.length - i && members.some((r) => Math.abs(r.x - rings[i + n].x) <= 1)) n++;
    const after = rings[i + n];
    if (why === 'near' && after && same(after) && (after.x - g.x) * d > 0 && tooNear(p, after, d)) continue;
    return { ring: g, n, why };
  }
  return alone;
}
