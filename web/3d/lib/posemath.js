// The pose layers' numbers, free of three.js: the level turn's shape, the ear springs, the look
// weight, the paw pins' slack and step lift.
import { clamp, smoothstep } from './petcore.js';

// The level turn for front and hind lowest points: turns the body so both paw pairs stand level.
export function levelFrom(front, hind) {
  if (!front || !hind) return 0;
  const dx = hind[0] - front[0];
  if (Math.abs(dx) < 1e-6) return 0;
  return -Math.atan((hind[1] - front[1]) / dx);
}

// How much of the level turn applies at a yaw: full at the resting yaw, none side-on or head-on.
export function levelShape(yaw, lifeYaw) {
  const s = Math.abs(Math.sin(yaw));
  const S = Math.sin(lifeYaw);
  if (s > S) return Math.cos(yaw) / Math.cos(lifeYaw);
  return smoothstep((s - 0.5) / (S - 0.5));
}

export function levelAt(LV, yaw, lifeYaw) {
  return (Math.sin(yaw) >= 0 ? LV[0] : LV[1]) * levelShape(yaw, lifeYaw);
}

// A still pose holds level when its samples spread little and sit near the resting level.
export function stillLevel(samples, LEVEL) {
  const side = (i) => samples.map((s) => s[i]);
  const spread = Math.max(...[0, 1].map((i) => Math.max(...side(i)) - Math.min(...side(i))));
  const mean = [0, 1].map((i) => side(i).reduce((a, b) => a + b, 0) / samples.length);
  if (spread < 0.025 && Math.abs(mean[0] - LEVEL[0]) <= 0.07 && Math.abs(mean[1] - LEVEL[1]) <= 0.07) return mean;
  return null;
}

export const easeLV = (LV, want, dt) => {
  const k = 1 - Math.exp(-dt / 0.15);
  return [LV[0] + (want[0] - LV[0]) * k, LV[1] + (want[1] - LV[1]) * k];
};

export const EAR_KINDS = {
  hang: { hz: 3.2, damping: 0.25, gain: 1, max: 0.5, tip: 0.8, tipMax: 0.35, inward: 0.15, rise: 0.35 },
  fold: { hz: 4.5, damping: 0.28, gain: 0.7, max: 0.3, tip: 0.6, tipMax: 0.2, inward: 0.1, rise: 0.25 },
  prick: { hz: 10, damping: 0.45, gain: 0.3, max: 0.12, tip: 0.3, tipMax: 0.06, inward: null, rise: null },
  cat: { hz: 7, damping: 0.3, gain: 0.8, max: 0.3, tip: 0.6, tipMax: 0.15, inward: null, rise: null },
};

export const earKind = (k) => EAR_KINDS[k] || EAR_KINDS.prick;

export function earSpringConsts(kind, factor) {
  const K = (2 * Math.PI * kind.hz * factor) ** 2;
  return { K, C: 2 * kind.damping * Math.sqrt(K) };
}

// How much of a head turn drives the ears: a tenth under 3 rad/s, all of it from 5 rad/s.
export function earDrive(rate) {
  if (rate > 25) return null;
  return 0.1 + 0.9 * clamp((rate - 3) / 2, 0, 1);
}

// One spring axis stepped in sub-steps of at most 8 ms; answers [th, w].
export function springStep(th, w, K, C, dt) {
  const n = Math.max(1, Math.ceil(dt / 0.008));
  const h = dt / n;
  for (let i = 0; i < n; i++) {
    w += (-K * th - C * w) * h;
    th += w * h;
  }
  return [th, w];
}

const NO_LOOK = ['Lick', 'Scratching', 'SharpenClaws', 'Attack', 'Eat', 'Drink', 'EatDrink', 'Caress', 'Crouch', 'Jump'];

export function lookWeight({ moving, glance, pose, lookAway, windowGlance, clip }) {
  if (pose === 'air' || pose === 'crouch' || NO_LOOK.some((p) => String(clip || '').startsWith(p))) return 0;
  let w = moving ? (glance ? 0.8 : 0) : pose === 'lie' ? 0.7 : 1;
  if (lookAway && !moving) w = 0.15;
  if (windowGlance) w = Math.max(w, 0.9);
  return w;
}

// A pinned leg near its reach slows the body's turn.
export function pinSlack(dists, leg) {
  let s = 1;
  for (const d of dists) s = Math.min(s, Math.max(0.06, Math.min(1, (1 - d / (0.4 * leg)) / 0.5)));
  return s;
}

export function stepLift(dist, leg, weight) {
  return Math.min(Math.max(0.35 * dist, Math.min(dist, 0.08 * leg)), 0.15 * leg) * Math.sin(Math.PI * weight) ** 2;
}

// Where the drawn body is set down: raised when every paw sinks, lowered when every paw floats.
export function stillSet(paws, line) {
  if (!paws.length) return 0;
  if (paws.every((p) => p < line)) return line - Math.max(...paws);
  if (paws.every((p) => p > line + 1)) return line - Math.min(...paws);
  return 0;
}
