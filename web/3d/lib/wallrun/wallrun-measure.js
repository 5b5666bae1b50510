// What the wall run measures once on the pet's own clips, after the climb's setup: the catch track
// the pull-up is paced by (one per facing), where the pelvis rides in the run and standing, the
// start clip's crouch, a one-leap clip's times, how far each leg falls short of the ground in the
// run, and how each foot lies standing. Reads climb.keyPoses, climb.samplePose, climb.proj, S.act,
// S.mixer, S.model; adds nothing to them (it answers the body record wallrun.js keeps).
import * as THREE from '../three.module.js';
import { clamp, smooth121, runMin, runMax, cycleShare, LEGS, LEG_BONES } from './wallrun-math.js';
import { upPoint, leapTimes, refineLow, standIn, holdOffWall } from './wallrun-track.js';

const mean = (ps) => {
  const ok = ps.filter(Boolean);
  if (!ok.length) return null;
  return ok.reduce((s, p) => s.add(p), new THREE.Vector3()).multiplyScalar(1 / ok.length);
};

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
      t0 = refineLow(t0, dur / (5 * N), 4, 0, dur, (t) => {
        const p = climb.samplePose(clips.catch, t);
        return p && p.spine && p.claws[0] && p.claws[1] ? hangOf(p, d, frontEnd) : Infinity;
      });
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
      adv = holdOffWall({ adv, sx, gm, times, rate: st('back') * pet.speed });
      if (st('standIn')) adv = standIn(adv, st('standIn') * pet.height);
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
        lift: py[N] - py[0],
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
export const footOf = (model, i) => model.getObjectByName(`foot_${LEG_BONES[i]}`);
function footLie(model) {
  model.updateMatrixWorld(true);
  const inv = model.getWorldQuaternion(new THREE.Quaternion()).invert();
  return [0, 1, 2, 3].map((i) => { const b = footOf(model, i); return b ? inv.clone().multiply(b.getWorldQuaternion(new THREE.Quaternion())) : null; });
}

// How far each leg falls short of the ground through its contact in the run: at 7 times from
// touch-down to lift-off (shares of the cycle, wrapping past its end) the claw is put on the
// ground under it (the feet line, as the standing pose's paws give it, plus the paw's own planted
// height) and the hip-to-target distance taken against the leg's length.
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
