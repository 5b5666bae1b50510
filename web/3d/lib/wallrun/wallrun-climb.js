// From standing at a run-up's mark facing the wall, up to where the wall ends: the trot, the
// gallop with its build-up, the standing crouch where there is no room to gallop, the hop (or the
// curved corner) onto the wall and the run straight up it, slowing. Shared by the way up a window's
// side and the screen-edge kick. Reads K (the page S, climb, pet, style, clips, body, check,
// lostClaim, claim, phase, event, pawHook); moves S.pos, plays the trot and run, sets m.dip,
// m.gather (the paw hook lowers the body by it), m.runFrames, m.hop and m.onWall.
import { smooth, clamp, r1, cyclePhase, inSpan } from './wallrun-math.js';
import { cubicPath, hindDowns, strikePace, fromDown, gallopScale, heldVerdict, catchSpeed, wallBeat, quarterAt, quarterStep, quarterLeft } from './wallrun-runup.js';
import { placePelvis, pelvisNow } from './wallrun-pose.js';

// The feet moved by the move itself at speed v (points a second) toward d, `each` frame; stops
// when `until`() or when the feet stop getting nearer (heldVerdict: galloping near the wall it
// goes on from there). m.runFrames counts the run-up's frames over its trot and gallop.
export function* runTo(K, m, d, { until, speed, each, galloping = false, toWall = () => Infinity }) {
  const { S, pet } = K;
  let best = Infinity;
  let since = 0;
  for (;;) {
    const w = K.check();
    if (w) return w;
    if (K.lostClaim()) return 'busy';
    if (until()) return null;
    yield;
    m.runFrames = (m.runFrames || 0) + 1;
    S.pos.x += d * speed() * S.dt;
    S.pos.y = S.scr.floor;
    if (each) each();
    const rest = until.rest ? until.rest() : 0;
    const progressed = best - rest > 0.5;
    if (progressed) { best = rest; since = 0; } else since += S.dt;
    const held = heldVerdict({ progressed, since, frame: m.runFrames, galloping, toWall: toWall(), tallest: pet.tallest });
    if (held === 'go') { K.event('held-near', { toWall: r1(toWall()) }); return null; }
    if (held) return held;
  }
}

// From standing at the mark facing the wall: trot, gallop, onto the wall and up it until the
// pelvis is at o.pEnd(v). Answers {v, H, P} or {why, air}.
export function* climbWall(K, m, o) {
  const { S, climb, pet, st, clips, body } = K;
  const d = m.d;
  let w = null;
  const vRun = pet.speed;
  const vTrot = (S.speedOf && S.speedOf(clips.trot)) || vRun / 2;
  const hop = o.hop ? st('hop') : null;
  const up = pet.upright;
  const sink = body.sink;
  const hug = (st('wallHug') || 0) * pet.hip;
  // where the pelvis runs up the wall, and where it starts the turn onto it
  const wallPelvisX = () => o.wallX() + d * (sink + hug) + body.pelvisOff(d, -up).x;
  const R0 = Math.max(pet.hip, st('fillet') * pet.body, o.corner ? o.corner(wallPelvisX()) : 0);
  const ext = hop ? hop.reach * pet.body : 0;
  const plantX = () => wallPelvisX() - d * (R0 + ext);
  const pel = () => pelvisNow(K, d, 0);
  const room0 = d * (plantX() - pel().x);
  if (room0 < pet.stride / 4) return { why: 'no-run-up' };

  // trot, then gallop: the move carries the feet itself from here
  let v = 0;
  const rest = () => d * (plantX() - pel().x);
  const done = () => rest() <= 0;
  done.rest = rest;
  // the gather (the body lowered by the paw hook in the run-up) eased out when the run stops
  function* gatherOut() {
    const g0 = m.gather || 0;
    for (let te = 0; g0 > 0 && te < st('fade');) {
      yield;
      te += S.dt;
      m.gather = g0 * (1 - smooth(te / st('fade')));
    }
    m.gather = 0;
  }
  const standHop = hop && room0 < hop.stand.room * pet.body;
  v = vTrot;
  yield* climb.gaitBlend({ clip: clips.trot, vA: 0, vB: vTrot, room: room0, d, stop: () => done() });
  S.pose = 'air';
  if (standHop) {
    w = yield* runTo(K, m, d, { until: done, speed: () => vTrot });
    if (w) { yield* S.halt(); return { why: w }; }
    yield* S.halt();
    const deep = hop.low * hop.stand.deep * pet.hip;
    let t = 0;
    while (t < hop.stand.crouch) {
      yield;
      t += S.dt;
      const wd = K.check();
      // the wall changed under the crouch: up again before giving up
      if (wd) { yield* gatherOut(); return { why: wd }; }
      m.gather = deep * smooth(t / hop.stand.crouch);
    }
    S.play(clips.run, hop.stand.fade);
    v = 0.8 * vRun;
  } else {
    const trotEnd = room0 * (1 - st('trotShare'));
    w = yield* runTo(K, m, d, { until: Object.assign(() => rest() <= trotEnd, { rest }), speed: () => vTrot });
    if (w) { yield* S.halt(); return { why: w }; }
    const bu = st('buildUp');
    const before = rest();
    const dipTo = bu ? bu.head : 0;
    const dipAt = () => { m.dip = dipTo * Math.max(0, Math.min(1, 1 - rest() / room0)); };
    yield* climb.gaitBlend({ clip: clips.run, vA: vTrot, vB: vRun, room: before, d, stop: () => done() });
    S.pose = 'air';
    v = vRun;
    const runRoom = Math.max(1, rest());
    const low = hop ? hop.low * pet.hip : 0;
    // with a hop it takes off once no hind paw is pushing, at most half a stride further on
    const hindPush = () => {
      const a = S.clipAct(clips.run);
      if (!a) return false;
      const { u, dur } = cyclePhase(a);
      return ['HL', 'HR'].some((k) => pet.footfalls[k] && inSpan(u, pet.footfalls[k], dur));
    };
    const takeOff = hop ? Object.assign(() => rest() <= -pet.stride / 2 || (rest() <= 0 && !hindPush()), { rest }) : done;
    w = yield* runTo(K, m, d, {
      until: takeOff,
      speed: () => v,
      galloping: true,
      toWall: () => d * (wallPelvisX() - pel().x),
      each: () => {
        dipAt();
        if (low > 0) {
          // the gather before the hop: down toward its low over the last stride, no faster than
          // its whole depth a cycle
          const g = m.gather || 0;
          const goal = low * (1 - clamp(rest() / pet.stride, 0, 1));
          const most = (low / Math.max(0.05, pet.cycle)) * S.dt;
          m.gather = g + clamp(goal - g, -most, most);
        }
        const a = S.clipAct(clips.run);
        if (!a || !bu) return;
        a.setEffectiveTimeScale(gallopScale({ room: runRoom, left: rest(), stride: pet.stride, speed: bu.speed, rise: bu.rise }));
      },
    });
    if (w) { yield* gatherOut(); yield* S.halt(); return { why: w }; }
    if (hop) m.takeOff = { pushing: hindPush(), past: r1(-rest()) };
  }
  v = Math.max(v, 0.8 * vRun);
  if (o.again) { const wa = o.again(v); if (wa) { yield* gatherOut(); yield* S.halt(); return { why: wa }; } }
  const vCatch = catchSpeed({ v, vRun, slow: st('slow'), stop: st('catchStop'), rise: o.rise || 0 });

  // the take-off: her spot on the top claimed, or no go when the top has filled meanwhile
  const full = K.landClaim();
  if (full) { yield* gatherOut(); yield* S.halt(); return { why: full }; }
  // the plant: onto the wall on a curve
  S.locked = true;
  S.pose = 'air';
  climb.pawHook = K.pawHook;
  m.hop = !!hop;
  const P0 = pelvisNow(K, d, 0);
  S.pos.y = S.scr.floor;
  // the gather's low leaves by `mid` of the hop
  const g0 = hop ? m.gather || 0 : 0;
  m.gather = 0;
  const pEnd = o.pEnd(v);
  const Rx = Math.max(4, d * (wallPelvisX() - P0.x));
  const Ry = Math.max(4, Math.min(hop ? hop.rise * pet.height : Rx, pEnd - P0.y));
  K.phase('plant', { P0: [Math.round(P0.x), Math.round(P0.y)], Rx: r1(Rx), Ry: r1(Ry), v: Math.round(v), ...(m.takeOff || {}) });
  // with a hop a cubic curve, else the corner, a quarter ellipse
  const corner = hop ? hopCurve(hop, Rx, Ry, pet.family === 'cat') : quarterCorner(Rx, Ry);
  // the gallop's pace steered so a hind paw strikes the wall as the wall starts
  const run = S.clipAct(clips.run);
  const strike = st('wallStrike');
  const legs = hop ? hop.legs : 1;
  let pace = run ? run.getEffectiveTimeScale() || 1 : 1;
  const downs = run ? hindDowns(pet, run.getClip().duration) : [];
  const steer = () => {
    if (!run) return;
    if (!strike || !downs.length) { run.setEffectiveTimeScale(legs); return; }
    const { u, dur } = cyclePhase(run);
    const want = strikePace({ u, ahead: S.dt + corner.left() / v, dur, downs, share: strike, want: legs, rate: st('strikeRate') });
    const most = st('paceSlew') * pace * S.dt;
    pace = Math.max(pace - most, Math.min(pace + most, want));
    run.setEffectiveTimeScale(pace);
  };
  while (!corner.done()) {
    yield;
    const wd = K.check();
    if (wd) return { why: wd, air: true };
    corner.step(v * S.dt);
    steer();
    const c = corner.at();
    placePelvis(K, d, { x: P0.x + d * c.x, y: P0.y + c.y - (g0 > 0 ? g0 * (1 - smooth(c.u / hop.mid)) : 0) }, -up * c.lean);
    if (m.dip) m.dip0 = m.dip0 || m.dip;
    if (m.dip0) m.dip = m.dip0 * (1 - smooth(c.u));
  }
  m.dip = 0;
  const left = corner.over();

  // the wall: straight up, slowing evenly to the catch speed
  const wallAt = {};
  if (run && downs.length) {
    // where the clip stands as the wall starts, within this frame: the mixer has not moved it yet
    const { u, dur } = cyclePhase(run);
    wallAt.strike = Math.round(1000 * fromDown(u + (pace * (S.dt - left / v)) / dur, downs)) / 1000;
  }
  K.phase('wall', wallAt);
  m.onWall = true;
  const y0 = P0.y + Ry + left;
  const H = pEnd - y0;
  let y = y0;
  if (H > 1) {
    const acc = (v * v - vCatch * vCatch) / (2 * H);
    const pulse = st('wallPulse') || 0;
    const half = 0.5 * pet.cycle * vRun;
    while (y < pEnd) {
      const wd = K.check();
      if (wd) return { why: wd, air: true };
      const vy = Math.sqrt(Math.max(vCatch * vCatch, v * v - 2 * acc * (y - y0)));
      if (run) run.setEffectiveTimeScale(Math.max(vy / vRun, st('wallLegs') || 1));
      // in step with the run clip's hind push, read on its own time
      const beat = run && downs.length && pulse ? wallBeat({
        clipT: run.time, down: downs[0] * run.getClip().duration, cycle: run.getClip().duration, A: pulse,
        climbed: y - y0, left: pEnd - y, half, q: strike ? run.getEffectiveTimeScale() : 1,
      }) : 1;
      placePelvis(K, d, { x: wallPelvisX(), y: Math.min(pEnd, y) }, -up);
      yield;
      y += vy * beat * S.dt;
      v = vy;
    }
  }
  m.onWall = false;
  return { v, H, P: pelvisNow(K, d, -up) };
}

// The hop onto the wall: a cubic from the pelvis with handles (lead Rx, lead Rx tan angle) and
// (Rx, Ry (1 - bend)) to (Rx, Ry), by arc length; the lean comes in as smooth(u), twice over but
// for the cat.
function hopCurve(hop, Rx, Ry, catLean) {
  const ang = (hop.angle * Math.PI) / 180;
  const path = cubicPath({ x: hop.lead * Rx, y: hop.lead * Rx * Math.tan(ang) }, { x: Rx, y: Ry * (1 - hop.bend) }, { x: Rx, y: Ry });
  let s = 0;
  return {
    done: () => s >= path.L,
    step: (ds) => { s += ds; },
    left: () => Math.max(0, path.L - s),
    over: () => s - path.L,
    at: () => { const c = path.atS(s); return { x: c.x, y: c.y, u: c.u, lean: catLean ? smooth(c.u) : smooth(smooth(c.u)) }; },
  };
}

// The corner onto the wall without a hop: a quarter ellipse, the lean in proportion to the angle.
function quarterCorner(Rx, Ry) {
  let th = 0;
  let over = 0;
  let end = false;
  return {
    done: () => end,
    step: (ds) => { const r = quarterStep(th, ds, Rx, Ry); th = r.th; over = r.over; end = th >= Math.PI / 2; },
    left: () => quarterLeft(th, Rx, Ry),
    over: () => over,
    at: () => { const c = quarterAt(th, Rx, Ry); const u = th / (Math.PI / 2); return { x: c.x, y: c.y, u, lean: u }; },
  };
}
