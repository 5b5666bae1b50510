// Up a window's side: walk to the mark, trot then gallop at the wall, hop onto it, run straight
// up it slowing, and let the catch clip carry the body over the edge at the pace that keeps the
// pelvis rising smoothly; then settle on the top and walk to the landing spot.

export const smooth = (u) => { const v = Math.max(0, Math.min(1, u)); return v * v * (3 - 2 * v); };
const lerp = (a, b, k) => a + (b - a) * k;
const r1 = (v) => Math.round(v * 10) / 10;

import { at, cyclePhase, cycleShare } from './wallrun-body.js';

// Puts the feet so the pelvis is drawn at P with lean q, facing f; `standing` takes the standing
// pelvis instead of the running one.
export function placePelvis(K, f, P, q, standing = false) {
  const { S, climb, body } = K;
  climb.pitch = q;
  climb.yaw = f * S.LIFE_YAW;
  S.face = f;
  const off = body.pelvisOff(f, q, standing);
  S.pos.x = P.x - off.x;
  S.pos.y = P.y - off.y;
}
export function pelvisNow(K, f, q, standing = false) {
  const off = K.body.pelvisOff(f, q, standing);
  return { x: K.S.pos.x + off.x, y: K.S.pos.y + off.y };
}

// The idle stance along the facing: the hindmost and foremost paws and the pelvis, from the feet.
export function stance(K, f) {
  const { body, climb } = K;
  const xs = body.idleClaws.filter(Boolean).map((c) => f * climb.proj(c, f, 0).x);
  return { hind: Math.min(...xs), front: Math.max(...xs), offset: f * body.pelvisOff(f, 0, true).x, o0: body.pelvisOff(f, 0, true).y };
}

// Points along a cubic from 0 with handles a, b to c, by arc length.
function cubicPath(a, b, c, n = 40) {
  const pts = [];
  for (let i = 0; i <= n; i++) {
    const u = i / n;
    const w0 = 3 * (1 - u) * (1 - u) * u;
    const w1 = 3 * (1 - u) * u * u;
    const w2 = u * u * u;
    pts.push({ u, x: w0 * a.x + w1 * b.x + w2 * c.x, y: w0 * a.y + w1 * b.y + w2 * c.y, s: 0 });
  }
  for (let i = 1; i <= n; i++) pts[i].s = pts[i - 1].s + Math.hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
  const L = pts[n].s;
  const atS = (s) => {
    if (s >= L) return pts[n];
    let i = 1;
    while (pts[i].s < s) i++;
    const k = (s - pts[i - 1].s) / Math.max(1e-9, pts[i].s - pts[i - 1].s);
    return { u: lerp(pts[i - 1].u, pts[i].u, k), x: lerp(pts[i - 1].x, pts[i].x, k), y: lerp(pts[i - 1].y, pts[i].y, k) };
  };
  return { L, atS };
}

// Each hind paw's touch-down share of the run cycle.
export const hindDowns = (pet, dur) => ['HL', 'HR'].map((k) => pet.footfalls[k]).filter(Boolean).map(([t]) => cycleShare(t, dur));

// The gallop's pace that brings the clip, `ahead` seconds from now, `share` of a cycle before a
// hind paw's touch-down: of the paces that get there with 0 to 3 whole cycles more, the nearest
// the wanted one (the first when equal), within `rate`.
export function strikePace({ u, ahead, dur, downs, share, want, rate }) {
  if (!(ahead > 0) || !(dur > 0) || !downs.length) return want;
  let best = null;
  for (const td of downs) {
    const go = (((td - share - u) % 1) + 1) % 1;
    for (let k = 0; k <= 3; k++) {
      const r = ((go + k) * dur) / ahead;
      if (best === null || Math.abs(r - want) < Math.abs(best - want)) best = r;
    }
  }
  return Math.max(rate[0], Math.min(rate[1], best));
}

// Cycles from the nearest hind touch-down to phase u, in [-0.5, 0.5).
export const fromDown = (u, downs) => downs.map((td) => ((((u - td) % 1) + 1.5) % 1) - 0.5)
  .reduce((a, b) => (Math.abs(b) < Math.abs(a) ? b : a), 0.5);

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

// To the run-up's mark: all the way, from either side. A walk stops short of where it goes; from
// the wall's side that cuts the run-up below what it needs, and from beyond the mark it leaves her
// back half standing past the stretch of floor the plan found clear.
export function* toMark(S, mark) {
  yield* S.walkTo(mark, undefined, null, false, true);
}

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
  const res = yield* climbWall(K, m, { wallX: () => p.wallX, hop: true, pEnd: () => p.topY + tr0.gm[0] });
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
      const want = lerp(v, nat, Math.max(0, Math.min(1, (gmNow - tr.gm[0]) / Math.max(1, tr.gm[tr.N] - tr.gm[0]))));
      const dt = 1 / 60;
      const rise = (at(tr.gm, tr.times, t + dt) - gmNow) / dt;
      ts = Math.max(0.2, Math.min(st('haul'), rise > 1 ? want / rise : st('haul')));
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
  yield* S.walkTo(p.landX);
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
