// The Hoop on the page: one jump on one clock: the run from standing into the trot and the run,
// the take-off ramp, the flight with the clip's time from the arc, the landing, and the run-out to
// the stop mark (off a window's end down to the floor), or the skid of a clipped ring (the clip
// told at the rim). Reads H (the page S and climb, the hoop state, speeds); moves S.pos and
// climb.pitch; adds onFloor, runAndFly, runOut, skid, refuse.
import { HOOP_CLIPS, ringsOf, footOf, LEVEL_PT, RUN, lapPace, ringPitchCap, pushAt, airClipTime, pitchOf, clampPitch, flightPitch, landSec } from './hoop.js';

const HOLD_S = 1;

export function installHoopRun(H) {
  const { S, climb, log, post, surfY, height, sty, clipName, jumpClip, blend, ownsThis, speeds } = H;

  // Down past a window's end: on the floor from now on.
  function onFloor(own) {
    S.support = { kind: 'floor' };
    S.post('poll', false);
    log('down', { id: own.id, x: Math.round(S.pos.x) });
  }

  // The run, the take-off, the flight, the landing and the run-out, on one clock.
  // rolled: her trot speed when she comes trotting on from the last landing (the trot third done).
  function* runAndFly(own, ring, q, p, d, gy, clip, rolled = 0) {
    const arc = q.arc;
    const { vRun, vTrot, J } = p;
    const upV = p.way.up === 'run' ? vRun : p.way.up === 'trot' ? vTrot : p.way.up === 'half' ? vTrot / 2 : 0;
    // a lap's pace, for this jump: none without a run-up; less where the change to the run would jerk
    const room = Math.abs(q.xs - S.pos.x) * (rolled ? 1 : 1 - RUN.trotShare);
    const pace = upV > 0 ? lapPace(own.pace, { vA: rolled || Math.min(vTrot, upV), vB: upV, room, dt: S.dt, vRun }) : 1;
    if (pace !== own.pace) log('pace', { id: own.id, pace, lap: own.pace });
    S.locked = true;
    S.pose = 'air';
    S.pos.y = gy;
    let v = rolled;
    // the run: from standing into the trot, then (for a run) the change to the run
    if (upV > 0) {
      if (!rolled) S.play(HOOP_CLIPS.trot, 0.2, pace);
      const x0 = S.pos.x;
      const third = rolled ? 0 : Math.abs(q.xs - x0) * RUN.trotShare;
      const vT = Math.min(vTrot, upV);
      let held = 0;
      while (Math.abs(S.pos.x - x0) < third) {
        if (!ownsThis(own)) return 'refused';
        v = Math.min(vT, v + vT * 5 * S.dt);
        S.pos.x += d * v * pace * S.dt;
        held = v > 0 ? 0 : held + S.dt;
        if (held > HOLD_S) return refuse(own, 'the run was held');
        yield;
      }
      if (upV > vT + 1 && clipName(HOOP_CLIPS.run)) {
        const room = Math.abs(q.xs - S.pos.x);
        yield* blend({ clip: HOOP_CLIPS.run, vA: v * pace, vB: upV * pace, room, d, timeScale: pace, stop: () => !ownsThis(own) });
        if (!ownsThis(own)) return 'refused';
        S.pose = 'air';
        v = upV;
      }
      const takeT = J ? (J.lift - J.from) / pace : 0.3;
      while ((arc.x0 - S.pos.x) * d > ((v + arc.vx) / 2) * takeT * pace) {
        if (!ownsThis(own)) return 'refused';
        v = Math.min(upV, v + upV * 4 * S.dt);
        S.pos.x += d * v * pace * S.dt;
        if ((arc.x0 - S.pos.x) * d <= 0) break;
        yield;
      }
    }
    // take-off ramp: reaches the take-off point exactly at its end
    const r = Math.max(0, (arc.x0 - S.pos.x) * d);
    const s0 = Math.max(0.3 * arc.vx * pace, v * pace);
    const tT = Math.max(1e-3, Math.min(J ? (J.lift - J.from) / pace : 0.3, (2 * r) / (s0 + arc.vx * pace)));
    const jc = J ? jumpClip() : null;
    const act = jc ? S.clipAct(jc) : null;
    if (jc) {
      S.play(jc, 0.1, pace);
      if (act) act.time = Math.max(0, J.lift - tT * pace);
    } else if (clipName(HOOP_CLIPS.start)) S.play(HOOP_CLIPS.start, 0.1, 1);
    log('takeoff', { id: own.id, x: Math.round(S.pos.x), at: Math.round(arc.x0), ramp: Number(tT.toFixed(3)) });
    const xStart = S.pos.x;
    let t = 0;
    while (t < tT) {
      if (!ownsThis(own)) return 'refused';
      yield;
      t = Math.min(tT, t + S.dt);
      S.pos.x = xStart + d * (s0 * t + ((r - s0 * tT) * t * t) / (tT * tT));
      S.pos.y = gy;
    }
    // the flight: x from the curve, the clip's time from the hoop
    const T = arc.T / pace;
    const G = arc.G * pace * pace;
    const vx = arc.vx * pace;
    const vy = arc.vy * pace;
    const H = height();
    if (act) act.setEffectiveTimeScale(0);
    else if (!jc) S.play(arc.A > 0.9 * H ? HOOP_CLIPS.airHigh : HOOP_CLIPS.airLow, 0.15, 1);
    let ft = 0;
    let crossed = false;
    let hold = 0;
    let risen = false;
    let clipped = false;
    const cap0 = (x) => Math.min(...ringsOf(ring).map((g) => ringPitchCap(x, g.x, q.body.len, d)));
    while (ft < T) {
      if (!ownsThis(own)) return 'refused';
      yield;
      ft = Math.min(T, ft + S.dt);
      const y = gy + vy * ft - (G * ft * ft) / 2;
      S.pos.x = arc.x0 + d * vx * ft;
      let yy = y;
      if (J && !risen) {
        hold = Math.max(hold, gy + H * pushAt(J, ft * pace));
        if (y > hold) risen = true;
        else yy = hold;
      }
      S.pos.y = yy;
      if (act) act.time = airClipTime(J, ft * pace, arc.T);
      if (p.way.pitched) climb.pitch = -pitchOf(arc.vy - arc.G * ft * pace, arc.vx);
      else climb.pitch = clip ? 0 : clampPitch(flightPitch(sty, ft, T), cap0(S.pos.x));
      if (!crossed && ft >= arc.th / pace) {
        crossed = true;
        log('cross', { id: own.id, x: Math.round(S.pos.x), y: Math.round(S.pos.y), ring: [Math.round(ring.x), Math.round(ring.y)], rings: ring.rings ? ring.rings.length : undefined });
        // told as she meets the rim: the stage rocks the ring and runs its clock from here
        if (clip) { post(own.id, 'clipped'); clipped = true; break; }
      }
    }
    if (clipped) return yield* skid(own, ring, q, d, gy, vx);
    S.pos.y = gy;
    if (q.down && q.down.flight) { S.pos.y = q.down.gy; onFloor(own); }
    log('land', { id: own.id, x: Math.round(S.pos.x) });
    // the landing: slowing from the flight speed while the touch-down plays, then the run-out
    const land = landSec(J, sty) / pace;
    const vL = Math.max(Math.min(vx, p.vRun * pace), Math.min(vx, vTrot * pace));
    if (act) { act.time = J.touch; act.setEffectiveTimeScale(pace / sty.soak); } else {
      const lc = HOOP_CLIPS.land.find((n) => clipName(n));
      if (lc) S.play(lc, 0.1, 1);
    }
    let lt = 0;
    const xl = S.pos.x;
    while (lt < land) {
      if (!ownsThis(own)) return 'refused';
      yield;
      lt = Math.min(land, lt + S.dt);
      S.pos.x = xl + d * (vx * lt + ((vL - vx) * lt * lt) / (2 * land));
      climb.pitch = clip ? 0 : sty.absorb * Math.sin((Math.PI * lt) / land);
    }
    climb.pitch = 0;
    // another ring ahead on this surface: she trots on into it (rolling on)
    const next = own.next;
    if (next && !q.down && (next.x - S.pos.x) * d > 0 && Math.abs(footOf(next) - footOf(ring)) <= LEVEL_PT) {
      S.play(HOOP_CLIPS.trot, 0.25, pace);
      own.roll = { d, q, v: Math.min(vL / pace, vTrot) };
      return ownsThis(own) ? 'jumped' : 'refused';
    }
    // the run-out is the task's, once the landing is told
    own.out = { q, d, v: vL, pace };
    return ownsThis(own) ? 'jumped' : 'refused';
  }

  // The trot on at the landing's speed, then an even slow-down ending exactly on the mark.
  function* runOut(own, q, d, v0, pace) {
    const vg = Math.min(v0, speeds().vTrot * pace);
    S.play(HOOP_CLIPS.trot, 0.25, pace);
    let v = v0;
    const stopT = (dist) => Math.min(RUN.stopS / pace, (2 * dist) / Math.max(1, v));
    log('runout', { id: own.id, x: Math.round(S.pos.x), stop: Math.round(q.xe) });
    // a run-out that carries her off the window's end: she falls from the end to the floor
    const drop = q.down && !q.down.flight ? { at: q.down.at, gy: q.down.gy, top: S.pos.y, t: 0, done: false } : null;
    const fall = () => {
      if (!drop || drop.done || (S.pos.x - drop.at) * d <= 0) return;
      drop.t += S.dt;
      S.pos.y = Math.max(drop.gy, drop.top - (S.G * drop.t * drop.t) / 2);
      if (S.pos.y <= drop.gy) { drop.done = true; onFloor(own); }
    };
    for (;;) {
      const left = (q.xe - S.pos.x) * d;
      if (left <= v * stopT(left) / 2 + 0.5 || !ownsThis(own)) break;
      v += (vg - v) * Math.min(1, 4 * S.dt);
      S.pos.x += d * Math.min(v * S.dt, left);
      fall();
      yield;
    }
    const left = Math.max(0, (q.xe - S.pos.x) * d);
    const T = Math.max(1e-3, stopT(left));
    const a = (v * v) / Math.max(1e-6, 2 * left);
    const x0 = S.pos.x;
    if (clipName(HOOP_CLIPS.idle)) S.play(HOOP_CLIPS.idle, T, 1);
    let t = 0;
    while ((t < T || (drop && !drop.done)) && ownsThis(own)) {
      yield;
      t = Math.min(T, t + S.dt);
      S.pos.x = left > 0 ? x0 + d * Math.min(left, v * t - (a * t * t) / 2) : x0;
      fall();
    }
    S.pose = 'stand';
    S.locked = false;
    own.phase = 'walk';
  }

  // A clip: a skid to a stop in the stumble, carried 0.6 body lengths past the ring at most.
  function* skid(own, ring, q, d, gy, vx) {
    S.pos.y = gy;
    log('clip', { id: own.id, x: Math.round(S.pos.x) });
    if (clipName(HOOP_CLIPS.hit)) S.play(HOOP_CLIPS.hit, 0.1, 1);
    const past = Math.max(0, (ring.x + d * 0.6 * q.body.len - S.pos.x) * d);
    const stop = Math.max(0, (q.xe - S.pos.x) * d);
    const dist = Math.min(Math.max((vx * RUN.skidS) / 2, past), Math.max((vx * RUN.skidS) / 2, stop));
    const T = (2 * dist) / Math.max(1, vx);
    const x0 = S.pos.x;
    let t = 0;
    while (t < T && ownsThis(own)) {
      yield;
      t = Math.min(T, t + S.dt);
      S.pos.x = x0 + d * (vx * t - (vx * t * t) / (2 * T));
    }
    climb.pitch = 0;
    S.pose = 'stand';
    S.locked = false;
    own.phase = 'walk';
    yield* S.halt();
    return ownsThis(own) ? 'clipped' : 'refused';
  }

  function refuse(own, why) {
    log('refuse', { id: own.id, why });
    S.pose = 'stand';
    S.pos.y = surfY();
    S.locked = false;
    return 'refused';
  }

  Object.assign(H, { onFloor, runAndFly, runOut, skid, refuse });
}
