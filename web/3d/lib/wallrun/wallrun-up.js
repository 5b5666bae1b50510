// Up a window's side: walk to the mark, run at the wall and up it (wallrun-climb.js), let the
// catch clip carry the body over the edge at the pace that keeps the pelvis rising smoothly; then
// settle on the top and walk to the landing spot. Reads K and the catch track K.body.tracks[d];
// sets S.pos, S.support, the pose, the catch clip's time, and posts `poll` on the top.
import { smooth, lerp, r1, at } from './wallrun-math.js';
import { pelvisNow, toMark } from './wallrun-pose.js';
import { climbWall } from './wallrun-climb.js';
import { catchPace } from './wallrun-track.js';

export function* runUp(K, m) {
  const { S, climb, pet, st, clips, body } = K;
  const p = m.plan;
  const d = p.side === 'L' ? 1 : -1;
  m.d = d;
  K.phase('see', { window: p.winId, side: p.side, wallX: r1(p.wallX), topY: p.topY, mark: r1(p.mark), strides: p.strides });
  const tr = body.tracks[d];
  if (!tr) return yield* K.giveUp('not-measured');
  K.phase('runup');
  yield* toMark(S, p.mark);
  const w = K.check() || (K.lostClaim() ? 'busy' : null);
  if (w) return yield* K.giveUp(w);
  yield* S.toStand();
  yield* S.turnTo(d);
  yield* S.halt();

  const tr0 = tr;
  const res = yield* climbWall(K, m, { wallX: () => p.wallX, hop: true, pEnd: () => p.topY + tr0.gm[0], rise: tr0.lift });
  if (res.why) return yield* K.giveUp(res.why, !!res.air);
  let { v } = res;
  const { H } = res;
  const up = pet.upright;

  // the catch: the pull-up clip over the edge, paced by the pelvis
  const pc = pelvisNow(K, d, -up);
  const t0 = tr.timeAt(pc.y - p.topY);
  const span = tr.dur - t0;
  const fade = Math.min(st('fade'), span / 3);
  const clipPelvis = (t) => ({ x: p.wallX + d * (at(tr.adv, tr.times, t) + at(tr.sx, tr.times, t)), y: p.topY + at(tr.g, tr.times, t) });
  const c0 = clipPelvis(t0);
  const carryX = pc.x - c0.x;
  const carryY = pc.y - c0.y;
  const carryT = Math.max(fade * st('carry'), Math.sqrt(Math.abs(carryX) / (st('swing') * pet.speed)));
  K.phase('catch', { t0: r1(t0 * 100) / 100, H: r1(H), v: Math.round(v) });
  S.play(clips.catch, fade);
  const act = S.clipAct(clips.catch);
  if (act) { act.paused = true; act.time = t0; }
  let t = t0;
  let e = 0;
  let ts = 1;
  const nat = tr.eased ? Math.max(tr.nat, v * st('tail')) : Math.max(tr.rise / 2, tr.nat);
  // what the turn's swing still lifts the pelvis by above the run's speed fades over the carry
  const vy0 = Math.max(0, (m.vel ? m.vel.y : 0) - v);
  let lastUp = null;
  while (t < tr.dur) {
    const wd = K.check();
    if (wd) return yield* K.giveUp(wd, true);
    if (e > st('stall')) return yield* K.giveUp('stalled', true);
    if (m.phase === 'catch' && t >= tr.pushT) K.phase('push');
    const kc = smooth(e / carryT);
    const lean = -up * (1 - Math.min(1, e / fade));
    const cp = clipPelvis(t);
    const target = { x: cp.x + carryX * (1 - kc), y: cp.y + carryY * (1 - kc) };
    // the catch clip fades in over the run's pose: the pelvis drawn is between the two
    const spine = body.runSpine.clone().lerp(spineAt(tr, t), Math.min(1, e / fade));
    const off = K.climb.proj(spine, d, lean);
    climb.pitch = lean;
    climb.yaw = d * S.LIFE_YAW;
    S.pos.x = target.x - off.x;
    S.pos.y = target.y - off.y;
    yield;
    e += S.dt;
    if (t < tr.upT) {
      const gmNow = at(tr.gm, tr.times, t);
      const want = lerp(v, nat, Math.max(0, Math.min(1, (gmNow - tr.gm[0]) / Math.max(1, tr.gm[tr.N] - tr.gm[0]))))
        + vy0 * (1 - Math.min(1, e / carryT)) ** 2;
      const dt = 1 / 60;
      const rise = (at(tr.gm, tr.times, t + dt) - gmNow) / dt;
      const xAt = (u) => at(tr.adv, tr.times, u) + at(tr.sx, tr.times, u);
      const across = Math.abs(xAt(t + dt) - xAt(t)) / dt;
      ts = catchPace({ want, rise, across, haul: st('haul'), lastUp, brake: st('brake') * pet.speed, dt: S.dt });
      lastUp = rise * ts;
    } else ts += (1 - ts) * Math.min(1, S.dt / st('ease'));
    t = Math.min(tr.dur, t + S.dt * ts);
    if (act) act.time = t;
  }

  // the landing on the top
  K.phase('land');
  const win = K.wins().find((x) => x.id === p.winId);
  climb.pitch = 0;
  if (climb.pawHook === K.pawHook) climb.pawHook = null;
  K.pawHook.clear();
  S.support = { kind: 'win', id: p.winId, x0: win ? win.x0 : p.wallX, top: p.topY };
  const xEnd = p.wallX + d * at(tr.adv, tr.times, tr.dur);
  S.play(clips.idle, st('settle'));
  let u = 0;
  while (u < st('settle')) {
    yield;
    u += S.dt;
    S.pos.x = xEnd + d * tr.shift * smooth(u / st('settle'));
    S.pos.y = p.topY;
  }
  if (act) act.paused = false;
  climb.yaw = null;
  S.face = d;
  S.pose = 'stand';
  S.pos.y = p.topY;
  S.locked = false;
  S.ledgeSince = S.clock;
  S.post('poll', true);
  K.phase('settle');
  yield* S.walkTo(K.settleX(p.landX));
  yield* S.halt();
  const call = st('topCall');
  if (call) yield* S.once(call, 0.3);
  K.phase('done');
  return true;
}

function spineAt(tr, t) {
  const n = tr.times.length - 1;
  const x = Math.max(0, Math.min(n, ((t - tr.times[0]) / Math.max(1e-6, tr.times[n] - tr.times[0])) * n));
  const i = Math.min(n - 1, Math.floor(x));
  return tr.spines[i].clone().lerp(tr.spines[i + 1], x - i);
}
