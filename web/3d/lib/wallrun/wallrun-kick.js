// The kick off the screen edge onto a top near it: up the inside of the edge as up a wall, a
// gather against it, a turn about on the hind legs to face the room and a spring off it onto the
// top. Reads K; sets S.pos, the held yaw and lean, m.wallLine, m.hopFrom, m.hopCoil and m.wallStep
// for the paw hook.
import { smooth, lerp, r1 } from './wallrun-math.js';
import { jumpGravity } from './wallrun-leap.js';
import { stance, toMark } from './wallrun-pose.js';
import { climbWall } from './wallrun-climb.js';
import { landTop, springAndFly } from './wallrun-top.js';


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
  // the hind paws step up the edge to hold it at holdY; the front lets go as the turn starts
  m.hopFrom = S.clock;
  m.hopCoil = tC;
  m.wallStep = { T: st('gather') * tC, y: sol.holdY, front: st('kickTurn') };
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
  return yield* landTop(K, m, { f, vx: sol.vx, vy: fly.vy, vE: sol.vE, merge: st('merge') * K.slow });
}
