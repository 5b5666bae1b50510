// The food and water bowl's pure part: where the bowl goes, what the shuffle learns, the meal's
// bouts, the crumbs' and drips' arcs over the rim and the neck lift over the rim. No page, clock
// or random source of its own: the page hands them in.

// ---- the bowl's shape, in model units (scaled by U on the page) ----
const RAW_PROFILE = [[0, 0], [0.085, 0], [0.11, 0.012], [0.125, 0.06], [0.118, 0.064], [0.1, 0.02], [0, 0.016]];
export const PROFILE = RAW_PROFILE.map(([r, h]) => [r * 1.7, h * 1.35]);
export const RIM_R = PROFILE[3][0];
export const FLOOR_R = PROFILE[5][0];
export const WATER_R = 0.104 * 1.7;
export const KIBBLE_R = 0.02;
export const RIM_EDGE = { r: (PROFILE[3][0] + PROFILE[4][0]) / 2, h: (PROFILE[3][1] + PROFILE[4][1]) / 2, tube: 0.009 };
export const FOOD_N = 48;
export const FOOD_R = 0.155;
export const WATER_FULL_Y = 0.045 * 1.35;
export const REACH = 0.492;

// ---- the walk-up ----
export const FEED_STEP = 0.3;
export const FEED_STOP = 6;
export const FEED_AIM = 2;
export const TURN_RUN0 = 30;
export const RUN_OUT0 = 16;
export const MARGIN = 16;

// ---- bits and the dip ----
export const CRUMB_MAX = 7;
export const DRIP_MAX = 12;
export const DIP_Y = 40;
export const DIP_HEAD = 0.5;
export const DIP_RATE = 2.5;
export const DIP_MIN = 0.003;
export const ARC_SAMPLES = 96;
export const ARC_TRIES = 6;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const between = (rnd, a, b) => a + (b - a) * rnd();

// The inside top of the bowl's solid (walls and rim) at radius r, model units; null outside the rim.
const TOP = [[0, PROFILE[6][1]], [PROFILE[5][0], PROFILE[5][1]], [PROFILE[4][0], PROFILE[4][1]], [PROFILE[3][0], PROFILE[3][1]]];
export function topAt(r) {
  r = Math.abs(r);
  if (r > RIM_R) return null;
  for (let i = 1; i < TOP.length; i++) {
    const [r0, h0] = TOP[i - 1];
    const [r1, h1] = TOP[i];
    if (r <= r1) return h0 + ((h1 - h0) * (r - r0)) / (r1 - r0);
  }
  return TOP.at(-1)[1];
}

export const reachX = (U, lifeYaw) => REACH * U * Math.sin(lifeYaw);
export const reachZ = (U, lifeYaw) => REACH * U * Math.cos(lifeYaw);

// ---- the spot ----

// The bowl off to one side of the pet through the spacing rule; null when neither side has room.
// `spot(x, lo, hi)` is the spacing rule's nearest free spot (or null).
export function sideSpot({ x, off, fb, CAT_PX, spot, rnd }) {
  const lo = fb[0] + 0.5 * CAT_PX;
  const hi = fb[1] - 0.5 * CAT_PX;
  const found = [];
  for (const s of [1, -1]) {
    const px = clamp(x + s * off, lo, hi);
    if (s * (px - x) < 1.5 * CAT_PX) continue;
    const a = s > 0 ? x + 1.5 * CAT_PX : lo;
    const b = s > 0 ? hi : x - 1.5 * CAT_PX;
    const c = spot(px, a, b);
    if (c === null || c === undefined || !Number.isFinite(c)) continue;
    found.push({ spot: c, side: s });
  }
  if (!found.length) return null;
  return found[Math.min(found.length - 1, Math.floor(rnd() * found.length))];
}

// Where the pet can stand to eat on its own stretch, the bowl ahead of it. `free(x, m)` is the
// spacing rule with margin m; `others` the other pets' boxes [x0, x1, y0, y1].
export function stanceSearch({ x, face, tb, fb, floor, CAT_PX, rimR, reach, turnRun, free, others }) {
  const low = others.filter((r) => r[2] < floor + CAT_PX);
  const rimClear = (b, m) => {
    const a = b - rimR - m;
    const c = b + rimR + m;
    if (a < fb[0] || c > fb[1]) return false;
    return !low.some((r) => a < r[1] && r[0] < c);
  };
  const len = Math.max(0, tb[1] - tb[0]);
  for (const m of [MARGIN, MARGIN / 4]) {
    let best = null;
    for (const g of [face, -face]) {
      for (let d = 0; d <= len + 1; d++) {
        for (const st of d === 0 ? [x] : [x - d, x + d]) {
          if (st < tb[0] || st > tb[1] || !free(st, m)) continue;
          const bowl = st + g * reach;
          if (g * (bowl - x) <= 0 || !rimClear(bowl, m)) continue;
          let cost;
          let turnSpot = null;
          if (g === face && g * (st - x) >= 0) cost = d;
          else if (g !== face && free(st - g * turnRun, m) && face * (st - g * turnRun - x) >= 0) {
            cost = 1000 + d;
            turnSpot = st - g * turnRun;
          } else cost = 2000 + d;
          if (!best || cost < best.cost) best = { spot: bowl, stance: st, face: g, turnSpot, cost, margin: m };
        }
      }
    }
    if (best) return best;
  }
  return null;
}

// The whole choice: a side spot, else a stance on her own stretch, else the old spot off to one
// side. Answers { spot, why, turnSpot, lost }; `lost` carries the stretch when nothing was clear.
export function bowlSpot(o) {
  const { x, fb, CAT_PX, rnd } = o;
  const off = between(rnd, 2.6, 4) * CAT_PX;
  const side = sideSpot({ ...o, off });
  if (side) return { spot: side.spot, why: 'the way is clear', turnSpot: null };
  const st = stanceSearch(o);
  if (st) return { spot: st.spot, why: 'her own side', turnSpot: st.turnSpot, stance: st.stance, face: st.face };
  const lo = fb[0] + 0.5 * CAT_PX;
  const hi = fb[1] - 0.5 * CAT_PX;
  const s = x + off > hi ? -1 : x - off < lo ? 1 : rnd() < 0.5 ? -1 : 1;
  return { spot: clamp(x + s * off, lo, hi), why: 'the old spot', turnSpot: null, lost: [o.tb[0], o.tb[1]] };
}

// ---- what the walk-up learns ----
export const learnRunOut = (old, covered) => clamp(Math.max(Number.isFinite(covered) ? covered : 0, 0.9 * old), 6, 40);
export const learnTurnRun = (carried) => clamp(Number.isFinite(carried) ? carried : 0, 0, 60);

// The gap still to close: positive while the mouth is short of the bowl.
export const feedGap = (f, bowl, x, reach) => f * (bowl - x) - reach;

// Whether the pet already stands between the approach point and its stance (or a little past).
export function inApproach(f, x, approach, stance) {
  return f * (x - approach) >= 0 && f * (x - stance) <= FEED_STOP;
}

// ---- the meal ----
export function mealPlan(rnd) {
  const bouts = [between(rnd, 4, 5), between(rnd, 4, 5), between(rnd, 3.5, 4.5)];
  const rests = [0, 1].map(() => ({ len: between(rnd, 0.8, 1.4), look: rnd() < 0.6 }));
  return { bouts, rests, total: bouts.reduce((a, b) => a + b, 0) };
}

export const popScale = (pop) => (pop >= 1 ? 1 : Math.max(0.01, pop * (1 + Math.sin(Math.PI * pop) * 0.25 * (1 - pop))));
export const foodScale = (fill) => 0.3 + 0.7 * fill;
export const waterY = (fill) => (0.022 + 0.023 * fill) * 1.35;

// The height of what a bit lands on inside the bowl at radius r (model units).
export function bowlFloorAt(r, kind, fill) {
  const floor = topAt(Math.min(r, FLOOR_R));
  if (kind === 'water') return Math.max(floor, waterY(fill));
  const s = foodScale(fill);
  if (r > FOOD_R * s) return floor;
  return Math.max(floor, (0.0675 + KIBBLE_R) * s - (1 - fill) * 0.025);
}

// The bowl's show and fade. A fade belongs to the showing it began in: a new show cancels it, so
// an old fade can never hide a new bowl.
export function makeBowlState() {
  const B = { shown: false, kind: 'food', fill: 1, pop: 0, fade: 1, leaving: null, gen: 0 };
  B.show = (kind) => {
    B.gen++;
    Object.assign(B, { shown: true, kind, fill: 1, pop: 0, fade: 1, leaving: null });
    return B.gen;
  };
  B.leave = (len, why) => {
    if (!B.shown || B.leaving) return;
    B.leaving = { len, why, gen: B.gen, from: B.fade };
  };
  B.full = () => B.shown && B.pop >= 1 && !B.leaving;
  // One frame; answers the reason the bowl was hidden this frame, else null.
  B.step = (dt) => {
    if (!B.shown) return null;
    B.pop = Math.min(1, B.pop + 3.5 * dt);
    const l = B.leaving;
    if (!l) return null;
    B.fade = Math.max(0, B.fade - (l.from * dt) / l.len);
    if (B.fade > 0 || l.gen !== B.gen) return null;
    B.shown = false;
    B.leaving = null;
    return l.why;
  };
  return B;
}

// ---- when bits fall ----

// Counts the meal's crumbs, drips and ripples. step() answers what falls this frame.
export function makeBitClock(rnd) {
  const K = { crumbs: 0, drips: 0, crumbAt: null, dripAt: null, rippleAt: null, after: 0, afterAt: null, prev: '' };
  K.reset = () => Object.assign(K, { crumbs: 0, drips: 0, crumbAt: null, dripAt: null, rippleAt: null, after: 0, afterAt: null, prev: '' });
  // s: { clock, clip, kind } (kind food or water)
  K.step = ({ clock, clip, kind }) => {
    const out = [];
    const fresh = clip !== K.prev;
    if (kind === 'food' && clip === 'Eating') {
      if (fresh) K.crumbAt = clock + between(rnd, 0.8, 1.6);
      if (clock >= K.crumbAt && K.crumbs < CRUMB_MAX) { out.push('crumb'); K.crumbAt = clock + between(rnd, 1.4, 3); }
    }
    if (kind === 'water' && clip === 'Drinking') {
      if (fresh) {
        K.dripAt = clock + between(rnd, 0.6, 1.2);
        K.rippleAt = clock;
        K.after = 1 + Math.floor(rnd() * 3);
      }
      if (clock >= K.dripAt && K.drips < DRIP_MAX) { out.push('drip'); K.dripAt = clock + between(rnd, 0.8, 1.8); }
      if (clock >= K.rippleAt) { out.push('ripple'); K.rippleAt = clock + between(rnd, 0.35, 0.6); }
    }
    if (kind === 'water' && ['EatDrink_end', 'Idle_1', 'Idle_3'].includes(clip) && K.after > 0) {
      if (fresh || K.afterAt === null) K.afterAt = clock + between(rnd, 0.25, 0.6);
      if (clock >= K.afterAt && K.drips < DRIP_MAX) {
        out.push('drip');
        K.after--;
        K.afterAt = clock + between(rnd, 0.25, 0.6);
      }
    } else if (clip !== 'Drinking') K.afterAt = null;
    K.prev = clip;
    return out;
  };
  // The caller says which bits really left the mouth (a bit with no clear arc is not counted).
  K.count = (what) => { if (what === 'crumb') K.crumbs++; else if (what === 'drip') K.drips++; };
  return K;
}

// ---- where a bit lands (all in the bowl's own frame, points, y up from its base) ----

// The mouth may drop a bit: over the bowl and at least 1 point above its solid top.
export function mouthOverBowl(m, U) {
  const r = Math.hypot(m.x, m.z);
  if (r > RIM_R * U + 12) return false;
  const top = topAt(r / U);
  return top === null || m.y >= top * U + 1;
}

export function crumbTarget(m, { U, fill, rnd }) {
  const r = Math.hypot(m.x, m.z);
  const dir = Math.atan2(m.z, m.x);
  if (rnd() < 0.67) {
    const rr = between(rnd, 0.45, 0.85) * Math.min(r, FLOOR_R * U);
    const a = dir + between(rnd, -0.5, 0.5);
    return { where: 'bowl', x: rr * Math.cos(a), z: rr * Math.sin(a), y: bowlFloorAt(rr / U, 'food', fill) * U, vy: between(rnd, 40, 110) };
  }
  const rr = RIM_R * U + between(rnd, 3, 9);
  const a = dir + (rnd() < 0.5 ? -1 : 1) * between(rnd, 0.35, 0.6);
  return { where: 'floor', x: rr * Math.cos(a), z: rr * Math.sin(a), y: 0, vy: between(rnd, 90, 160) };
}

export function dripTarget(m, { U, fill, rnd }) {
  const r = Math.hypot(m.x, m.z);
  const dir = Math.atan2(m.z, m.x);
  const vy = between(rnd, 0, 25);
  const wr = WATER_R * U;
  const wy = waterY(fill) * U;
  if (r <= 0.92 * wr) return { where: 'water', x: m.x, z: m.z, y: wy, vy };
  // the edge lands just inside the inner floor's radius, so its surface is never under the wall
  if (r <= wr + 6) { const e = 0.95 * wr; return { where: 'water', x: e * Math.cos(dir), z: e * Math.sin(dir), y: wy, vy }; }
  const rr = RIM_R * U + between(rnd, 3, 6);
  return { where: 'floor', x: rr * Math.cos(dir), z: rr * Math.sin(dir), y: 0, vy };
}

// A ballistic arc from p0 to p1 under G leaving upward at vy: { vx, vy, vz, T } or null when the
// target is out of reach at that speed.
export function arc(p0, p1, vy, G) {
  const dy = p0.y - p1.y;
  const disc = vy * vy + 2 * G * dy;
  if (disc < 0) return null;
  const T = (vy + Math.sqrt(disc)) / G;
  if (!(T > 1e-4)) return null;
  return { p0: { ...p0 }, vx: (p1.x - p0.x) / T, vy, vz: (p1.z - p0.z) / T, T, G };
}
export const arcAt = (a, t) => ({ x: a.p0.x + a.vx * t, y: a.p0.y + a.vy * t - 0.5 * a.G * t * t, z: a.p0.z + a.vz * t });

// Whether an arc passes over the walls and rim with `extra` points to spare.
export function arcClears(a, U, extra = 0) {
  for (let i = 1; i < ARC_SAMPLES; i++) {
    const p = arcAt(a, (i / ARC_SAMPLES) * a.T);
    const r = Math.hypot(p.x, p.z) / U;
    if (r < FLOOR_R || r > RIM_R) continue;
    if (p.y < topAt(r) * U + extra) return false;
  }
  return true;
}

// The arc a bit flies, raising its throw until it clears the rim; null after ARC_TRIES failures.
export function throwArc(p0, p1, vy, { U, G, extra = 0 }) {
  let v = vy;
  for (let i = 0; i < ARC_TRIES; i++) {
    const a = arc(p0, p1, v, G);
    if (a && arcClears(a, U, extra)) return { ...a, tries: i + 1 };
    v = v * 1.35 + 20;
  }
  return null;
}

// Where a crumb comes to rest after its one bounce a little further on.
export function bouncePoint(land, { U, rnd }) {
  const r = Math.hypot(land.x, land.z);
  const a = Math.atan2(land.z, land.x);
  const step = between(rnd, 2, 6);
  let rr = r + step;
  if (land.where === 'bowl') rr = Math.min(rr, 0.88 * FLOOR_R * U);
  else rr = Math.max(rr, RIM_R * U + 3);
  const b = a + between(rnd, -0.3, 0.3);
  return { x: rr * Math.cos(b), z: rr * Math.sin(b), vy: between(rnd, 50, 80) };
}

// A ripple's end size: the smaller of 12 points and the room to the water's edge less 1; null when
// fewer than 3 points of water lie beyond it.
export function rippleSize(x, z, U) {
  const room = WATER_R * U - Math.hypot(x, z);
  if (room < 3) return null;
  return Math.min(12, room - 1);
}

// ---- the dip ----

// Rotation of v by angle a about the unit axis s (Rodrigues).
function rot(v, s, a) {
  const c = Math.cos(a);
  const n = Math.sin(a);
  const d = s.x * v.x + s.y * v.y + s.z * v.z;
  const cx = s.y * v.z - s.z * v.y;
  const cy = s.z * v.x - s.x * v.z;
  const cz = s.x * v.y - s.y * v.x;
  return { x: v.x * c + cx * n + s.x * d * (1 - c), y: v.y * c + cy * n + s.y * d * (1 - c), z: v.z * c + cz * n + s.z * d * (1 - c) };
}

// The neck's lift (radians, about the unit side axis `axis`, turned so that a positive angle
// raises the muzzle) that puts the mouth at targetY, the head turned back down by DIP_HEAD of it.
// Answers { angle, axis }; 0 when the mouth is already high enough.
export function dipSolve({ neck, head, mouth, axis, targetY, max = 1.4 }) {
  const hn = { x: head.x - neck.x, y: head.y - neck.y, z: head.z - neck.z };
  const mh = { x: mouth.x - head.x, y: mouth.y - head.y, z: mouth.z - head.z };
  let s = axis;
  const yAt = (a) => neck.y + rot(hn, s, a).y + rot(mh, s, a * (1 - DIP_HEAD)).y;
  if (yAt(0.01) < yAt(0)) s = { x: -axis.x, y: -axis.y, z: -axis.z };
  if (yAt(0) >= targetY) return { angle: 0, axis: s };
  let lo = 0;
  let hi = max;
  if (yAt(hi) <= targetY) return { angle: hi, axis: s };
  for (let i = 0; i < 30; i++) {
    const mid = (lo + hi) / 2;
    if (yAt(mid) < targetY) lo = mid; else hi = mid;
  }
  return { angle: (lo + hi) / 2, axis: s };
}

// The dip eases toward its goal at DIP_RATE and is dropped when it is this small.
export function dipStep(cur, goal, dt) {
  const d = goal - cur;
  const n = cur + Math.sign(d) * Math.min(Math.abs(d), DIP_RATE * dt);
  return Math.abs(n) < DIP_MIN ? 0 : n;
}
