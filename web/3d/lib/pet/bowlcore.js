// The food and water bowl, the pure part: its profile, where it goes, what the shuffle learns,
// and the arcs crumbs and drips fly on. Lengths in points unless said; U is points per model unit.
import { clamp } from '../core/petcore.js';

// (radius, height) in model units, outer wall up, rim, inner wall down.
export const PROFILE = [[0, 0], [0.085, 0], [0.11, 0.012], [0.125, 0.06], [0.118, 0.064], [0.1, 0.02], [0, 0.016]]
  .map(([r, h]) => [r * 1.7, h * 1.35]);
export const RIM_R = PROFILE[3][0];
export const INNER_R = PROFILE[5][0];
export const WATER_R = 0.104 * 1.7;
export const KIBBLE_R = 0.02;
export const REACH = 0.492;
export const FEED_STEP = 0.3;
export const FEED_STOP = 6;
export const FEED_AIM = 2;
export const MAX_CRUMBS = 7;
export const MAX_DRIPS = 12;
export const DIP_Y = 40;
export const DIP_HEAD = 0.5;

// The height of the bowl's solid top at a radius (model units), or -Infinity past it.
export function solidTop(r) {
  let top = -Infinity;
  for (let i = 1; i < PROFILE.length; i++) {
    const [r0, h0] = PROFILE[i - 1];
    const [r1, h1] = PROFILE[i];
    const lo = Math.min(r0, r1);
    const hi = Math.max(r0, r1);
    if (r < lo || r > hi) continue;
    const h = hi === lo ? Math.max(h0, h1) : h0 + ((r - r0) / (r1 - r0)) * (h1 - h0);
    top = Math.max(top, h);
  }
  return top;
}

// The bowl's spot: a side whose spot the spacing rule finds clear, taken at random.
// `spot(x, lo, hi)` answers the nearest free x on a stretch, or null.
export function sideSpot({ x, CAT_PX, floor, spot, rnd }) {
  const off = 2.6 * CAT_PX + 1.4 * CAT_PX * rnd();
  const lo = floor[0] + 0.5 * CAT_PX;
  const hi = floor[1] - 0.5 * CAT_PX;
  const found = [];
  for (const side of [1, -1]) {
    const p = clamp(x + side * off, lo, hi);
    if (side * (p - x) < 1.5 * CAT_PX) continue;
    const s = spot(p, lo, hi);
    if (s !== null && s !== undefined) found.push(s);
  }
  if (!found.length) return { off, x: null };
  return { off, x: found[Math.floor(rnd() * found.length) % found.length] };
}

// The stance search on the pet's own stretch when neither side is clear: the cheapest stance,
// searched outward from the pet, for each facing, with the full margin and then a quarter of it.
export function stanceSearch({ x, face, seg, M, reachX, turnRun, free, rimClear }) {
  for (const m of [M, M / 4]) {
    let best = null;
    const len = Math.ceil(seg[1] - seg[0]) + 1;
    for (let d = 0; d <= len; d++) {
      for (const s of d === 0 ? [x] : [x - d, x + d]) {
        if (s < seg[0] || s > seg[1] || !free(s, m)) continue;
        for (const f of [face, -face]) {
          const bowl = s + f * reachX;
          if (!(f * (bowl - x) > 0) || !rimClear(bowl, m)) continue;
          let cost;
          if (f === face && face * (s - x) >= 0) cost = d;
          else if (f !== face && free(s - f * turnRun, m) && face * (s - f * turnRun - x) >= 0) cost = 1000 + d;
          else cost = 2000 + d;
          if (!best || cost < best.cost) best = { stance: s, face: f, bowl, cost, turn: f !== face && cost < 2000 };
        }
      }
    }
    if (best) return best;
  }
  return null;
}

export const learnRunOut = (old, covered) => clamp(Math.max(covered, 0.9 * old), 6, 40);
export const learnTurnRun = (d) => clamp(d, 0, 60);

// A ballistic arc from a mouth to a landing point (x, y, z in points, y up, about the bowl's
// centre at its base) that clears the bowl's solid top: the upward speed is raised until it does,
// up to six tries; null when none clears.
export function throwArc(from, to, vy0, { G, U, extra = 0, samples = 96 }) {
  let vy = vy0;
  for (let tryN = 0; tryN < 6; tryN++) {
    const dy = from[1] - to[1];
    const disc = vy * vy + 2 * G * dy;
    if (disc >= 0) {
      const T = (vy + Math.sqrt(disc)) / G;
      if (T > 0 && clears(from, to, vy, T, G, U, extra, samples)) return { vy, T };
    }
    vy = vy * 1.35 + 20;
  }
  return null;
}

function clears(from, to, vy, T, G, U, extra, samples) {
  for (let i = 1; i < samples; i++) {
    const t = (i / samples) * T;
    const x = from[0] + ((to[0] - from[0]) * t) / T;
    const z = from[2] + ((to[2] - from[2]) * t) / T;
    const y = from[1] + vy * t - 0.5 * G * t * t;
    const top = solidTop(Math.hypot(x, z) / U) * U;
    if (top > -Infinity && y < top + extra - 1e-6) return false;
  }
  return true;
}

// The meal's bits: at most 7 crumbs and 12 drips.
export function makeBudget() {
  const b = { crumbs: 0, drips: 0 };
  b.take = (kind) => {
    if (kind === 'crumb') { if (b.crumbs >= MAX_CRUMBS) return false; b.crumbs++; return true; }
    if (b.drips >= MAX_DRIPS) return false;
    b.drips++;
    return true;
  };
  return b;
}

// When a meal's bits are due. Each clip's rhythm starts with the clip: while `Eating` plays with
// food a crumb 0.8 to 1.6 s in, then every 1.4 to 3 s; while `Drinking` plays with water a drip
// 0.6 to 1.2 s in, then every 0.8 to 1.8 s, and a ripple every 0.35 to 0.6 s; once drinking, 1 to
// 3 drips to come off the chin every 0.25 to 0.6 s while the head is up. due() answers the bits
// to make this frame ('crumb', 'drip', 'ripple').
const HEAD_UP = ['EatDrink_end', 'Idle_1', 'Idle_3'];
export function makeBitClock(between, rnd) {
  const k = { clip: null, crumbAt: 0, dripAt: 0, rippleAt: 0, chinDrips: 0, chinAt: 0 };
  k.due = (clip, kind, now) => {
    const out = [];
    if (clip !== k.clip) {
      k.clip = clip;
      if (clip === 'Eating') k.crumbAt = now + between(0.8, 1.6);
      if (clip === 'Drinking') { k.dripAt = now + between(0.6, 1.2); k.rippleAt = now + between(0.35, 0.6); }
    }
    if (clip === 'Eating' && kind === 'food' && now >= k.crumbAt) { out.push('crumb'); k.crumbAt = now + between(1.4, 3); }
    if (clip === 'Drinking' && kind === 'water') {
      if (now >= k.dripAt) { out.push('drip'); k.dripAt = now + between(0.8, 1.8); }
      if (now >= k.rippleAt) { out.push('ripple'); k.rippleAt = now + between(0.35, 0.6); }
      if (!k.chinDrips) k.chinDrips = 1 + Math.floor(rnd() * 3);
    }
    if (kind === 'water' && k.chinDrips > 0 && HEAD_UP.includes(clip) && now >= k.chinAt) {
      out.push('drip'); k.chinDrips--; k.chinAt = now + between(0.25, 0.6);
    }
    return out;
  };
  return k;
}

// A resting crumb on food that sinks as it empties: it falls under g onto the food's top, gaining
// speed as it goes, and stops there. Answers [height, fall speed].
export function fallOnto(y, v, top, g, dt) {
  if (y <= top) return [top, 0];
  const v2 = v + g * dt;
  const y2 = y - v2 * dt;
  return y2 <= top ? [top, 0] : [y2, v2];
}

// The pop-in with a small overshoot.
export function popScale(pop) {
  if (pop >= 1) return 1;
  return Math.max(0.01, pop * (1 + Math.sin(Math.PI * pop) * 0.25 * (1 - pop)));
}

// Shows, fades and hides; a fade that ends after a new show hides nothing.
export function makeShowing() {
  const s = { gen: 0, shown: false, fade: 1, leaving: null };
  s.show = () => { s.gen++; s.shown = true; s.fade = 1; s.leaving = null; return s.gen; };
  s.leave = (secs) => { if (s.shown && !s.leaving) s.leaving = { secs, t: 0, gen: s.gen }; };
  // Steps the fade; answers true when the bowl was hidden on this step.
  s.step = (dt) => {
    if (!s.leaving) return false;
    s.leaving.t += dt;
    s.fade = Math.max(0, 1 - s.leaving.t / s.leaving.secs);
    if (s.fade > 0) return false;
    const ended = s.leaving.gen === s.gen;
    s.leaving = null;
    if (ended) s.shown = false;
    return ended;
  };
  return s;
}

// ---- the dip ----
export const DIP_RATE = 2.5;
export const DIP_MIN = 0.003;
export const DIP_MAX = 1.2;

// v turned by angle a about the unit axis s.
function turnAbout(v, s, a) {
  const c = Math.cos(a);
  const n = Math.sin(a);
  const d = s.x * v.x + s.y * v.y + s.z * v.z;
  return {
    x: v.x * c + (s.y * v.z - s.z * v.y) * n + s.x * d * (1 - c),
    y: v.y * c + (s.z * v.x - s.x * v.z) * n + s.y * d * (1 - c),
    z: v.z * c + (s.x * v.y - s.y * v.x) * n + s.z * d * (1 - c),
  };
}

// The neck's lift that puts the mouth at targetY, the head turned back down by DIP_HEAD of it.
// Points are in any frame with y up; `axis` is the pet's side axis in that frame. Answers the
// angle (0 when the mouth is high enough, at most `max`) and the axis turned so that a positive
// angle about it raises the muzzle, whichever way the pet faces.
export function dipSolve({ neck, head, mouth, axis, targetY, max = DIP_MAX }) {
  const hn = { x: head.x - neck.x, y: head.y - neck.y, z: head.z - neck.z };
  const mh = { x: mouth.x - head.x, y: mouth.y - head.y, z: mouth.z - head.z };
  let s = axis;
  const yAt = (a) => neck.y + turnAbout(hn, s, a).y + turnAbout(mh, s, a * (1 - DIP_HEAD)).y;
  if (yAt(0.01) < yAt(0)) s = { x: -axis.x, y: -axis.y, z: -axis.z };
  if (yAt(0) >= targetY) return { angle: 0, axis: s };
  if (yAt(max) <= targetY) return { angle: max, axis: s };
  let lo = 0;
  let hi = max;
  for (let i = 0; i < 30; i++) {
    const mid = (lo + hi) / 2;
    if (yAt(mid) < targetY) lo = mid; else hi = mid;
  }
  return { angle: (lo + hi) / 2, axis: s };
}

// The dip moves toward its goal at DIP_RATE and is dropped when tiny.
export function dipStep(cur, goal, dt) {
  const n = cur + Math.sign(goal - cur) * Math.min(Math.abs(goal - cur), DIP_RATE * dt);
  return Math.abs(n) < DIP_MIN ? 0 : n;
}
