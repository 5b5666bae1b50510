// The run at a wall, as numbers: the curve the hop onto the wall follows, each hind paw's
// touch-down in the run cycle, and the gallop's pace that brings a hind paw onto the wall as the
// wall starts. Pure.
import { lerp, cycleShare } from './wallrun-math.js';

// Points along a cubic from 0 with handles a, b to c, by arc length.
export function cubicPath(a, b, c, n = 40) {
  const pts = [];
  for (let i = 0; i <= n; i++) {
    const u = i / n;
    const w0 = 3 * (1 - u) * (1 - u) * u;
    const w1 = 3 * (1 - u) * u * u;
    const w2 = u * u * u;
    pts.push({ u, x: w0 * a.x + w1 * b.x + w2 * c.x, y: w0 * a.y + w1 * b.y + w2 * c.y, s: 0 });
  }
  for (let i = 1; i <= n; i++) pts[i].s = pts[i - 1].s + Math.hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
  const L = pts[n].s;
  const atS = (s) => {
    if (s >= L) return pts[n];
    let i = 1;
    while (pts[i].s < s) i++;
    const k = (s - pts[i - 1].s) / Math.max(1e-9, pts[i].s - pts[i - 1].s);
    return { u: lerp(pts[i - 1].u, pts[i].u, k), x: lerp(pts[i - 1].x, pts[i].x, k), y: lerp(pts[i - 1].y, pts[i].y, k) };
  };
  return { L, atS };
}

// Each hind paw's touch-down share of the run cycle.
export const hindDowns = (pet, dur) => ['HL', 'HR'].map((k) => pet.footfalls[k]).filter(Boolean).map(([t]) => cycleShare(t, dur));

// The gallop's pace that brings the clip, `ahead` seconds from now, `share` of a cycle before a
// hind paw's touch-down: of the paces that get there with 0 to 3 whole cycles more, the nearest
// the wanted one (the first when equal), within `rate`.
export function strikePace({ u, ahead, dur, downs, share, want, rate }) {
  if (!(ahead > 0) || !(dur > 0) || !downs.length) return want;
  let best = null;
  for (const td of downs) {
    const go = (((td - share - u) % 1) + 1) % 1;
    for (let k = 0; k <= 3; k++) {
      const r = ((go + k) * dur) / ahead;
      if (best === null || Math.abs(r - want) < Math.abs(best - want)) best = r;
    }
  }
  return Math.max(rate[0], Math.min(rate[1], best));
}

// Cycles from the nearest hind touch-down to phase u, in [-0.5, 0.5).
export const fromDown = (u, downs) => downs.map((td) => ((((u - td) % 1) + 1.5) % 1) - 0.5)
  .reduce((a, b) => (Math.abs(b) < Math.abs(a) ? b : a), 0.5);
