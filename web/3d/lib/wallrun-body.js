// The wall run's body: what is measured once on the pet's own clips (the catch track the pull-up
// is paced by, the pelvis's place in the run and standing, the start clip's crouch), where the
// feet point goes so the pelvis is drawn on the motion's path, and the paw hook that holds paws
// on the wall and keeps them out of the window and above the floor.
import * as THREE from './three.module.js';
import { TAIL, newTail, stepTail, wrap } from './tailrig.js';
import { headDip } from './wallrun-down.js';

const LEGS = ['FL', 'FR', 'HL', 'HR'];
const smooth121 = (a) => a.map((v, i) => (a[Math.max(0, i - 1)] + 2 * v + a[Math.min(a.length - 1, i + 1)]) / 4);
const runMin = (a) => { let m = Infinity; return a.map((v) => (m = Math.min(m, v))); };
const runMax = (a) => { let m = -Infinity; return a.map((v) => (m = Math.max(m, v))); };
const clamp = (v, a, b) => Math.max(a, Math.min(b, v));
const mean = (ps) => {
  const ok = ps.filter(Boolean);
  if (!ok.length) return null;
  return ok.reduce((s, p) => s.add(p), new THREE.Vector3()).multiplyScalar(1 / ok.length);
};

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

// The share of the run cycle [0, 1) a clip stands at; a footfall time as such a share (the block
// gives shares, a time past 1 is in seconds of the clip).
export function cyclePhase(a) {
  const dur = a.getClip().duration || 1;
  return { u: (((a.time % dur) + dur) % dur) / dur, dur };
}
export const cycleShare = (x, dur) => (x > 1 ? x / dur : x);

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

export function measureBody({ S, climb, pet, st, clips }) {
  const out = { ok: false, tracks: {}, note: '' };
  const K = climb.keyPoses || {};
  if (!K.idle || !K.idle.spine) { out.note = 'no standing pose'; return out; }
  const hip = pet.hip;
  const body = pet.body;
  const N = st('track');
  const len = (name) => { const a = S.act(name); return a ? a.getClip().duration : 0; };
  const sampleRun = (name, n, from = 0, to = len(name)) => {
    const ps = [];
    for (let k = 0; k <= n; k++) {
      const t = from + ((to - from) * k) / n;
      const p = climb.samplePose(name, t);
      if (!p) return null;
      ps.push({ t, spine: p.spine ? p.spine.clone() : null, claws: p.claws.map((c) => (c ? c.clone() : null)), head: p.head ? p.head.clone() : null });
    }
    return ps;
  };
  const proj = (p, d, q = 0) => climb.proj(p, d, q);
  out.idleSpine = K.idle.spine.clone();
  // the shoulders (the front legs' tops) standing, for the horse's prop as it lands
  const fore = K.idle.bones ? mean([K.idle.bones.hip_fL, K.idle.bones.hip_fR]) : null;
  out.shoulderUp = fore ? proj(fore, 1, 0).y : 0;
  const lineP = fore ? proj(fore, 1, 0).sub(proj(K.idle.spine, 1, 0)) : null;
  out.lineStand = lineP ? Math.atan2(lineP.y, lineP.x) : null;
  out.idleClaws = K.idle.claws.map((c) => (c ? c.clone() : null));

  // the run: where the pelvis rides over the feet, and how far the head reaches from it
  const run = sampleRun(clips.run, 8, 0, len(clips.run) * (7 / 8));
  if (run) {
    out.runSpine = mean(run.map((r) => r.spine));
    out.headOut = Math.max(0, ...run.map((r) => (r.head && r.spine ? r.head.distanceTo(r.spine) : 0)));
  } else { out.runSpine = out.idleSpine.clone(); out.headOut = pet.height * 0.5; }

  // a family with one leap clip: where its start clip's use ends and when the leap clip leaves the
  // ground, tops and comes down
  const oneLeap = clips.air && !clips.airUp && !clips.airTop && !clips.airDown;
  if (oneLeap && K.idle.claws.every(Boolean)) {
    const scanOf = (name) => {
      const ps = [];
      const T = len(name);
      for (let k = 0; k <= Math.ceil(T / st('scan') - 1e-6); k++) {
        const p = climb.samplePose(name, Math.min(T, k * st('scan')));
        if (!p || !p.spine || !p.claws.every(Boolean)) return null;
        ps.push({ t: Math.min(T, k * st('scan')), pelvis: proj(p.spine, 1).y, paws: p.claws.map((c) => proj(c, 1).y) });
      }
      return ps;
    };
    const start = scanOf(clips.start);
    const air = scanOf(clips.air);
    if (start && air) out.leap = leapTimes({ start, air, stand: K.idle.claws.map((c) => proj(c, 1).y), off: st('offGround') * pet.legHind });
  }
  // the start clip's crouch: the pelvis nearest the hind paws, before its use ends
  const start = sampleRun(clips.start, N, 0, out.leap ? out.leap.startEnd : len(clips.start));
  if (start) {
    let best = Infinity;
    for (const s of start) {
      const hind = mean(s.claws.slice(2));
      const dist = hind && s.spine ? s.spine.distanceTo(hind) : Infinity;
      if (dist < best) { best = dist; out.crouchT = s.t; }
    }
    out.startLen = len(clips.start);
  }

  // the catch: the pull-up over the top, one track per facing
  const dur = len(clips.catch);
  if (dur > 0) {
    const scan = sampleRun(clips.catch, N);
    const hangOf = (s, d, endFront) => {
      const fy = (proj(s.claws[0], d).y + proj(s.claws[1], d).y) / 2 - endFront;
      return proj(s.spine, d).y - Math.max(0, fy);
    };
    for (const d of [1, -1]) {
      const endS = scan[N];
      if (!endS.spine || !endS.claws[0] || !endS.claws[2]) continue;
      const frontEnd = (proj(endS.claws[0], d).y + proj(endS.claws[1], d).y) / 2;
      let t0 = 0;
      let low = Infinity;
      for (const s of scan) { const h = hangOf(s, d, frontEnd); if (h < low - 0.5) { low = h; t0 = s.t; } }
      const samples = sampleRun(clips.catch, N, t0, dur);
      const times = samples.map((s) => s.t);
      const fy = samples.map((s) => (proj(s.claws[0], d).y + proj(s.claws[1], d).y) / 2 - frontEnd);
      let fm = runMin(fy.map((v) => Math.max(0, v)));
      fm = smooth121(smooth121(fm));
      fm[fm.length - 1] = 0;
      fm = runMin(fm);
      const hindEnd = (proj(endS.claws[2], d).y + proj(endS.claws[3], d).y) / 2;
      let adv = samples.map((s, k) => {
        const hx = Math.min(d * proj(s.claws[2], d).x, d * proj(s.claws[3], d).x);
        const hy = Math.max(0, (proj(s.claws[2], d).y + proj(s.claws[3], d).y) / 2 - hindEnd);
        return -hx + st('over') * body * (1 - clamp((fm[k] - hy) / hip, 0, 1));
      });
      adv = runMax(smooth121(smooth121(adv)));
      const py = samples.map((s) => proj(s.spine, d).y);
      const sx = samples.map((s) => d * proj(s.spine, d).x);
      const g = py.map((y, k) => y - fm[k]);
      const gm = runMax(g);
      let pushK = fm.findIndex((v) => v < fm[0] / 2);
      if (pushK < 0) pushK = N;
      let upK0 = fm.findIndex((v) => v < st('up') * hip);
      upK0 = Math.min(N, Math.max(pushK + 1, upK0 < 0 ? N : upK0));
      const { upK, eased, nat } = upPoint({ gm, times, upK0, stop: st('stop') * pet.speed });
      const tOf = (k) => times[Math.min(N, Math.max(0, k))];
      const span = Math.max(1e-3, tOf(upK0) - t0);
      const idleX = d * proj(out.idleSpine, d).x;
      out.tracks[d] = {
        dur, t0, N, times, fm, adv, sx, g, gm, spines: samples.map((s) => s.spine), pushT: tOf(Math.max(1, pushK)), upT: tOf(upK), rise: fm[0] / span, nat, eased,
        shift: sx[N] - idleX,
        timeAt: (h) => {
          if (h <= gm[0]) return t0;
          for (let k = 1; k <= N; k++) if (gm[k] >= h) return times[k - 1] + ((times[k] - times[k - 1]) * (h - gm[k - 1])) / Math.max(1e-6, gm[k] - gm[k - 1]);
          return dur;
        },
      };
    }
  }
  // how far the body is brought in to the wall so every leg still reaches it
  out.short = legShort({ climb, pet, run: clips.run, dur: len(clips.run) });
  out.sink = Math.min(st('sink') * hip, Math.max(0, ...out.short));
  const idle = S.act(clips.idle);
  if (idle) { S.mixer.stopAllAction(); idle.reset(); idle.setEffectiveWeight(1); idle.play(); S.mixer.update(0); }
  // how each foot lies standing, in the body's own frame
  out.footLie = idle && S.model ? footLie(S.model) : [null, null, null, null];
  out.ok = !!(out.tracks[1] && out.tracks[-1]);
  const tr = out.tracks[1];
  out.note = out.ok
    ? `catch t0 ${tr.t0.toFixed(2)} of ${tr.dur.toFixed(2)} s, push ${tr.pushT.toFixed(2)}, up ${tr.upT.toFixed(2)}, hang ${tr.fm[0].toFixed(1)} pt, head ${out.headOut.toFixed(1)} pt, sink ${out.sink.toFixed(1)} pt (legs short ${out.short.map((v) => v.toFixed(1)).join(' ')})`
    : 'no catch clip';
  const L = out.leap;
  if (L) out.note += `; leap: start used to ${L.startEnd.toFixed(2)} s${L.startOff ? '' : ' (its paws never leave: all of it)'}, leave ${L.leave.toFixed(2)}, top ${L.top.toFixed(2)}, land ${L.land.toFixed(2)}${L.airOff ? '' : ' (its paws never leave: held at its top)'}`;
  // the pelvis over the feet for facing d, lean q: running or standing
  out.pelvisOff = (d, q, standing = false) => proj(standing ? out.idleSpine : out.runSpine, d, q);
  return out;
}

// Each foot bone's turn relative to the model, as the model stands posed now.
const footOf = (model, i) => model.getObjectByName(`foot_${LEG_BONES[i]}`);
function footLie(model) {
  model.updateMatrixWorld(true);
  const inv = model.getWorldQuaternion(new THREE.Quaternion()).invert();
  return [0, 1, 2, 3].map((i) => { const b = footOf(model, i); return b ? inv.clone().multiply(b.getWorldQuaternion(new THREE.Quaternion())) : null; });
}

// How far each leg falls short of the ground through its contact in the run: at 7 times from
// touch-down to lift-off (shares of the cycle, wrapping past its end) the claw is put on the
// ground under it (the feet line, as the standing pose's paws give it, plus the paw's own planted
// height) and the hip-to-target distance taken against the leg's length.
const LEG_BONES = ['fL', 'fR', 'bL', 'bR'];
export function legShort({ climb, pet, run, dur }) {
  const idle = climb.keyPoses && climb.keyPoses.idle;
  const ground = (i) => pet.ground[LEGS[i]] || 0;
  const feet = idle ? idle.claws.map((c, i) => (c ? c.y - ground(i) : null)).filter((y) => y !== null) : [];
  if (!feet.length || !(dur > 0)) return [0, 0, 0, 0];
  const feetY = feet.reduce((a, b) => a + b, 0) / feet.length;
  return LEGS.map((L, i) => {
    const ff = pet.footfalls[L];
    if (!ff) return 0;
    const [d0, d1] = ff.map((x) => cycleShare(x, dur));
    const span = d1 >= d0 ? d1 - d0 : d1 + 1 - d0;
    let worst = 0;
    for (let k = 0; k < 7; k++) {
      const u = (d0 + (span * k) / 6) % 1;
      const p = climb.samplePose(run, u * dur);
      const b = p && ['hip', 'leg', 'foot', 'claw'].map((n) => p.bones[`${n}_${LEG_BONES[i]}`]);
      if (!b || b.some((v) => !v)) return 0;
      const len = b[0].distanceTo(b[1]) + b[1].distanceTo(b[2]) + b[2].distanceTo(b[3]);
      worst = Math.max(worst, b[0].distanceTo(b[3].clone().setY(feetY + ground(i))) - len);
    }
    return worst;
  });
}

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

// The paw hook: each frame of a move, after the clip has posed the body.
export function makePawHook(K) {
  const { S, climb, pet, st, clips } = K;
  let holds = [null, null, null, null];
  const spent = [false, false, false, false];
  const v = new THREE.Vector3();
  const groundOf = (i) => pet.ground[LEGS[i]] || 0;
  const downNow = (i) => {
    const a = S.clipAct(clips.run);
    if (!a || !a.isScheduled || !a.isScheduled()) return false;
    const { u, dur } = cyclePhase(a);
    const ff = pet.footfalls[LEGS[i]];
    if (!ff) return false;
    const [d0, d1] = ff.map((x) => cycleShare(x, dur));
    return d0 <= d1 ? u >= d0 && u <= d1 : u >= d0 || u <= d1;
  };
  // A hold on the wall: the camera sees no depth, so the claw keeps its own depth where the leg
  // reaches it from there and comes in toward the hip's as far as the leg needs.
  const wallDepth = (i, p) => {
    const L = climb.legOf(i);
    if (!L) return p;
    const r = Math.hypot(p.x - L.hip.x, p.y - L.hip.y);
    const dz = Math.sqrt(Math.max(0, L.len * L.len - r * r));
    p.z = L.hip.z + clamp(p.z - L.hip.z, -dz, dz);
    return p;
  };
  // out of the solid: the window's corner below its top, and the floor; `other` takes the longer
  // way out of the corner. `cornered` says whether the last call moved the point out of it.
  let cornered = false;
  const outOf = (p, i, m, band = st('tol'), other = false) => {
    const plan = m.plan;
    const d = m.d;
    const wallLine = (m.wallLine ?? plan.wallX) - d * groundOf(i);
    const topLine = plan.topY + 2 + groundOf(i);
    const floorLine = S.scr.floor + 2 + groundOf(i);
    // the screen edge is a wall with no top: only the floor is solid under it
    cornered = false;
    if (plan.kind !== 'edge') {
      const deep = d * (p.x - wallLine);
      const under = topLine - p.y;
      if (deep > 0 && under > st('tol')) {
        if ((deep <= under) !== other) p.x = wallLine; else p.y = topLine;
        cornered = true;
      }
    }
    if (p.y < floorLine - band) p.y = floorLine;
    return p;
  };
  // Bends on top of the clip, undone next frame where the clip did not write the bone again.
  const bent = [];
  const undo = () => { for (const r of bent) if (r.b.quaternion.equals(r.after)) r.b.quaternion.copy(r.before); bent.length = 0; };
  const q = new THREE.Quaternion();
  const bend = (b, axisWorld, ang) => {
    if (!b || !b.parent || Math.abs(ang) < 1e-5) return;
    const before = b.quaternion.clone();
    const ax = axisWorld.clone().applyQuaternion(b.parent.getWorldQuaternion(q).invert()).normalize();
    b.quaternion.premultiply(new THREE.Quaternion().setFromAxisAngle(ax, ang));
    b.updateMatrixWorld(true);
    bent.push({ b, before, after: b.quaternion.clone() });
  };
  const bone = (n) => S.model && S.model.getObjectByName(n);
  const tails = ['Tail_01', 'Tail_02', 'Tail_03', 'tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05'];
  const lag = { e: 0, de: 0, vy: null };
  // The head's dip in the build-up, and the tail and head lagging behind the jump's pushes.
  function bends(m) {
    const ph = m.phase;
    const screenN = new THREE.Vector3(0, 0, 1);
    if (m.dip) { const b = bone('neck'); bend(b, screenN, (-m.d * m.dip * Math.PI) / 180); }
    if (!['coil', 'spring', 'flight', 'touch'].includes(ph)) { lag.e = 0; lag.de = 0; lag.vy = null; return; }
    const dt = Math.max(1e-3, S.dt || 1 / 30);
    const vy = m.vel ? m.vel.y : 0;
    const acc = lag.vy === null ? 0 : (vy - lag.vy) / dt;
    lag.vy = vy;
    const w = st('lagRate') / (K.slow || 1);
    lag.de += (-acc - 2 * st('lagDamp') * w * lag.de - w * w * lag.e) * dt;
    lag.e += lag.de * dt;
    const a = -Math.max(-1, Math.min(1, lag.e / pet.height));
    const side = new THREE.Vector3(1, 0, 0).transformDirection(S.model.matrixWorld);
    const tb = st('tailRig') ? [] : tails.map(bone).filter(Boolean);
    for (const b of tb) bend(b, side, (a * st('lagTail')) / tb.length);
    for (const n of ['neck', 'head']) bend(bone(n), side, (a * st('lagHead')) / 2);
  }

  // Planted on a top: each paw from where it touched to where the standing pose puts it once the
  // slide stops, the hind ones swung in on an arc, the second of each pair a little later.
  const smooth = (u) => { const w = clamp(u, 0, 1); return w * w * (3 - 2 * w); };
  function plantPaws(m, claws) {
    const pl = m.plant;
    const t = S.clock - pl.t0;
    for (let i = 0; i < 4; i++) {
      const c = claws[i];
      if (!c || !pl.from[i] || !pl.to[i]) continue;
      const hind = i >= 2;
      const u = smooth((t - (i % 2 ? st('plantPair') : 0)) / (hind ? st('plantHind') : st('plantFore')));
      const a = pl.from[i];
      const b = pl.to[i];
      v.set(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u + (hind ? st('plantLift') * pet.height * Math.sin(Math.PI * u) : 0), c.z);
      outOf(v, i, m, 0);
      const foot = footOf(S.model, i);
      const lie = K.body.footLie && K.body.footLie[i];
      if (!foot || !lie || !foot.parent) { climb.pawReach(i, v.clone()); continue; }
      // the foot turned toward how it lies standing by the same share, the leg above it reaching
      const from = foot.getWorldQuaternion(new THREE.Quaternion());
      const to = S.model.getWorldQuaternion(new THREE.Quaternion()).multiply(lie);
      const want = from.slerp(to, u);
      const upper = [foot.parent, foot.parent.parent].filter((b) => b && b.isBone);
      climb.keepBones([foot]);
      for (let pass = 0; pass < 3; pass++) {
        foot.quaternion.copy(foot.parent.getWorldQuaternion(new THREE.Quaternion()).invert().multiply(want));
        foot.updateMatrixWorld(true);
        climb.pawReach(i, v.clone(), null, upper);
      }
      foot.quaternion.copy(foot.parent.getWorldQuaternion(new THREE.Quaternion()).invert().multiply(want));
      foot.updateMatrixWorld(true);
    }
  }

  // After a kick the tail stays inside the screen edge: bent in the screen's plane, down first,
  // the other way whenever a pass made it worse.
  const tailChain = () => tails.map(bone).filter(Boolean);
  function tailIn(m) {
    const tb = tailChain();
    if (!tb.length) return;
    const d = m.d;
    const edge = m.plan.wallX;
    const w = new THREE.Vector3();
    const tip = new THREE.Vector3();
    const screenN = new THREE.Vector3(0, 0, 1);
    const points = () => {
      const ps = tb.map((b) => b.getWorldPosition(new THREE.Vector3()));
      const last = tb.at(-1);
      const prev = tb.length > 1 ? ps.at(-2) : last.parent.getWorldPosition(w);
      tip.copy(ps.at(-1)).sub(prev).add(ps.at(-1));
      return [...ps, tip.clone()];
    };
    const fault = (ps) => Math.max(0, ...ps.map((p) => d * (p.x - edge)));
    let sign = -d;
    let worst = fault(points());
    const n = tb.length;
    for (let pass = 0; pass < 8 && worst >= st('tol'); pass++) {
      const ps = points();
      const root = ps[0];
      const lever = Math.max(1, ...ps.map((p) => p.distanceTo(root)));
      const ang = Math.min(0.3, worst / lever) * sign;
      for (const b of tb) bend(b, screenN, (2 / (n + 1)) * ang);
      const now = fault(points());
      if (now > worst) sign = -sign;
      worst = now;
    }
    m.tailFault = worst;
  }

  // The horse's shoulders as it lands on the floor: held over a soft floor at `prop` of their
  // standing height, braked so they come down to it evenly; where the pose puts them lower the
  // body is turned nose up about the pelvis (secant steps on the lean, the closest kept).
  let propHeld = null;
  const foreTop = () => {
    const a = bone('hip_fL');
    const b = bone('hip_fR');
    return a && b ? (a.getWorldPosition(new THREE.Vector3()).y + b.getWorldPosition(new THREE.Vector3()).y) / 2 : null;
  };
  const lean = (q, P) => {
    climb.pitch = q;
    climb.applyBody();
    S.holder.updateMatrixWorld(true);
    const now = bone('Spine_base').getWorldPosition(new THREE.Vector3());
    S.holder.position.x += P.x - now.x;
    S.holder.position.y += P.y - now.y;
    S.holder.updateMatrixWorld(true);
  };
  // The body line (pelvis to shoulders) nose down from its standing angle, as drawn.
  const noseDownNow = (f) => {
    const a = bone('Spine_base').getWorldPosition(new THREE.Vector3());
    const y = foreTop();
    const fl = bone('hip_fL').getWorldPosition(new THREE.Vector3());
    const fr = bone('hip_fR').getWorldPosition(new THREE.Vector3());
    return K.body.lineStand - Math.atan2(y - a.y, f * ((fl.x + fr.x) / 2 - a.x));
  };
  // One secant step on the lean toward a goal of g(q) = 0, from a trial step; the closest kept.
  const secant = (q0, g0, trial, g, steps) => {
    let [qa, ga] = [q0, g0];
    let qb = q0 + trial;
    let gb = g(qb);
    let best = Math.abs(ga) <= Math.abs(gb) ? [qa, ga] : [qb, gb];
    for (let k = 0; k < steps && Math.abs(gb - ga) > 1e-6; k++) {
      const qc = clamp(qb - (gb * (qb - qa)) / (gb - ga), q0 - 0.8, q0 + 0.8);
      const gc = g(qc);
      if (Math.abs(gc) < Math.abs(best[1])) best = [qc, gc];
      [qa, ga, qb, gb] = [qb, gb, qc, gc];
    }
    return best[0];
  };
  // The horse landing on the floor: the body line steered to `aim` nose down by the touch, then to
  // `aimEnd` over the landing's level time (never more than `aimUp` nose up, turning at most
  // `aimRate`); then the shoulders held over a soft floor at `prop` of their standing height,
  // braked so they come down to it evenly, the body turned nose up about the pelvis where the pose
  // puts them lower. Both weigh less as the landing hands the body back to the clip.
  let aimNow = null;
  function landAids(m) {
    const up = K.body.shoulderUp;
    const pelvis = bone('Spine_base');
    if (!(up > 0) || foreTop() === null || !pelvis || !S.holder || K.body.lineStand === null) return;
    const f = S.face || 1;
    const dt = S.dt || 1 / 30;
    const q0 = climb.pitch;
    const P = pelvis.getWorldPosition(new THREE.Vector3());
    let q = q0;
    // the body line
    const nd = noseDownNow(f);
    if (aimNow === null) aimNow = { v: nd, from: nd, touchT: null };
    let goal;
    if (m.phase === 'flight') {
      const a = m.air;
      const u = a && a.T > 0 ? clamp((S.clock - a.t0) / a.T, 0, 1) : 1;
      goal = aimNow.from + (st('aim') - aimNow.from) * u;
    } else {
      if (aimNow.touchT === null) { aimNow.touchT = S.clock; aimNow.atTouch = aimNow.v; }
      const u = clamp((S.clock - aimNow.touchT) / (st('level') * (K.slow || 1)), 0, 1);
      goal = aimNow.atTouch + (st('aimEnd') - aimNow.atTouch) * u;
    }
    goal = Math.max(-st('aimUp'), goal);
    const most = st('aimRate') * dt;
    aimNow.v += clamp(goal - aimNow.v, -most, most);
    const want = aimNow.v;
    q = secant(q0, nd - want, want - nd, (x) => { lean(x, P); return noseDownNow(f) - want; }, 1);
    lean(q, P);
    // the shoulders
    const y = foreTop();
    const F = S.scr.floor + st('prop') * up;
    const soft = softFloor(y, F, st('propSoft') * up);
    const brake = st('propBrake') * pet.height;
    // the brake holds from the touch on: braking a whole fall would turn the body nose up long
    // before a hoof is down
    const flying = m.phase === 'flight';
    const held = propHeld === null || flying ? soft : Math.max(soft, propHeld - Math.sqrt(2 * brake * Math.max(0, propHeld - F)) * dt);
    propHeld = held;
    if (flying && held - y > st('propSoft') * up) m.pawsDown = true;
    // nose up is the lean's negative way
    if (y < held - 0.05) q = secant(q, y - held, -st('propStep'), (z) => { lean(z, P); return foreTop() - held; }, 3);
    // handed back to the clip over the landing's merge
    const k = 1 - clamp(m.hand || 0, 0, 1);
    lean(q0 + (q - q0) * k, P);
    // the motion's own lean stays what it set; only the drawn body is turned
    climb.pitch = q0;
  }

  // After a leap off a low top: the head held `headUp` heights over the floor (softly, as the
  // shoulders are for the prop) by turning the body nose up about the pelvis, let go as the run
  // takes the pet back.
  const headY = () => { const b = bone('head'); return b ? b.getWorldPosition(new THREE.Vector3()).y : null; };
  function headHold(m) {
    const pelvis = bone('Spine_base');
    const y = headY();
    if (!pelvis || y === null || !S.holder) return;
    const H = pet.height;
    const held = softFloor(y, S.scr.floor + st('headUp') * H, st('headSoft') * H);
    m.headHeld = held;
    if (y >= held - 0.05) return;
    const q0 = climb.pitch;
    const P = pelvis.getWorldPosition(new THREE.Vector3());
    const q = secant(q0, y - held, -st('propStep'), (z) => { lean(z, P); return headY() - held; }, 3);
    const k = 1 - clamp(m.hand || 0, 0, 1);
    lean(q0 + (q - q0) * k, P);
    climb.pitch = q0;
  }

  // The horse's legs as it lands on the floor: from `foreReach` before the pelvis would reach its
  // standing height the lower foreleg (the lead) is drawn down to the floor ahead of its shoulder,
  // the other reaching further ahead and held up until just after the lead is down; a hoof that
  // cannot reach that far ahead comes in under its shoulder; a hoof on the floor is planted until
  // its leg is at full stretch or the run lifts it. The hind legs stay gathered up meanwhile, then
  // come down one after the other ahead of their hips. Answers which paws it placed.
  let legs = null;
  function landLegs(m, claws) {
    const a = m.air;
    if (!a || !(a.T > 0)) return null;
    const H = pet.height;
    const t = S.clock;
    const f = S.face || 1;
    const floorOf = (i) => S.scr.floor + groundOf(i);
    const hipX = (i) => { const b = bone(`hip_${LEG_BONES[i]}`); return b ? b.getWorldPosition(new THREE.Vector3()).x : null; };
    if (!legs) {
      if (t < a.t0 + a.T - st('foreReach') || !claws[0] || !claws[1]) return null;
      const lead = claws[0].y <= claws[1].y ? 0 : 1;
      legs = { lead, t0: t, from: claws.map((c) => (c ? c.clone() : null)), down: [null, null, null, null], at: [null, null, null, null], start: [t, null, null, null], gone: [false, false, false, false] };
    }
    const L = legs;
    const placed = [false, false, false, false];
    const smoothU = (u) => smooth(clamp(u, 0, 1));
    // the spot ahead of the hip, brought in toward under it (in 8 steps) when the leg cannot reach
    const spot = (i, ahead) => {
      const x0 = hipX(i);
      if (x0 === null) return null;
      const y = floorOf(i);
      const Lg = climb.legOf(i);
      for (let k = 0; k <= st('foreTuck'); k++) {
        const x = x0 + f * ahead * H * (1 - k / st('foreTuck'));
        if (!Lg || Math.hypot(x - Lg.hip.x, y - Lg.hip.y) <= Lg.len) return new THREE.Vector3(x, y, claws[i].z);
      }
      return new THREE.Vector3(x0, y, claws[i].z);
    };
    // planted where the hoof is drawn near the floor, not where it was asked to go
    const plantIf = (i, p) => {
      const y = bone(`claw_${LEG_BONES[i]}`)?.getWorldPosition(new THREE.Vector3()).y ?? p.y;
      if (!L.down[i] && y - floorOf(i) <= st('hoofOn') + 1e-6) { L.down[i] = t; L.at[i] = p.clone().setY(floorOf(i)); }
    };
    const reach = (i, p) => { climb.pawReach(i, p.clone()); placed[i] = true; };
    for (const i of [L.lead, 1 - L.lead, 2, 3]) {
      const c = claws[i];
      if (!c || L.gone[i]) continue;
      // planted: stands there until the leg is straight or the run lifts it
      if (L.at[i]) {
        const Lg = climb.legOf(i);
        if ((Lg && Lg.stretch > 0.995) || c.y - floorOf(i) > st('foreOff') * H) { L.gone[i] = true; continue; }
        reach(i, L.at[i]);
        if (i < 2) kneeOpen(i, L.at[i]);
        continue;
      }
      if (i === L.lead) {
        const to = spot(i, st('foreAhead'));
        if (!to) continue;
        const p = L.from[i].clone().lerp(to, smoothU((t - L.t0) / st('foreIn')));
        reach(i, p);
        plantIf(i, p);
      } else if (i < 2) {
        const to = spot(i, st('foreAhead') + st('foreStep'));
        if (!to) continue;
        const leadDown = L.down[L.lead];
        if (leadDown === null || t < leadDown + st('foreLag')) {
          // reaching ahead, held up off the floor
          const p = L.from[i].clone().lerp(to, smoothU((t - L.t0) / st('foreIn')));
          p.y = Math.max(p.y, floorOf(i) + st('foreUp') * H);
          reach(i, p);
          L.hold = p.clone();
        } else {
          if (L.start[i] === null) L.start[i] = t;
          const p = (L.hold || c).clone().lerp(to, smoothU((t - L.start[i]) / st('foreDown')));
          reach(i, p);
          plantIf(i, p);
        }
      } else {
        const fronts = L.down[0] !== null && L.down[1] !== null ? Math.max(L.down[0], L.down[1]) : null;
        const go = fronts === null ? null : fronts + st('hindLag') + (i === 3 ? st('hindPair') : 0);
        if (go === null || t < go) {
          // gathered up over the floor while the forelegs reach
          const low = floorOf(i) + st('hindUp') * H;
          if (c.y < low) reach(i, c.clone().setY(low));
          L.from[i] = (placed[i] ? c.clone().setY(low) : c.clone());
          continue;
        }
        const to = spot(i, st('hindAhead'));
        if (!to) continue;
        const p = L.from[i].clone().lerp(to, smoothU((t - go) / st('hindReach')));
        reach(i, p);
        plantIf(i, p);
      }
    }
    m.hooves = L.down.slice();
    return placed;
  }

  // The plain jump onto a low top: every paw held where it stands through the gather (a family
  // with `hopHold` takes its hind paws only from that share of the gather, where its pose has put
  // them down); the front paws let go as it springs, the hind ones as it flies, each easing from
  // its hold into the pose over `peel`. A leg at full stretch lets its paw go. Answers which it placed.
  // Off a top (m.leap) the hind paws step in under the body by the leap's step, one after the
  // other, lifted on an arc, and the front paws let go from the gather's brace.
  const jumpHolds = [null, null, null, null];
  function hopPaws(m, claws) {
    const ph = m.phase;
    const placed = [false, false, false, false];
    const gathered = (S.clock - m.hopFrom) / Math.max(1e-3, m.hopCoil);
    const L = m.leap;
    for (let i = 0; i < 4; i++) {
      const c = claws[i];
      if (!c) continue;
      let h = jumpHolds[i];
      if (!h) {
        if (ph !== 'coil' || (i >= 2 && !L && st('hopHold') && gathered < st('hopHold'))) continue;
        h = jumpHolds[i] = { at: c.clone(), from: c.clone(), leave: null };
      }
      if (h.gone) continue;
      const letGo = i < 2 ? ph !== 'coil' || (!!L && gathered > st('brace')) : ph === 'flight';
      if (letGo && h.leave === null) h.leave = S.clock;
      if (h.leave === null && L && i >= 2) {
        const u = clamp((S.clock - m.hopFrom - (i === 3 ? L.gather : 0)) / L.gather, 0, 1);
        h.at.set(h.from.x + L.f * L.step * smooth(u), h.from.y + st('stepOut') * pet.height * Math.sin(Math.PI * u), h.from.z);
      }
      if (h.leave === null) {
        const left = climb.pawReach(i, h.at.clone());
        if (left > st('reach') + 1) h.leave = S.clock;
        placed[i] = true;
        continue;
      }
      const u = (S.clock - h.leave) / st('peel');
      if (u >= 1) { h.gone = true; continue; }
      climb.pawReach(i, h.at.clone().lerp(c, smooth(u)));
      placed[i] = true;
    }
    m.hopHeld = jumpHolds.map((h) => (h && !h.gone && h.leave === null ? [h.at.x, h.at.y] : null));
    return placed;
  }

  // A planted foreleg stands on a knee opened to at least `kneeHold`: the knee is opened that far
  // and the shoulder and elbow reach the hoof's spot again.
  function kneeOpen(i, spot) {
    // a foreleg's knee is the joint between its forearm and its cannon
    const [hip, arm, knee, hoof] = ['hip', 'leg', 'foot', 'claw'].map((n) => bone(`${n}_${LEG_BONES[i]}`));
    if (!hip || !arm || !knee || !hoof) return;
    const pk = knee.getWorldPosition(new THREE.Vector3());
    const a = arm.getWorldPosition(new THREE.Vector3()).sub(pk);
    const b = hoof.getWorldPosition(new THREE.Vector3()).sub(pk);
    const ang = a.angleTo(b);
    const want = (st('kneeHold') * Math.PI) / 180;
    if (ang >= want) return;
    const axis = a.clone().cross(b);
    if (axis.lengthSq() < 1e-9) return;
    // turning the lower leg away from the upper about their common normal opens the knee
    climb.keepBones([knee]);
    const ax = axis.normalize().applyQuaternion(knee.parent.getWorldQuaternion(new THREE.Quaternion()).invert());
    knee.quaternion.premultiply(new THREE.Quaternion().setFromAxisAngle(ax, want - ang));
    knee.updateMatrixWorld(true);
    climb.pawReach(i, spot.clone(), null, [arm, hip]);
  }

  // The horse's head follows its forelegs down as they reach for the floor, then comes back up.
  function headFollows(m) {
    const a = headDip(S.clock - legs.t0, 1 - clamp(m.hand || 0, 0, 1), st);
    m.headDip = a;
    const f = S.face || 1;
    const screenN = new THREE.Vector3(0, 0, 1);
    for (const n of ['neck', 'head']) bend(bone(n), screenN, -f * a);
  }

  // The lion's legs in the air: the hind legs drawn up under it and the forelegs reaching ahead and
  // down, most at the middle of the flight.
  function airTuck(m) {
    const tuck = st('airTuck');
    const a = m.air;
    if (!a || !(a.T > 0)) return;
    const u = clamp((S.clock - a.t0) / a.T, 0, 1);
    const w = Math.sin(Math.PI * u);
    if (w < 1e-3) return;
    const f = S.face || 1;
    const screenN = new THREE.Vector3(0, 0, 1);
    for (const s of ['L', 'R']) {
      bend(bone(`hip_b${s}`), screenN, f * tuck.hip * w);
      bend(bone(`leg_b${s}`), screenN, f * tuck.leg * w);
      const leg = bone(`leg_f${s}`);
      const claw = bone(`claw_f${s}`);
      if (!leg || !claw) continue;
      const p0 = leg.getWorldPosition(new THREE.Vector3());
      const p1 = claw.getWorldPosition(new THREE.Vector3());
      const now = Math.atan2(p1.y - p0.y, p1.x - p0.x);
      const want = f > 0 ? (-tuck.fore * Math.PI) / 180 : Math.PI + (tuck.fore * Math.PI) / 180;
      bend(leg, screenN, Math.atan2(Math.sin(want - now), Math.cos(want - now)) * w);
    }
  }

  function hook() {
    undo();
    const m = K.own;
    if (!m || !K.owns()) return;
    bends(m);
    const ph = m.phase;
    if (!['plant', 'wall', 'catch', 'push', 'over', 'descend', 'coil', 'spring', 'flight', 'touch'].includes(ph)) return;
    const landing = m.toFloor && (ph === 'flight' || ph === 'touch');
    // off a low top the pose's paws mark the touch, read before the nose is raised
    if (landing && m.lowLeap) touchFloor(m, climb.clawsNow());
    if (st('prop') && landing && !m.lowLeap) landAids(m); else { propHeld = null; aimNow = null; }
    if (landing && m.lowLeap) headHold(m);
    const claws = climb.clawsNow();
    if (m.plan && m.plan.kind === 'edge' && ['coil', 'spring', 'flight', 'touch'].includes(ph) && !st('tailRig')) tailIn(m);
    if (ph === 'flight' && st('airTuck')) airTuck(m);
    if (ph === 'touch' && m.plant) { plantPaws(m, claws); return; }
    placePaws(m, ph, claws, landing);
    // any other jump to the floor: the paws as drawn
    if (landing && !m.lowLeap) touchFloor(m, climb.clawsNow());
  }
  // In a jump to the floor's flight, the first paw on its floor line marks the touch.
  function touchFloor(m, claws) {
    if (m.phase === 'flight' && !m.pawsDown) m.pawsDown = claws.some((c, i) => c && c.y <= S.scr.floor + 2 + groundOf(i) + st('reach'));
  }
  function placePaws(m, ph, claws, landing) {
    let ownLegs = st('foreReach') && landing ? landLegs(m, claws) : null;
    if (!ownLegs) legs = null;
    if (legs && st('headDown')) headFollows(m);
    if (!ownLegs && m.hopFrom !== undefined && ['coil', 'spring', 'flight'].includes(ph)) ownLegs = hopPaws(m, claws);
    for (let i = 0; i < 4; i++) {
      const c = claws[i];
      if (!c || (ownLegs && ownLegs[i])) continue;
      const stride = ['wall', 'descend', 'plant', 'over'].includes(ph);
      if (i >= 2 && st('overTuck') && (ph === 'over' || ph === 'descend') && overTuck(i, m, c)) { holds[i] = null; continue; }
      if (stride) {
        const down = downNow(i);
        if (!down) { holds[i] = null; spent[i] = false; }
        else if (!holds[i] && !spent[i]) {
          const p = outOf(c.clone(), i, m);
          if (ph === 'wall' || ph === 'descend') { p.x = (m.wallLine ?? m.plan.wallX) - m.d * groundOf(i); wallDepth(i, p); }
          holds[i] = p;
        }
        if (holds[i]) {
          // going down the hold's unseen depth follows the leg, and while the body coming in to
          // the wall could still bring the hold within reach a leg that falls short keeps it and
          // says by how much; past that the hip has gone by it: the push is over
          if (ph === 'descend') wallDepth(i, holds[i]);
          const left = climb.pawReach(i, holds[i]);
          if (left > st('reach') + 1 && ph === 'descend' && m.inRoom > 0 && reachIn(i, holds[i], m)) m.short = Math.max(m.short || 0, left);
          else if (left > st('reach') + 1) { holds[i] = null; spent[i] = true; }
          continue;
        }
      } else holds[i] = null;
      // a free paw: never inside the window nor under the floor
      v.copy(c);
      const band = ph === 'coil' || ph === 'spring' || ph === 'flight' || ph === 'touch' ? 0 : st('tol');
      outOf(v, i, m, band);
      const corner = cornered;
      const onWall = spent[i] && (ph === 'wall' || ph === 'descend');
      if (onWall) {
        // a spent paw peels off the wall, it does not swing clear of it
        const line = wallLineOf(i, m);
        if (-m.d * (v.x - line) > st('lift')) { v.x = line - m.d * st('lift'); wallDepth(i, v); }
      }
      if (v.distanceToSquared(c) > 0.25 || onWall) {
        let left = climb.pawReach(i, v.clone());
        if (corner && left > 1) left = otherWay(i, m, c, band, left);
        if (onWall && ph === 'descend' && left > 0) m.short = Math.max(m.short || 0, left);
        if (onWall && left > 1 && st('slideOn')) slideAlong(i, m, v);
      }
    }
  }
  // A leg that cannot get its paw out of the corner one way tries the other; the nearer is kept.
  function otherWay(i, m, c, band, miss) {
    const legB = ['foot', 'leg', 'hip'].map((n) => bone(`${n}_${LEG_BONES[i]}`)).filter(Boolean);
    if (!legB.length) return miss;
    const first = legB.map((b) => b.quaternion.clone());
    const miss2 = climb.pawReach(i, outOf(c.clone(), i, m, band, true));
    if (miss2 < miss) return miss2;
    legB.forEach((b, k) => b.quaternion.copy(first[k]));
    legB.at(-1).updateMatrixWorld(true);
    return miss;
  }
  // Whether the hold comes within the leg's reach once the body has come the rest of its way in.
  function reachIn(i, p, m) {
    const L = climb.legOf(i);
    return !!L && Math.hypot(p.x - (L.hip.x + m.d * m.inRoom), p.y - L.hip.y) <= L.len + st('reach');
  }
  const wallLineOf = (i, m) => (m.wallLine ?? m.plan.wallX) - m.d * groundOf(i);
  // Where the leg falls short of its paw's place on the wall: the paw carried along the wall to
  // where the leg reaches it, on the circle of the leg's length about the hip.
  function slideAlong(i, m, want) {
    const L = climb.legOf(i);
    if (!L) return;
    const line = wallLineOf(i, m);
    const dx = line - L.hip.x;
    const dy = Math.sqrt(Math.max(0, L.len * L.len - dx * dx));
    const ys = dy > 0 ? [L.hip.y - dy, L.hip.y + dy] : [L.hip.y];
    const y = ys.reduce((a, b) => (Math.abs(b - want.y) < Math.abs(a - want.y) ? b : a));
    climb.pawReach(i, new THREE.Vector3(Math.abs(dx) <= L.len ? line : L.hip.x + Math.sign(dx) * L.len, y, want.z));
    slid[i] = true;
  }
  const slid = [false, false, false, false];

  // The horse's hind hooves going over the edge: each held where it stood on the top while its leg
  // reaches it, then stepped in under its hip and kept gathered there until the stride puts it down.
  const tucks = [null, null, null, null];
  function overTuck(i, m, c) {
    const ph = m.phase;
    let t = tucks[i];
    if (ph === 'descend' && t && t.mode === 'gathered' && downNow(i)) { tucks[i] = { mode: 'down' }; return false; }
    if (t && t.mode === 'down') return false;
    if (!t) {
      if (ph !== 'over') return false;
      t = tucks[i] = { mode: 'hold', at: outOf(c.clone(), i, m) };
    }
    const L = climb.legOf(i);
    if (t.mode === 'hold') {
      const left = climb.pawReach(i, t.at);
      if (left > st('reach') + 1 || (L && L.stretch > 0.995)) Object.assign(t, { mode: 'step', from: t.at.clone(), t0: S.clock });
      return true;
    }
    if (!L) return true;
    const pelvis = bone('Spine_base');
    const chest = bone('spine_04');
    const up = new THREE.Vector3(0, 1, 0).transformDirection(S.model.matrixWorld);
    const fwd = pelvis && chest ? chest.getWorldPosition(new THREE.Vector3()).sub(pelvis.getWorldPosition(new THREE.Vector3())).normalize() : new THREE.Vector3();
    const leg = pet.legHind;
    const goal = L.hip.clone().addScaledVector(up, -st('tuckLeg') * leg).addScaledVector(fwd, st('tuckFwd') * leg);
    goal.z = c.z;
    outOf(goal, i, m);
    if (t.mode === 'step') {
      const u = clamp((S.clock - t.t0) / st('tuckIn'), 0, 1);
      const k = smooth(u);
      v.copy(t.from).lerp(goal, k);
      v.x -= m.d * st('stepOut') * pet.height * Math.sin(Math.PI * u);
      v.z = c.z;
      // on the way in it cuts no corner of the window
      outOf(v, i, m);
      climb.pawReach(i, v.clone());
      if (u >= 1) t.mode = 'gathered';
    } else climb.pawReach(i, goal);
    t.gathered = true;
    return true;
  }
  hook.clear = () => { undo(); propHeld = null; aimNow = null; legs = null; jumpHolds.fill(null); holds = [null, null, null, null]; spent.fill(false); slid.fill(false); tucks.fill(null); lag.e = 0; lag.de = 0; lag.vy = null; };
  hook.tucks = () => tucks.map((t) => (t ? t.mode : null));
  hook.slid = () => slid.slice();
  hook.shift = (dx) => { for (const h of holds) if (h) h.x += dx; };
  hook.held = () => holds.map((h) => (h ? { x: h.x, y: h.y } : null));
  hook.spent = () => spent.slice();
  return hook;
}

// The lion's tail chain (tailrig.js) on the page: the clip's tail read in the screen's plane each
// frame, the springs stepped, the bones turned onto the answer; it runs from a move's start until
// it has faded back to the clip after the move.
export function makeTailRig(K) {
  const { S, pet } = K;
  const names = ['tail_01', 'tail_02', 'tail_03', 'tail_04'];
  let state = newTail();
  let phase = null;
  const bent = [];
  const undo = () => { for (const r of bent) if (r.b.quaternion.equals(r.after)) r.b.quaternion.copy(r.before); bent.length = 0; };
  const q = new THREE.Quaternion();
  const screenN = new THREE.Vector3(0, 0, 1);
  const P = (o) => o.getWorldPosition(new THREE.Vector3());
  const ang = (a, b) => Math.atan2(b.y - a.y, b.x - a.x);
  function frame() {
    undo();
    const m = K.own;
    const moving = !!m && K.owns();
    if (!moving && state.wt <= 0) { state = newTail(); phase = null; K.tailWeight = 0; return; }
    const tb = names.map((n) => S.model && S.model.getObjectByName(n)).filter(Boolean);
    const pelvis = S.model && S.model.getObjectByName('Spine_base');
    const chest = S.model && S.model.getObjectByName('spine_04');
    if (tb.length < 2 || !pelvis || !chest) return;
    if (moving) phase = m.phase;
    S.model.updateMatrixWorld(true);
    const last = tb.at(-1);
    const child = last.children.find((c) => c.isBone);
    const ends = () => {
      const ps = tb.map(P);
      ps.push(child ? P(child) : ps.at(-1).clone().add(ps.at(-1).clone().sub(ps.at(-2))));
      return ps;
    };
    const ps = ends();
    const lens = tb.map((_, i) => Math.max(0.5, Math.hypot(ps[i + 1].x - ps[i].x, ps[i + 1].y - ps[i].y)));
    lens[lens.length - 1] *= TAIL.tuft;
    const back = ang(P(chest), P(pelvis));
    const up = new THREE.Vector3(0, 1, 0).transformDirection(S.model.matrixWorld);
    const bd = [Math.cos(back), Math.sin(back)];
    const belly = bd[0] * -up.y - bd[1] * -up.x >= 0 ? 1 : -1;
    const jump = ['coil', 'spring', 'flight', 'touch'].includes(phase);
    const floor = S.support && S.support.kind === 'win' ? S.support.top : S.scr.floor;
    let wall = null;
    if (moving && m.plan && m.d) {
      wall = m.plan.kind === 'edge' ? (jump ? { x: m.plan.wallX, d: m.d, top: Infinity } : null) : { x: m.plan.wallX, d: m.d, top: m.plan.topY };
    }
    const r = stepTail(state, {
      dt: S.dt || 1 / 30, slow: jump ? K.slow || 1 : 1, moving, phase, root: [ps[0].x, ps[0].y], back, belly,
      clip: tb.map((_, i) => ang(ps[i], ps[i + 1])), lens, height: pet.height, G: S.G, floor, wall,
    });
    // root to tip, each bone turned from where its parents' turns left it
    for (let i = 0; i < tb.length; i++) {
      const now = ends();
      const d = wrap(r.angles[i] - ang(now[i], now[i + 1]));
      const b = tb[i];
      if (Math.abs(d) < 1e-5) continue;
      const before = b.quaternion.clone();
      const ax = screenN.clone().applyQuaternion(b.parent.getWorldQuaternion(q).invert()).normalize();
      b.quaternion.premultiply(new THREE.Quaternion().setFromAxisAngle(ax, d));
      b.updateMatrixWorld(true);
      bent.push({ b, before, after: b.quaternion.clone() });
    }
    K.tailWeight = r.weight;
  }
  frame.clear = () => { undo(); state = newTail(); phase = null; };
  return frame;
}
