// Readings of the pet's own clips, as numbers: the catch clip's entry refined, where it plays at
// its own pace again, its forward track raised where it ends short of the edge, the pace it is
// played at, and when a one-leap clip leaves the ground, tops and comes down. Pure: the samples
// come from wallrun-measure.js.
import { smooth, smooth121 } from './wallrun-math.js';

// From where the clip plays at its own pace: upK0, moved on past a stop in the clip (its pelvis's
// rise slowing faster than `stop` points a second per second, as hooves landing), and the clip's
// own pelvis speed there (after the stop when it was eased through, else before).
export function upPoint({ gm, times, upK0, stop }) {
  const N = gm.length - 1;
  const slope = (k) => (gm[k + 1] - gm[k]) / Math.max(1e-6, times[k + 1] - times[k]);
  let upK = Math.min(N, upK0);
  while (upK > 0 && upK < N && (slope(upK - 1) - slope(upK)) / Math.max(1e-6, times[upK] - times[upK - 1]) > stop) upK++;
  const eased = upK > upK0;
  const [a, b] = eased ? [upK, Math.min(N, upK + 3)] : [Math.max(0, upK - 3), upK];
  const nat = Math.max(1, (gm[b] - gm[a]) / Math.max(1e-3, times[b] - times[a]));
  return { upK, eased, nat };
}

// A leap clip read on samples every `scan` seconds ({t, pelvis, paws: the FL FR HL HR heights}; `stand`
// the paws standing, `off` how far over that a paw is off the ground). The start clip is used up to
// its first sample with all four paws off; in the air clip the top is its highest pelvis, the leave
// back from it while both hind paws are off, the land on from it while both front paws are off.
// Paws that never leave: the whole start clip, and the air clip held at its top.
export function leapTimes({ start, air, stand, off }) {
  const up = (s, i) => s.paws[i] - stand[i] > off;
  const k0 = start.findIndex((s) => [0, 1, 2, 3].every((i) => up(s, i)));
  const startEnd = k0 < 0 ? start[start.length - 1].t : start[k0].t;
  let kT = 0;
  air.forEach((s, k) => { if (s.pelvis > air[kT].pelvis) kT = k; });
  const hindsUp = (k) => up(air[k], 2) && up(air[k], 3);
  const frontsUp = (k) => up(air[k], 0) && up(air[k], 1);
  let kU = kT;
  if (hindsUp(kT)) while (kU > 0 && hindsUp(kU - 1)) kU--;
  let kD = kT;
  if (frontsUp(kT)) while (kD < air.length - 1 && frontsUp(kD + 1)) kD++;
  return { startEnd, startOff: k0 >= 0, leave: air[kU].t, top: air[kT].t, land: air[kD].t, airOff: kD > kU };
}

// The scan's lowest point refined: n steps of `step` either way of t0 (within lo..hi), the time
// whose value(t) is lowest kept (t0 where none is lower).
export function refineLow(t0, step, n, lo, hi, value) {
  let best = t0;
  let low = value(t0);
  for (let k = -n; k <= n; k++) {
    const t = Math.min(hi, Math.max(lo, t0 + k * step));
    if (k === 0 || t === best) continue;
    const v = value(t);
    if (v < low) { low = v; best = t; }
  }
  return best;
}

// The catch clip's time scale for a frame before its up point: the one that brings the clip's
// pelvis up at the wanted speed (rise: the clip's own upward speed there, across: its sideways
// one), within 0 and `haul`; where the clip moves the pelvis more across than up (a flat spot) no
// faster than the wanted speed along its path; and never letting the pelvis's upward speed fall
// from last frame's `lastUp` by more than `brake` points a second per second.
export function catchPace({ want, rise, across, haul, lastUp = null, brake, dt }) {
  let ts = rise > 1 ? Math.min(haul, want / rise) : haul;
  if (across > rise) ts = Math.min(ts, want / Math.max(1e-6, Math.hypot(across, rise)));
  if (lastUp !== null && rise > 1 && rise * ts < lastUp - brake * dt) ts = Math.min(haul, (lastUp - brake * dt) / rise);
  return Math.max(0, ts);
}

// The pelvis kept off the window's side while it is under the top: where gm <= 0 and the pelvis
// (adv + sx across from the wall line) would be past the line, the forward track comes back by
// that much, the take-back coming in and going out at no more than `rate` points a second of clip,
// smoothed, never less than the need, and none at the end.
export function holdOffWall({ adv, sx, gm, times, rate }) {
  const N = adv.length - 1;
  const need = adv.map((a, k) => (gm[k] <= 0 ? Math.max(0, a + sx[k]) : 0));
  if (!need.some((v) => v > 0)) return adv;
  const step = (k) => rate * Math.abs(times[k] - times[k - 1]);
  const fwd = need.slice();
  for (let k = 1; k <= N; k++) fwd[k] = Math.max(need[k], fwd[k - 1] - step(k));
  const bwd = need.slice();
  for (let k = N - 1; k >= 0; k--) bwd[k] = Math.max(need[k], bwd[k + 1] - step(k + 1));
  const r = smooth121(fwd.map((v, k) => Math.max(v, bwd[k]))).map((v, k) => Math.max(v, need[k]));
  r[N] = 0;
  return adv.map((a, k) => a - r[k]);
}

// A clip that ends with the feet point less than `least` past the edge: the forward track raised
// by the lack, eased in from the start.
export function standIn(adv, least) {
  const N = adv.length - 1;
  const lack = Math.max(0, least - adv[N]);
  if (!(lack > 0)) return adv;
  return adv.map((a, k) => a + lack * smooth(k / Math.max(1, N)));
}
