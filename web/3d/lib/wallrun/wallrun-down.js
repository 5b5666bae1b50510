// Down off a window top: walk to the edge, look down, go over it head first on a curved turn, run
// down the side at a held pace, gather against the wall before the floor, spring off it out and
// down, land on the floor as on a spring and run out to a stop. The horse, and any pet leaving a
// low top, leaps off the top from where it stands instead. Reads K; sets S.pos, S.support, the
// pose, m.hopFrom, m.leap, m.wallStep, m.air, m.toFloor and m.hand for the paw hook, and posts `poll` at the end.
import { smooth, lerp, r1 } from './wallrun-math.js';
import { jumpGravity, springFor, leapSpeed, leapRefused, turnOffLeft, fallPoseAt } from './wallrun-leap.js';
import { placePelvis, pelvisNow, stance, springClip, flightClip, leapClipIn } from './wallrun-pose.js';
import { quarterAt, quarterStep, frontDown } from './wallrun-runup.js';

// The landing spring after a touch: the pelvis dips and comes back over tL while the feet carry
// on at speed vx; the lean eases to 0. Answers the speed the run-out starts with.
export function* landSpring(K, m, { f, vx, vy, ground, tL, merge, deep, z, q0 }) {
  const { S, climb, st, body } = K;
  const o0 = body.pelvisOff(f, 0).y;
  const P = pelvisNow(K, f, climb.pitch);
  const A0 = Math.max(-deep, P.y - (ground + o0));
  const w = springFor(A0, vy, Math.max(1, deep), z);
  // a braked give (the horse): slowed evenly from the touch to the give's bottom, then eased back
  // up with a half-cosine over the level time
  const braked = !!st('landBrake');
  const low = -Math.max(1, deep);
  const tB = braked && vy < 0 && A0 > low ? (2 * (A0 - low)) / -vy : 0;
  const tUp = st('level') * (K.slow || 1);
  let x = A0;
  let v = vy;
  let t = 0;
  let px = P.x;
  while (t < tL) {
    const wd = m.checkLanding ? m.checkLanding() : null;
    if (wd) return { why: wd };
    yield;
    const dt = S.dt;
    t += dt;
    if (braked) {
      if (t < tB) x = A0 + vy * t - (vy * t * t) / (2 * tB);
      else x = low * (1 + Math.cos(Math.PI * Math.min(1, (t - tB) / tUp))) / 2;
    } else {
      const h = dt / 8;
      for (let i = 0; i < 8; i++) { v += (-w * w * x - 2 * z * w * v) * h; x += v * h; }
    }
    const hand = t > tL - merge ? (t - (tL - merge)) / merge : 0;
    m.hand = hand;
    px += f * vx * dt;
    const q = q0 * (1 - smooth(t / (st('level') * K.slow)));
    placePelvis(K, f, { x: px, y: ground + o0 + x * (1 - hand) }, q);
    if (S.pos.y < ground) S.pos.y = ground;
  }
  climb.pitch = 0;
  return { v: vx };
}

// The run down in its steps over `D` (downSizes): the plan, the side (d: +1 off a left wall), the
// way she faces (f), her paces, the jump's gravity, the pelvis over the turn and the turn's
// radius; then the edge (toEdge: a leap or the run down, her stance and heights), the pelvis and
// speeds the spring hands the flight (coilAndSpring). Each step answers false once it gave up.
export function* runDown(K, m) {
  const { body } = K;
  const p = m.plan;
  const d = p.side === 'L' ? 1 : -1;
  const f = -d;
  m.d = d;
  K.phase('see', { dir: 'down', window: p.winId, side: p.side, wallX: r1(p.wallX), topY: p.topY });
  if (!body.tracks[d]) return yield* K.giveUp('not-measured');
  const D = downSizes(K, p, d, f);
  if ((yield* toEdge(K, D)) === false) return false;
  let pace = 0;
  if (!D.leap) {
    const r = yield* overAndDown(K, m, D);
    if (r === false) return false;
    pace = r;
  }
  if ((yield* coilAndSpring(K, m, D, pace)) === false) return false;
  const res = yield* flyAndLand(K, m, D);
  if (res === false) return false;
  yield* runOut(K, D, res);
  return true;
}

function downSizes(K, p, d, f) {
  const { S, pet, st, clips, body } = K;
  const vRun = pet.speed;
  const vTrot = (S.speedOf && S.speedOf(clips.trot)) || vRun / 2;
  const up = pet.upright;
  const sink = body.sink;
  const { Jg, slow } = jumpGravity(S.G, vRun, pet.height);
  K.slow = slow;
  const h = body.pelvisOff(f, 0).y;
  const leanOff = body.pelvisOff(f, up);
  // the pelvis on the wall, and the turn's radii, narrowed until the belly clears the corner
  const wallPX = () => p.wallX + d * sink + leanOff.x;
  const hw = Math.abs(leanOff.x) - sink;
  const clearance = (Rx, Ry) => {
    let least = Infinity;
    for (let k = 0; k <= st('fitSteps'); k++) {
      const th = (Math.PI / 2) * (k / st('fitSteps'));
      const q = up * (k / st('fitSteps'));
      least = Math.min(least, (h - Ry * (1 - Math.cos(th))) * Math.cos(q) + (hw - Rx * (1 - Math.sin(th))) * Math.sin(q));
    }
    return least;
  };
  let Rx = Math.min(st('lean') * h, st('reachOver') * pet.body) + hw;
  for (let i = 0; i < st('fitSteps') && clearance(Rx, Rx) < st('belly') * h && Rx * st('fitShrink') >= hw + 2; i++) Rx *= st('fitShrink');
  return { p, d, f, vRun, vTrot, up, sink, Jg, slow, h, leanOff, wallPX, hw, Rx };
}

function* toEdge(K, D) {
  const { S, climb, pet, st, body } = K;
  const { p, f, wallPX, Rx } = D;
  // to the edge, and a look down; a leap off the top starts with the front paws near the edge
  const leap = !!st('topLeap') || !!p.hop;
  const { hind, front, offset } = stance(K, f);
  K.phase('edge', leap ? { leap: true } : undefined);
  if (leap) {
    const feetStart = p.wallX - f * (st('topEdge') * pet.body + front);
    if (Math.abs(feetStart - S.pos.x) > st('topEdge') * pet.body) {
      // a low top's pet is small beside the top's walking margin: a corridor to the spot is
      // opened for this walk
      const was = [climb.bounds, climb.corridor];
      if (p.hop) climb.bounds = climb.corridor = [Math.min(S.pos.x, feetStart) - 5, Math.max(S.pos.x, feetStart) + 5];
      try { yield* S.walkTo(feetStart); } finally { if (p.hop) [climb.bounds, climb.corridor] = was; }
    }
  } else {
    const xs = wallPX() - f * Rx;
    const feetStart = xs - body.pelvisOff(f, 0).x;
    if (f * (feetStart - S.pos.x) > pet.body) yield* S.walkTo(feetStart - f * 0.5 * pet.body);
  }
  if (S.support.kind !== 'win' || S.support.id !== p.winId) return yield* K.giveUp('not-on-top');
  let w = K.check();
  if (w) return yield* K.giveUp(w);
  yield* S.toStand();
  yield* S.turnTo(f);
  yield* S.halt();
  yield* S.wait(st('look'));
  w = S.support.kind !== 'win' ? 'not-on-top' : K.check() || (K.lostClaim() ? 'busy' : null);
  if (w) return yield* K.giveUp(w);
  const o0 = body.pelvisOff(f, 0, true).y;
  const stand = S.scr.floor + o0;
  const headLow = S.scr.floor + st('clear') * pet.height + body.headOut;
  Object.assign(D, { leap, hind, front, offset, o0, stand, headLow });
  return true;
}

// over the edge and down the side: answers the pace it ends at, false once it gave up
function* overAndDown(K, m, D) {
  const { S, climb, pet, st, clips } = K;
  const { p, f, d, vRun, up, wallPX, Rx, stand, headLow } = D;
  let w;
  // over the edge, head first
  K.claim();
  S.locked = true;
  S.pose = 'air';
  climb.pawHook = K.pawHook;
  const Pa = pelvisNow(K, f, 0);
  const Xw = wallPX();
  const dist = f * (Xw - Pa.x);
  const lead = Math.max(0, dist - Rx);
  const RxT = Math.max(4, dist - lead);
  const RyT = Math.min(RxT, (p.topY - S.scr.floor) / 2);
  K.phase('over', { Rx: r1(RxT), Ry: r1(RyT), lead: r1(lead) });
  let pace = st('downStart') * vRun;
  S.play(clips.run, 0.2, pace / vRun);
  const runAct = S.clipAct(clips.run);
  const gather = () => { pace = Math.min(st('downPace') * vRun, pace + st('downAcc') * vRun * S.dt); if (runAct) runAct.setEffectiveTimeScale(pace / vRun); };
  let s = 0;
  const yT0 = Pa.y;
  while (s < lead) {
    yield;
    w = K.check();
    if (w) return yield* K.giveUp(w, true);
    gather();
    s += pace * S.dt;
    placePelvis(K, f, { x: Pa.x + f * Math.min(s, lead), y: yT0 }, 0);
  }
  let th = 0;
  let carry = s - lead;
  const x0 = Pa.x + f * lead;
  while (th < Math.PI / 2) {
    yield;
    w = K.check();
    if (w) return yield* K.giveUp(w, true);
    gather();
    th = quarterStep(th, pace * S.dt + carry, RxT, RyT).th;
    carry = 0;
    if (th > 0.3 && S.support.kind === 'win') S.support = { kind: 'floor' };
    const c = quarterAt(th, RxT, RyT);
    placePelvis(K, f, { x: x0 + f * c.x, y: yT0 - c.y }, up * (th / (Math.PI / 2)));
  }
  S.support = { kind: 'floor' };

  // down the side
  K.phase('descend');
  m.onWall = true;
  const yT = yT0 - RyT;
  const yB = Math.max(stand + Math.min(st('leapFrom') * pet.height, st('leapShare') * (yT - stand)), headLow);
  const H = yT - yB;
  let y = yT;
  const v0 = pace;
  // Where a held leg falls short of the wall the body comes in to it, at most as near as it runs up
  // a wall (the paw hook keeps such a paw held while it may, and says by how much it falls short).
  const inMost = (st('wallHug') ?? st('edgeHug')) * pet.hip;
  let inW = 0;
  m.short = 0;
  m.inRoom = inMost;
  const Pt = pelvisNow(K, f, up);
  const off = { x: Pt.x - wallPX(), y: Pt.y - yT };
  let te = 0;
  if (H > 1) {
    while (y > yB) {
      w = K.check();
      if (w) return yield* K.giveUp(w, true);
      pace = lerp(v0, v0 * st('downSlow'), (yT - y) / H);
      if (runAct) runAct.setEffectiveTimeScale(pace / vRun);
      if (m.short > 0) inW = Math.min(inMost, inW + Math.min(m.short + st('lift'), st('inPace') * vRun * S.dt));
      m.short = 0;
      m.inRoom = inMost - inW;
      const e = turnOffLeft(off, te, st('downEase'));
      placePelvis(K, f, { x: wallPX() + d * inW + e.x, y: Math.max(yB, y) + e.y }, up);
      yield;
      y -= pace * S.dt;
      te += S.dt;
    }
  }
  m.inRoom = 0;
  m.onWall = false;
  return pace;
}

// the jump: off the wall, or off the top where it stands (out level, gathered on the hind legs)
function* coilAndSpring(K, m, D, pace) {
  const { S, climb, pet, st, clips, body } = K;
  const { p, f, vRun, vTrot, up, Jg, slow, leap, hind, front, offset, o0, stand, headLow } = D;
  let w;
  const tC = st('coil') * (st('coilSlow') ? slow : 1);
  const qC = leap ? 0 : up;
  const Pc = pelvisNow(K, f, qC, leap);
  const sinkC = leap ? st('topSink') * o0 : Math.max(1, Math.min((pace * tC) / 2, st('coilDrop') * (Pc.y - stand), Pc.y - headLow));
  const n = Math.max(2, (pace * tC) / sinkC);
  const stroke = (st('stretch') - st('fold')) * pet.legHind;
  const vy1 = leap ? 0 : -st('dive') * vRun;
  const vFull = (leap ? st(p.hop ? 'hopOut' : 'topOut') : st('leapOut')) * vRun;
  const Cy = Pc.y - sinkC;
  const away = leap ? st('topStep') * pet.body : pet.hip * 0.5;
  const fb = S.floorBounds();
  const vx1 = leapSpeed({
    vx: vFull, vy: vy1, Cy, stroke, stand, Jg, least: 0.1 * vRun, need: (vTrot / 2) * st('halt') + pet.stride / 2, tLand: st('land') * slow,
    ahead: (x) => (f > 0 ? fb[1] - x : x - fb[0]), xTake: (ux) => Pc.x + f * (stroke * ux + away),
  });
  if (leap) {
    // the rump must pass the edge before the pelvis falls near the top's height
    const rumpX = Pc.x + f * (away + stroke + hind - offset);
    const far = f * (p.wallX - rumpX) + st('topRump') * pet.body;
    const clear = (st('topClearOff') ?? st('topClear')) * o0;
    const fall = Cy - (p.topY + clear);
    const no = leapRefused({ vx: vx1, vFull, fall, Jg, far, st });
    if (no) {
      S.log(`wall run: no room to leap (${p.side}, feet ${r1(S.pos.x)}, start ${r1(p.wallX - f * (st("topEdge") * pet.body + front))}, body ${r1(pet.body)}, stroke ${r1(stroke)}, Jg ${r1(Jg)}): out at ${r1(vx1)} of ${r1(vFull)}, the rump ${r1(far)} from past the edge, ${r1(vx1 * Math.sqrt((2 * Math.max(0, fall)) / Jg))} in the fall`);
      K.shutWall(p);
      return yield* K.giveUp(no);
    }
    K.claim();
    S.locked = true;
    S.pose = 'air';
    climb.pawHook = K.pawHook;
    m.hopFrom = S.clock;
    m.hopCoil = tC;
    m.leap = { step: away, gather: st('gather') * tC, f };
  }
  const speed = Math.hypot(vx1, vy1);
  const ux = vx1 / speed;
  const uy = vy1 / speed;
  const tS = (2 * stroke) / speed;
  const q1 = leap ? st('topNose') : -(st('follow') || 0.3) * Math.atan2(vy1, vx1);
  if (!leap) {
    // the hind paws step down the wall to where they hold for the spring: the wall line at the
    // gather's bottom, the folded leg back along the take-off
    m.hopFrom = S.clock;
    m.hopCoil = tC;
    m.wallStep = { T: st('gather') * tC, y: Cy - st('fold') * pet.legHind * uy, front: st('brace') };
  }
  K.phase('coil', { vx: Math.round(vx1), vy: Math.round(vy1), stroke: r1(stroke) });
  if (clips.start) {
    S.play(clips.start, st('coilFade'));
    const a = S.clipAct(clips.start);
    if (a) { a.paused = true; a.time = body.crouchT || 0; }
  }
  let t = 0;
  let airOn = false;
  let P = { ...Pc };
  const turnOut = (tt) => lerp(qC, q1, smooth((tt - st('turnFrom') * tC) / (tC + tS - st('turnFrom') * tC)));
  while (t < tC + tS) {
    w = K.check();
    if (w) return yield* K.giveUp(w, true);
    yield;
    t += S.dt;
    let q;
    if (t < tC) {
      const u = t / tC;
      P = leap ? { x: Pc.x + f * away * smooth(u), y: Pc.y - sinkC * smooth(u) }
        : { x: Pc.x + f * away * smooth(u), y: Pc.y - sinkC * (1 - (1 - u) ** n) };
      q = u > st('turnFrom') ? turnOut(t) : qC;
      if (!airOn && u > st('brace') && (clips.airTop || body.leap)) {
        airOn = true;
        if (clips.airTop) S.play(clips.airTop, (1 - st('brace')) * tC + tS);
        else if (clips.air !== clips.start) leapClipIn(K, m, (1 - st('brace')) * tC + tS);
      }
    } else {
      if (m.phase === 'coil') {
        K.phase('spring');
        const a = S.clipAct(clips.start);
        if (a && !body.leap) a.paused = false;
      }
      springClip(K, (t - tC) / tS);
      const k = ((t - tC) / tS) ** 2;
      P = { x: Pc.x + f * (away + stroke * ux * k), y: Cy + stroke * uy * k };
      q = turnOut(t);
    }
    placePelvis(K, f, P, q, leap);
  }
  Object.assign(D, { P, vx1, vy1, q1 });
  return true;
}

// the flight, down to the floor
function* flyAndLand(K, m, D) {
  const { S, climb, pet, st, clips } = K;
  const { p, f, vRun, Jg, slow, leap, o0, stand, P, vx1, vy1, q1 } = D;
  K.phase('flight');
  m.toFloor = true;
  m.lowLeap = leap && !!p.hop;
  if (leap) S.support = { kind: 'floor' };
  const F0 = { ...P };
  let tf = 0;
  let falling = false;
  const tPlan = (vy1 + Math.sqrt(vy1 * vy1 + 2 * Jg * Math.max(0, F0.y - stand))) / Jg;
  m.air = { t0: S.clock, T: tPlan };
  for (;;) {
    yield;
    // a paw drawn on the floor marks the touch (the paw hook sees it)
    if (m.pawsDown) { m.touchBy = 'paw'; break; }
    tf += S.dt;
    flightClip(K, m, tf / tPlan);
    const vyNow = vy1 - Jg * tf;
    const Pf = { x: F0.x + f * vx1 * tf, y: F0.y + vy1 * tf - (Jg * tf * tf) / 2 };
    const q = Math.min(st('noseDown'), Math.max(q1, -(st('follow') || 0.3) * Math.atan2(vyNow, vx1)));
    placePelvis(K, f, Pf, q, leap);
    if (!falling && tf > fallPoseAt(vy1 / Jg, tPlan, st('fallAt')) && clips.airDown) { falling = true; S.play(clips.airDown, st('airFade')); }
    // the horse also lands where its pelvis has fallen to its standing height
    const by = tf > tPlan + 1 ? 'time' : st('topLeap') && S.pos.y <= S.scr.floor ? 'pelvis' : null;
    if (by) { m.touchBy = by; break; }
  }
  const over = r1(S.pos.y - S.scr.floor);
  S.pos.y = Math.max(S.pos.y, S.scr.floor);

  // the touch, as on a spring
  K.phase('touch', { by: m.touchBy, over });
  S.play(clips.run, st('landFade'), Math.max(0.5, vx1 / vRun));
  const runIn = S.clipAct(clips.run);
  if (runIn) runIn.time = frontDown(pet, runIn.getClip().duration);
  const vyT = vy1 - Jg * tf;
  const crouch = st('crouch') || 0.35;
  const res = yield* landSpring(K, m, {
    f, vx: vx1 * st('landKeep'), vy: vyT, ground: S.scr.floor, tL: st('land') * slow, merge: st('merge') * slow,
    deep: crouch * o0, z: st('damp') || 0.6, q0: climb.pitch,
  });
  if (res.why) return yield* K.giveUp(res.why, true);
  return res;
}

// the run-out to a stop
function* runOut(K, D, res) {
  const { S, climb, pet, st, clips } = K;
  const { f, vTrot } = D;
  K.phase('runout');
  if (climb.pawHook === K.pawHook) climb.pawHook = null;
  K.pawHook.clear();
  climb.pitch = 0;
  climb.yaw = null;
  S.face = f;
  S.pos.y = S.scr.floor;
  S.locked = false;
  S.post('poll', true);
  let v = res.v;
  const fb2 = S.floorBounds();
  const ahead = () => (f > 0 ? fb2[1] - S.pos.x : S.pos.x - fb2[0]);
  const vOut = Math.min(v, vTrot);
  const roomOut = Math.max(0, Math.min(st('out') * pet.stride, ahead()) - (vOut * st('halt')) / 2);
  yield* climb.gaitBlend({ clip: clips.trot, vA: v, vB: vOut, room: roomOut, d: f });
  v = vOut;
  S.locked = true;
  S.pose = 'air';
  S.play(clips.idle, st('halt'));
  let th2 = 0;
  while (th2 < st('halt')) {
    yield;
    th2 += S.dt;
    const vv = v * (1 - th2 / st('halt'));
    S.pos.x = Math.min(fb2[1], Math.max(fb2[0], S.pos.x + f * vv * S.dt));
    S.pos.y = S.scr.floor;
  }
  S.pose = 'stand';
  S.locked = false;
  K.phase('done');
}
