// From standing at a run-up's mark facing the wall, up to where the wall ends: the trot, the
// gallop with its build-up, the standing crouch where there is no room to gallop, the hop (or the
// curved corner) onto the wall and the run straight up it, slowing. Shared by the way up a window's
// side and the screen-edge kick. Reads K (the page S, climb, pet, style, clips, body, check,
// lostClaim, claim, phase, pawHook); moves S.pos, plays the trot and run, sets m.dip and m.onWall.
import { smooth, lerp, r1, cyclePhase } from './wallrun-math.js';
import { cubicPath, hindDowns, strikePace, fromDown } from './wallrun-runup.js';
import { placePelvis, pelvisNow } from './wallrun-pose.js';

// The feet moved by the move itself at speed v (points a second) toward d, `each` frame; stops
// when `until`() or when the feet stop getting nearer for over a second.
export function* runTo(K, d, { until, speed, each }) {
  const { S } = K;
  let best = Infinity;
  let since = 0;
  for (;;) {
    const w = K.check();
    if (w) return w;
    if (K.lostClaim()) return 'busy';
    if (until()) return null;
    yield;
    S.pos.x += d * speed() * S.dt;
    S.pos.y = S.scr.floor;
    if (each) each();
    const rest = until.rest ? until.rest() : 0;
    if (best - rest > 0.5) { best = rest; since = 0; } else since += S.dt;
    if (since > 1) return 'run-held';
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
  const standHop = hop && room0 < hop.stand.room * pet.body;
  v = vTrot;
  yield* climb.gaitBlend({ clip: clips.trot, vA: 0, vB: vTrot, room: room0, d, stop: () => done() });
  S.pose = 'air';
  if (standHop) {
    w = yield* runTo(K, d, { until: done, speed: () => vTrot });
    if (w) { yield* S.halt(); return { why: w }; }
    S.play(clips.idle, 0.2);
    const deep = hop.low * hop.stand.deep * pet.hip;
    let t = 0;
    while (t < hop.stand.crouch) {
      yield;
      t += S.dt;
      const wd = K.check();
      if (wd) return { why: wd };
      S.pos.y = S.scr.floor - deep * smooth(t / hop.stand.crouch);
    }
    S.play(clips.run, hop.stand.fade);
    v = 0.8 * vRun;
  } else {
    const trotEnd = room0 * (1 - st('trotShare'));
    w = yield* runTo(K, d, { until: Object.assign(() => rest() <= trotEnd, { rest }), speed: () => vTrot });
    if (w) { yield* S.halt(); return { why: w }; }
    const bu = st('buildUp');
    const before = rest();
    const dipTo = bu ? bu.head : 0;
    const dipAt = () => { m.dip = dipTo * Math.max(0, Math.min(1, 1 - rest() / room0)); };
    yield* climb.gaitBlend({ clip: clips.run, vA: vTrot, vB: vRun, room: before, d, stop: () => done() });
    S.pose = 'air';
    v = vRun;
    const runRoom = Math.max(1, rest());
    w = yield* runTo(K, d, {
      until: done,
      speed: () => v,
      each: () => {
        dipAt();
        const a = S.clipAct(clips.run);
        if (!a || !bu) return;
        const share = 1 - rest() / runRoom;
        const ts = share < bu.rise ? lerp(1, bu.speed, share / bu.rise) : lerp(bu.speed, 1, Math.max(0, (share - bu.rise) / (1 - bu.rise)));
        a.setEffectiveTimeScale(ts);
      },
    });
    if (w) { yield* S.halt(); return { why: w }; }
  }
  v = Math.max(v, 0.8 * vRun);
  if (o.again) { const wa = o.again(v); if (wa) { yield* S.halt(); return { why: wa }; } }
  const vCatch = v * st('slow');

  // the plant: onto the wall on a curve
  K.claim();
  S.locked = true;
  S.pose = 'air';
  climb.pawHook = K.pawHook;
  const P0 = pelvisNow(K, d, 0);
  S.pos.y = S.scr.floor;
  const pEnd = o.pEnd(v);
  const Rx = Math.max(4, d * (wallPelvisX() - P0.x));
  const Ry = Math.max(4, Math.min(hop ? hop.rise * pet.height : Rx, pEnd - P0.y));
  K.phase('plant', { P0: [Math.round(P0.x), Math.round(P0.y)], Rx: r1(Rx), Ry: r1(Ry), v: Math.round(v) });
  const ang = ((hop ? hop.angle : 20) * Math.PI) / 180;
  const lead = hop ? hop.lead : 0.6;
  const bend = hop ? hop.bend : 0.7;
  const path = cubicPath({ x: lead * Rx, y: lead * Rx * Math.tan(ang) }, { x: Rx, y: Ry * (1 - bend) }, { x: Rx, y: Ry });
  let s = 0;
  const catLean = pet.family === 'cat';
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
    const want = strikePace({ u, ahead: S.dt + (path.L - s) / v, dur, downs, share: strike, want: legs, rate: st('strikeRate') });
    const most = st('paceSlew') * pace * S.dt;
    pace = Math.max(pace - most, Math.min(pace + most, want));
    run.setEffectiveTimeScale(pace);
  };
  while (s < path.L) {
    yield;
    const wd = K.check();
    if (wd) return { why: wd, air: true };
    s += v * S.dt;
    steer();
    const c = path.atS(s);
    const k = catLean ? smooth(c.u) : smooth(smooth(c.u));
    placePelvis(K, d, { x: P0.x + d * c.x, y: P0.y + c.y }, -up * k);
    if (m.dip) m.dip0 = m.dip0 || m.dip;
    if (m.dip0) m.dip = m.dip0 * (1 - smooth(c.u));
  }
  m.dip = 0;
  const left = s - path.L;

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
    let tw = 0;
    while (y < pEnd) {
      const wd = K.check();
      if (wd) return { why: wd, air: true };
      const vy = Math.sqrt(Math.max(vCatch * vCatch, v * v - 2 * acc * (y - y0)));
      const fadeIn = Math.min(1, tw / Math.max(1e-3, 0.5 * pet.cycle), (pEnd - y) / Math.max(1, 0.5 * pet.cycle * vRun));
      const beat = 1 + fadeIn * pulse * 0.25 * Math.sin((2 * Math.PI * tw) / Math.max(0.1, pet.cycle));
      if (run) run.setEffectiveTimeScale(Math.max(vy / vRun, st('wallLegs') || 1));
      placePelvis(K, d, { x: wallPelvisX(), y: Math.min(pEnd, y) }, -up);
      yield;
      tw += S.dt;
      y += vy * beat * S.dt;
      v = vy;
    }
  }
  m.onWall = false;
  return { v, H, P: pelvisNow(K, d, -up) };
}
