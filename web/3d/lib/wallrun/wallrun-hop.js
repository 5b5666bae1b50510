// The jump onto a low top: no run, a crouch beside the window and a spring off the hind legs over
// the corner onto the top. Reads K; sets S.pos, the pose, m.hopFrom and m.hopCoil for the paw hook.
import { smooth, lerp, r1 } from './wallrun-math.js';
import { jumpGravity } from './wallrun-leap.js';
import { placePelvis, pelvisNow, stance, toMark } from './wallrun-pose.js';
import { landTop, springAndFly } from './wallrun-top.js';

// The throw onto a low top from the pelvis at `from`, facing f: {ok, vx, vy, stroke, ux, uy, Cy,
// need, vE} or {ok false, why}.
export function throwUp(K, plan, f, from) {
  const { S, pet, st, clips, body } = K;
  const { Jg } = jumpGravity(S.G, pet.speed, pet.height);
  const vTrot = (S.speedOf && S.speedOf(clips.trot)) || pet.speed / 2;
  const { hind, front, offset, o0 } = stance(K, f);
  const low = plan.topY + o0;
  const corner = Math.abs(plan.wallX - from.x);
  const len = Math.abs(plan.farX - plan.wallX);
  const Cy = from.y - (st('crouch') || 0.35) * o0;
  const least = (st('stretch') - st('fold')) * pet.legHind;
  const xIn = corner + st('over') * pet.body - hind + offset;
  const xEnd = corner + len - st('over') * pet.body - front + offset;
  if (xEnd < xIn) return { ok: false, why: 'too-narrow' };
  const ceiling = S.scr.h - S.scr.menu;
  let drop = st('kickDrop') * pet.height;
  for (let tryN = 0; tryN < st('solve'); tryN++, drop /= st('kickShrink')) {
    let stroke = least;
    let ux = 0.6;
    let uy = 0.8;
    let vx = 0;
    let vy = 0;
    let tF = 0;
    for (let i = 0; i < 24; i++) {
      const yR = Cy + stroke * uy;
      vy = Math.sqrt(2 * Jg * Math.max(drop, low + drop - yR));
      tF = vy / Jg + Math.sqrt((2 * drop) / Jg);
      vx = (xIn - stroke * ux) / tF;
      const sp = Math.hypot(vx, vy);
      ux = vx / sp; uy = vy / sp;
      stroke = Math.max(least, (sp * st('hopPush')) / 2);
    }
    if (Math.max(low + drop, Cy) + body.headOut > ceiling) return { ok: false, why: tryN === 0 ? 'cut-off' : 'too-narrow' };
    const vE = Math.min(vx, st('kickTrot') * vTrot);
    const yR = Cy + stroke * uy;
    const tc = (corner - stroke * ux) / Math.max(1e-6, vx);
    const yc = yR + vy * tc - (Jg * tc * tc) / 2;
    const stop = (vx * Math.min(st('brakeTop'), st('land'))) / 2;
    if (vx > 0 && yc >= plan.topY + st('topClear') * o0 && xIn + stop <= xEnd) {
      return { ok: true, vx, vy, stroke, ux, uy, Cy, vE, tF, need: Math.max(pet.body, xIn + stop - corner + front - offset) };
    }
  }
  return { ok: false, why: 'too-narrow' };
}

// The plain jump onto a low top.
export function* runHop(K, m) {
  const { S, climb, pet, st, clips, body } = K;
  const p = m.plan;
  const d = p.side === 'L' ? 1 : -1;
  m.d = d;
  K.phase('see', { kind: 'hop', window: p.winId, side: p.side, wallX: r1(p.wallX), topY: p.topY, mark: r1(p.mark) });
  if (!body.tracks[d]) return yield* K.giveUp('not-measured');
  K.slow = jumpGravity(S.G, pet.speed, pet.height).slow;
  yield* toMark(S, p.mark);
  yield* S.toStand();
  yield* S.turnTo(d);
  yield* S.halt();
  let w = K.check() || (K.lostClaim() ? 'busy' : null);
  if (w) return yield* K.giveUp(w);
  const from = pelvisNow(K, d, 0, true);
  // a window nudged sideways carries the gather and the flight with it
  const wall0 = p.wallX;
  const th = throwUp(K, p, d, from);
  if (!th.ok) { K.shutWall(p); return yield* K.giveUp(th.why); }
  m.need = th.need;
  w = K.check();
  if (w) return yield* K.giveUp(w);
  w = K.landClaim();
  if (w) return yield* K.giveUp(w);
  S.locked = true;
  S.pose = 'air';
  climb.pawHook = K.pawHook;
  m.leaving = false;
  K.phase('coil', { vx: Math.round(th.vx), vy: Math.round(th.vy), need: Math.round(th.need) });
  if (clips.start) {
    S.play(clips.start, st('coilFade'));
    const a = S.clipAct(clips.start);
    if (a) { a.paused = true; a.time = body.crouchT || 0; }
  }
  let t = 0;
  const tC = st('coil');
  m.hopFrom = S.clock;
  m.hopCoil = tC;
  while (t < tC) {
    w = K.check();
    if (w) return yield* K.giveUp(w, true);
    yield;
    t += S.dt;
    placePelvis(K, d, { x: from.x + p.wallX - wall0, y: lerp(from.y, th.Cy, smooth(t / tC)) }, 0, true);
  }
  const fly = yield* springAndFly(K, m, { f: d, P0: { x: from.x + p.wallX - wall0, y: th.Cy }, th, air: clips.air || clips.airUp });
  if (fly.why) return yield* K.giveUp(fly.why, true);
  return yield* landTop(K, m, { f: d, vx: th.vx, vy: fly.vy, vE: th.vE, merge: st('hopMerge') * K.slow });
}
