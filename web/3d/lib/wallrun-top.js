// The landing on a top that the jump onto a low top and the screen-edge kick share, and their
// thrown path to it: the spring off the hind legs, the flight, then the pelvis coming down as on a
// spring while the paws go where the pet will stand. Reads K; sets S.pos, S.support, the pose,
// m.air and m.plant for the paw hook, and posts `poll` on the top.
import { smooth, lerp } from './wallrun-math.js';
import { jumpGravity, springFor } from './wallrun-leap.js';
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
// stop on planted paws; then settle, standing.
export function* landTop(K, m, { f, vx, vy, merge }) {
  const { S, climb, st, clips } = K;
  const p = m.plan;
  K.phase('touch');
  const win = K.wins().find((x) => x.id === p.winId);
  S.support = { kind: 'win', id: p.winId, x0: win ? win.x0 : p.wallX, top: p.topY };
  const planted = !!st('plantTop');
  const slow = K.slow || 1;
  const o0 = K.body.pelvisOff(f, 0, true).y;
  const P = pelvisNow(K, f, climb.pitch, true);
  const A = P.y - (p.topY + o0);
  const deep = Math.max((planted ? st('crouchTop') : st('crouch')) * o0, -A, 1);
  const z = st('damp') || 0.6;
  const w = springFor(A, vy, deep, z);
  const tLe = st('land') * slow;
  const tD = Math.min(st('brakeTop'), tLe);
  m.plant = planted ? plantTargets(K, f, p.topY, P.x + (f * vx * tD) / 2) : null;
  S.play(clips.idle, st('landFade'));
  let x = A;
  let v = vy;
  let t = 0;
  let px = P.x;
  const q0 = climb.pitch;
  while (t < tLe) {
    const wd = K.check();
    if (wd) return yield* K.giveUp(wd, true);
    yield;
    const dt = S.dt;
    t += dt;
    const h = dt / 8;
    for (let i = 0; i < 8; i++) { v += (-w * w * x - 2 * z * w * v) * h; x += v * h; }
    const sp = planted ? vx * Math.max(0, 1 - t / tD) : lerp(vx, 0, t / tLe);
    px += f * sp * dt;
    const hand = t > tLe - merge ? Math.min(1, (t - (tLe - merge)) / merge) : 0;
    placePelvis(K, f, { x: px, y: p.topY + o0 + x * (1 - hand) }, q0 * (1 - smooth(t / (st('level') * slow))), true);
    if (S.pos.y < p.topY) S.pos.y = p.topY;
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
  const call = st('topCall');
  if (call) yield* S.once(call, 0.3);
  K.phase('done');
  return true;
}

// The thrown path from the pelvis at P0: the spring along (ux, uy), then the flight, until a paw
// comes down on the top past the wall (or the planned time is out). Answers the flight's end speed.
export function* springAndFly(K, m, { f, P0, th, air, onTop }) {
  const { S, climb, st, clips, body } = K;
  const { Jg } = jumpGravity(S.G, K.pet.speed, K.pet.height);
  const p = m.plan;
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
    P = { x: P0.x + f * th.stroke * th.ux * k, y: P0.y + th.stroke * th.uy * k };
    placePelvis(K, f, P, -follow * angle * smooth(t / tS), true);
  }
  K.phase('flight');
  m.air = { t0: S.clock, T: th.tF };
  if (leap) leapClipIn(K, m, st('airFade'));
  else if (air) S.play(air, st('airFade'));
  const F0 = { ...P };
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
    const Pf = { x: F0.x + f * th.vx * tf, y: F0.y + th.vy * tf - (Jg * tf * tf) / 2 };
    placePelvis(K, f, Pf, Math.max(-st('noseDown'), Math.min(st('noseDown'), -follow * Math.atan2(vyNow, th.vx))), true);
    if (!topOn && tf > st('topAt') * tUp && clips.airTop) { topOn = true; S.play(clips.airTop, st('airFade')); }
    if (!fallOn && tf > tUp * (1 + st('fallAt')) && clips.airDown) { fallOn = true; S.play(clips.airDown, st('airFade')); }
    const over = onTop ? onTop(S.pos.x) : f * (S.pos.x - p.wallX) > 0;
    if (vyNow < 0 && over && S.pos.y <= p.topY) { S.pos.y = p.topY; return { vx: th.vx, vy: vyNow }; }
    if (tf > th.tF + 1) return { vx: th.vx, vy: vyNow };
    if (S.pos.y < S.scr.floor) return { why: 'no-room' };
  }
}
