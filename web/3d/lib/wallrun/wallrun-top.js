// The landing on a top that the jump onto a low top and the screen-edge kick share, and their
// thrown path to it: the spring off the hind legs, the flight, then the pelvis coming down as on a
// spring while the paws go where the pet will stand. Reads K; sets S.pos, S.support, the pose,
// m.air and m.plant for the paw hook, and posts `poll` on the top.
import { smooth, lerp } from './wallrun-math.js';
import { jumpGravity, springFor, fallPoseAt, freeFall, dipTime, stiffen } from './wallrun-leap.js';
import { frontDown, landGait } from './wallrun-runup.js';
import { placePelvis, pelvisNow, springClip, flightClip, leapClipIn } from './wallrun-pose.js';

// Where each paw touched, and where the standing pose draws it once the pelvis stops at pxEnd on
// the top (null without the standing pose).
function plantTargets(K, f, topY, pxEnd) {
  const { S, climb, body } = K;
  if (!body.idleClaws || !body.idleClaws.every(Boolean)) return null;
  const feetX = pxEnd - body.pelvisOff(f, 0, true).x;
  const from = climb.clawsNow().map((c) => (c ? { x: c.x, y: c.y } : null));
  const to = body.idleClaws.map((c) => { const e = climb.proj(c, f, 0); return { x: feetX + e.x, y: topY + e.y }; });
  return { t0: S.clock, from, to };
}

// The landing on a top after a throw or a kick: a spring under the pelvis, the body braked to a
// stop on planted paws; a family carried by its gait (the horse) falls freely to its standing
// height first, lands into its run or trot and slows to vE under it; then settle, standing.
export function* landTop(K, m, { f, vx, vy, vE = 0, merge }) {
  const { S, climb, pet, st, clips } = K;
  const p = m.plan;
  K.phase('touch');
  const win = K.wins().find((x) => x.id === p.winId);
  S.support = { kind: 'win', id: p.winId, x0: win ? win.x0 : p.wallX, top: p.topY };
  const planted = !!st('plantTop');
  const slow = K.slow || 1;
  const { Jg } = jumpGravity(S.G, pet.speed, pet.height);
  const o0 = K.body.pelvisOff(f, 0, true).y;
  const P = pelvisNow(K, f, climb.pitch, true);
  const A = P.y - (p.topY + o0);
  const ff = planted ? { t: 0, v: vy } : freeFall(A, vy, Jg);
  const tPre = ff.t;
  const x0 = tPre > 0 ? 0 : A;
  const deep = Math.max((planted ? st('crouchTop') : st('crouch')) * o0, -x0, 1);
  const z = st('damp') || 0.6;
  let w = springFor(x0, ff.v, deep, z);
  const tLand = st('land') * slow;
  if (!planted) w = stiffen({ w, z, x0, v0: ff.v, tPre, merge, tLand, step: st('stiffStep'), tries: st('stiffTries'), above: st('stiffAbove') });
  const tLe = planted ? tLand : Math.max(tLand, tPre + dipTime(x0, ff.v, w, z) + merge);
  const tD = Math.min(st('brakeTop'), tLe);
  m.plant = planted ? plantTargets(K, f, p.topY, P.x + (f * vx * tD) / 2) : null;
  // the gait it lands into: the run from the front paws' touch-down when fast, else the trot
  const vTrot = (S.speedOf && S.speedOf(clips.trot)) || pet.speed / 2;
  const gait = planted ? null : landGait(vx, vTrot, st('kickGait')) === 'run' ? clips.run : clips.trot;
  const gaitV = gait === clips.run ? pet.speed : vTrot;
  if (gait) {
    S.play(gait, st('landFade'), vx / gaitV);
    const a = S.clipAct(gait);
    if (a && gait === clips.run) a.time = frontDown(pet, a.getClip().duration);
  } else S.play(clips.idle, st('landFade'));
  let x = x0;
  let v = ff.v;
  let t = 0;
  let px = P.x;
  const q0 = climb.pitch;
  while (t < tLe) {
    const wd = K.check();
    if (wd) return yield* K.giveUp(wd, true);
    yield;
    const dt = S.dt;
    t += dt;
    let y;
    if (t < tPre) y = A + vy * t - (Jg * t * t) / 2;
    else {
      const h = dt / 8;
      for (let i = 0; i < 8; i++) { v += (-w * w * x - 2 * z * w * v) * h; x += v * h; }
      y = x;
    }
    const sp = planted ? vx * Math.max(0, 1 - t / tD) : lerp(vx, vE, Math.min(1, t / tLe));
    if (gait) { const a = S.clipAct(gait); if (a) a.setEffectiveTimeScale(Math.max(0.3, sp / gaitV)); }
    px += f * sp * dt;
    const hand = t > tLe - merge ? Math.min(1, (t - (tLe - merge)) / merge) : 0;
    placePelvis(K, f, { x: px, y: p.topY + o0 + y * (1 - hand) }, q0 * (1 - smooth(t / (st('level') * slow))), true);
    if (S.pos.y < p.topY) S.pos.y = p.topY;
  }
  if (gait && vE > 0) {
    // Idle_1 fades in while the feet slow evenly from vE to a stop
    S.play(clips.idle, st('halt'));
    for (let th = 0; th < st('halt');) {
      yield;
      th += S.dt;
      px += f * vE * Math.max(0, 1 - th / st('halt')) * S.dt;
      placePelvis(K, f, { x: px, y: p.topY + o0 }, 0, true);
      S.pos.y = p.topY;
    }
  }
  K.phase('settle');
  m.plant = null;
  climb.pitch = 0;
  climb.yaw = null;
  if (climb.pawHook === K.pawHook) climb.pawHook = null;
  K.pawHook.clear();
  S.face = f;
  S.pos.y = p.topY;
  S.pose = 'stand';
  S.locked = false;
  S.ledgeSince = S.clock;
  S.post('poll', true);
  // off the pets already up there, to her spot
  const to = K.settleX(S.pos.x);
  if (Math.abs(to - S.pos.x) > 6) yield* S.walkTo(to);
  const call = st('topCall');
  if (call) yield* S.once(call, 0.3);
  K.phase('done');
  return true;
}

// The thrown path from the pelvis at P0: the spring along (ux, uy), then the flight, until a paw
// comes down on the top past the wall (or the planned time is out). Answers the flight's end speed.
// A window nudged sideways (the plan's wall moved by the same-wall test) carries the whole path.
export function* springAndFly(K, m, { f, P0, th, air, onTop }) {
  const { S, climb, st, clips, body } = K;
  const { Jg } = jumpGravity(S.G, K.pet.speed, K.pet.height);
  const p = m.plan;
  const wall0 = p.wallX;
  const ride = () => p.wallX - wall0;
  const tS = (2 * th.stroke) / Math.hypot(th.vx, th.vy);
  const angle = Math.atan2(th.vy, th.vx);
  const follow = st('follow') || 0.3;
  K.phase('spring');
  const a = S.clipAct(clips.start);
  if (a && !body.leap) a.paused = false;
  const leap = !!body.leap && air === clips.air;
  let t = 0;
  let P = { ...P0 };
  while (t < tS) {
    const wd = K.check();
    if (wd) return { why: wd };
    yield;
    t += S.dt;
    springClip(K, t / tS);
    const k = Math.min(1, t / tS) ** 2;
    P = { x: P0.x + ride() + f * th.stroke * th.ux * k, y: P0.y + th.stroke * th.uy * k };
    placePelvis(K, f, P, -follow * angle * smooth(t / tS), true);
  }
  K.phase('flight');
  m.air = { t0: S.clock, T: th.tF };
  if (leap) leapClipIn(K, m, st('airFade'));
  else if (air) S.play(air, st('airFade'));
  const F0 = { x: P.x - ride(), y: P.y };
  const tUp = th.vy / Jg;
  let tf = 0;
  let topOn = false;
  let fallOn = false;
  for (;;) {
    const wd = K.check();
    if (wd) return { why: wd };
    yield;
    tf += S.dt;
    if (leap) flightClip(K, m, tf / th.tF);
    const vyNow = th.vy - Jg * tf;
    const Pf = { x: F0.x + ride() + f * th.vx * tf, y: F0.y + th.vy * tf - (Jg * tf * tf) / 2 };
    placePelvis(K, f, Pf, Math.max(-st('noseDown'), Math.min(st('noseDown'), -follow * Math.atan2(vyNow, th.vx))), true);
    if (!topOn && tf > st('topAt') * tUp && clips.airTop) { topOn = true; S.play(clips.airTop, st('airFade')); }
    if (!fallOn && tf > fallPoseAt(tUp, th.tF, st('fallAt')) && clips.airDown) { fallOn = true; S.play(clips.airDown, st('airFade')); }
    const over = onTop ? onTop(S.pos.x) : f * (S.pos.x - p.wallX) > 0;
    if (vyNow < 0 && over && S.pos.y <= p.topY) { S.pos.y = p.topY; return { vx: th.vx, vy: vyNow }; }
    if (tf > th.tF + 1) return { vx: th.vx, vy: vyNow };
    if (S.pos.y < S.scr.floor) return { why: 'no-room' };
  }
}
