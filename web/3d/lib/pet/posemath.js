// The pose layers' numbers, free of three.js: the level turn's shape, the ear springs, the look
// weight, the paw pins and the scratch reach.
import { clamp, smoothstep } from '../core/petcore.js';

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

// The same step for each axis of a vector pair, in place (the ears step theirs every frame).
export function springVec(th, w, K, C, dt) {
  const n = Math.max(1, Math.ceil(dt / 0.008));
  const h = dt / n;
  for (const k of AXES) {
    let a = th[k];
    let b = w[k];
    for (let i = 0; i < n; i++) {
      b += (-K * a - C * b) * h;
      a += b * h;
    }
    th[k] = a;
    w[k] = b;
  }
}
const AXES = ['x', 'y', 'z'];

const NO_LOOK = ['Lick', 'Scratching', 'SharpenClaws', 'Attack', 'Eat', 'Drink', 'EatDrink', 'Caress', 'Crouch', 'Jump'];

export function lookWeight({ moving, glance, pose, lookAway, windowGlance, clip }) {
  if (pose === 'air' || pose === 'crouch' || NO_LOOK.some((p) => String(clip || '').startsWith(p))) return 0;
  let w = moving ? (glance ? 0.8 : 0) : pose === 'lie' ? 0.7 : 1;
  if (lookAway && !moving) w = 0.15;
  if (windowGlance) w = Math.max(w, 0.9);
  return w;
}

// ---- paw pins ----
// Pins work in the ground frame: x along the line, y up off the ground, z in depth (toward the
// viewer along the tilted view). A pin holds x and z; its height is always the clip's.

export const PIN_FADE = 0.14;
export const STEP_AT = 0.4;

// A pinned leg near its reach slows the body's turn: [distance, leg length] per pinned paw.
export function pinSlack(pairs) {
  let s = 1;
  for (const [d, leg] of pairs) s = Math.min(s, Math.max(0.06, Math.min(1, (1 - d / (STEP_AT * leg)) / 0.5)));
  return s;
}

export function stepLift(dist, leg, weight) {
  return Math.min(Math.max(0.35 * dist, Math.min(dist, 0.08 * leg)), 0.15 * leg) * Math.sin(Math.PI * weight) ** 2;
}

export const pinDecay = (w, dt) => Math.max(0, w - dt / PIN_FADE);

const flat = (a, b) => Math.hypot(a.x - b.x, a.z - b.z);

// Where a paw is put: on its pin while pinned; while its weight fades, from the old place to where
// the clip draws it, up and over; nowhere (the clip's own place) once the weight is gone.
export function stepTarget(pin, clip, w, leg) {
  if (!pin || w <= 0) return null;
  const s = smoothstep((w - 0.15) / 0.7);
  return {
    x: clip.x + (pin.x - clip.x) * s,
    y: clip.y + stepLift(flat(pin, clip), leg, w),
    z: clip.z + (pin.z - clip.z) * s,
  };
}

const newPaw = () => ({ pinned: false, stepping: false, w: 0, pin: null, last: null, depth: 0, known: false });
export const makePins = (n = 4) => ({ paws: Array.from({ length: n }, newPaw), slack: 1 });

function letGo(p) { Object.assign(p, newPaw()); }

// One frame of the pins. In: `on` (walking or turning on the line), `free` (in the air or carried),
// `dt`, per paw the clip's place `clip` {x, y, z} and whether it is `down`, and the leg lengths.
// Answers each paw's target (null: as the clip draws it); the state keeps the slack.
export function pinsFrame(st, { on, free, dt, clip, down, legs }) {
  const none = st.paws.map(() => null);
  if (free || (!on && !st.paws.some((p) => p.w > 0))) {
    st.paws.forEach(letGo);
    st.slack = 1;
    return none;
  }
  // the pet cannot step toward the viewer: the pins ride the planted paws' mean change in depth
  let sum = 0;
  let n = 0;
  st.paws.forEach((p, j) => { if (p.pinned && down[j] && p.known) { sum += clip[j].z - p.depth; n++; } });
  if (n) {
    const dz = sum / n;
    for (const p of st.paws) { if (p.pin) p.pin.z += dz; if (p.last) p.last.z += dz; }
  }
  const targets = st.paws.map((p, j) => {
    const c = clip[j];
    const leg = legs[j];
    if (p.pinned) {
      const d = flat(p.pin, c);
      if (d > leg) letGo(p);
      else if (d > STEP_AT * leg) { p.pinned = false; p.stepping = true; }
    }
    if (!p.pinned && p.pin && p.w > 0) {
      // an old place never trails more than a step behind
      const d = flat(p.pin, c);
      if (d > STEP_AT * leg) {
        const k = (STEP_AT * leg) / d;
        p.pin = { x: c.x + (p.pin.x - c.x) * k, y: p.pin.y, z: c.z + (p.pin.z - c.z) * k };
      }
    }
    if (on && down[j] && !p.stepping) {
      if (!p.pinned) {
        const from = p.w > 0 && p.last ? p.last : c;
        p.pin = { x: from.x, y: c.y, z: from.z };
        p.pinned = true;
      }
      p.w = 1;
    } else {
      p.pinned = false;
      p.w = pinDecay(p.w, dt);
      if (p.w <= 0) { p.stepping = false; p.pin = null; }
    }
    const t = p.pinned ? { x: p.pin.x, y: c.y, z: p.pin.z } : stepTarget(p.pin, c, p.w, leg);
    p.last = t ? { ...t } : { ...c };
    p.depth = c.z;
    p.known = true;
    return t;
  });
  st.slack = pinSlack(st.paws.flatMap((p, j) => (p.pinned ? [[flat(p.pin, clip[j]), legs[j]]] : [])));
  return targets;
}

// ---- the scratch reach ----
export const SCRATCH_GAP = { cat: [5, 3.2], dog: [3, 2.2] };

// How far the reach goes: none while the paw is far from the ear, all of it at the full gap.
export function scratchK(weight, gap, [start, full]) {
  const k = Math.min(1, weight) * smoothstep((start - gap) / (start - full));
  return k < 0.01 ? 0 : k;
}

// The ear's push away from the paw: by the touch, harder when the paw moves fast against the head.
export function earPush(push, k, gap, speed, dt) {
  const touch = k * clamp((1.8 - gap) / 0.8, 0, 1);
  const want = touch * Math.min(1, 0.4 + speed / 5);
  return push + (want - push) * Math.min(1, 12 * dt);
}

// Where the drawn body is set down: raised when every paw sinks, lowered when every paw floats.
export function stillSet(paws, line) {
  if (!paws.length) return 0;
  if (paws.every((p) => p < line)) return line - Math.max(...paws);
  if (paws.every((p) => p > line + 1)) return line - Math.min(...paws);
  return 0;
}
