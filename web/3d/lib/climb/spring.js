// The spring from in front of a window and the catch: a top wider than any take-off beside it is
// reached straight up from in front of its face, in one clean spring when it is low, else by
// catching the lip, climbing paw over paw and pulling over.
import { ease, arcVy, SKIN, LEAP_REACH } from './flight.js';
import { LIPS, LEAP_F } from './leaps.js';

export const FRONT_IN = 0.9;
export const FRONT_FWD = 0.3;
export const CATCH_H = 3;
export const CATCH_PULL = 0.35;
export const SC = { A: 0.8, B: 4.0, RATE: 1.5 };
export const LOOK_UP = 0.2;
export const HOUT = 0.35;
export const HSW = 0.26;
export const HLIFT = 2.5;
export const HFULL = 0.94;
export const HPRE = 0.88;
export const HLAND = 0.5;
// points a second at which a front paw's hold slides back onto its clip's claw
export const FRONT_BACK = 30;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const mean = (ps) => ({ x: ps.reduce((a, p) => a + p.x, 0) / ps.length, y: ps.reduce((a, p) => a + p.y, 0) / ps.length });

// The flight time of the spring up to the catch.
export const frontT = (dy, G) => Math.max(0.3, Math.sqrt(Math.max(dy, 20) / (0.3 * G)));

export function makeSpringPlans(climb, S) {
  const C = S.CAT_PX;
  const G = S.G;
  const F = climb.flight;
  const segs = () => S.topSegments() || [];
  const cache = {};

  // The lean that stands the body upright against a face: the hind paws under the front ones.
  function scalePitch(f) {
    if (cache[f] !== undefined) return cache[f];
    const K = climb.keyPoses.brace;
    if (!K || !K.claws || !K.claws.every(Boolean)) return 0;
    let best = null;
    for (let q = -1.2; q <= 1.2 + 1e-9; q += 0.005) {
      const fr = mean(K.claws.slice(0, 2).map((p) => climb.proj(p, f, q)));
      const hi = mean(K.claws.slice(2).map((p) => climb.proj(p, f, q)));
      if (!(fr.y - hi.y > 0.5 * C)) continue;
      const d = Math.abs(fr.x - hi.x);
      if (!best || d < best.d) best = { q, d };
    }
    cache[f] = best ? best.q : 0;
    return cache[f];
  }
  const braceOf = (f, q, hind) => {
    const K = climb.keyPoses.brace;
    if (!K || !K.claws || !K.claws.every(Boolean)) return { x: 0, y: 0 };
    return mean((hind ? K.claws.slice(2) : K.claws.slice(0, 2)).map((p) => climb.proj(p, f, q)));
  };

  // The face strip from edgeX back 0.6 CAT_W is not covered by a window in front of w.
  function sideFree(w, edgeX, f, y0, y1) {
    const wins = S.wins() || [];
    const a = Math.min(edgeX, edgeX - f * 0.6 * (climb.CAT_W || 1.2 * C));
    const b = Math.max(edgeX, edgeX - f * 0.6 * (climb.CAT_W || 1.2 * C));
    if (a <= S.scr.left + 4 || b >= S.scr.right - 4) return false;
    for (const o of wins) {
      if (o.id === w.id) break;
      if (o.x1 > a - 2 && o.x0 < b + 2 && o.top > y0 && o.bottom < y1) return false;
    }
    return true;
  }
  // A take-off whose body, or the walk's drift, would straddle a window's side.
  function besideSide(ox, y0, dir) {
    const W = climb.CAT_W || 1.2 * C;
    const lo = ox - 18 + Math.min(-0.5 * W * dir, LEAP_F * C * dir);
    const hi = ox + 18 + Math.max(-0.5 * W * dir, LEAP_F * C * dir);
    return (S.wins() || []).some((w) => w.top > y0 + SKIN && w.bottom < S.scr.h &&
      [w.x0 + SKIN, w.x1 - SKIN].some((sx) => sx > lo && sx < hi));
  }
  const onTop = (id, x, spare) => segs().some((s) => s.id === id && x >= s.a + spare && x <= s.b - spare);

  // The catch's geometry from a take-off at ox facing f.
  function catchAt(s, w, ox, y0, f) {
    const q = scalePitch(f);
    const bF = braceOf(f, q, false);
    const drop = bF.y - braceOf(f, q, true).y;
    const hx = ox + f * FRONT_FWD * C;
    const edgeX = hx + bF.x;
    const landX = edgeX + f * 0.45 * (climb.CAT_W || 1.2 * C);
    const grabY = s.top - CATCH_PULL * C;
    const hy = grabY - bF.y;
    return { q, bF, drop, hx, edgeX, landX, grabY, hy, T: frontT(hy - y0, G) };
  }
  const flightUpClear = (x0, y0, x1, y1, T, skip) => {
    const vy = arcVy(y1 - y0, T, G);
    return F.flightClear((t) => ({ x: x0 + ((x1 - x0) * t) / T, y: y0 + vy * t - (G * t * t) / 2 }), T, vy, x0, y0, x1, y1,
      LEAP_REACH, F.LEAP_HF, skip);
  };

  function frontTargets() {
    let y0;
    let lo;
    let hi;
    let from = null;
    if (S.support.kind === 'floor') { y0 = S.scr.floor; [lo, hi] = S.floorBounds(); }
    else {
      const cur = climb.curStretch();
      if (!cur) return [];
      y0 = cur.top; lo = cur.a + 0.8 * C; hi = cur.b - 0.8 * C; from = cur.id;
    }
    const floor = S.scr.floor;
    const out = [];
    for (const s of segs()) {
      if (s.id === from) continue;
      const rise = s.top - y0;
      if (rise < 0.6 * C) continue;
      const w = S.winById(s.id);
      if (!w) continue;
      const a = Math.max(lo, s.a + FRONT_IN * C);
      const b = Math.min(hi, s.b - FRONT_IN * C);
      if (a > b) continue;
      const spots = [clamp(S.pos.x, a, b)];
      for (let x = a; x <= b; x += C) spots.push(x);
      const face = S.face || 1;
      let way = null;
      for (const ox of spots) {
        for (const dir of [face, -face]) {
          if (besideSide(ox, y0, dir)) continue;
          if (rise > CATCH_H * C) {
            const g = catchAt(s, w, ox, y0, dir);
            let ok = g.grabY - g.drop >= w.bottom + 8;
            for (let d = -16; ok && d <= 16; d += 2) {
              ok = [g.edgeX + d, g.landX + d].every((x) => x >= s.a + 0.2 * C && x <= s.b - 0.2 * C);
            }
            ok = ok && sideFree(w, g.edgeX, dir, Math.max(floor, g.grabY - g.drop - 10), s.top);
            for (let d = -16; ok && d <= 16; d += 2) ok = flightUpClear(ox + d, y0, g.hx + d, g.hy, g.T, w.id);
            if (ok) {
              way = { kind: 'front', front: true, id: s.id, from, f: dir, dir, ox, standX: ox, hx: g.hx, hy: g.hy, edgeX: g.edgeX,
                landX: g.landX, grabY: g.grabY, drop: g.drop, top: s.top, bottom: w.bottom, wx0: w.x0, fromTop: y0, H: rise,
                W: FRONT_FWD * C, lx: g.landX, mid: ox, target: { kind: 'win', id: s.id, edgeX: g.edgeX, landX: g.landX } };
              break;
            }
          }
          const lx = ox + dir * FRONT_FWD * C;
          if (lx < s.a + 0.8 * C || lx > s.b - 0.8 * C) continue;
          const lip = LIPS.map((k) => k * C).find((l) => F.clearAround(ox, y0, lx, s.top, l, w.id));
          if (lip !== undefined) {
            way = { kind: 'leap', front: true, id: s.id, from, dir, ox, lx, top: s.top, fromTop: y0, H: rise, W: FRONT_FWD * C, lip, mid: ox,
              target: { kind: 'win', id: s.id } };
            break;
          }
        }
        if (way) break;
      }
      if (way) out.push(way);
    }
    return out;
  }
  return { scalePitch, braceOf, sideFree, besideSide, catchAt, frontTargets, onTop, flightUpClear };
}

export function installSpring(climb, S) {
  const C = S.CAT_PX;
  const G = S.G;
  const P = makeSpringPlans(climb, S);
  climb.scalePitch = P.scalePitch;
  climb.frontTargets = () => P.frontTargets();
  Object.assign(climb, { sideFree: P.sideFree, besideSide: P.besideSide });

  function frontCheck(way) {
    return () => {
      const w = S.winById(way.id);
      if (!w) return 'the window closed';
      const dx = w.x0 - way.wx0;
      const dy = w.top - way.top;
      if (Math.abs(dx) > 40 || Math.abs(dy) > 40) return 'the window moved away';
      if (!P.sideFree(w, way.edgeX + dx, way.f, Math.max(S.scr.floor, way.grabY + dy - way.drop - 10), w.top)) return 'the window got covered';
      if (!P.onTop(way.id, way.edgeX + dx, 0) || !P.onTop(way.id, way.landX + dx, 0)) return 'the top got covered';
      if (dx || dy) {
        for (const k of ['ox', 'standX', 'hx', 'edgeX', 'landX', 'lx', 'mid', 'wx0']) way[k] += dx;
        for (const k of ['hy', 'grabY', 'top', 'bottom']) way[k] += dy;
        way.target = { ...way.target, edgeX: way.edgeX, landX: way.landX };
        if (S.pose === 'air' || climb.clinging) { S.pos.x += dx; S.pos.y += dy; }
        if (way.ride) way.ride(dx, dy);
        climb.event('ride', { dx: +dx.toFixed(1), dy: +dy.toFixed(1) });
      }
      return null;
    };
  }

  function* frontMove(way) {
    const f = way.f;
    yield* climb.walkToTakeOff(way.standX, f);
    const y0 = S.pos.y;
    const seg = (S.topSegments() || []).find((s) => s.id === way.id);
    const g = P.catchAt(seg || { top: way.top }, S.winById(way.id), S.pos.x, y0, f);
    const clear = P.flightUpClear(S.pos.x, y0, g.hx, g.hy, g.T, way.id);
    if (!P.onTop(way.id, g.edgeX, 0.2 * C) || !P.onTop(way.id, g.landX, 0.2 * C) || !clear) {
      const why = 'no clear spring from here';
      climb.event('abort', { why, before: 'take-off' });
      climb.end(`gone before take-off: ${why}`);
      return;
    }
    Object.assign(way, { hx: g.hx, hy: g.hy, edgeX: g.edgeX, landX: g.landX, lx: g.landX });
    climb.event('measure', { grabY: Math.round(way.grabY), rise: Math.round(way.top - y0), dx: Math.round(way.hx - S.pos.x) });
    yield* climb.windUp(f, way.top, way.top - y0);
    if (climb.state !== 'front') return;
    climb.preLaunch = false;
    climb.event('launch', { kind: 'front', from: way.from });
    S.play('JumpStart_place_IP', 0.15);
    yield* S.wait(0.3);

    // the flight straight up to the catch
    const x0 = S.pos.x;
    const T = frontT(way.hy - y0, G);
    const vy = arcVy(way.hy - y0, T, G);
    const q = g.q;
    S.pose = 'air';
    S.play('JumpAir_up', 0.1);
    const meter = climb.meter(way.id);
    climb.setStep(() => meter.sample());
    const claws = S.act('SharpenClaws_Vert');
    let clawsOn = false;
    const clawsIn = (fade) => {
      if (clawsOn) return;
      clawsOn = true;
      S.play('SharpenClaws_Vert', fade);
      if (claws) { claws.time = SC.A; claws.paused = true; }
    };
    let t = 0;
    let apex = 0;
    while (t < T) {
      t = Math.min(T, t + S.dt);
      const k = t / T;
      S.pos.x = x0 + (way.hx - x0) * k;
      S.pos.y = y0 + vy * t - (G * t * t) / 2;
      apex = Math.max(apex, S.pos.y - y0);
      climb.pitch = q * ease((k - 0.4) / 0.6);
      if (T - t <= Math.max(0.25, 0.45 * T)) clawsIn(Math.max(0.25, 0.45 * T));
      if (t < T) yield;
    }
    clawsIn(0.1);
    S.pos.x = way.hx; S.pos.y = way.hy; climb.pitch = q;
    climb.clinging = true;
    const grab = { at: [Math.round(way.edgeX), Math.round(way.grabY)], front: true, rise: Math.round(way.top - y0), airtime: +T.toFixed(3),
      apex: Math.round(apex), lean: Math.round((q * 180) / Math.PI), ...meter.figures() };
    climb.event('grab', grab);
    climb.placeLeg.forget();

    // paw over paw up to the lip: the paw pulling down bears the weight and lifts the body by its
    // stroke; the clip loops its clawing stretch. The front paws are on the face at the lip's
    // line, the hind ones stand on their spots below and step up after a stroke or at full stretch.
    // Through the grip every paw holds where it took hold.
    const lock = { prev: null, wrapped: false, rise: 0, steps: 0, slides: 0, stroke: 0, bear: 0, hindSteps: 0 };
    const moveBy = climb.moveBy;
    const holds = [null, null, null, null];
    // a front paw's height off the clip's claw: kept while it holds (the grip, a hind step, bearing
    // the weight), slid back to none otherwise
    const off = [0, 0];
    let step = null;
    way.ride = (dx, dy) => { for (const h of holds) if (h) { h.x += dx; h.y += dy; } if (step) { step.from.y += dy; step.to.y += dy; } };
    const onFace = (i, x, y, z) => { const c = climb.clawsNow()[i]; return c ? climb.placeLeg(i, c.clone().set(x, y, z), f, i >= 2) : Infinity; };
    // where a stepping hind paw lands: half the leg's length below the hip, never lower than now
    const landY = (j) => {
      const L = climb.legOf(j);
      if (!L) return holds[j].y;
      const r = HLAND * L.len;
      const dx = Math.abs(L.hip.x - way.edgeX);
      return Math.max(holds[j].y, r > dx ? L.hip.y - Math.sqrt(r * r - dx * dx) : L.hip.y);
    };
    const stepHind = (j) => {
      if (step || !holds[j]) return;
      step = { j, t0: S.clock, from: { ...holds[j] }, to: { x: way.edgeX, y: landY(j) } };
      lock.hindSteps++;
    };
    // which hind paw is lifted off the face this frame, mid-step
    const lifted = climb.lifted = [false, false, false, false];
    climb.setStep(() => {
      lifted.fill(false);
      const cs = climb.clawsNow();
      if (!cs[0] || !cs[1]) return;
      const rel = [cs[0].y - S.holder.position.y, cs[1].y - S.holder.position.y];
      let up = 0;
      let strokeEnd = false;
      if (lock.prev && !lock.wrapped && !climb.gripHold) {
        const v = [rel[0] - lock.prev[0], rel[1] - lock.prev[1]];
        const bear = v[0] < v[1] ? 0 : 1;
        if (v[bear] < 0) {
          if (bear !== lock.bear && lock.stroke >= 2) { lock.steps++; strokeEnd = true; lock.stroke = 0; }
          up = -v[bear]; lock.stroke += up;
        } else if (lock.stroke >= 2) { lock.steps++; strokeEnd = true; lock.stroke = 0; }
        if (strokeEnd) stepHind(2 + lock.bear);
        lock.bear = bear;
      }
      lock.wrapped = false;
      lock.prev = rel;
      const mx = (cs[0].x + cs[1].x) / 2;
      moveBy(way.edgeX - mx, up);
      lock.rise += up;
      const c2 = climb.clawsNow();
      for (const i of [0, 1]) {
        if (!c2[i]) continue;
        if (!holds[i]) holds[i] = { x: way.edgeX, y: c2[i].y };
        if (climb.gripHold || step) off[i] = holds[i].y - c2[i].y;
        else if (i !== lock.bear) off[i] -= Math.sign(off[i]) * Math.min(Math.abs(off[i]), FRONT_BACK * S.dt);
        holds[i] = { x: way.edgeX, y: c2[i].y + off[i] };
        onFace(i, way.edgeX, holds[i].y, c2[i].z);
      }
      for (const j of [2, 3]) {
        if (!c2[j]) continue;
        if (!holds[j]) holds[j] = { x: way.edgeX, y: c2[j].y };
        if (step && step.j === j) {
          const k = Math.min(1, (S.clock - step.t0) / HSW);
          const e = ease(k);
          onFace(j, way.edgeX - f * HLIFT * Math.sin(Math.PI * k), step.from.y + (step.to.y - step.from.y) * e, c2[j].z);
          lifted[j] = k < 1;
          if (k >= 1) { holds[j] = { ...step.to }; step = null; }
          continue;
        }
        onFace(j, holds[j].x, holds[j].y, c2[j].z);
        const L = climb.legOf(j);
        if (L && L.stretch > HFULL) stepHind(j);
      }
    });
    climb.gripHold = true;
    yield* climb.timed(0.14, (k) => { climb.sqz = 1 - 0.08 * Math.sin(Math.PI * k); });
    climb.sqz = 1;
    yield* S.wait(0.3);
    climb.gripHold = false;
    let best = S.pos.y;
    let since = 0;
    for (;;) {
      const cs = climb.clawsNow();
      if (cs[0] && cs[1] && Math.max(cs[0].y, cs[1].y) >= way.top - 4) break;
      if (claws && !step) {
        claws.time += S.dt * SC.RATE;
        if (claws.time >= SC.B) { claws.time = SC.A + (claws.time - SC.B); lock.wrapped = true; }
      }
      if (S.pos.y > best + 1) { best = S.pos.y; since = 0; } else since += S.dt;
      if (since > 4) {
        const why = 'no headway up to the lip';
        climb.event('abort', { why, at: [Math.round(S.pos.x), Math.round(S.pos.y)] });
        yield* climb.abort(why);
        return;
      }
      yield;
    }
    const fig = { steps: lock.steps, hind: lock.hindSteps, rise: Math.round(lock.rise), slides: lock.slides, gaps: 0, gait: 'paw over paw' };
    climb.keep(climb.scales, { id: way.id, ...grab, ...fig });
    climb.event('front', fig);

    // the pull-over
    S.play('JumpUp3_end_IP', 0.15);
    const pull = S.act('JumpUp3_end_IP');
    if (pull) { pull.time = 0.05; pull.paused = true; }
    // the hind paws step from the face onto the top, the straighter leg first; once on the top
    // the clip takes them back
    const over = [null, null];
    const missed = [0, 0, 0, 0];
    const spent = (j) => { const L = climb.legOf(j); return !L || L.stretch > HFULL || missed[j] > 0.5; };
    climb.setStep(() => {
      const cs = climb.clawsNow();
      if (!cs[0] || !cs[1]) return;
      const m = mean([cs[0], cs[1]]);
      moveBy(way.edgeX + 6 * f - m.x, way.top + 3 - m.y);
      const t = pull ? pull.time : 0.8;
      const Ls = [climb.legOf(2), climb.legOf(3)];
      if (!over[0] && !over[1]) {
        const st = Ls.map((L) => (L ? L.stretch : 1));
        const first = st[0] >= st[1] ? 0 : 1;
        if (spent(2) || spent(3) || Math.max(...st) > HPRE || t > 0.42) over[first] = { t0: S.clock, first: true };
      } else {
        const a = over[0] ? 0 : 1;
        const b = 1 - a;
        if (!over[b] && (S.clock - over[a].t0 > 0.12 || spent(2 + b))) over[b] = { t0: S.clock };
      }
      const c2 = climb.clawsNow();
      const back = Math.min(1, Math.max(0, (t - 0.62) / 0.18));
      for (const j of [0, 1]) {
        const c = c2[2 + j];
        if (!c) continue;
        const h = holds[2 + j] || { x: c.x, y: c.y };
        let x = h.x;
        let y = h.y;
        if (over[j]) {
          const k = ease((S.clock - over[j].t0) / 0.16);
          const tx = way.edgeX + f * (6 + 8 * j);
          const ty = way.top + 1;
          x = h.x + (tx - h.x) * k - f * 3 * Math.sin(Math.PI * k);
          y = h.y + (ty - h.y) * k;
          if (back > 0 && k >= 1) { x += (c.x - x) * back; y += (c.y - y) * back; }
        }
        if (back < 1) missed[2 + j] = onFace(2 + j, x, y, c.z);
      }
    });
    const p0 = climb.pitch;
    yield* climb.timed(0.25, (k) => { climb.pitch = p0 * (1 - ease(k)); });
    while (pull && pull.time < 0.8) { pull.time = Math.min(0.8, pull.time + S.dt); yield; }
    climb.setStep(null);
    climb.clinging = false;
    if (pull) pull.paused = false;
    const w = S.winById(way.id);
    S.support = { kind: 'win', id: way.id, x0: w ? w.x0 : way.wx0, top: w ? w.top : way.top };
    S.pos.y = S.support.top;
    S.pose = 'stand';
    climb.yaw = null;
    climb.event('pull over', { window: way.id, ...meter.figures() });
    climb.bounds = [Math.min(S.pos.x, way.landX) - 5, Math.max(S.pos.x, way.landX) + 5];
    yield* S.walkTo(way.landX, 'Walk_F_IP');
    yield* S.halt();
    climb.bounds = null;
    S.ledgeSince = S.clock;
    S.post('poll', true);
    climb.event('on top', { window: way.id, x: Math.round(S.pos.x), y: Math.round(S.pos.y) });
    climb.end('done');
  }

  const baseUp = climb.up;
  climb.up = function* up(way, tag) {
    if (way && way.kind === 'front') {
      climb.begin(way, 'front', tag, { kind: 'front', from: way.from === null ? 'floor' : `window ${way.from}`, target: `window ${way.id}`,
        H: Math.round(way.H) });
      yield* climb.watch(frontMove(way), frontCheck(way));
      return;
    }
    yield* baseUp(way, tag);
  };
}
