// The crouch, stalk, bottom wiggle and strike at a resting pointer, for the pets that pounce.
import { clamp } from '../core/petcore.js';

const STALK_PHASE = 0.414;

export function* pounce(P, why) {
  const { S, ptr, CAT_PX, U } = P;
  const log = P.log;
  const rnd = P.V.random || Math.random;
  log(`pounce: ${why}; pointer at ${Math.round(ptr.x)},${Math.round(ptr.y)}`);
  S.lastPounce = S.clock;
  S.toyStop = false;
  const sx = ptr.x;
  const sy = ptr.y;
  const aim = () => { const b = P.bounds(); return clamp(ptr.x, b[0], b[1]); };
  const spooked = () => S.toyStop || Math.hypot(ptr.x - sx, ptr.y - sy) > 80;
  const giveUp = function* giveUp() { log('pounce: the pointer moved, the cat gives up'); yield* P.toStand(); };
  yield* P.toStand();
  yield* P.halt();
  yield* P.turnTo(Math.sign(aim() - S.pos.x) || S.face);
  yield* P.halt();
  yield* P.crouchIn();
  const reach = 0.75 * CAT_PX;
  const cycle = 0.394 * 1.208 * U;
  if (Math.abs(aim() - S.pos.x) > reach + cycle / 2) {
    P.play('Crouch_F_IP', 0.12);
    const a = P.clipAction('Crouch_F_IP');
    if (a) { a.time = Math.min(STALK_PHASE, a.getClip().duration); a.paused = true; }
    S.footHold = true;
    yield* P.wait(0.12);
    if (a) a.paused = false;
    S.footHold = false;
    let stall = 0;
    let lastX = S.pos.x;
    let stalled = false;
    const far = () => Math.abs(aim() - S.pos.x) > reach + cycle / 2;
    // her body sways back and forth within a stride, so the distance is judged where the stride
    // ends: a sway forward past the mark, or a long frame that samples it there, must not end the
    // stalk a sway short of her reach
    do {
      while (far() && !spooked() && Math.sign(aim() - S.pos.x) === S.face) {
        yield;
        stall = Math.abs(S.pos.x - lastX) < 0.05 ? stall + S.dt : stall;
        lastX = S.pos.x;
        if (stall > 1.5) { stalled = true; break; }
      }
      if (!a || stalled) break;
      // finish the stride: stop exactly where the stalk started
      let t = 0;
      const len = a.getClip().duration;
      let prev = a.time;
      while (t < len + 0.1) {
        yield;
        t += S.dt;
        if (prev < STALK_PHASE && a.time >= STALK_PHASE) break;
        if (a.time < prev && a.time >= STALK_PHASE) break;
        prev = a.time;
      }
    } while (far() && !spooked() && Math.sign(aim() - S.pos.x) === S.face);
    if (a && !stalled) a.time = Math.min(STALK_PHASE, a.getClip().duration);
    if (a) a.paused = true;
    S.footHold = true;
    P.play('CrouchIdle_loop_2', 0.12);
    yield* P.wait(0.12);
    S.footHold = false;
    if (a) a.paused = false;
  } else P.play('CrouchIdle_loop_2', 0.35);
  P.setPose('crouch');
  if (spooked()) { yield* giveUp(); return; }
  let t = 0;
  const wiggle = 1.0 + 0.8 * rnd();
  while (t < wiggle && !S.toyStop) { yield; t += S.dt; }
  if (spooked() || Math.sign(aim() - S.pos.x) !== S.face) { yield* giveUp(); return; }
  const mb = P.moveBounds();
  const room = S.face > 0 ? mb[1] - S.pos.x : S.pos.x - mb[0];
  if (room < P.LUNGE) {
    log('pounce: no room to lunge, a swat instead');
    yield* P.toStand();
    yield* P.once('Attack_F', 0.25);
    yield* P.once('Idle_3');
    return;
  }
  S.locked = true;
  yield* P.once('Attack_Crouch_IP', 0.2);
  S.locked = false;
  log('pounce: landed a strike from the crouch');
  P.setPose('stand');
  if (!S.toyStop && Math.hypot(ptr.x - sx, ptr.y - sy) <= 60) yield* P.once('Attack_F', 0.25);
  yield* P.once('Idle_3');
}

// The menu's Pounce: wait briefly for the pointer to come off the menu and rest, then pounce there.
export function* pounceAsked(P) {
  const { S, ptr, CAT_PX } = P;
  S.lastPounce = -60;
  yield* P.toStand();
  yield* P.halt();
  const x0 = ptr.x;
  const y0 = ptr.y;
  let t = 0;
  let moved = false;
  while (t < 1.5) {
    if (Math.hypot(ptr.x - x0, ptr.y - y0) > 60) moved = true;
    if (moved && ptr.still(S.clock) >= 0.5) break;
    yield;
    t += S.dt;
  }
  if (!moved) { ptr.x = x0; ptr.y = y0; }
  const level = P.groundY();
  if (Math.abs(ptr.y - level) > 1.5 * CAT_PX) {
    const seg = ptr.y > level ? P.segs().find((s) => ptr.x >= s.a && ptr.x <= s.b && Math.abs(ptr.y - s.top) <= 1.5 * CAT_PX) : null;
    if (!seg) { P.log('pounce: the pointer is not on a level she can reach'); yield* P.deadEnd('pounce'); return; }
    const x = clamp(ptr.x, seg.a + 0.5 * CAT_PX, seg.b - 0.5 * CAT_PX);
    yield* P.climb.upTo(seg.id, x, {});
    if (!(S.support.kind === 'win' && S.support.id === seg.id)) { P.log('pounce: no way up to the pointer'); yield* P.deadEnd('pounce'); return; }
  }
  yield* pounce(P, 'asked from the menu');
}
