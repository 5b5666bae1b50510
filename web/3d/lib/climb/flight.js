// The flight rules every leap, spring and jump shares: the ballistic arc's numbers, the screen's
// ceiling for the fur, the body's outline against windows along an arc, and the other pets under
// it. Pure: `makeFlight` takes what it reads of the page (screen height, windows, the spacing
// rule, the pet's size) as functions, so node tests drive it with plain tables.

export const SKIN = 6;
export const HF_DT = 0.02;
export const PET_CLEAR = 15;

export const ease = (t) => (t <= 0 ? 0 : t >= 1 ? 1 : t * t * (3 - 2 * t));

// The flight time when none is given: a rise spends 0.3 of G on its height, a descent is brisk.
export const arcTime = (dy, G) => (dy > 0 ? Math.sqrt(dy / (G * (0.8 - 0.5))) : 0.34);
export const arcVy = (dy, T, G) => (dy + (G * T * T) / 2) / T;

// The time to rise from y0 to ya and come down to y1.
export function tApex(y0, y1, ya, G) {
  const v = Math.sqrt(2 * G * Math.max(0, ya - y0));
  return (v + Math.sqrt(Math.max(0, v * v - 2 * G * (y1 - y0)))) / G;
}
export const leapT = (dx, dy) => Math.min(0.62, Math.max(0.38, 0.3 + dx / 900 + Math.max(0, dy) / 1200));

// Height of the body's highest bone over the root, by 0.02 s of flight, each bin the most of itself
// and its neighbours (points at her size 100). The first bins, the maximum, the bin where it is
// first reached and the last bin are fixed; the bins between are her generated clips' own
// (tests/web/climb.shot.mjs hfprof), held between a straight rise to the maximum and just under it.
const MEASURED = {
  JumpAir_horiz: [126.6, 126.6, 125.5, 123.8, 120.8, 117.2, 113.1, 108.8, 104.8, 101.4, 99.3, 97.9, 97.9, 97.9, 97.9, 97.9, 97.9, 97.9,
    97.9, 97.9, 97.9, 97.9, 97.9, 97.8, 97.4, 95.6, 93, 89.3, 85.7, 82.4],
  JumpAir_up_F: [127, 127.5, 128.4, 129.5, 130.7, 132.1, 133.5, 135, 136.3, 137.5, 138.6, 139.5, 140.2, 140.5, 140.8, 140.8, 140.8,
    140.4, 139.7, 138.5, 136.9, 135.1, 132.7, 130.1, 127.3, 124.2, 121, 117.8, 114.5, 111.3, 108.3, 105.4, 103, 100.9, 99.4, 98.5,
    97.9, 97.6, 97.1, 96.3, 95.2, 94, 92.6, 91.1, 89.6, 88.1, 86.7, 85.4, 84.3],
  JumpAir_up: [166.5, 166.5, 166.5, 166.4, 166.4, 166.4, 166.3, 166.2, 166.1, 166, 165.8, 165.7, 165.6, 165.4, 165.3, 165.3, 165.3,
    165.4, 165.6, 165.7, 165.8, 166, 166.1, 166.2, 166.3, 166.4, 166.4, 166.4, 166.4],
  JumpDown: [93.4, 93.4, 91.5, 88.6, 83.6, 77.4, 70.3, 63, 56.1, 50.1, 47.7, 53, 61.3, 70, 78.9, 84.9, 89.1, 90.1, 90.9, 91.6, 92.6,
    93.7, 94.8, 95.8, 96.8, 97.4, 97.7, 97.7, 97.7, 97.5, 96, 94, 90.4, 86.6, 82.2, 77.7, 73.1, 69, 65.3, 62.4, 60.7, 59.5, 59.5,
    60.1, 61, 63.9, 65.9, 66.4, 66.6, 66.6, 66.6],
};
function profile(clip, first, peakAt, peak, n, last) {
  const m = MEASURED[clip];
  const out = first.slice();
  const f = first.at(-1);
  for (let i = first.length; i < n - 1; i++) {
    if (i === peakAt) { out.push(peak); continue; }
    const rise = i < peakAt ? f + ((peak - f) * (i - first.length + 1)) / (peakAt - first.length + 1) : last;
    const cap = i < peakAt ? peak - 0.1 : peak;
    out.push(Math.round(Math.min(cap, Math.max(m[i], Math.min(rise, cap))) * 10) / 10);
  }
  out.push(last);
  return out;
}
const upProf = profile('JumpAir_up', [116.3, 116.3, 121.1], 18, 146, 29, 145.8);
export const HF_PROF = {
  JumpAir_horiz: profile('JumpAir_horiz', [76.8, 76.8, 77], 28, 83.8, 30, 83.8),
  JumpAir_up_F: profile('JumpAir_up_F', [85.3, 85.3, 91.2], 9, 105.1, 49, 104.1),
  JumpAir_up: upProf,
  JumpAir_low_F: [...upProf, ...Array(49 - 29).fill(146)],
  JumpDown: profile('JumpDown', [77, 77.3, 77.3], 9, 92.1, 51, 89.8),
};
export const HF_MAX = Object.fromEntries(Object.entries(HF_PROF).map(([k, v]) => [k, Math.max(...v)]));

// The body's outline in a leap and in a jump down: [band's lower y, up behind, up ahead, down
// behind, down ahead], measured facing the way it flies.
export const LEAP_REACH = [
  [-10, -52, 37, -29, -21], [0, -52, 42, -36, -19], [10, -52, 58, -39, 60], [20, -50, 58, -41, 60],
  [30, -47, 70, -41, 60], [40, -44, 72, -41, 73], [50, -41, 72, -38, 73], [60, -34, 72, -24, 73],
  [70, -24, 73, -24, 73], [80, -24, 89, -24, 89], [90, -12, 89, -12, 89], [100, -2, 89, -2, 89],
  [110, 3, 84, 3, 84], [120, 3, 57, 3, 38], [130, 9, 52, 3, 40], [140, 14, 49, 14, 40],
];
export const JREACH = [
  [-20, -47, -36, 42, 56], [-10, -47, 47, 42, 76], [0, -47, 51, 33, 82], [10, -47, 51, -26, 84],
  [20, -47, 51, -26, 84], [30, -39, 39, -29, 84], [40, -34, 73, -29, 80], [50, -24, 73, -29, 76],
  [60, -24, 73, -25, 71], [70, -23, 73, -22, 65], [80, -22, 69, -22, 50], [90, -20, -18, -22, 21],
];
export const reachUp = (outline) => outline.at(-1)[0] + 10 + SKIN;

// The outline's corner points for one phase (0 rising, 1 falling), mirrored for a flight left.
export function corners(outline, phase, dir) {
  const out = [];
  for (const row of outline) {
    const [y, behind, ahead] = [row[0], row[1 + 2 * phase], row[2 + 2 * phase]];
    for (const x of [ahead + SKIN, behind - SKIN]) { out.push([dir * x, y]); out.push([dir * x, y + 10]); }
  }
  return out;
}
// The same, kept once per outline, phase and direction, with their bounds.
const cornerSets = new Map();
function cornerSet(outline, phase, dir) {
  let byKey = cornerSets.get(outline);
  if (!byKey) { byKey = new Map(); cornerSets.set(outline, byKey); }
  const key = phase * 2 + (dir > 0 ? 1 : 0);
  let set = byKey.get(key);
  if (!set) {
    const cs = corners(outline, phase, dir);
    const xs = cs.map((c) => c[0]);
    const ys = cs.map((c) => c[1]);
    set = { cs, x0: Math.min(...xs), x1: Math.max(...xs), y0: Math.min(...ys), y1: Math.max(...ys) };
    byKey.set(key, set);
  }
  return set;
}

export const inWin = (x, y, w) => x > w.x0 + SKIN && x < w.x1 - SKIN && y < w.top - SKIN && y > w.bottom;

// The last answer of fn for the same key: the planners answer the same lists for the same world,
// and the page asks again and again while nothing moves.
export function lastAnswer(fn, keyOf) {
  let key = null;
  let value;
  return (...args) => {
    const k = keyOf(...args);
    if (k !== key) { value = fn(...args); key = k; }
    return value;
  };
}

// env: { G, CAT_PX, scrH(), wins(), apart (or null), catW() }
export function makeFlight(env) {
  const { G, CAT_PX } = env;
  const LEAP_HF = 1.08 * CAT_PX;
  const LIP = 0.15 * CAT_PX;

  // The table's profile, raised wherever the pet's own clips, measured on its model, stand higher
  // (env.ownProf: clip -> bins in points, or none).
  const binOf = (p, i) => (i < p.length ? p[i] : Math.max(...p));
  const prof = (clip, t) => {
    const p = HF_PROF[clip] || HF_PROF.JumpAir_horiz;
    const i = Math.floor(t / HF_DT);
    const own = env.ownProf && env.ownProf()?.[clip];
    const table = i < p.length ? p[i] : HF_MAX[clip] ?? Math.max(...p);
    return own && own.length ? Math.max(table, binOf(own, i)) : table;
  };
  const maxOf = (clip) => {
    const own = env.ownProf && env.ownProf()?.[clip];
    const table = HF_MAX[clip] ?? HF_MAX.JumpAir_horiz;
    return own && own.length ? Math.max(table, ...own) : table;
  };
  const apexOf = (y0, y1, T) => {
    const v = arcVy(y1 - y0, T, G);
    return v > 0 ? y0 + (v * v) / (2 * G) : y0;
  };
  function furTop(y0, y1, T, clip) {
    const v = arcVy(y1 - y0, T, G);
    let top = -Infinity;
    const at = (t) => { top = Math.max(top, y0 + v * t - (G * t * t) / 2 + prof(clip, t)); };
    for (let i = 0; i / 240 < T; i++) at(i / 240);
    at(T);
    return top + SKIN;
  }
  // The longest flight time up to T whose fur stays under the screen's top edge. The same flight
  // comes up many times in one plan (every take-off of a drift shares its rise): kept by its numbers.
  const fits = new Map();
  let fitsFor = null;
  function ceilFit(y0, y1, T, clip) {
    const own = env.ownProf ? env.ownProf() || null : null;
    if (own !== fitsFor) { fits.clear(); fitsFor = own; }
    const key = `${env.scrH()}|${y0}|${y1}|${T}|${clip}`;
    let v = fits.get(key);
    if (v === undefined) {
      if (fits.size > 4000) fits.clear();
      v = fitCeiling(y0, y1, T, clip);
      fits.set(key, v);
    }
    return v;
  }
  function fitCeiling(y0, y1, T, clip) {
    const H = env.scrH();
    if (apexOf(y0, y1, T) + maxOf(clip) + SKIN <= H || furTop(y0, y1, T, clip) <= H) return T;
    const lo = tApex(y0, y1, Math.max(y0, y1), G);
    if (T <= lo || furTop(y0, y1, lo, clip) > H) return Math.min(T, lo);
    let a = lo;
    let b = T;
    for (let i = 0; i < 30 && b - a >= 1e-4; i++) {
      const m = (a + b) / 2;
      if (furTop(y0, y1, m, clip) <= H) a = m; else b = m;
    }
    return a;
  }
  const leapClip = (dy, front = false) => (front ? 'JumpAir_up' : dy > 0.6 * CAT_PX ? 'JumpAir_up_F' : dy < -0.6 * CAT_PX ? 'JumpAir_low_F' : 'JumpAir_horiz');
  function leapTime(x0, y0, x1, y1, lip = LIP, front = false) {
    const dx = Math.abs(x1 - x0);
    const dy = y1 - y0;
    const up = dy > 0 ? tApex(y0, y1, y1 + lip, G) : 0;
    const long = Math.sqrt((2 * dx) / G);
    return ceilFit(y0, y1, Math.max(leapT(dx, dy), up, long), leapClip(dy, front));
  }

  // Does a flight along at(t) (t in [0, T]) keep the outline out of every window it was not
  // already in front of? opts.hop: a window spanning the whole stage is the backdrop, not a wall.
  function flightClear(at, T, vy, x0, y0, x1, y1, outline, HF, skip = null, opts = {}) {
    const dir = Math.sign(x1 - x0) || 1;
    const riseSet = cornerSet(outline, 0, dir);
    const fallSet = cornerSet(outline, 1, dir);
    const rise = riseSet.cs;
    const apex = Math.max(y0, y1, vy > 0 ? y0 + (vy * vy) / (2 * G) : -Infinity);
    const xa = Math.min(x0, x1) - CAT_PX;
    const xb = Math.max(x0, x1) + CAT_PX;
    const W = env.scrW ? env.scrW() : Infinity;
    const wins = (env.wins() || []).filter((w) => w.id !== skip && !(opts.hop && w.x0 <= 1 && w.x1 >= W - 1) &&
      w.x1 > xa && w.x0 < xb && w.top > Math.min(y0, y1) && w.bottom < apex + reachUp(outline));
    if (!wins.length) return true;
    const p0 = at(0);
    const inside = wins.map((w) => {
      // no corner near this window at take-off: none is in front of it
      if (p0.x + riseSet.x1 <= w.x0 + SKIN || p0.x + riseSet.x0 >= w.x1 - SKIN || p0.y + Math.max(riseSet.y1, 0) + 1 <= w.bottom ||
          p0.y + Math.max(riseSet.y0, 0) >= w.top - SKIN) return new Array(rise.length).fill(false);
      return rise.map(([cx, cy]) => {
        const y = p0.y + Math.max(cy, 0);
        return inWin(p0.x + cx, y, w) || inWin(p0.x + cx, y + 1, w);
      });
    });
    const xs = rise.map(([cx]) => p0.x + cx);
    const lo = Math.min(...xs);
    const hi = Math.max(...xs);
    for (const w of wins) {
      if (!(w.bottom < p0.y + HF && w.top > p0.y + SKIN)) continue;
      for (const sx of [w.x0 + SKIN, w.x1 - SKIN]) if (sx > lo && sx < hi) return false;
    }
    const ts = [];
    for (let k = 1; k / 60 < T; k++) ts.push(k / 60);
    ts.push(T);
    const ta = vy / G;
    if (ta > 0 && ta <= T) for (let k = 1; k <= 4; k++) if (ta + k / 240 <= T) ts.push(ta + k / 240);
    ts.sort((a, b) => a - b);
    const any = inside.map((row) => row.some(Boolean));
    for (const t of ts) {
      const p = at(t);
      const rising = vy - G * t > 0;
      const set = rising ? riseSet : fallSet;
      const cs = set.cs;
      const floorY = rising ? y0 : y1;
      for (let wi = 0; wi < wins.length; wi++) {
        const w = wins[wi];
        // the whole outline clear of this window: every corner outside it
        if (p.x + set.x1 <= w.x0 + SKIN || p.x + set.x0 >= w.x1 - SKIN || Math.max(p.y + set.y0, floorY) >= w.top - SKIN ||
            Math.max(p.y + set.y1, floorY) <= w.bottom) {
          if (any[wi]) { inside[wi].fill(false); any[wi] = false; }
          continue;
        }
        let some = false;
        for (let c = 0; c < cs.length; c++) {
          const now = inWin(p.x + cs[c][0], Math.max(p.y + cs[c][1], floorY), w);
          if (now && !inside[wi][c]) return false;
          inside[wi][c] = now;
          some = some || now;
        }
        any[wi] = some;
      }
    }
    return true;
  }
  const ballistic = (x0, y0, x1, y1, T) => {
    const vy = arcVy(y1 - y0, T, G);
    return { vy, at: (t) => ({ x: x0 + ((x1 - x0) * t) / T, y: y0 + vy * t - (G * t * t) / 2 }) };
  };
  function arcClear(x0, y0, x1, y1, T, skip = null) {
    const { vy, at } = ballistic(x0, y0, x1, y1, T);
    return flightClear(at, T, vy, x0, y0, x1, y1, LEAP_REACH, LEAP_HF, skip);
  }
  // Every take-off the walk may stop at (16 points either way, every 2) must clear.
  const AROUND = [0, -16, 16, -8, 8, -14, -12, -10, -6, -4, -2, 2, 4, 6, 10, 12, 14];
  function clearAround(ox, y0, lx, y1, lip = LIP, skip = null) {
    // the planned spot first, then the ends of the drift: a miss shows soonest there
    for (const d of AROUND) {
      const o = ox + d;
      if (!arcClear(o, y0, lx, y1, leapTime(o, y0, lx, y1, lip, skip !== null), skip)) return false;
    }
    return true;
  }

  // Does a flight along at(t) keep its feet off every other pet it passes?
  function petsClearAt(at, T, seat = false) {
    const peers = (env.apart && env.apart.live && env.apart.live()) || [];
    if (!peers.length) return true;
    const L = (env.catW() || 1.2 * CAT_PX) * (seat ? 0.5 : 0.4);
    const M = ((env.apart && env.apart.M) || 16) * (seat ? 0.25 : 1);
    for (const q of peers) {
      const r = q.rect;
      const under = (t) => { const x = at(t).x; return x + L > r[0] - M && x - L < r[1] + M; };
      const hit = (t) => { const y = at(t).y; return under(t) && y < r[3] + PET_CLEAR && y > r[2] - CAT_PX; };
      const ts = [];
      for (let i = 0; i / 60 < T; i++) ts.push(i / 60);
      ts.push(T);
      for (let i = 0; i < ts.length; i++) {
        if (hit(ts[i])) return false;
        if (i > 0 && under(ts[i - 1]) !== under(ts[i])) {
          let a = ts[i - 1];
          let b = ts[i];
          const ua = under(a);
          for (let k = 0; k < 14; k++) { const m = (a + b) / 2; if (under(m) === ua) a = m; else b = m; }
          if (hit(ua ? a : b)) return false;
        }
      }
    }
    return true;
  }
  function petsClearArc(x0, y0, x1, y1, T, seat = false) {
    return petsClearAt(ballistic(x0, y0, x1, y1, T).at, T, seat);
  }

  return { LIP, LEAP_HF, prof, apexOf, furTop, ceilFit, leapClip, leapTime, flightClear, ballistic, arcClear, clearAround,
    petsClearAt, petsClearArc };
}
