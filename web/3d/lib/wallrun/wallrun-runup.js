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
// The gait a landing runs into: the run when faster than `kickGait` trot speeds, else the trot.
export const landGait = (v, vTrot, kickGait) => (v > kickGait * vTrot ? 'run' : 'trot');
// Where the run clip is entered on landing: the first front paw's touch-down, in seconds of the clip.
export function frontDown(pet, dur) {
  const ff = pet.footfalls.FL || pet.footfalls.FR;
  return ff ? cycleShare(ff[0], dur) * dur : 0;
}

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

// The gallop's time scale in the build-up: up to `speed` over the first `rise` share of the room
// it started with, back to 1 over the last stride; the lower of the two.
export function gallopScale({ room, left, stride, speed, rise }) {
  const done = Math.max(0, room - left);
  const up = lerp(1, speed, Math.min(1, done / Math.max(1e-6, rise * room)));
  const down = lerp(1, speed, Math.min(1, Math.max(0, left) / Math.max(1e-6, stride)));
  return Math.min(up, down);
}

// A run-up that has stopped getting nearer the wall (no half point of progress for over `hold`
// seconds, or on any such frame once it has run `frames` frames): galloping within `near` of
// the wall it goes on from there ('go'), else it is held ('run-held'); null while it progresses.
export function heldVerdict({ progressed, since, frame, galloping, toWall, tallest, hold = 1, frames = 900, near = 1.5 }) {
  if (progressed || (since <= hold && frame < frames)) return null;
  return galloping && toWall <= near * tallest ? 'go' : 'run-held';
}

// The speed left at the catch: `slow` of the speed on the wall; a family with `stop` brings it
// down further, to what a deceleration of `stop` run speeds a second takes out over the clip's
// whole pelvis rise, never under 0.3 of the run speed.
export function catchSpeed({ v, vRun, slow, stop, rise }) {
  if (!stop) return v * slow;
  return Math.max(0.3 * vRun, Math.min(v * slow, Math.sqrt(2 * stop * vRun * Math.max(0, rise))));
}

// The wall pulse: the rise up the wall quickened while the hind legs push, in step with the run
// clip: 1 + k A sin(2 pi (clip time - hind touch-down) / cycle) / q, k fading it in over the first
// half stride of the wall and out over the last, q the gallop's time scale (at least 1).
export function wallBeat({ clipT, down, cycle, A, climbed, left, half, q = 1 }) {
  const k = Math.max(0, Math.min(1, climbed / Math.max(1e-6, half), left / Math.max(1e-6, half)));
  return 1 + (k * A * Math.sin((2 * Math.PI * (clipT - down)) / Math.max(1e-6, cycle))) / Math.max(1, q);
}

// A quarter ellipse of radii Rx across and Ry up (or down), from its start running level to its
// end running upright: the point at angle th, and the angle after a step s along it (the step
// over the local radius). What the step carries past the end comes back as `over`.
export const quarterAt = (th, Rx, Ry) => ({ x: Rx * Math.sin(th), y: Ry * (1 - Math.cos(th)) });
export function quarterStep(th, s, Rx, Ry) {
  const r = Math.max(1, Math.hypot(Rx * Math.cos(th), Ry * Math.sin(th)));
  const next = th + s / r;
  if (next < Math.PI / 2) return { th: next, over: 0 };
  return { th: Math.PI / 2, over: (next - Math.PI / 2) * r };
}
// The length of the quarter ellipse left from angle th.
export function quarterLeft(th, Rx, Ry, n = 16) {
  let s = 0;
  const h = (Math.PI / 2 - th) / n;
  for (let i = 0; i < n; i++) {
    const a = th + (i + 0.5) * h;
    s += Math.hypot(Rx * Math.cos(a), Ry * Math.sin(a)) * h;
  }
  return s;
}
