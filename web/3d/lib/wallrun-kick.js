// The jump onto a low top (no run: a crouch beside the window, a spring off the hind legs over
// the corner), the screen-edge kick onto a top near the screen's side, and the landing on a top
// that both share: the pelvis comes down as on a spring while the paws go where the pet will stand.
import { placePelvis, pelvisNow, smooth, climbWall, stance, toMark } from './wallrun-up.js';
import { jumpGravity, springFor, springClip, flightClip, leapClipIn } from './wallrun-down.js';

const r1 = (v) => Math.round(v * 10) / 10;
const lerp = (a, b, k) => a + (b - a) * k;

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
function* springAndFly(K, m, { f, P0, th, air, onTop }) {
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
  const th = throwUp(K, p, d, from);
  if (!th.ok) { K.shutWall(p); return yield* K.giveUp(th.why); }
  m.need = th.need;
  w = K.check();
  if (w) return yield* K.giveUp(w);
  K.claim();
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
    placePelvis(K, d, { x: from.x, y: lerp(from.y, th.Cy, smooth(t / tC)) }, 0, true);
  }
  const fly = yield* springAndFly(K, m, { f: d, P0: { x: from.x, y: th.Cy }, th, air: clips.air || clips.airUp });
  if (fly.why) return yield* K.giveUp(fly.why, true);
  return yield* landTop(K, m, { f: d, vx: th.vx, vy: fly.vy, merge: st('hopMerge') * K.slow });
}


// The kick off the screen edge onto a top near it, from the pet's own sizes. Places are the
// pelvis's, measured out from the wall (the edge's line, inset) toward the room.
export function kickSolve(K, plan) {
  const { S, pet, st, clips, body } = K;
  const d = plan.side === 'L' ? -1 : 1;
  const f = -d;
  if (!body.tracks || !body.tracks[d] || !Number.isFinite(plan.fromX) || !Number.isFinite(plan.farX)) return { ok: false, why: 'not-measured' };
  const { Jg, slow } = jumpGravity(S.G, pet.speed, pet.height);
  const vRun = pet.speed;
  const vTrot = (S.speedOf && S.speedOf(clips.trot)) || vRun / 2;
  const { hind, front, offset, o0 } = stance(K, f);
  const inset = (st('edgeIn') + (st('edgeRoom') || 0)) * pet.height;
  const wallLine = plan.wallX - d * inset;
  const low = plan.topY + o0;
  const gap = f * (plan.fromX - wallLine);
  const len = Math.abs(plan.farX - plan.fromX);
  const ground = ((pet.ground.HL || 0) + (pet.ground.HR || 0)) / 2;
  const holdY = plan.topY + 2 + ground + st('kickUp') * pet.height;
  const leg = pet.legHind;
  const stroke = (st('stretch') - st('fold')) * leg;
  const xIn = gap + st('over') * pet.body - hind + offset;
  const xEnd = gap + len - st('over') * pet.body - front + offset;
  if (xEnd < xIn) return { ok: false, why: 'too-narrow' };
  const drop = st('kickDrop') * pet.height;
  let vx = st('kickOut') * vRun;
  for (let cut = 0; cut <= st('solve'); cut++) {
    if (vx < st('kickLeast') * vRun) break;
    let ux = 0.6; let uy = 0.8; let vy = 0; let tF = 0; let xR = 0; let yR = 0;
    for (let i = 0; i < 4; i++) {
      xR = st('stretch') * leg * ux;
      yR = holdY + st('stretch') * leg * uy;
      const up = Math.max(0, low + drop - yR);
      const tRise = Math.sqrt((2 * up) / Jg) + Math.sqrt((2 * Math.max(drop, yR - low + up)) / Jg);
      tF = Math.max(st('kickAir') * slow, tRise, (xIn - xR) / vx);
      vy = (low - yR + (Jg * tF * tF) / 2) / tF;
      const sp = Math.hypot(vx, vy);
      ux = vx / sp; uy = vy / sp;
    }
    const vE = Math.min(vx, st('kickTrot') * vTrot);
    const lands = xR + vx * tF + ((vx + vE) / 2) * st('land') * slow + (vE * st('halt')) / 2;
    if (lands <= xEnd) {
      const rise = (vy * vy) / (2 * Jg);
      if (!(vy > 0) || rise > st('kickRise') * pet.height) return { ok: false, why: 'no-free-side' };
      const Cy = holdY + st('fold') * leg * uy;
      if (Math.max(Cy, yR + rise) + body.headOut > S.scr.h - S.scr.menu) return { ok: false, why: 'cut-off' };
      return { ok: true, d, f, vx, vy, ux, uy, tF, stroke, Cy, holdY, xG: st('fold') * leg * ux, vE, wallLine, inset };
    }
    vx *= st('kickShrink');
  }
  return { ok: false, why: 'too-narrow' };
}

// Up the inside of the screen's edge, a gather against it, a turn about on the hind legs to face
// the room and a spring off it onto the top.
export function* runKick(K, m) {
  const { S, climb, pet, st, clips, body } = K;
  const p = m.plan;
  const d = p.side === 'L' ? -1 : 1;
  const f = -d;
  m.d = d;
  K.phase('see', { kind: 'edge', window: p.winId, side: p.side, wallX: r1(p.wallX), topY: p.topY, fromX: r1(p.fromX), farX: r1(p.farX),
    mark: r1(p.mark), strides: p.strides });
  if (!body.tracks[d]) return yield* K.giveUp('not-measured');
  K.slow = jumpGravity(S.G, pet.speed, pet.height).slow;
  K.phase('runup');
  yield* toMark(S, p.mark);
  let w = K.check() || (K.lostClaim() ? 'busy' : null);
  let sol = w ? null : kickSolve(K, p);
  if (!w && !sol.ok) w = sol.why;
  if (w) return yield* K.giveUp(w);
  yield* S.toStand();
  yield* S.turnTo(d);
  yield* S.halt();
  const fb = S.floorBounds();
  m.wallLine = p.wallX - d * sol.inset;
  const res = yield* climbWall(K, m, {
    wallX: () => p.wallX - d * sol.inset,
    hop: false,
    corner: () => Math.abs((d < 0 ? fb[0] : fb[1]) - (p.wallX - d * sol.inset)) + 1,
    again: () => { sol = kickSolve(K, p); return sol.ok ? null : sol.why; },
    pEnd: (v) => sol.Cy - (v * st('slow') * st('coil')) / 2,
  });
  if (res.why) return yield* K.giveUp(res.why, !!res.air);

  // the gather against the edge, turning about to face the room
  const up = pet.upright;
  const tC = st('coil');
  const P1 = res.P;
  const G = { x: sol.wallLine + f * sol.xG, y: sol.Cy };
  const rise = Math.max(1, G.y - P1.y);
  const n = Math.max(2, (res.v * tC) / rise);
  const angle = Math.atan2(sol.vy, sol.vx);
  const qEnd = -(st('follow') || 0.3) * angle;
  K.phase('coil', { vx: Math.round(sol.vx), vy: Math.round(sol.vy) });
  if (clips.start) {
    S.play(clips.start, st('coilFade'));
    const a = S.clipAct(clips.start);
    if (a) { a.paused = true; a.time = body.crouchT || 0; }
  }
  let t = 0;
  let airOn = false;
  while (t < tC) {
    w = K.check();
    if (w) return yield* K.giveUp(w, true);
    yield;
    t += S.dt;
    const u = Math.min(1, t / tC);
    const k = 1 - (1 - u) ** n;
    const P = { x: lerp(P1.x, G.x, k), y: lerp(P1.y, G.y, k) };
    const turn = smooth((u - st('kickTurn')) / (1 - st('kickTurn')));
    if (!airOn && u > st('kickTurn') && (clips.airUp || clips.air)) { airOn = true; S.play(clips.air || clips.airUp, (1 - st('kickTurn')) * tC); }
    const q = lerp(-up, qEnd, turn);
    // the held yaw swings from facing the edge to facing the room; the feet follow the blend
    const offD = body.pelvisOff(d, q, true);
    const offF = body.pelvisOff(f, q, true);
    climb.pitch = q;
    climb.yaw = lerp(d, f, turn) * S.LIFE_YAW;
    S.face = turn < 0.5 ? d : f;
    S.pos.x = P.x - lerp(offD.x, offF.x, turn);
    S.pos.y = P.y - lerp(offD.y, offF.y, turn);
  }
  const fly = yield* springAndFly(K, m, {
    f, P0: G, th: sol, air: null,
    onTop: (x) => x >= Math.min(p.fromX, p.farX) && x <= Math.max(p.fromX, p.farX),
  });
  if (fly.why) return yield* K.giveUp(fly.why, true);
  return yield* landTop(K, m, { f, vx: sol.vx, vy: fly.vy, merge: st('merge') * K.slow });
}
