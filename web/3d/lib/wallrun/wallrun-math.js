// The wall run's small shared arithmetic: easing, tracks read at a clip time, run-cycle shares and
// the soft floor. Pure; imports nothing.

export const smooth = (u) => { const v = Math.max(0, Math.min(1, u)); return v * v * (3 - 2 * v); };
export const lerp = (a, b, k) => a + (b - a) * k;
export const clamp = (v, a, b) => Math.max(a, Math.min(b, v));
export const r1 = (v) => Math.round(v * 10) / 10;
export const smooth121 = (a) => a.map((v, i) => (a[Math.max(0, i - 1)] + 2 * v + a[Math.min(a.length - 1, i + 1)]) / 4);
export const runMin = (a) => { let m = Infinity; return a.map((v) => (m = Math.min(m, v))); };
export const runMax = (a) => { let m = -Infinity; return a.map((v) => (m = Math.max(m, v))); };

// The paws in the order the block and the rig name them.
export const LEGS = ['FL', 'FR', 'HL', 'HR'];
export const LEG_BONES = ['fL', 'fR', 'bL', 'bR'];

// A height held over a soft floor F: a softplus of width w, y itself well above F, F + w ln 2 at it.
export function softFloor(y, F, w) {
  const x = (y - F) / w;
  return F + w * (x > 30 ? x : Math.log1p(Math.exp(x)));
}

// A track read at clip time t, linear between samples.
export function at(track, times, t) {
  if (t <= times[0]) return track[0];
  const n = times.length - 1;
  if (t >= times[n]) return track[n];
  let i = 0;
  while (i < n - 1 && times[i + 1] < t) i++;
  const u = (t - times[i]) / (times[i + 1] - times[i] || 1);
  return track[i] + (track[i + 1] - track[i]) * u;
}

// The share of the run cycle [0, 1) an action stands at; a footfall time as such a share (the block
// gives shares, a time past 1 is in seconds of the clip).
export function cyclePhase(a) {
  const dur = a.getClip().duration || 1;
  return { u: (((a.time % dur) + dur) % dur) / dur, dur };
}
export const cycleShare = (x, dur) => (x > 1 ? x / dur : x);
// Whether cycle share u lies in a paw's touch-down to lift-off span `ff` (wrapping past the end).
export function inSpan(u, ff, dur) {
  if (!ff) return false;
  const [d0, d1] = ff.map((x) => cycleShare(x, dur));
  return d0 <= d1 ? u >= d0 && u <= d1 : u >= d0 || u <= d1;
}
