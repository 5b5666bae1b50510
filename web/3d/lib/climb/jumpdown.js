// Jump down, bail and the hop over a pet: the ways that leave a surface in one ballistic flight and
// land in a crouch. The plans are pure over the accessor object; the flights are watched moves.
import { ease, arcVy, leapT, JREACH, SKIN, PET_CLEAR } from './flight.js';
import { SQZ_MAX, IMPACT_LEAP } from './leaps.js';

export const HOP = 0.3;
export const JUMP_VX = 800;
export const EDGE_IN = 0.52;
export const LOOK_PITCH = 0.22;
export const NOSE = 0.42;
export const IMPACT_JUMP = 1406;
export const CLEAR = PET_CLEAR;
export const OVER_STEP = 0.2;
export const PUSH = 0.12;
export const KS = [1.0, 1.3, 1.6, 1.9, 2.2, 2.6, 3.0];
for (let k = 3.5; k <= 20.0001; k += 0.5) KS.push(Math.round(k * 10) / 10);

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

export function makeJumpPlans(climb, S) {
  const C = S.CAT_PX;
  const G = S.G;
  const F = climb.flight;
  const segs = () => S.topSegments() || [];
  const free = (x, y) => !S.apart || !S.apart.free || S.apart.free(x, y);

  // A push-off that rises HOP, then falls to the landing; never across faster than JUMP_VX.
  function flightPath(x0, y0, x1, y1) {
    const vp = Math.sqrt(2 * G * HOP * C);
    const T0 = (vp + Math.sqrt(vp * vp + 2 * G * Math.max(0, y0 - y1))) / G;
    const T = F.ceilFit(y0, y1, Math.max(T0, Math.abs(x1 - x0) / JUMP_VX), 'JumpDown');
    const vy = T === T0 ? vp : arcVy(y1 - y0, T, G);
    const at = (t) => ({ x: x0 + ((x1 - x0) * t) / T, y: y0 + vy * t - (G * t * t) / 2 });
    return { x0, y0, x1, y1, T, vy, vImp: G * T - vy, at };
  }
  const pathClear = (p) => F.flightClear(p.at, p.T, p.vy, p.x0, p.y0, p.x1, p.y1, JREACH, 100, null);

  function floorLanding(x0, y0, dir) {
    const fb = S.floorBounds();
    const floor = S.scr.floor;
    for (const k of KS) {
      const lx = x0 + dir * k * C;
      if (lx < fb[0] || lx > fb[1]) continue;
      const p = flightPath(x0, y0, lx, floor);
      if (pathClear(p) && free(lx, floor) && F.petsClearAt(p.at, p.T)) return { lx, k, path: p };
    }
    return null;
  }

  function jumpPlan(opt = {}) {
    const cur = climb.curStretch();
    if (!cur) return opt.all ? [] : null;
    const E = EDGE_IN * C;
    const list = [];
    for (const dir of [1, -1]) {
      const ox = (dir > 0 ? cur.b : cur.a) - dir * E;
      if (ox - cur.a < E - 1 || cur.b - ox < E - 1 || !free(ox, cur.top)) continue;
      const base = { kind: 'jump', mode: 'direct', from: cur.id, fromTop: cur.top, dir, ox, mid: ox };
      for (const s of segs()) {
        if (s === cur || s.top > cur.top - 0.4 * C) continue;
        for (const k of KS) {
          const lx = ox + dir * k * C;
          if (lx < s.a + 0.8 * C || lx > s.b - 0.8 * C) continue;
          const p = flightPath(ox, cur.top, lx, s.top);
          if (!pathClear(p) || !free(lx, s.top) || !F.petsClearAt(p.at, p.T)) continue;
          list.push({ ...base, on: 'win', id: s.id, lx, ly: s.top, drop: cur.top - s.top, score: k, H: s.top - cur.top,
            target: { kind: 'win', id: s.id } });
          break;
        }
      }
      const fl = floorLanding(ox, cur.top, dir);
      if (fl) {
        list.push({ ...base, on: 'floor', id: null, lx: fl.lx, ly: S.scr.floor, drop: cur.top - S.scr.floor,
          score: 10 + Math.abs(fl.lx - ox) / C, H: S.scr.floor - cur.top, target: { kind: 'floor' } });
      }
    }
    list.sort((a, b) => a.score - b.score || Math.abs(a.ox - S.pos.x) - Math.abs(b.ox - S.pos.x));
    if (opt.all) return list;
    if (opt.floor) return list.find((g) => g.on === 'floor') || null;
    return list[0] || null;
  }

  // The last resort: never none while the pet stands on a window that still exists.
  function forcedFloorJump() {
    if (!S.support || S.support.kind !== 'win') return null;
    const w = S.winById(S.support.id);
    if (!w) return null;
    const cur = climb.curStretch() || { id: w.id, a: Math.max(0, w.x0), b: Math.min(S.scr.w, w.x1), top: w.top };
    const E = EDGE_IN * C;
    const fb = S.floorBounds();
    const dirs = S.pos.x >= (cur.a + cur.b) / 2 ? [1, -1] : [-1, 1];
    const way = (dir, ox, lx) => ({ kind: 'jump', mode: 'forced', from: w.id, fromTop: cur.top, dir, ox, mid: ox, on: 'floor', id: null,
      lx, ly: S.scr.floor, drop: cur.top - S.scr.floor, score: 99, H: S.scr.floor - cur.top, target: { kind: 'floor' } });
    for (const dir of dirs) {
      const ox = clamp((dir > 0 ? cur.b : cur.a) - dir * E, cur.a + E, cur.b - E);
      for (const k of KS) {
        const lx = ox + dir * k * C;
        if (lx >= fb[0] && lx <= fb[1]) return way(dir, ox, lx);
      }
    }
    // wider than the floor on both sides: back in, off the window's front
    const end = dirs[0];
    const ox = clamp((end > 0 ? cur.b : cur.a) - end * E, cur.a + E, cur.b - E);
    const lx = clamp((end > 0 ? cur.b : cur.a) - end * 1.2 * C, fb[0], fb[1]);
    return way(-end, ox, lx);
  }

  // The tilt of the look over the edge: full once the leading front claw is past the top's end.
  function lookTilt(way) {
    const cur = climb.curStretch();
    if (!cur) return LOOK_PITCH;
    const dir = way.dir;
    const claws = climb.clawsNow().slice(0, 2).filter(Boolean);
    const x = claws.length ? (dir > 0 ? Math.max(...claws.map((c) => c.x)) : Math.min(...claws.map((c) => c.x))) : S.pos.x;
    const inside = ((dir > 0 ? cur.b : cur.a) - x) * dir;
    return LOOK_PITCH * clamp(1 - inside / SKIN, 0, 1);
  }
  const ceilY = () => S.scr.h - S.scr.menu - 0.6 * C;

  // ---- the hop over a pet ----
  // A level hop's time for feet at least A over the box [bx0, bx1] from ox to lx at height y0.
  function overT(ox, lx, y0, bx0, bx1, A, L) {
    const dx = Math.abs(lx - ox);
    if (dx <= 0) return null;
    const d = Math.sign(lx - ox);
    const share = (x) => ((x - ox) * d) / dx;
    const [e0, e1] = d > 0 ? [bx0 - L, bx1 + L] : [bx1 + L, bx0 - L];
    const f1 = share(e0);
    const f2 = share(e1);
    if (!(f1 > 0 && f2 < 1)) return null;
    const need = (A - y0) / Math.min(4 * f1 * (1 - f1), 4 * f2 * (1 - f2));
    return Math.max(leapT(dx, 0), 2 * Math.sqrt((2 * Math.max(0, A - y0)) / G), Math.sqrt((2 * dx) / G),
      Math.sqrt((8 * Math.max(0, need)) / G));
  }

  function hopPlan(q) {
    if (!q || !q.rect || S.pose === 'air' || climb.state !== 'none' || S.locked) return null;
    if (S.support.kind === 'win' && !S.winById(S.support.id)) return null;
    const A0 = S.apart || {};
    const y0 = S.support.kind === 'win' ? S.support.top : S.scr.floor;
    const r = q.rect;
    if (r[2] > y0 + C || r[3] + CLEAR <= y0) return null;
    const L = 0.4 * (climb.CAT_W || 1.2 * C);
    const M = A0.M || 16;
    const env = A0.env || {};
    const h = Math.max(env.left || 0, env.right || 0, 20);
    const cx = (r[0] + r[1]) / 2;
    const half = (r[1] - r[0]) / 2;
    const dir = S.face;
    const ox = S.pos.x;
    if ((cx - ox) * dir < half + M + L) return null;
    const rb = S.rawBounds();
    const peers = ((A0.live && A0.live()) || []).filter((p) => p !== q && p.rect);
    let best = null;
    for (let D = half + M + h + 0.3 * C; D < half + M + h + 3 * C; D += OVER_STEP * C) {
      const lx = cx + dir * D;
      if (lx < rb[0] || lx > rb[1]) break;
      const A = r[3] + CLEAR;
      let T = overT(ox, lx, y0, r[0] - M, r[1] + M, A, L);
      if (T === null) continue;
      let ok = true;
      for (const p of peers) {
        const pr = p.rect;
        if (pr[2] > y0 + C || pr[3] + CLEAR <= y0) continue;
        const lo = Math.min(ox, lx);
        const hi = Math.max(ox, lx);
        if (pr[1] + M < lo || pr[0] - M > hi) continue;
        const t2 = overT(ox, lx, y0, pr[0] - M, pr[1] + M, pr[3] + CLEAR, L);
        if (t2 === null) { ok = false; break; }
        T = Math.max(T, t2);
      }
      if (!ok) continue;
      const apex = y0 + (G * T * T) / 8;
      if (apex >= ceilY()) continue;
      const vy = (G * T) / 2;
      const at = (t) => ({ x: ox + ((lx - ox) * t) / T, y: y0 + vy * t - (G * t * t) / 2 });
      let feet = true;
      for (let t = 0; t <= T; t += 1 / 60) {
        const p = at(t);
        if (p.x + L > r[0] - M && p.x - L < r[1] + M && p.y < A) { feet = false; break; }
      }
      if (!feet) continue;
      if (!F.flightClear(at, T, vy, ox, y0, lx, y0, JREACH, 100, S.support.kind === 'win' ? S.support.id : null, { hop: true })) continue;
      if (!F.petsClearAt(at, T) && peers.length) continue;
      if (!free(lx, y0)) continue;
      if (!best || apex < best.apex - 0.5) {
        best = { kind: 'over', names: [q.name], x0: r[0], x1: r[1], top: r[3], dir, ox, lx, y0, T, A, apex, D };
      }
    }
    return best;
  }

  return { flightPath, pathClear, floorLanding, jumpPlan, forcedFloorJump, lookTilt, ceilY, hopPlan, overT };
}

export function installJumpDown(climb, S) {
  const C = S.CAT_PX;
  const G = S.G;
  const J = makeJumpPlans(climb, S);
  Object.assign(climb, {
    flightPath: J.flightPath, floorLanding: J.floorLanding, lookTilt: J.lookTilt, ceilY: J.ceilY,
    jumpPlan: (opt) => J.jumpPlan(opt), forcedFloorJump: () => J.forcedFloorJump(), hopPlan: (q) => J.hopPlan(q),
  });
  climb.gapFor = (id, opt) => (S.support.kind === 'win' && S.support.id === id ? climb.jumpPlan(opt) : null);

  const pitchSign = (dir) => Math.sign(climb.scalePitch(dir)) || 1;

  // The flight of a jump down or a bail: the push builds speed, the nose goes down after the apex,
  // the front paws touch first and hold while the hind ones come down.
  function* jumpFlight(o) {
    const { x0, y0, x1, y1, dir, mode, on, id } = o;
    const path = J.flightPath(x0, y0, x1, y1);
    const { T, vy } = path;
    const ta = vy / G;
    const f0 = S.face;
    const lean0 = climb.pitch;
    const nd = o.nd;
    S.face = dir;
    S.pose = 'air';
    S.play('JumpAir_low_F', 0.25);
    const jd = { phase: 'takeoff', t0: S.clock, pin: null, frontAt: null, hindAt: null, pinNow: false };
    climb.jd = jd;
    const meter = climb.meter(null);
    let apexY = y0;
    const clawY = (i) => { const c = climb.clawsNow()[i]; return c ? c.y : S.pos.y; };
    const moveBy = climb.moveBy;
    climb.setStep(() => {
      meter.sample();
      if (jd.phase === 'crouch') return;
      const cs = climb.clawsNow();
      if (!cs[0] || !cs[1]) return;
      if (!jd.pin && (jd.pinNow || (jd.phase === 'air' && Math.min(cs[0].y, cs[1].y) <= y1))) {
        const low = Math.min(cs[0].y, cs[1].y);
        if (!jd.pinNow) moveBy(0, y1 - low);
        const c2 = climb.clawsNow();
        jd.pin = { x: (c2[0].x + c2[1].x) / 2, y: (c2[0].y + c2[1].y) / 2 };
        jd.phase = 'front';
        jd.frontAt = S.clock;
        return;
      }
      if (jd.pin) {
        // the front paws hold their spot; the feet never sink under the line they land on
        moveBy(jd.pin.x - (cs[0].x + cs[1].x) / 2, Math.max(jd.pin.y - (cs[0].y + cs[1].y) / 2, y1 - S.pos.y));
        const c2 = climb.clawsNow();
        if (jd.phase === 'front' && c2[2] && c2[3] && Math.min(c2[2].y, c2[3].y) <= y1 + 3) { jd.phase = 'hind'; jd.hindAt = S.clock; }
      }
    });
    let t = 0;
    let arcT = 0;
    while (!jd.pin) {
      t += S.dt;
      arcT = Math.min(T, t < PUSH ? (t * t) / (2 * PUSH) : t - PUSH / 2);
      const p = path.at(arcT);
      S.pos.x = p.x; S.pos.y = p.y;
      apexY = Math.max(apexY, p.y);
      climb.yaw = f0 * S.LIFE_YAW + (dir - f0) * S.LIFE_YAW * ease(t / 0.3);
      climb.pitch = lean0 * (1 - ease(t / 0.25)) + nd * ease((arcT - ta) / Math.max(0.12, T - ta - 0.08));
      if (arcT > ta && jd.phase === 'takeoff') jd.phase = 'air';
      if (arcT >= T) { if (jd.phase === 'takeoff') jd.phase = 'air'; jd.pinNow = true; }
      yield;
    }
    const air = S.clock - jd.t0;
    const vImp = G * Math.min(arcT, T) - vy;
    const sc = Math.max(1, vImp / IMPACT_JUMP);
    const sq = 0.12 * Math.min(sc, SQZ_MAX);
    S.play('JumpLand_F_IP', 0.2);
    const leanL = climb.pitch;
    yield* climb.timed(0.22 * sc, (k) => { climb.pitch = leanL * (1 - k) ** 2; climb.sqz = 1 - sq * Math.sin(Math.PI * k); });
    climb.pitch = 0; climb.yaw = null; climb.sqz = 1;
    for (let i = 0; i < 6 && jd.phase !== 'hind'; i++) yield;
    jd.phase = 'crouch';
    const yFrom = S.pos.y;
    yield* climb.timed(0.15 * sc, (k) => { S.pos.y = yFrom + (y1 - yFrom) * ease(k); });
    S.pos.y = y1;
    climb.setStep(null);
    S.pose = 'stand';
    const w = on === 'win' ? S.winById(id) : null;
    S.support = w ? { kind: 'win', id, x0: w.x0, top: w.top } : { kind: 'floor' };
    yield* S.wait(0.35 * sc);
    const land = {
      height: +(y0 - y1).toFixed(1), on: w ? `window ${id}` : 'floor', mode,
      frontFirst: jd.hindAt !== null && jd.frontAt !== null ? jd.hindAt - jd.frontAt >= 0.05 : false,
      frontLead: jd.hindAt !== null && jd.frontAt !== null ? +(jd.hindAt - jd.frontAt).toFixed(3) : null,
      dx: Math.round(x1 - x0), T: +T.toFixed(3), apex: Math.round(apexY - y0), vImp: Math.round(vImp), sqz: +(1 - sq).toFixed(3),
      landT: +(S.clock - jd.t0).toFixed(3), ...meter.figures(), airtime: +air.toFixed(3),
    };
    climb.keep(climb.lands, land);
    climb.event('land', land);
    S.play('Idle_1', 0.3);
    yield* S.wait(0.3);
    if (w) {
      S.ledgeSince = S.clock;
      S.post('poll', true);
      climb.event('on top', { window: id, x: Math.round(S.pos.x), y: Math.round(S.pos.y) });
    } else climb.event('on floor', { x: Math.round(S.pos.x) });
  }

  function* jumpMove(way) {
    if (!(yield* climb.walkToTakeOff(way.ox, way.dir, 'could not reach the edge'))) return;
    const lp = J.lookTilt(way);
    const nd = -pitchSign(way.dir) * NOSE;
    climb.event('measure', { dx: Math.round(way.lx - S.pos.x), dy: Math.round(way.ly - S.pos.y), down: true, tilt: +lp.toFixed(3) });
    S.play('CrouchIdle_start', 0.25);
    // the look: the nose dips by the tilt the edge allows
    const look = Math.sign(nd) * lp;
    yield* climb.timed(0.45, (k) => { climb.pitch = look * ease(k); });
    yield* S.wait(0.45);
    climb.preLaunch = false;
    S.play('JumpStart_F_IP', 0.2);
    yield* climb.timed(0.28, (k) => { climb.pitch = look * (1 - ease(k)); });
    yield* jumpFlight({ x0: S.pos.x, y0: S.pos.y, x1: way.lx, y1: way.ly, dir: way.dir, mode: way.mode, on: way.on, id: way.id, nd });
    climb.end('done');
  }

  function* jumpDown(way) {
    const top0 = way.fromTop;
    climb.begin(way, 'jumpdown', null, { kind: 'jumpdown', mode: way.mode, from: `window ${way.from}`,
      on: way.on === 'win' ? `window ${way.id}` : 'floor', height: Math.round(way.drop), dx: Math.round(way.lx - way.ox) });
    const check = () => {
      if (climb.preLaunch) {
        const w = S.winById(way.from);
        if (!w || Math.abs(w.top - top0) > 40) return 'the window moved or closed';
      }
      if (way.on === 'win') {
        const w = S.winById(way.id);
        if (!w || Math.abs(w.top - way.ly) > 40) return 'the landing window moved or closed';
        if (!(S.topSegments() || []).some((s) => s.id === way.id && way.lx >= s.a + 0.2 * C && way.lx <= s.b - 0.2 * C)) return 'the landing top got covered';
      }
      return null;
    };
    yield* climb.watch(jumpMove(way), check);
  }

  const baseDown = climb.down;
  climb.down = function* down(way) {
    if (S.support.kind !== 'win') return;
    if (way && way.kind === 'jump') { yield* jumpDown(way); return; }
    yield* baseDown(way);
  };

  // The window under the pet went away: its own jump to the floor a little ahead.
  climb.bail = function* bail(dir) {
    const fb = S.floorBounds();
    const x1 = clamp(S.pos.x + dir * 0.9 * C, fb[0], fb[1]);
    const y0 = S.pos.y;
    climb.begin({ kind: 'bail', id: null }, 'jumpdown', null, { kind: 'bail', from: 'a closed window', on: 'floor', height: Math.round(y0 - S.scr.floor) });
    climb.preLaunch = false;
    S.post('poll', false);
    S.play('JumpStart_F_IP', 0.1);
    yield* S.wait(0.1);
    yield* jumpFlight({ x0: S.pos.x, y0, x1, y1: S.scr.floor, dir, mode: 'bail', on: 'floor', id: null, nd: -pitchSign(dir) * NOSE });
    climb.end('done');
  };

  // The playful hop over a pet standing ahead.
  climb.over = function* over(plan) {
    const A = S.apart;
    if (A && A.claim) {
      A.claim(plan.lx, plan.y0);
      if (A.goalTaken && A.goalTaken()) { A.release(); return 'skipped'; }
    }
    const names = plan.names.join('+');
    climb.begin(plan, 'over', null, { kind: 'over', over: names, top: Math.round(plan.top), dx: Math.round(plan.lx - plan.ox),
      T: +plan.T.toFixed(3), apex: Math.round(plan.apex) });
    climb.preLaunch = false;
    S.play('JumpStart_F_IP', 0.2);
    yield* S.wait(0.32);
    const meter = climb.meter(S.support.kind === 'win' ? S.support.id : null);
    const pets = climb.petWatch();
    let feet = Infinity;
    climb.setStep(() => meter.sample());
    const r = yield* climb.arc({ x0: S.pos.x, y0: plan.y0, x1: plan.lx, y1: plan.y0, T: plan.T, clip: 'JumpAir_horiz', fade: 0.25, f1: plan.dir,
      each: () => {
        pets.each();
        if (S.pos.x > plan.x0 && S.pos.x < plan.x1) feet = Math.min(feet, S.pos.y - plan.top);
      } });
    climb.setStep(null);
    S.pos.y = plan.y0;
    S.pose = 'stand';
    climb.yaw = null;
    if (S.support.kind === 'win') {
      const w = S.winById(S.support.id);
      if (w) S.support = { kind: 'win', id: w.id, x0: w.x0, top: w.top };
    }
    yield;
    const s = Math.max(1, (G * plan.T) / 2 / IMPACT_LEAP);
    const sq = yield* climb.landSquash(s, 'JumpLand_Place', false);
    const hop = { i: 1, kind: 'over', over: names, top: Math.round(plan.top), x0: Math.round(plan.ox), lx: Math.round(plan.lx),
      T: +plan.T.toFixed(3), apex: Math.round(plan.apex), airtime: +r.air.toFixed(3), clearFeet: Number.isFinite(feet) ? Math.round(feet) : null,
      petClear: pets.least, popMax: meter.figures().popMax, sqz: +(1 - sq).toFixed(3) };
    climb.keep(climb.hops, hop);
    climb.event('hop', hop);
    climb.end('done');
    return 'passed';
  };
}
