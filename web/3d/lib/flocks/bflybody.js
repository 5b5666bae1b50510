// The butterfly's body, pure: the leg measure, the six-legged gait with planted feet solved per
// leg, and the wings' trailing hindwings and flex. Points are [x, y, z] arrays in the model's own
// frame (head +X, up +Y, left wing +Z) unless said to be in the world.
import { clamp, smoothstep as sm } from './flockmath.js';

export const STEPH = 0.055;
export const LIFTH = 0.035;
export const GROUP = Object.freeze({ L: [0, 1, 0, 1], R: [1, 0, 1, 0] });
export const ANT = 1.1;
export const ANTS = 0.3;
export const SLOW = 0.62;
export const SWIDE = 1.35;
export const LSC = 0.85;

const add = (a, b) => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const mul = (a, k) => [a[0] * k, a[1] * k, a[2] * k];
const len = (a) => Math.hypot(a[0], a[1], a[2]);
const norm = (a) => { const l = len(a) || 1; return mul(a, 1 / l); };
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const lerp3 = (a, b, t) => add(a, mul(sub(b, a), t));
export const vec = { add, sub, mul, len, norm, dot, lerp3 };

// One leg's calibration from its hip H, knee K and foot F (model units, full length).
export function legcal(H, K0, F0, { slow = SLOW, swide = SWIDE, old = false } = {}) {
  const K = lerp3(H, K0, LSC), F = lerp3(H, F0, LSC);
  const T0 = old
    ? [H[0] + 0.86 * (F[0] - H[0]), F[1], H[2] + 0.86 * (F[2] - H[2])]
    : [H[0] + 0.86 * (F[0] - H[0]), H[1] + slow * (F[1] - H[1]), H[2] + swide * (F[2] - H[2])];
  return { H, K, F, T0, L1: len(sub(K, H)), L2: len(sub(F, K)), r1: norm(sub(K0, H)), r2: norm(sub(F0, K0)) };
}

// The fourth leg of a side stands behind the third when it can reach there.
export function fourthBehindThird(cals) {
  for (const side of ['L', 'R']) {
    const c2 = cals[side][2], c3 = cals[side][3];
    if (!c2 || !c3) continue;
    const T = [c2.T0[0] - 0.05, c2.T0[1], c3.F[2]];
    if (len(sub(T, c3.H)) <= 0.97 * (c3.L1 + c3.L2)) c3.T0 = T;
  }
  return cals;
}

// The gait's sweep and lift of a leg at gait g: stance for the first 0.6 of its cycle.
export function phaseOf(gait, side, k) {
  const ph = (((gait + GROUP[side][k] * 0.5) % 1) + 1) % 1;
  if (ph < 0.6) return { ph, swing: false, u: 0, sw: 1 - (2 * ph) / 0.6, lift: 0 };
  const u = (ph - 0.6) / 0.4;
  return { ph, swing: true, u, sw: -1 + 2 * sm(u), lift: Math.sin(Math.PI * u) };
}

// Two-bone solve: knee and foot for hip H toward target T; the knee bends up and out.
export function solve2(H, T, L1, L2, side) {
  const dv = sub(T, H), dl = len(dv);
  const u = dl > 1e-9 ? mul(dv, 1 / dl) : [0, -1, 0];
  const d = clamp(dl, Math.abs(L1 - L2) + 0.0001, 0.999 * (L1 + L2));
  let w = [0, 1, side === 'L' ? 0.6 : -0.6];
  w = sub(w, mul(u, dot(w, u)));
  w = len(w) > 1e-9 ? norm(w) : [1, 0, 0];
  const a = (L1 * L1 - L2 * L2 + d * d) / (2 * d), h = Math.sqrt(Math.max(0, L1 * L1 - a * a));
  return { knee: add(add(H, mul(u, a)), mul(w, h)), foot: add(H, mul(u, d)) };
}

// A fresh body record (the per-butterfly part that the gait keeps).
export const makeBody = () => ({ tuck: 1, gait: 0, stepAmt: 0, legs: { L: [{}, {}, {}, {}], R: [{}, {}, {}, {}] }, angH: 89, angP: 89, flex: 0 });

// The gait's clock for one frame. f: {state, walking, turning, turnDir, gaitAdd (points walked),
// turnGait, yv}; scale: points per model unit.
export function stepGait(body, f, dt, scale) {
  if (f.state === 'rest') {
    body.gait += f.gaitAdd * (0.6 / (2 * STEPH * scale * Math.max(0.3, Math.abs(Math.cos(f.yv)))));
    body.gait += f.turnGait || 0;
    const g = ((body.gait % 0.5) + 0.5) % 0.5;
    const finishing = !f.walking && !f.turning && body.stepAmt > 0.05 && g >= 0.1;
    if (finishing) body.gait += 1.6 * dt;
    const want = f.walking || f.turning || finishing ? 1 : 0;
    body.stepAmt += (want - body.stepAmt) * (1 - Math.exp(-8 * dt));
  } else body.stepAmt += (0 - body.stepAmt) * (1 - Math.exp(-8 * dt));
}

// Every leg's foot for one frame. ctx: {state, cals: {L: [...], R: [...]}, toWorld(p), toBody(p),
// edge: {axis 0 or 1, value} in the world or null, scale (world units per model unit), turning,
// turnDir, dt}. Returns {L: [{knee, foot}...], R: [...]} in the model's frame.
export function stepLegs(body, ctx) {
  const st0 = body.stepAmt * (1 - body.tuck);
  const standing = ctx.state === 'rest' || ctx.state === 'lift' || (ctx.state !== 'away' && body.tuck < 0.6);
  const atRest = ctx.state === 'rest';
  const out = { L: [], R: [] };
  for (const side of ['L', 'R']) {
    const sgn = side === 'L' ? 1 : -1;
    for (let k = 0; k < 4; k++) {
      const cal = ctx.cals[side][k];
      const leg = body.legs[side][k];
      if (!cal) { out[side].push(null); continue; }
      const P = phaseOf(body.gait, side, k);
      const dir = ctx.turning && !ctx.walking ? sgn * -ctx.turnDir : 1;
      let T = add(cal.T0, [P.sw * STEPH * st0 * dir, P.lift * LIFTH * st0, 0]);
      const reach = cal.L1 + cal.L2;
      if (!standing) { leg.planted = null; leg.swing = null; leg.quick = null; }
      else if (atRest && P.swing && st0 > 0.02) {
        if (!leg.swing) {
          const from = leg.planted ? ctx.toBody(leg.planted) : (leg.last || T);
          leg.swing = { from, dir };
          leg.planted = null; leg.quick = null;
        }
        const end = add(cal.T0, [STEPH * st0 * leg.swing.dir, 0, 0]);
        T = add(lerp3(leg.swing.from, end, sm(P.u)), [0, P.lift * LIFTH * Math.max(st0, 0.7), 0]);
        leg.last = T;
      } else if (leg.quick) {
        leg.swing = null;
        leg.quick.u = Math.min(1, leg.quick.u + 6 * ctx.dt);
        const end = add(cal.T0, [STEPH * st0 * dir, 0, 0]);
        T = add(lerp3(leg.quick.from, end, sm(leg.quick.u)), [0, Math.sin(Math.PI * leg.quick.u) * 0.7 * LIFTH, 0]);
        leg.last = T;
        if (leg.quick.u >= 1) { leg.quick = null; leg.planted = plantAt(end, cal, ctx, reach); }
      } else {
        if (leg.swing) { leg.swing = null; }
        if (!leg.planted && atRest) leg.planted = plantAt(leg.last || T, cal, ctx, reach);
        if (leg.planted) {
          const B = ctx.toBody(leg.planted);
          if (len(sub(B, cal.H)) > 0.95 * reach) { leg.quick = { from: B, u: 0 }; leg.planted = null; }
          else T = B;
        }
        leg.last = T;
      }
      const fold = [cal.H[0] + 0.05, cal.H[1] - 0.06, cal.H[2] + 0.35 * (cal.F[2] - cal.H[2])];
      T = lerp3(T, fold, body.tuck);
      out[side].push(solve2(cal.H, T, cal.L1, cal.L2, side));
    }
  }
  return out;
}

// A foot put down at body point T, in the world, moved onto the edge when the edge is in reach.
function plantAt(T, cal, ctx, reach) {
  const w = ctx.toWorld(T);
  if (ctx.edge) {
    const hip = ctx.toWorld(cal.H);
    if (Math.abs(ctx.edge.value - hip[ctx.edge.axis]) < 0.9 * reach * ctx.scale) w[ctx.edge.axis] = ctx.edge.value;
  }
  return w;
}

// The wings for one frame: the hindwing trails the forewing in flight, the tips flex against the
// beat. Returns {fore, hind, flex} in degrees.
export function wingsNow(body, ang, dt, resting) {
  body.angH += (ang - body.angH) * (1 - Math.exp(-22 * dt));
  const speed = dt > 0 ? (ang - body.angP) / dt : 0;
  body.angP = ang;
  body.flex += (clamp(-0.006 * speed, -16, 16) - body.flex) * (1 - Math.exp(-30 * dt));
  return { fore: ang, hind: resting ? ang : 0.92 * body.angH + 0.08 * ang, flex: body.flex };
}

// The body's height above its spot in model units, from the lowest point of the mesh: the legs'
// reach drawn at 0.85, the whole height lowered with the stance.
export const feetOf = (minY, slow = SLOW) => (0.04 + (-minY - 0.04) * 0.85) * slow;

// How far a stepping body rises off a top, in points (s the butterfly's size in points).
export const bobOf = (body, s) => body.stepAmt * Math.abs(Math.sin(2 * Math.PI * body.gait)) * 0.005 * s;

// A foot for a leg whose rig has no foot bone: of a mesh's count vertices, those weighted at least
// 0.5 to the knee bone (weight(i)), the one farthest from the hip H; at(i) gives vertex i in the
// model's frame. Null when no vertex is weighted so.
export function meshFoot(H, count, weight, at) {
  let best = null, far = -1;
  for (let i = 0; i < count; i++) {
    if (!(weight(i) >= 0.5)) continue;
    const p = at(i), d = len(sub(p, H));
    if (d > far) { far = d; best = p; }
  }
  return best;
}
