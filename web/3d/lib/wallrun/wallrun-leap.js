// The jumps' arithmetic: the jump's own gravity, the landing spring, the speed out a floor allows,
// the room a leap off a top needs, the horse's head as its forelegs reach, and a one-leap clip's
// time over a flight. Pure.
import { smooth } from './wallrun-math.js';

// The jump's own gravity: a pet that runs slowly for its size falls in its own time.
export function jumpGravity(G, vRun, height) {
  const Jg = Math.min(G, (vRun * vRun) / Math.max(1, height));
  return { Jg, slow: Math.sqrt(G / Jg) };
}

// What is left, t seconds down the wall, of the offset the turn over the edge left the pelvis at
// off the descent's line: eased out over T, or dropped at once without a T.
export function turnOffLeft(off, t, T) {
  const k = T > 0 ? 1 - smooth(t / T) : 0;
  return k > 0 ? { x: off.x * k, y: off.y * k } : { x: 0, y: 0 };
}

// The softest damped spring (damping z) that, starting A0 from rest height at speed v0, dips just
// `deep` under it: its angular frequency, by halving.
export function springFor(A0, v0, deep, z, tries = 24) {
  const dipOf = (w) => {
    // x'' = -w^2 x - 2 z w x'; the first lowest point, stepped finely
    let x = A0; let v = v0; let low = x;
    const h = Math.min(0.002, 0.05 / w);
    for (let t = 0; t < 20 / w; t += h) {
      v += (-w * w * x - 2 * z * w * v) * h;
      x += v * h;
      if (x < low) low = x;
      if (v >= 0 && t > 0 && x < 0) break;
    }
    return -low;
  };
  const s = Math.max(1, -v0);
  let lo = s / (8 * deep);
  let hi = (8 * s) / deep;
  for (let i = 0; i < tries; i++) {
    const mid = Math.sqrt(lo * hi);
    if (dipOf(mid) > deep) lo = mid; else hi = mid;
  }
  return Math.sqrt(lo * hi);
}

// The jump's speed out, as the floor ahead allows: three passes of the flight time from the take-off
// (the stroke along the speed's direction from the gather's bottom Cy) down to the standing height
// `stand`, and the room left ahead of the take-off once the run-out's need is taken off.
// `ahead(x)`: the floor room ahead of the take-off spot x; `xTake(ux)`: that spot.
export function leapSpeed({ vx, vy, Cy, stroke, stand, Jg, ahead, xTake, need, tLand, least }) {
  let v = vx;
  for (let i = 0; i < 3; i++) {
    const sp = Math.hypot(v, vy);
    const ux = v / sp;
    const uy = vy / sp;
    const fallH = Math.max(0, Cy + stroke * uy - stand);
    const tF = (vy + Math.sqrt(vy * vy + 2 * Jg * fallH)) / Jg;
    v = Math.max(least, Math.min(v, (ahead(xTake(ux)) - need) / (tF + tLand)));
  }
  return v;
}

// A leap off a top needs room: out at least `topOutMin` of its full speed, and fast enough to
// carry the rump `far` past the edge before the pelvis has fallen from the gather's bottom to
// `clear` over the top (a fall of `fall`). Answers "no-room" or null.
export function leapRefused({ vx, vFull, fall, Jg, far, st }) {
  if (vx < st('topOutMin') * vFull) return 'no-room';
  const tE = Math.sqrt((2 * Math.max(0, fall)) / Jg);
  return vx * tE < far ? 'no-room' : null;
}

// The horse's head as its forelegs reach for the floor: down with them, then back up (radians for
// each of the neck and the head, t since the reach began, k the hand-back weight).
export function headDip(t, k, st) {
  const s = Math.sin(Math.PI * Math.min(1, Math.max(0, t) / st('headT')));
  return 0.5 * s * s * st('headDown') * k;
}

// A family's one leap clip (leave, top and land read on it at setup): the start clip is used only up
// to the moment all four paws leave, driven over the spring; over the flight the leap clip is paused
// at leave + (land - leave) x the share flown.
export const leapClipTime = (L, share) => L.leave + (L.land - L.leave) * Math.min(1, Math.max(0, share));

// When the falling pose comes in: `share` of the way through the fall, which starts at the apex
// (tUp, 0 for a flight that leaves going down) and lasts to the flight's end tF.
export const fallPoseAt = (tUp, tF, share) => Math.max(0, tUp) + share * Math.max(0, tF - Math.max(0, tUp));

// A fall from A above the standing height at vertical speed vy under gravity Jg, down to it: its
// time and the speed it arrives with.
export function freeFall(A, vy, Jg) {
  if (!(A > 0)) return { t: 0, v: vy };
  const t = (vy + Math.sqrt(vy * vy + 2 * Jg * A)) / Jg;
  return { t, v: vy - Jg * t };
}

// The time a damped spring (angular frequency w, damping z) from x0 at speed v0 takes to its first
// lowest point (stepped as springFor steps it).
export function dipTime(x0, v0, w, z) {
  let x = x0; let v = v0;
  const h = Math.min(0.002, 0.05 / w);
  let t = 0;
  for (; t < 20 / w; t += h) {
    v += (-w * w * x - 2 * z * w * v) * h;
    x += v * h;
    if (v >= 0 && t > 0) break;
  }
  return t;
}

// A gait-carried landing's spring stiffened by `step`, at most `tries` times, while its free fall,
// its time to the dip and the hand-back together last more than `above` landing times.
export function stiffen({ w, z, x0 = 0, v0, tPre, merge, tLand, step, tries, above }) {
  for (let k = 0; k < tries && tPre + dipTime(x0, v0, w, z) + merge > above * tLand; k++) w *= step;
  return w;
}
