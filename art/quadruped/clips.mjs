// Every clip a quadruped page asks for, animated in code. Movers plant their paws at the given
// ground speeds: a planted paw moves back at exactly the speed the page moves the body forward.
// The cats' table uses the page's own names; the dogs' table the dog models' names, which the
// dog page reaches through its alias table.
import * as THREE from 'three';
import { LEGS } from './rig.mjs';
import { clone, euler, frac, keys, lerp, mix, smooth, standControls, clamp, resolve } from './motion.mjs';

const TAU = Math.PI * 2;
const rotX = (v, a) => { const c = Math.cos(a), s = Math.sin(a); return [v[0], v[1] * c - v[2] * s, v[1] * s + v[2] * c]; };
const add = (a, b) => a.map((x, i) => x + b[i]);

// Every clip: name -> {len, loop, fn(t) -> controls}. `speeds` are the movers' ground speeds.
export function catClips(rig, rest, speeds, opts = {}) {
  const S0 = standControls(rest);
  const claw = (l) => rest.legs[l].claw.toArray();
  const dir = (l) => rest.legs[l].dir.toArray();
  const hindDir = dir('bL'), frontDir = dir('fL');

  // Converts legs given in their carrier's frame (rel) into model-space targets for this body.
  const bodyFrame = (c) => {
    const body = clone(c);
    const r = rig.bones;
    const pel = new THREE.Quaternion().copy(euler(...c.pelRot));
    const pelPos = rest.pelvis.clone().add(new THREE.Vector3(...c.pel));
    // The chest: the spine's turn adds up joint by joint from the pelvis.
    const names = ['spine_02', 'spine_03', 'spine_04', 'spine_05'];
    let q = pel.clone(), p = pelPos.clone();
    for (const n of names) {
      const b = r[rig.index.get(n)];
      p = p.clone().add(b.offset.clone().applyQuaternion(q));
      q = q.clone().multiply(euler(c.spine[0] / 4, c.spine[1] / 4, c.spine[2] / 4));
    }
    return { body, pel, pelPos, chest: q, chestPos: p };
  };
  const chestRest = rig.bones[rig.index.get('spine_05')].pos;
  // rel legs: [dx, dy, dz] off the rest claw in the carrier's frame, and a foot turn (+ toes down).
  const withLegs = (c, rel) => {
    const f = bodyFrame(c);
    const out = clone(c);
    for (const l of LEGS) {
      if (!rel[l]) continue;
      const [dx, dy, dz, turn = 0] = rel[l];
      const front = l[0] === 'f';
      const q = front ? f.chest : f.pel;
      const o = front ? f.chestPos : f.pelPos;
      const ro = front ? chestRest : rest.pelvis;
      const local = rest.legs[l].claw.clone().add(new THREE.Vector3(dx, dy, dz)).sub(ro);
      const p = local.applyQuaternion(q).add(o);
      const d = new THREE.Vector3(...rotX(dir(l), turn)).applyQuaternion(q);
      out.legs[l] = { p: p.toArray(), f: d.toArray() };
    }
    return out;
  };
  // Lowers the body just enough that every paw target is within its leg's reach (a gait dips
  // where a leg stretches, instead of a paw skidding).
  const legLen = {};
  for (const l of LEGS) {
    const len = (n) => rig.bones[rig.index.get(`${n}_${l}`)].offset.length();
    legLen[l] = { reach: (len('leg') + len('foot')) * 0.985, paw: len('claw'), hip: rig.bones[rig.index.get(`hip_${l}`)].pos };
  }
  const reachNeed = (c0) => {
    const c = clone(c0);
    let total = 0;
    for (let round = 0; round < 3; round++) {
      const f = bodyFrame(c);
      let drop = 0;
      for (const l of LEGS) {
        const front = l[0] === 'f';
        const hip = legLen[l].hip.clone().sub(front ? chestRest : rest.pelvis).applyQuaternion(front ? f.chest : f.pel).add(front ? f.chestPos : f.pelPos);
        const fd = new THREE.Vector3(...c.legs[l].f).normalize();
        const ankle = new THREE.Vector3(...c.legs[l].p).addScaledVector(fd, -legLen[l].paw);
        const dx = ankle.x - hip.x, dz = ankle.z - hip.z, dy = hip.y - ankle.y;
        const R = legLen[l].reach;
        const hh = R * R - dx * dx - dz * dz;
        const need = hh > 0 ? dy - Math.sqrt(hh) : dy;
        drop = Math.max(drop, need);
      }
      if (drop <= 1e-5) break;
      c.pel[1] -= drop;
      total += drop;
    }
    return total;
  };
  const fitReach = (c) => { c.pel[1] -= reachNeed(c); return c; };
  const setLeg = (c, l, p, f) => { c.legs[l] = { p, f: f ?? c.legs[l].f }; return c; };
  const pose = (o, rel = {}) => {
    const c = clone(S0);
    for (const [k, v] of Object.entries(o)) c[k] = Array.isArray(v) ? [...v] : v;
    return withLegs(c, rel);
  };
  const on = (c, fn) => { const x = clone(c); fn(x); return x; };

  // ---- key poses ----------------------------------------------------------------------------
  // how tall the legs are against Dodozir's: a crouch or a sit lowers the body by that share
  const ky = rest.pelvis.y / 0.285;
  const STAND = S0;
  const CROUCH = (() => {
    const c = pose({ pel: [0, -0.1 * ky, -0.012], pelRot: [0.03, 0, 0], spine: [-0.1, 0, 0], neck: [-0.35, 0, 0], head: [-0.05, 0, 0],
      ears: [-0.15, 0.25, 0, -0.15, 0.25, 0], tail: [-0.32, 0, 0.03, 0, 0, 0] });
    for (const l of ['bL', 'bR']) setLeg(c, l, add(claw(l), [0, 0, 0.01]), rotX(hindDir, -0.45));
    for (const l of ['fL', 'fR']) setLeg(c, l, add(claw(l), [0, 0, 0.005]), rotX(frontDir, -0.25));
    return c;
  })();
  const SIT = (() => {
    const c = pose({ pel: [0, -0.195, 0.06], pelRot: [0.9, 0, 0], spine: [-0.62, 0, 0], neck: [0.1, 0, 0], head: [0.02, 0, 0],
      tail: [-0.75, 0.55, 0.05, 0.38, 0, 0] });
    for (const l of ['bL', 'bR']) setLeg(c, l, [rest.legs[l].claw.x * 1.35, 0.012, -0.085], [0, -0.06, 1]);
    for (const l of ['fL', 'fR']) setLeg(c, l, add(claw(l), [0, 0, -0.05]), rotX(frontDir, -0.2));
    return c;
  })();
  const LIE_SIDE = pose({ pel: [0, -0.18, 0.0], pelRot: [0, 0, -1.45], spine: [0.12, 0, 0], neck: [0.25, 0, 0], head: [0.1, -0.3, -0.75],
    ears: [0, 0.1, 0, 0, 0.1, 0], tail: [-0.15, 0, -0.12, 0, 0, 0] },
  { fL: [0.01, 0.07, 0.1, 0.4], fR: [-0.01, 0.1, 0.06, 0.6], bL: [0.01, 0.07, -0.06, 0.3], bR: [-0.01, 0.1, -0.02, 0.4] });
  const LIE_BELLY = (() => {
    const c = pose({ pel: [0, -0.172, 0.02], pelRot: [0.02, 0, 0], spine: [-0.02, 0, 0], neck: [0.25, 0, 0], head: [0.0, 0, 0],
      tail: [-0.15, 0.45, 0.02, 0.25, 0, 0] });
    for (const l of ['fL', 'fR']) setLeg(c, l, add(claw(l), [0, 0.0, 0.11]), [0, -0.08, 1]);
    for (const l of ['bL', 'bR']) setLeg(c, l, [rest.legs[l].claw.x * 1.5, 0.012, -0.1], [0.1 * Math.sign(rest.legs[l].claw.x), -0.05, 1]);
    return c;
  })();
  // Upright against a wall ahead, front paws on it (the brace of the claw sharpening).
  const UPRIGHT = (() => {
    const c = pose({ pel: [0, -0.075, 0.05], pelRot: [1.12, 0, 0], spine: [0.12, 0, 0], neck: [-0.1, 0, 0], head: [0.2, 0, 0],
      ears: [-0.1, 0, 0, -0.1, 0, 0], tail: [-0.6, 0, 0.05, 0, 0, 0] });
    for (const l of ['bL', 'bR']) setLeg(c, l, add(claw(l), [0, 0, 0.07]), rotX(hindDir, -0.25));
    for (const l of ['fL', 'fR']) setLeg(c, l, [rest.legs[l].claw.x, 0.43, 0.2], [0, 0.15, 1]);
    return c;
  })();
  const EXTEND = pose({ pelRot: [0, 0, 0], spine: [0.08, 0, 0], neck: [0.1, 0, 0], head: [0, 0, 0], ears: [-0.35, 0, 0, -0.35, 0, 0],
    tail: [0.05, 0, 0.02, 0, 0, 0] },
  { fL: [0, 0.11, 0.15, -0.5], fR: [0, 0.09, 0.13, -0.5], bL: [0, 0.12, -0.15, 0.9], bR: [0, 0.1, -0.13, 0.9] });
  const TUCK = pose({ pelRot: [0.05, 0, 0], spine: [-0.15, 0, 0], neck: [-0.1, 0, 0], head: [-0.1, 0, 0], ears: [-0.3, 0, 0, -0.3, 0, 0],
    tail: [0.1, 0, 0.1, 0, 0, 0] },
  { fL: [0, 0.1, -0.01, 0.9], fR: [0, 0.09, -0.02, 0.9], bL: [0, 0.11, 0.03, 0.7], bR: [0, 0.1, 0.02, 0.7] });
  const REACH_DOWN = pose({ pelRot: [-0.45, 0, 0], spine: [0.05, 0, 0], neck: [0.2, 0, 0], head: [-0.35, 0, 0], ears: [-0.2, 0, 0, -0.2, 0, 0],
    tail: [-0.35, 0, 0.05, 0, 0, 0] },
  { fL: [0, 0.02, 0.05, -0.2], fR: [0, 0.03, 0.045, -0.2], bL: [0, 0.1, -0.08, 0.8], bR: [0, 0.09, -0.06, 0.8] });
  const REACH_UP = pose({ pel: [0, 0.03, 0.05], pelRot: [1.25, 0, 0], spine: [0.15, 0, 0], neck: [0.1, 0, 0], head: [0.35, 0, 0],
    ears: [-0.2, 0, 0, -0.2, 0, 0], tail: [-0.7, 0, 0.04, 0, 0, 0] },
  { fL: [0, 0.05, 0.09, -0.6], fR: [0, 0.04, 0.08, -0.6], bL: [0, 0.0, -0.06, 0.7], bR: [0, 0.01, -0.05, 0.7] });

  // ---- layers -------------------------------------------------------------------------------
  const breathe = (c, t, amt = 1, per = 2) => { c.spine[0] += 0.012 * amt * Math.sin(TAU * t / per); c.pel[1] += 0.0015 * amt * Math.sin(TAU * t / per); return c; };
  const tailSway = (c, t, amp = 0.12, per = 4, ph = 0) => { c.tail[4] += amp; c.tail[5] = TAU * t / per + ph; return c; };
  const look = (c, yaw, pitch = 0, roll = 0) => { c.head[1] += yaw; c.head[0] += pitch; c.head[2] += roll; c.neck[1] += yaw * 0.35; return c; };
  const earTwitch = (c, t, at, side = 0) => {
    const k = Math.exp(-((t - at) * (t - at)) / 0.004);
    c.ears[side * 3 + 1] += 0.5 * k; c.ears[side * 3] -= 0.2 * k; return c;
  };
  const planted = (c, lean = [0, 0, 0]) => { c.pel = add(c.pel, lean); return c; };

  // ---- gaits --------------------------------------------------------------------------------
  // g: T (cycle), v (speed), duty, phase per leg, lift per end, reach offsets, body settings.
  const gaitRaw = (g) => (t) => {
    const c = clone(g.base ?? STAND);
    const S = g.v * g.T;
    for (const l of LEGS) {
      const front = l[0] === 'f';
      const p = frac(t / g.T + g.phase[l]);
      const ex = S * g.duty;
      const base = claw(l);
      const zc = base[2] + (front ? g.zf : g.zb);
      let z, y = base[1], turn = 0;
      if (p < g.duty) {
        const u = p / g.duty;
        z = zc + ex * (0.5 - u);
        turn = front ? -0.25 * smooth((u - 0.55) / 0.45) : 0.45 * smooth((u - 0.5) / 0.5);
      } else {
        const u = (p - g.duty) / (1 - g.duty);
        // Hermite swing whose ends move with the ground, so lift-off and touch-down do not skid.
        const m = -g.v * (1 - g.duty) * g.T;
        const u2 = u * u, u3 = u2 * u;
        z = (2 * u3 - 3 * u2 + 1) * (zc - ex / 2) + (u3 - 2 * u2 + u) * m + (-2 * u3 + 3 * u2) * (zc + ex / 2) + (u3 - u2) * m;
        y += (front ? g.liftF : g.liftB) * Math.pow(Math.sin(Math.PI * u), 0.7);
        turn = front ? 1.3 * Math.sin(Math.PI * Math.min(1, u * 1.25)) : 0.45 + 0.55 * Math.sin(Math.PI * u) - 0.45 * u;
      }
      const d0 = front ? (g.frontDir ?? frontDir) : (g.hindDir ?? hindDir);
      setLeg(c, l, [base[0] * (g.wide ?? 1), y, z], rotX(d0, turn));
    }
    const ph = TAU * t / g.T;
    c.pel[1] += (g.bob ?? 0.006) * Math.cos(2 * ph) + (g.drop ?? 0);
    c.pel[2] += g.shift ?? 0;
    c.pelRot[0] += (g.pitch ?? 0) + (g.pitchWave ?? 0) * Math.sin(ph + (g.pitchPhase ?? 0));
    c.pelRot[2] += (g.roll ?? 0.03) * Math.sin(ph);
    c.pelRot[1] += (g.yaw ?? 0.04) * Math.sin(ph + 0.5);
    c.spine[0] += (g.flex ?? 0) * Math.sin(ph + (g.flexPhase ?? 0));
    c.spine[1] += (g.turn ?? 0) - (g.yaw ?? 0.04) * 1.5 * Math.sin(ph + 0.5);
    c.head[1] += (g.turn ?? 0) * 1.6;
    c.head[0] += (g.headBob ?? 0.02) * Math.sin(2 * ph + 1);
    c.neck[1] += (g.turn ?? 0) * 0.8;
    c.tail[4] += g.tailWave ?? 0.1; c.tail[5] = ph;
    return c;
  };
  // The dip a stretched leg needs, spread over a window so the body eases down and up again.
  const gait = (g) => {
    const raw = gaitRaw(g);
    return (t) => {
      const c = raw(t);
      let dip = 0;
      for (let k = -4; k <= 4; k++) dip = Math.max(dip, reachNeed(raw(t + (k * g.T) / 24)) * Math.cos((k / 5) * (Math.PI / 2)));
      c.pel[1] -= dip;
      return fitReach(c);
    };
  };
  const walkG = { T: 0.75, v: speeds.Walk_F_IP, duty: 0.58, phase: { bL: 0, fL: 0.75, bR: 0.5, fR: 0.25 }, liftF: 0.045, liftB: 0.04,
    zf: 0.0, zb: 0.005, drop: -0.014, bob: 0.004, tailWave: 0.1, base: on(STAND, (c) => { c.tail = opts.walkTail ?? [-0.7, 0, -0.08, 0, 0, 0]; }) };
  const walkF = gait(walkG);
  const walkL = gait({ ...walkG, v: speeds.Walk_L_IP, turn: 0.22 });
  const walkR = gait({ ...walkG, v: speeds.Walk_R_IP, turn: -0.22 });
  const trot = gait({ T: 0.5, v: speeds.Trot_F_IP, duty: 0.42, phase: { bL: 0, fR: 0.02, bR: 0.5, fL: 0.52 }, liftF: 0.06, liftB: 0.05,
    zf: 0.01, zb: 0.0, drop: -0.018, bob: 0.008, roll: 0.02, tailWave: 0.08,
    base: on(STAND, (c) => { c.tail = [-0.25, 0, -0.04, 0, 0, 0]; c.neck[0] = -0.08; }) });
  // A long crouch stride stands each paw down for less of the cycle, so no stance reaches past the leg.
  const crouchT = opts.crouchCycle ?? 1.208;
  const crouchG = { T: crouchT, v: speeds.Crouch_F_IP, duty: Math.min(0.75, (opts.crouchReach ?? 0.36) / (speeds.Crouch_F_IP * crouchT)), phase: { bL: 0, fL: 0.75, bR: 0.5, fR: 0.25 }, liftF: 0.035, liftB: 0.03,
    zf: 0.015, zb: 0.045, bob: 0.003, roll: 0.02, yaw: 0.03, tailWave: 0.05, headBob: 0.005, hindDir: rotX(hindDir, -0.4),
    base: CROUCH, wide: 1.08 };
  // Phase so that at the stalk time every paw is down: one lands as another is about to lift.
  const stalkAt = 0.414;
  const crouchRaw = gait(crouchG);
  const crouchShift = frac(stalkAt / crouchG.T) - 0;
  const crouchWalk = (t) => crouchRaw(t - crouchShift * crouchG.T + 0.0);
  // a stride too long for the legs spends less of the cycle on each paw (opts.runReach: the longest
  // planted travel, in hind-leg lengths)
  const runDuty = opts.runReach ? Math.min(0.25, (opts.runReach * legLen.bL.reach) / (speeds.Run_F_IP * 0.4)) : 0.25;
  const runG = { T: 0.4, v: speeds.Run_F_IP, duty: runDuty, phase: { bL: 0, bR: 0.1, fL: 0.46, fR: 0.56 }, liftF: 0.08, liftB: 0.07,
    zf: 0.035, zb: -0.02, drop: -0.02, bob: 0.0, pitchWave: 0.12, pitchPhase: 0.9, flex: 0.35, flexPhase: 0.5, roll: 0.01, yaw: 0.01,
    headBob: 0.04, tailWave: 0.06, base: on(STAND, (c) => { c.tail = [0.05, 0, 0.03, 0, 0, 0]; c.ears = [-0.35, 0, 0, -0.35, 0, 0]; c.neck[0] = -0.1; }) };
  // Phased so that no paw's stance runs over the cycle's end (the footfalls read as plain spans).
  const runRaw = gait(runG);
  const run = (t) => runRaw(t - 0.15 * runG.T);

  // ---- still poses and their clips ----------------------------------------------------------
  const idle1 = (t) => { const c = breathe(tailSway(clone(STAND), t, 0.1, 4), t); look(c, 0.08 * Math.sin(TAU * t / 4), 0.03 * Math.sin(TAU * t / 2 + 1)); return earTwitch(c, t, 2.6, 0); };
  const idle2 = (t) => { const c = breathe(tailSway(clone(STAND), t, 0.15, 1.5), t); const k = smooth(t / 0.4) * smooth((3 - t) / 0.5);
    look(c, 0.5 * Math.sin(TAU * t / 1.0) * k, -0.05 * k); return c; };
  const idle3 = (t) => { const c = breathe(tailSway(clone(STAND), t, 0.1, 2), t); const k = Math.sin(Math.PI * clamp(t / 1.6, 0, 1));
    c.head[0] += 0.35 * k; c.neck[0] += 0.2 * k; c.mouth = 0.35 * Math.max(0, Math.sin(Math.PI * clamp((t - 0.35) / 0.9, 0, 1))); c.ears[0] -= 0.1 * k; c.ears[3] -= 0.1 * k; return c; };
  const idle4 = (t) => { const c = breathe(tailSway(clone(STAND), t, 0.08, 3.5), t); const a = keys([[0, [0]], [0.6, [0.7]], [1.6, [0.7]], [2.2, [-0.5]], [3.0, [-0.5]], [3.5, [0]]].map(([x, v]) => [x, { v }]), t).v[0];
    look(c, a, 0.05); return earTwitch(earTwitch(c, t, 1.2, 0), t, 2.5, 1); };
  const stretchBow = on(STAND, (c) => { c.pel[1] += 0.01; c.spine[0] = -0.35; c.neck[0] = 0.2; c.head[0] = 0.15; c.tail = [0.5, 0, 0.15, 0, 0, 0];
    for (const l of ['fL', 'fR']) setLeg(c, l, add(claw(l), [0, 0, 0.065]), rotX(frontDir, -0.6)); });
  const idle5 = (t) => { const k = smooth(t / 0.9) * smooth((3.2 - t) / 0.9); const c = mix(STAND, stretchBow, k); return breathe(tailSway(c, t, 0.06, 3.2), t, 0.5); };
  const idle5loop = (t) => { const c = breathe(tailSway(clone(STAND), t, 0.18, 1.6), t); look(c, 0.25 * Math.sin(TAU * t / 3), 0.12); return c; };
  const idle6 = (t) => { const c = breathe(tailSway(clone(STAND), t, 0.35, 0.75), t); look(c, -0.3 * Math.sin(Math.PI * clamp(t / 3, 0, 1)), -0.3 * Math.sin(Math.PI * clamp(t / 3, 0, 1))); return c; };
  const idle7 = (t) => { const c = breathe(tailSway(clone(STAND), t, 0.1, 3), t); const k = Math.sin(Math.PI * clamp(t / 3, 0, 1));
    look(c, 0.2 * Math.sin(TAU * t / 1.5) * k, 0.35 * k); c.ears[1] += 0.3 * k; c.ears[4] += 0.3 * k; return c; };

  const sitBase = (t, amt = 1) => breathe(tailSway(clone(SIT), t, 0.06, 4), t, amt);
  const sitLoop1 = (t) => { const c = sitBase(t); look(c, 0.1 * Math.sin(TAU * t / 4), 0.04 * Math.sin(TAU * t / 2)); return earTwitch(c, t, 1.3, 1); };
  const sitLoop2 = (t) => { const c = sitBase(t); const k = Math.sin(Math.PI * clamp(t / 3, 0, 1)); look(c, 0.6 * Math.sin(TAU * t / 3) * k, 0.1 * k); return c; };
  const sitLoop3 = (t) => { const c = sitBase(t); const k = Math.sin(Math.PI * clamp(t / 3, 0, 1)); look(c, -0.2 * k, 0.3 * k, 0.25 * k); c.tail[4] += 0.2; c.tail[5] = TAU * t / 1.2; return c; };
  const lieSide1 = (t) => { const c = clone(LIE_SIDE); breathe(c, t, 1.5); c.tail[4] += 0.05; c.tail[5] = TAU * t / 4; return c; };
  const lieSide2 = (t) => { const c = clone(LIE_SIDE); breathe(c, t, 1.2); const k = Math.sin(Math.PI * clamp(t / 4, 0, 1)); c.spine[0] += 0.1 * k; c.head[1] += 0.3 * k; c.tail[4] += 0.15; c.tail[5] = TAU * t / 2; return c; };
  const lieBelly1 = (t) => { const c = clone(LIE_BELLY); breathe(c, t, 1.2); look(c, 0.15 * Math.sin(TAU * t / 4), 0); c.tail[4] += 0.06; c.tail[5] = TAU * t / 4; return c; };
  const crouchLoop1 = (t) => { const c = clone(CROUCH); breathe(c, t, 0.6); c.tail[4] += 0.08; c.tail[5] = TAU * t / 1; return c; };
  const crouchLoop2 = (t) => { const c = clone(CROUCH); const w = Math.sin(TAU * t / 0.4);
    c.pelRot[1] += 0.07 * w; c.pelRot[2] += 0.05 * w; c.pel[0] += 0.004 * w; c.tail[4] += 0.12; c.tail[5] = TAU * t / 0.4;
    c.ears[1] += 0.15; c.ears[4] += 0.15; return c; };

  // Transitions: a key list between still poses, eased.
  const between = (list) => (t) => keys(list, t);
  const LOW = on(CROUCH, (c) => { c.pel[1] -= 0.06; c.spine[0] = 0.0; });
  const sitStart = between([[0, STAND], [0.45, mix(STAND, SIT, 0.5)], [1.0, SIT]]);
  const sitEnd = between([[0, SIT], [0.45, mix(SIT, STAND, 0.6)], [0.9, STAND]]);
  const LIE_SIDE_MID = mix(LIE_BELLY, LIE_SIDE, 0.4);
  const lieSideStart = between([[0, STAND], [0.6, LOW], [1.05, LIE_BELLY], [1.6, LIE_SIDE]]);
  const lieSideEnd = between([[0, LIE_SIDE], [0.5, LIE_SIDE_MID], [0.85, LIE_BELLY], [1.4, STAND]]);
  const lieBellyStart = between([[0, STAND], [0.55, LOW], [1.2, LIE_BELLY]]);
  const lieBellyEnd = between([[0, LIE_BELLY], [0.45, LOW], [1.0, STAND]]);
  const sitToSide = between([[0, SIT], [0.55, LIE_BELLY], [1.0, LIE_SIDE_MID], [1.4, LIE_SIDE]]);
  const sitToBelly = between([[0, SIT], [0.5, mix(SIT, LIE_BELLY, 0.6)], [1.1, LIE_BELLY]]);
  const sideToSit = between([[0, LIE_SIDE], [0.45, LIE_SIDE_MID], [0.8, LIE_BELLY], [1.3, SIT]]);
  const bellyToSit = between([[0, LIE_BELLY], [0.5, mix(LIE_BELLY, SIT, 0.5)], [1.0, SIT]]);
  const crouchStart = between([[0, STAND], [0.5, CROUCH]]);
  const crouchEnd = between([[0, CROUCH], [0.5, STAND]]);

  // ---- grooming, play and meals -------------------------------------------------------------
  const pawUp = (c, l, p, f) => setLeg(c, l, p, f);
  const lick = (t) => {
    const k = smooth(t / 0.5) * smooth((3 - t) / 0.5);
    const c = mix(STAND, on(STAND, (x) => { x.pel[1] -= 0.02; x.pel[2] -= 0.015; x.neck[0] = -0.3; x.head[0] = -0.5; x.head[1] = 0.15; x.head[2] = -0.2; }), k);
    const lift = smooth(t / 0.6) * smooth((3 - t) / 0.6);
    const fr = claw('fR');
    pawUp(c, 'fR', [fr[0] + 0.01 * lift, fr[1] + 0.17 * lift, fr[2] + 0.07 * lift], rotX(frontDir, 1.4 * lift));
    const lap = Math.sin(TAU * t / 0.45) * k;
    c.head[0] += 0.08 * lap; c.mouth = 0.1 * Math.max(0, lap);
    c.pel[0] += 0.012 * lift;
    return tailSway(c, t, 0.1, 3);
  };
  const SCRATCH = (() => {
    const c = clone(SIT);
    c.neck = [-0.15, 0.3, -0.35]; c.head = [-0.1, 0.55, -0.6];
    c.pelRot[2] -= 0.12;
    return c;
  })();
  const scratching = (t) => {
    const k = smooth(t / 0.45) * smooth((2.4 - t) / 0.45);
    const c = mix(SIT, SCRATCH, k);
    const hb = claw('bL');
    const fast = Math.sin(TAU * t / 0.16);
    const up = [0.09, 0.22 + 0.012 * fast, 0.05 + 0.012 * fast];
    setLeg(c, 'bL', [lerp(SIT.legs.bL.p[0], up[0], k), lerp(SIT.legs.bL.p[1], up[1], k), lerp(SIT.legs.bL.p[2], up[2], k)],
      rotX([0, -0.06, 1], -1.2 * k));
    void hb;
    c.ears[0] -= 0.3 * k; c.ears[1] += 0.3 * k;
    return c;
  };
  const sharpenH = (t) => {
    const k = smooth(t / 0.5) * smooth((3 - t) / 0.5);
    const c = mix(STAND, stretchBow, k);
    for (const [l, ph] of [['fL', 0], ['fR', 0.5]]) {
      const s = frac(t / 0.5 + ph);
      const b = claw(l);
      const down = s < 0.6;
      const u = down ? s / 0.6 : (s - 0.6) / 0.4;
      const z = down ? lerp(0.06, -0.02, u) : lerp(-0.02, 0.06, u);
      const y = down ? 0 : 0.04 * Math.sin(Math.PI * u);
      setLeg(c, l, [b[0], b[1] + y * k, b[2] + z * k], rotX(frontDir, (down ? -0.6 : 0.3) * k));
    }
    return tailSway(c, t, 0.15, 1.5);
  };
  const sharpenV = (t) => {
    const k = smooth(t / 0.6) * smooth((4.4 - t) / 0.6);
    const c = mix(STAND, UPRIGHT, k);
    for (const [l, ph] of [['fL', 0], ['fR', 0.5]]) {
      const s = frac((t - 0.6) / 0.55 + ph);
      const b = UPRIGHT.legs[l].p;
      const down = s < 0.65;
      const u = down ? s / 0.65 : (s - 0.65) / 0.35;
      const y = down ? lerp(0.05, -0.04, u) : lerp(-0.04, 0.05, u);
      const z = down ? 0 : -0.03 * Math.sin(Math.PI * u);
      const rake = smooth((t - 0.5) / 0.3) * smooth((4.1 - t) / 0.3);
      const p = [b[0], b[1] + y * rake, b[2] + z * rake];
      const stand = claw(l);
      setLeg(c, l, [lerp(stand[0], p[0], k), lerp(stand[1], p[1], k), lerp(stand[2], p[2], k)], c.legs[l].f);
    }
    return tailSway(c, t, 0.12, 1.8);
  };
  const caressIdle = (t) => { const c = clone(STAND); const w = Math.sin(TAU * t / 3);
    c.spine[0] -= 0.08; c.tail = [-0.9, 0, -0.1, 0, 0.08, TAU * t / 3]; look(c, 0.25 * w, 0.2, -0.25 * w); c.pel[0] += 0.01 * w; c.ears[0] -= 0.15; c.ears[3] -= 0.15; return breathe(c, t, 1, 1.5); };
  const caressSit = (t) => { const c = clone(SIT); const w = Math.sin(TAU * t / 3); look(c, 0.3 * w, 0.25, -0.3 * w); c.ears[0] -= 0.15; c.ears[3] -= 0.15; return breathe(c, t, 1, 1.5); };
  const caressLie = (t) => { const c = clone(LIE_SIDE); const w = Math.sin(TAU * t / 3); c.spine[0] += 0.08 * w; c.head[2] += 0.2 * w; c.tail[4] = 0.1; c.tail[5] = TAU * t / 3;
    c.legs.fR = { ...c.legs.fR, p: add(c.legs.fR.p, [0, 0.02 * (1 + w), 0.02 * w]) }; return breathe(c, t, 1, 1.5); };

  // The mouth at the bowl's reach ahead of the model's centre, down at the food: the lean, crouch
  // and neck that put it there are searched for once.
  const EAT = (() => {
    const goal = { z: (opts.centreZ ?? -0.13) + (opts.reach ?? 0.492), y: opts.mealY ?? 0.075 };
    const make = (dz, dy, np, hp, fz) => on(STAND, (c) => {
      c.pel = [0, dy, dz]; c.pelRot[0] = -0.1; c.spine[0] = -0.3; c.neck = [np, 0, 0]; c.head = [hp, 0, 0];
      c.tail = [-0.1, 0.3, 0.08, 0.1, 0, 0];
      for (const l of ['fL', 'fR']) setLeg(c, l, add(claw(l), [0.004 * Math.sign(claw(l)[0]), 0, fz]), rotX(frontDir, -0.25));
      if (fz > 0) for (const l of ['bL', 'bR']) setLeg(c, l, add(claw(l), [0, 0, fz * 0.6]), hindDir);
    });
    // a body whose centre lies far behind its head steps its front paws toward the bowl
    const step = opts.mealStep ?? 0;
    // (a tall one leans and steps further)
    const dzs = step ? [0.04, 0.07, 0.1, 0.13, 0.16, 0.19, 0.22, 0.25, 0.28, 0.31, 0.34, 0.37, 0.4] : [0.04, 0.07, 0.1, 0.13];
    const fzs = step ? [0, step / 2, step, step * 1.5, step * 2] : [0];
    const dys = step ? [-0.15, -0.11, -0.07, -0.05, -0.03] : [-0.07, -0.05, -0.03];
    const nps = step ? [-0.25, -0.4, -0.55, -0.7, -0.85] : [-0.25, -0.4, -0.55];
    let best = null;
    for (const dz of dzs) for (const dy of dys) for (const np of nps) for (const hp of [-0.8, -0.95, -1.1]) for (const fz of fzs) {
      const c = make(dz, dy, np, hp, fz);
      const r = resolve(rig, c);
      const m = r.pose.worldPos('mouth');
      const err = Math.abs(m.z - goal.z) + Math.abs(m.y - goal.y) + 3 * r.miss;
      if (!best || err < best[0]) best = [err, c];
    }
    return best[1];
  })();
  const eating = (t) => { const c = clone(EAT); const chew = Math.sin(TAU * t / 0.5); c.mouth = 0.12 * Math.max(0, chew); c.head[0] += 0.04 * chew; c.head[1] += 0.08 * Math.sin(TAU * t / 2); return tailSway(c, t, 0.06, 2); };
  const drinking = (t) => { const c = clone(EAT); const lap = Math.sin(TAU * t / 0.25); c.mouth = 0.08 * Math.max(0, lap); c.head[0] += 0.015 * lap; return tailSway(c, t, 0.05, 2); };
  // With a step, each paw is lifted on its way, the hind paws first, as the body follows.
  const stepped = (from, to, len) => {
    const plain = between([[0, from], [len, to]]);
    if (!(opts.mealStep > 0)) return plain;
    return (t) => {
      const c = plain(t);
      for (const [l, t0] of [['bL', 0], ['bR', len / 6], ['fL', len / 3], ['fR', len / 2]].filter(([l]) => from.legs[l].p[2] !== to.legs[l].p[2])) {
        const u = clamp((t - t0) / (len / 2), 0, 1), k = smooth(u);
        const a = from.legs[l].p, b = to.legs[l].p;
        c.legs[l] = { p: [lerp(a[0], b[0], k), lerp(a[1], b[1], k) + 0.035 * Math.sin(Math.PI * u), lerp(a[2], b[2], k)], f: c.legs[l].f };
      }
      return c;
    };
  };
  const eatStart = stepped(STAND, EAT, 0.6);
  const eatEnd = stepped(EAT, STAND, 0.6);

  // ---- strikes ------------------------------------------------------------------------------
  const attackF = (t) => {
    const k = smooth(t / 0.2) * smooth((0.9 - t) / 0.25);
    const c = mix(STAND, on(STAND, (x) => { x.pel = [0, -0.02, -0.03]; x.pelRot[0] = 0.12; x.neck[0] = -0.1; x.head[0] = -0.15; x.ears = [-0.6, 0.3, 0, -0.6, 0.3, 0]; }), k);
    const s = clamp((t - 0.15) / 0.5, 0, 1);
    const fr = claw('fR');
    const arc = [fr[0], fr[1] + 0.13 * Math.sin(Math.PI * Math.min(1, s * 1.3)), fr[2] + 0.09 * Math.sin(Math.PI * s)];
    setLeg(c, 'fR', arc, rotX(frontDir, 0.9 * Math.sin(Math.PI * s)));
    c.tail[4] += 0.2; c.tail[5] = TAU * t / 0.6;
    return c;
  };
  const attackDown = (t) => {
    const k = smooth(t / 0.25) * smooth((1.0 - t) / 0.25);
    const c = mix(STAND, on(STAND, (x) => { x.pel = [0, -0.02, 0.01]; x.pelRot[0] = 0.05; x.spine[0] = -0.12; x.head[0] = -0.4; x.ears = [-0.4, 0.2, 0, -0.4, 0.2, 0]; }), k);
    const fr = claw('fL');
    const raise = keys([[0, { v: [0, 0] }], [0.35, { v: [0.15, 0.04] }], [0.5, { v: [0.0, 0.08] }], [0.8, { v: [0.0, 0.08] }], [1.0, { v: [0, 0] }]], t).v;
    setLeg(c, 'fL', [fr[0], fr[1] + raise[0], fr[2] + raise[1]], rotX(frontDir, 2.5 * raise[0]));
    return c;
  };
  // The crouch strike: the hind paws push the body forward (they slide back while planted, which
  // the page turns into forward travel), the front paws land ahead, the hind paws catch up.
  const LUNGE = 0.2;
  const attackCrouch = (t) => {
    const push = smooth((t - 0.2) / 0.3);
    const c = keys([[0, CROUCH], [0.2, on(CROUCH, (x) => { x.pel[1] -= 0.02; })], [0.45, EXTEND], [0.65, on(STAND, (x) => { x.pel[1] -= 0.05; x.head[0] = -0.3; x.neck[0] = -0.2; })], [1.3, STAND]], t);
    for (const l of ['bL', 'bR']) {
      const b = claw(l);
      const back = -LUNGE * push;
      const step = smooth((t - 0.7) / 0.35);
      const z = b[2] + back * (1 - step);
      const y = b[1] + 0.05 * Math.sin(Math.PI * clamp((t - 0.7) / 0.35, 0, 1)) + (t > 0.45 && t < 0.7 ? 0.05 * Math.sin(Math.PI * (t - 0.45) / 0.25) : 0);
      setLeg(c, l, [b[0], y, z], rotX(hindDir, 0.5 * push * (1 - step)));
    }
    for (const l of ['fL', 'fR']) {
      const b = claw(l);
      const flight = clamp((t - 0.25) / 0.3, 0, 1);
      const land = t >= 0.55;
      const z = land ? b[2] + 0.02 : b[2] - LUNGE * smooth(flight) + (LUNGE + 0.02) * smooth(flight);
      const y = land ? b[1] : b[1] + 0.1 * Math.sin(Math.PI * flight);
      setLeg(c, l, [b[0], y, land ? lerp(b[2] + 0.02, b[2], smooth((t - 0.9) / 0.3)) : z], rotX(frontDir, land ? -0.2 : -0.6 * Math.sin(Math.PI * flight)));
    }
    return c;
  };
  const hitF = (t) => {
    const k = Math.sin(Math.PI * clamp(t / 0.8, 0, 1)) * Math.exp(-t * 1.5);
    const c = clone(STAND);
    c.pel[2] -= 0.015 * k; c.pel[1] -= 0.02 * k; c.pelRot[0] += 0.08 * k; c.head[0] -= 0.4 * k; c.neck[0] -= 0.3 * k;
    c.ears = [-0.7 * k, 0.4 * k, 0, -0.7 * k, 0.4 * k, 0]; c.tail[0] -= 0.5 * k;
    return c;
  };

  // ---- jumps --------------------------------------------------------------------------------
  const GATHER = on(CROUCH, (c) => { c.pel[1] -= 0.03; c.pelRot[0] = 0.05; c.neck[0] = 0; c.head[0] = 0.05; c.ears = [-0.2, 0, 0, -0.2, 0, 0]; });
  const PUSH = (() => {
    const c = on(STAND, (x) => { x.pel = [0, 0.015, 0.04]; x.pelRot[0] = 0.35; x.spine[0] = 0.1; x.head[0] = 0.2; x.tail = [0.0, 0, 0.02, 0, 0, 0]; });
    for (const l of ['bL', 'bR']) setLeg(c, l, add(claw(l), [0, 0, -0.03]), rotX(hindDir, 0.9));
    return withLegs(c, { fL: [0, 0.05, 0.02, 1.0], fR: [0, 0.04, 0.01, 1.0] });
  })();
  const PUSH_UP = withLegs(on(PUSH, (c) => { c.pelRot[0] = 0.75; c.head[0] = 0.5; c.pel[1] += 0.02; }), { fL: [0, 0.04, 0.05, 0.8], fR: [0, 0.03, 0.04, 0.8] });
  const jumpStartF = between([[0, STAND], [0.18, GATHER], [0.32, PUSH], [0.4, PUSH]]);
  const jumpStartPlace = between([[0, STAND], [0.16, GATHER], [0.3, PUSH_UP], [0.35, PUSH_UP]]);
  const LOOK_DOWN = on(GATHER, (c) => { c.neck[0] = -0.5; c.head[0] = -0.6; c.pelRot[0] = -0.05; });
  const PUSH_DOWN = on(PUSH, (c) => { c.pelRot[0] = -0.1; c.head[0] = -0.3; });
  const jumpStartDown = between([[0, STAND], [0.2, LOOK_DOWN], [0.36, PUSH_DOWN], [0.4, PUSH_DOWN]]);
  const airLoop = (a, b, per) => (t) => { const c = mix(a, b, 0.5 - 0.5 * Math.cos(TAU * t / per)); c.tail[4] += 0.1; c.tail[5] = TAU * t / per; return c; };
  // looping air poses: a slow reach in and out, the same at both ends
  const airUp = airLoop(REACH_UP, mix(REACH_UP, PUSH_UP, 0.25), 0.6);
  const airUpF = between([[0, PUSH], [0.3, mix(EXTEND, REACH_UP, 0.45)], [0.7, EXTEND], [1.0, mix(EXTEND, REACH_DOWN, 0.4)]]);
  const airHoriz = between([[0, PUSH], [0.2, EXTEND], [0.45, EXTEND], [0.6, mix(EXTEND, REACH_DOWN, 0.5)]]);
  const airLowF = airLoop(REACH_DOWN, mix(REACH_DOWN, EXTEND, 0.3), 1.0);
  const airHighF = airLoop(TUCK, mix(TUCK, REACH_DOWN, 0.4), 0.8);
  const LAND_SQUAT = on(CROUCH, (c) => { c.pel[1] -= 0.02; c.head[0] = 0.0; c.neck[0] = -0.1; c.tail = [0.2, 0, 0.1, 0, 0, 0]; });
  const jumpLand = between([[0, mix(TUCK, REACH_DOWN, 0.5)], [0.1, on(STAND, (c) => { c.pel[1] -= 0.02; })], [0.22, LAND_SQUAT], [0.5, STAND]]);
  const FRONT_TOUCH = (() => {
    const c = clone(REACH_DOWN);
    for (const l of ['fL', 'fR']) setLeg(c, l, claw(l), frontDir);
    return c;
  })();
  const jumpLandF = between([[0, FRONT_TOUCH], [0.15, on(LAND_SQUAT, (c) => { c.pelRot[0] = -0.15; })], [0.3, LAND_SQUAT], [0.55, STAND]]);
  const jumpLandPlace = between([[0, on(TUCK, (c) => { for (const l of LEGS) setLeg(c, l, add(claw(l), [0, 0.01, 0]), c.legs[l].f); })], [0.18, LAND_SQUAT], [0.45, STAND]]);
  const jumpDown = between([[0, STAND], [0.2, LOOK_DOWN], [0.35, PUSH_DOWN], [0.55, EXTEND], [0.8, REACH_DOWN], [0.88, FRONT_TOUCH], [0.95, LAND_SQUAT], [1.0, LAND_SQUAT]]);
  // A horse's leap off a bank: it gathers on its hocks, head low, and goes out level with its
  // forelegs folded (never rearing); in the air it tops with every leg folded, then reaches down
  // and lands on its front hooves first, a little nose down.
  const BANK_GATHER = (() => {
    const c = pose({ pel: [0, -0.05 * ky, -0.01], pelRot: [0.06, 0, 0], spine: [-0.06, 0, 0], neck: [-0.25, 0, 0], head: [-0.15, 0, 0],
      ears: [-0.2, 0, 0, -0.2, 0, 0], tail: [-0.2, 0, 0.05, 0, 0, 0] });
    for (const l of ['bL', 'bR']) setLeg(c, l, add(claw(l), [0, 0, 0.03]), rotX(hindDir, -0.4));
    for (const l of ['fL', 'fR']) setLeg(c, l, claw(l), rotX(frontDir, -0.15));
    return c;
  })();
  // the hind hooves driving off behind, the forelegs folded up under the chest
  const bankPush = (lift) => {
    const c = pose({ pel: [0, 0.01 * ky, 0.03], pelRot: [0.06, 0, 0], spine: [0.04, 0, 0], neck: [0.05, 0, 0], head: [0.05, 0, 0],
      ears: [-0.35, 0, 0, -0.35, 0, 0], tail: [0.1, 0, 0.03, 0, 0, 0] }, { fL: [0, 0.1, -0.01, 0.9], fR: [0, 0.09, -0.02, 0.9] });
    for (const l of ['bL', 'bR']) setLeg(c, l, add(claw(l), [0, lift, -0.09]), rotX(hindDir, 0.9));
    return c;
  };
  const BANK_TOP = pose({ pel: [0, 0.03 * ky, 0.02], pelRot: [0, 0, 0], spine: [-0.05, 0, 0], neck: [0.1, 0, 0], head: [0, 0, 0],
    ears: [-0.35, 0, 0, -0.35, 0, 0], tail: [0.15, 0, 0.05, 0, 0, 0] },
  { fL: [0, 0.11, -0.01, 0.9], fR: [0, 0.1, -0.02, 0.9], bL: [0, 0.1, -0.05, 0.7], bR: [0, 0.09, -0.04, 0.7] });
  const BANK_REACH = pose({ pel: [0, 0.01 * ky, 0.02], pelRot: [-0.12, 0, 0], spine: [0.04, 0, 0], neck: [0.15, 0, 0], head: [0.1, 0, 0],
    ears: [-0.25, 0, 0, -0.25, 0, 0], tail: [0.05, 0, 0.05, 0, 0, 0] },
  { fL: [0, 0.04, 0.07, -0.2], fR: [0, 0.06, 0.05, -0.2], bL: [0, 0.1, -0.1, 0.8], bR: [0, 0.09, -0.09, 0.8] });
  // one front hoof down (the other just after), the hind legs still trailing
  const BANK_TOUCH = (() => {
    const c = on(BANK_REACH, (x) => { x.pel[1] = -0.01 * ky; x.pelRot[0] = -0.1; });
    const f = withLegs(c, { bL: [0, 0.08, -0.08, 0.7], bR: [0, 0.07, -0.07, 0.7], fR: [0, 0.03, 0.04, -0.1] });
    setLeg(f, 'fL', add(claw('fL'), [0, 0, 0.06]), frontDir);
    return f;
  })();
  const BANK_LANDED = (() => {
    const c = on(LAND_SQUAT, (x) => { x.pelRot[0] = -0.06; x.head[0] = 0.05; });
    for (const l of ['fL', 'fR']) setLeg(c, l, add(claw(l), [0, 0, 0.06]), frontDir);
    return c;
  })();
  const bankStart = between([[0, STAND], [0.22, BANK_GATHER], [0.4, bankPush(0)], [0.5, bankPush(0.05)]]);
  const bankAir = between([[0, bankPush(0)], [0.1, bankPush(0.05)], [0.32, BANK_TOP], [0.55, BANK_REACH], [0.66, BANK_TOUCH], [0.8, BANK_LANDED]]);
  // The hang and pull-up over a top edge (the top at height 0, the wall face just behind the
  // front paws): hanging from the front claws, the body pulls up, the hind paws scramble up the
  // wall and step onto the top, and the pet stands.
  const HANG = (() => {
    const c = pose({ pel: [0, -0.58, 0.23], pelRot: [1.38, 0, 0], spine: [0.05, 0, 0], neck: [0.3, 0, 0], head: [0.25, 0, 0],
      ears: [-0.2, 0, 0, -0.2, 0, 0], tail: [-0.25, 0, 0.02, 0, 0.0, 0] });
    for (const l of ['fL', 'fR']) setLeg(c, l, [claw(l)[0], 0.011, 0.135], [0, -0.5, 1]);
    for (const l of ['bL', 'bR']) setLeg(c, l, [claw(l)[0], -0.44, 0.075], [0, -0.25, 1]);
    return c;
  })();
  const PULL = (() => {
    const c = pose({ pel: [0, -0.3, 0.16], pelRot: [0.95, 0, 0], spine: [-0.1, 0, 0], neck: [0.05, 0, 0], head: [0.0, 0, 0],
      ears: [-0.3, 0, 0, -0.3, 0, 0], tail: [-0.4, 0, 0.05, 0, 0, 0] });
    for (const l of ['fL', 'fR']) setLeg(c, l, [claw(l)[0], 0.011, 0.16], [0, -0.3, 1]);
    for (const l of ['bL', 'bR']) setLeg(c, l, [claw(l)[0], -0.18, 0.09], [0, 0.2, 1]);
    return c;
  })();
  const OVER = (() => {
    const c = on(CROUCH, (x) => { x.pel = [0, -0.09, 0.05]; x.pelRot[0] = 0.1; x.head[0] = 0.0; });
    for (const l of ['fL', 'fR']) setLeg(c, l, [claw(l)[0], 0.011, 0.17], frontDir);
    for (const l of ['bL', 'bR']) setLeg(c, l, add(claw(l), [0, 0, 0.07]), rotX(hindDir, -0.3));
    return c;
  })();
  const pullUp = (t) => {
    const c = keys([[0, HANG], [0.45, mix(HANG, PULL, 0.55)], [0.8, PULL], [1.15, OVER], [1.45, STAND]], t);
    // the hind paws scramble: two quick pushes against the wall on the way up
    if (t > 0.2 && t < 0.9) for (const [l, ph] of [['bL', 0], ['bR', 0.5]]) {
      const s = frac((t - 0.2) / 0.35 + ph);
      c.legs[l].p[1] += 0.03 * Math.sin(Math.PI * s);
      c.legs[l].p[2] -= 0.02 * Math.sin(Math.PI * s);
    }
    return c;
  };
  // The running jump: a gallop stride, the hind paws' last push at 0.333, flight, front paws down
  // at 1.258, hind paws after, running on.
  const jumpRun = (t) => {
    if (t < 0.333) return keys([[0, run(0.12)], [0.2, on(run(0.3), (c) => { c.pel[1] -= 0.02; })], [0.333, PUSH]], t);
    if (t < 1.258) return keys([[0.333, PUSH], [0.6, EXTEND], [1.0, mix(EXTEND, REACH_DOWN, 0.6)], [1.258, FRONT_TOUCH]], t);
    return keys([[1.258, FRONT_TOUCH], [1.34, on(LAND_SQUAT, (c) => { c.pelRot[0] = -0.1; })], [1.5, run(0.12)]], t);
  };

  // ---- sleep, and the dogs' own moves ------------------------------------------------------------
  const SLEEP = on(LIE_SIDE, (c) => { c.neck[0] -= 0.2; c.head[0] -= 0.25; c.head[2] -= 0.1; c.tail = [-0.35, 0, -0.2, 0.25, 0, 0];
    c.ears = [0.1, 0.1, 0, 0.1, 0.1, 0]; });
  const sleepLoop = (t) => { const c = clone(SLEEP); breathe(c, t, 2.2, 3); return c; };
  const sleepStart = between([[0, STAND], [0.6, LOW], [1.1, LIE_BELLY], [1.7, LIE_SIDE], [2.2, SLEEP]]);
  const sleepEnd = between([[0, SLEEP], [0.5, LIE_SIDE], [1.0, LIE_SIDE_MID], [1.35, LIE_BELLY], [1.9, STAND]]);
  const bark = (t) => {
    const c = clone(STAND);
    c.neck[0] += 0.12; c.head[0] += 0.15; c.ears = [-0.25, 0.1, 0, -0.25, 0.1, 0];
    for (const at of [0.25, 0.75]) {
      const u = clamp((t - at) / 0.22, 0, 1), k = Math.sin(Math.PI * u);
      c.mouth += 0.45 * k; c.head[0] += 0.12 * k; c.pel[2] -= 0.006 * k; c.pel[1] += 0.004 * k; c.spine[0] += 0.05 * k;
    }
    const ease = smooth(t / 0.15) * smooth((1.2 - t) / 0.2);
    const base = clone(STAND);
    return tailSway(mix(base, c, ease), t, 0.25, 0.4);
  };
  const DIG = on(STAND, (c) => { c.pel = [0, 0.01, -0.01]; c.pelRot[0] = -0.28; c.spine[0] = 0.05; c.neck[0] = -0.25; c.head[0] = -0.7;
    c.ears = [0.15, 0, 0, 0.15, 0, 0]; c.tail = [0.35, 0, 0.05, 0, 0, 0];
    for (const l of ['fL', 'fR']) setLeg(c, l, add(claw(l), [0, 0, 0.03]), rotX(frontDir, -0.3));
    for (const l of ['bL', 'bR']) setLeg(c, l, add(claw(l), [0, 0, -0.02]), rotX(hindDir, 0.2)); });
  // a front paw scrapes down and back while the other comes forward, twice a cycle
  const digging = (t) => {
    const c = clone(DIG);
    for (const [l, ph] of [['fL', 0], ['fR', 0.5]]) {
      const s = frac(t / 0.5 + ph);
      const b = DIG.legs[l].p;
      const down = s < 0.5;
      const u = down ? s / 0.5 : (s - 0.5) / 0.5;
      const z = down ? lerp(0.05, -0.03, u) : lerp(-0.03, 0.05, u);
      const y = down ? 0 : 0.045 * Math.sin(Math.PI * u);
      setLeg(c, l, [b[0], b[1] + y, b[2] + z], rotX(frontDir, down ? -0.3 : 0.6 * Math.sin(Math.PI * u)));
    }
    c.tail[4] += 0.2; c.tail[5] = TAU * t / 0.5;
    return c;
  };
  const digStart = between([[0, STAND], [0.4, DIG]]);
  const digEnd = between([[0, DIG], [0.45, STAND]]);
  const bite = (t) => {
    const k = smooth(t / 0.2) * smooth((0.8 - t) / 0.25);
    const c = mix(STAND, on(STAND, (x) => { x.pel = [0, -0.015, 0.03]; x.pelRot[0] = -0.05; x.neck[0] = -0.15; x.head[0] = -0.2; x.ears = [-0.5, 0.2, 0, -0.5, 0.2, 0]; }), k);
    const snap = Math.sin(Math.PI * clamp((t - 0.15) / 0.35, 0, 1));
    c.mouth = 0.5 * snap; c.head[0] += 0.15 * snap;
    return c;
  };

  const L = (len, fn, loop = false) => ({ len, fn, loop });
  // Movers swing their legs fast: twice the keys, so planted paws stay put between them.
  const M = (len, fn) => ({ len, fn, loop: true, fps: 60 });
  const table = {
    Idle_1: L(4, idle1, true), Idle_2: L(3, idle2), Idle_3: L(2, idle3), Idle_4: L(3.5, idle4), Idle_5: L(3.2, idle5),
    Idle_5_loop: L(3, idle5loop, true), Idle_6: L(3, idle6), Idle_7: L(3, idle7),
    Walk_F_IP: M(walkG.T, walkF), Walk_L_IP: M(walkG.T, walkL), Walk_R_IP: M(walkG.T, walkR),
    Trot_F_IP: M(0.5, trot), Crouch_F_IP: { ...M(crouchG.T, crouchWalk), keys: [stalkAt] }, Run_F_IP: M(runG.T, run),
    Sit_start: L(1.0, sitStart), Sit_loop_1: L(4, sitLoop1, true), Sit_loop_2: L(3, sitLoop2), Sit_loop_3: L(3, sitLoop3), Sit_end: L(0.9, sitEnd),
    Lie_side_start: L(1.6, lieSideStart), Lie_side_loop_1: L(4, lieSide1, true), Lie_side_loop_2: L(4, lieSide2), Lie_side_end: L(1.4, lieSideEnd),
    Lie_belly_start: L(1.2, lieBellyStart), Lie_belly_loop_1: L(4, lieBelly1, true), Lie_belly_end: L(1.0, lieBellyEnd),
    Trans_Sit_LieSide: L(1.4, sitToSide), Trans_Sit_LieBelly: L(1.1, sitToBelly), Trans_LieSide_Sit: L(1.3, sideToSit), Trans_LieBelly_Sit: L(1.0, bellyToSit),
    CrouchIdle_start: L(0.5, crouchStart), CrouchIdle_loop_1: L(2, crouchLoop1, true), CrouchIdle_loop_2: L(1.2, crouchLoop2, true), CrouchIdle_end: L(0.5, crouchEnd),
    Lick: L(3, lick), Scratching: L(2.4, scratching), SharpenClaws_Horiz: L(3, sharpenH), SharpenClaws_Vert: L(4.4, sharpenV),
    Caress_idle: L(3, caressIdle, true), Caress_sit: L(3, caressSit, true), Caress_lie: L(3, caressLie, true),
    Eating: L(2, eating, true), Drinking: L(2, drinking, true), EatDrink_start: L(0.6, eatStart), EatDrink_end: L(0.6, eatEnd),
    Attack_F: L(0.9, attackF), Attack_down: L(1.0, attackDown), Attack_Crouch_IP: L(1.3, attackCrouch), Hit_F: L(0.8, hitF),
    JumpStart_F_IP: L(0.4, jumpStartF), JumpStart_place_IP: L(0.35, jumpStartPlace), JumpStart_Down_IP: L(0.4, jumpStartDown),
    JumpAir_up: L(0.6, airUp, true), JumpAir_up_F: L(1.0, airUpF), JumpAir_horiz: L(0.6, airHoriz), JumpAir_low_F: L(1.0, airLowF, true),
    JumpAir_low: L(1.0, airLowF, true), JumpAir_high_F: L(0.8, airHighF, true),
    JumpLand: L(0.5, jumpLand), JumpLand_F_IP: L(0.55, jumpLandF), JumpLand_Place: L(0.45, jumpLandPlace), JumpDown: L(1.0, jumpDown),
    JumpUp3_end_IP: L(1.45, pullUp), JumpRun_IP: L(1.5, jumpRun),
  };
  if (opts.bankLeap) Object.assign(table, { JumpStart_bank: L(0.5, bankStart), JumpAir_bank: L(0.8, bankAir) });
  if (opts.family === 'dog') {
    const dog = {};
    for (const [name, clip] of Object.entries(table)) {
      if (DOG_DROPS.has(name)) continue;
      dog[DOG_NAMES[name] ?? name] = clip;
    }
    return Object.assign(dog, {
      Bark: L(1.2, bark), Attack_Bite: L(0.8, bite),
      Digging_start: L(0.4, digStart), Digging_loop: L(1.0, digging, true), Digging_end: L(0.45, digEnd),
      Lie_Sleep_start: L(2.2, sleepStart), Lie_Sleep_loop: L(6, sleepLoop, true), Lie_Sleep_end: L(1.9, sleepEnd),
    });
  }
  if (opts.sleep) {
    Object.assign(table, { Lie_side_sleep_start: L(2.2, sleepStart), Lie_side_sleep: L(6, sleepLoop, true), Lie_side_sleep_end: L(1.9, sleepEnd) });
  }
  return table;
}

// The dog models' clip names for the moves the cats name the page's way.
export const DOG_NAMES = {
  Walk_R_IP: 'Walk_R_RM',
  Sit_start: 'Sitting_start', Sit_loop_1: 'Sitting_loop_1', Sit_loop_2: 'Sitting_loop_2', Sit_end: 'Sitting_end',
  Lie_side_start: 'Lie_start', Lie_side_loop_1: 'Lie_loop_1', Lie_side_end: 'Lie_end',
  CrouchIdle_start: 'Crouch_Idle_start', CrouchIdle_loop_1: 'Crouch_Idle_loop_1', CrouchIdle_loop_2: 'Crouch_Idle_loop_2', CrouchIdle_end: 'Crouch_Idle_end',
  Eating: 'Eat_loop', Drinking: 'Drink_loop',
  JumpAir_up: 'JumpAir_Up', JumpAir_up_F: 'JumpAir_Up_F', JumpAir_horiz: 'JumpAir_Horiz', JumpUp3_end_IP: 'JumpUp_End_IP',
  JumpStart_place_IP: 'JumpStart_Place', Attack_Crouch_IP: 'Attack_J', JumpRun_IP: 'Jump_Run_IP',
};
// Cat moves a dog has no clip of: the page plays its alias or chain in their place.
const DOG_DROPS = new Set(['Sit_loop_3', 'Lie_side_loop_2', 'Trans_Sit_LieSide', 'Trans_Sit_LieBelly', 'Trans_LieSide_Sit', 'Trans_LieBelly_Sit',
  'Lick', 'SharpenClaws_Horiz', 'SharpenClaws_Vert', 'Caress_idle', 'Caress_sit', 'Caress_lie', 'Attack_down', 'JumpAir_low']);

export const STALK_AT = 0.414;
