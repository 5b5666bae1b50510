// Leaps between tops: one crouch-and-spring flight from the floor onto a window top, or from one
// top to another. The planners are pure over the accessor object; the leap itself is a watched
// move of the climb library.
import { makeFlight, ease, lastAnswer } from './flight.js';

export const LIPS = [0.15, 0.5, 1, 2];
export const RUNUP = [1.2, 1.5, 1.8, 2.2, 2.6, 3.0, 3.4, 4, 5, 6, 7, 8, 10, 12];
export const TOP_RUNUP = [0.85, 1.25, 1.65, 2.05, 2.45];
export const IMPACT_LEAP = 850;
export const SQZ_MAX = 1.75;
export const LEAP_F = 0.92;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// The planners over S (the page's accessor object) and the climb object; no motion.
export function makeLeapPlans(climb, S) {
  const C = S.CAT_PX;
  const F = climb.flight || makeFlight({
    G: S.G, CAT_PX: C, scrH: () => S.scr.h, scrW: () => S.scr.w, wins: () => S.wins(), apart: S.apart,
    catW: () => climb.CAT_W, ownProf: () => climb.hfProf,
  });
  climb.flight = F;
  const segs = () => S.topSegments() || [];
  const free = (x, y) => !S.apart || !S.apart.free || S.apart.free(x, y);
  // The stretch of the window the pet stands on that holds its x (within 1 point).
  const curStretch = () => {
    const sp = S.support;
    if (!sp || sp.kind !== 'win') return null;
    return segs().find((s) => s.id === sp.id && S.pos.x >= s.a - 1 && S.pos.x <= s.b + 1) || null;
  };
  // A seated body there overlaps no other pet's box or claimed goal by more than a quarter margin.
  const seatFits = (lx, top) => {
    const A = S.apart;
    if (!A || !A.live) return true;
    const h = (climb.CAT_W || 1.2 * C) / 2;
    const above = Math.max((A.env && A.env.above) || 0, 40);
    const box = [lx - h, lx + h, top, top + above];
    const m = -(A.M || 16) / 4;
    const over = (a, b) => !!b && a[0] < b[1] + m && b[0] < a[1] + m && a[2] < b[3] + m && b[2] < a[3] + m;
    return !A.live().some((p) => over(box, p.rect) || over(box, p.goal));
  };
  const landingOk = (lx, top, aimed) => (aimed ? seatFits(lx, top) : free(lx, top));

  function besideUp(aim) {
    if (!S.support || S.support.kind !== 'floor') return [];
    const floor = S.scr.floor;
    const fb = S.floorBounds();
    const out = [];
    for (const s of segs()) {
      if (aim && s.id !== aim.id) continue;
      const rise = s.top - floor;
      if (rise < 0.6 * C) continue;
      for (const dir of [1, -1]) {
        let way = null;
        for (const lipK of LIPS) {
          const lip = lipK * C;
          for (const k of RUNUP) {
            const lx = aim ? clamp(aim.x, s.a + 0.8 * C, s.b - 0.8 * C) : dir > 0 ? s.a + 0.9 * C : s.b - 0.9 * C;
            const ox = lx - dir * k * C;
            if (lx < s.a + 0.8 * C || lx > s.b - 0.8 * C || ox < fb[0] || ox > fb[1]) continue;
            if (!free(ox, floor) || !landingOk(lx, s.top, !!aim)) continue;
            if (!F.clearAround(ox, floor, lx, s.top, lip)) continue;
            if (!F.petsClearArc(ox, floor, lx, s.top, F.leapTime(ox, floor, lx, s.top, lip), !!aim)) continue;
            way = { kind: 'leap', id: s.id, from: null, dir, ox, lx, top: s.top, fromTop: floor, H: rise, W: k * C, lip, mid: lx,
              target: { kind: 'win', id: s.id } };
            break;
          }
          if (way) break;
        }
        if (way) out.push(way);
      }
    }
    return out;
  }

  function besideTops(aim) {
    const cur = curStretch();
    if (!cur) return [];
    const out = [];
    for (const s of segs()) {
      if (s === cur || (s.id === cur.id && s.a === cur.a) || (aim && s.id !== aim.id)) continue;
      const N = aim ? 1 : Math.max(4, Math.ceil((s.b - s.a) / (0.4 * C)));
      for (const dir of [1, -1]) {
        let way = null;
        search: for (const back of TOP_RUNUP) {
          const ox = dir > 0 ? cur.b - back * C : cur.a + back * C;
          if (ox - cur.a < 0.8 * C || cur.b - ox < 0.8 * C || !free(ox, cur.top)) continue;
          for (const lipK of LIPS) {
            const lip = lipK * C;
            for (let n = 0; n < N; n++) {
              let lx;
              if (aim) {
                lx = clamp(aim.x, s.a + 0.8 * C, s.b - 0.8 * C);
                if ((lx - ox) * dir < 0.8 * C) continue;
              } else lx = (dir > 0 ? Math.max(s.a + 0.9 * C, ox + 0.8 * C) : Math.min(s.b - 0.9 * C, ox - 0.8 * C)) + dir * n * 0.4 * C;
              if (lx < s.a + 0.8 * C || lx > s.b - 0.8 * C) continue;
              if (!F.clearAround(ox, cur.top, lx, s.top, lip)) continue;
              if (!landingOk(lx, s.top, !!aim)) continue;
              if (!F.petsClearArc(ox, cur.top, lx, s.top, F.leapTime(ox, cur.top, lx, s.top, lip), !!aim)) continue;
              way = { kind: 'leap', id: s.id, from: cur.id, dir, ox, lx, top: s.top, fromTop: cur.top, H: s.top - cur.top,
                W: Math.abs(lx - ox), lip, mid: lx, target: { kind: 'win', id: s.id } };
              break search;
            }
          }
        }
        if (way) out.push(way);
      }
    }
    return out;
  }

  // The beside leaps followed by the springs from in front; a beside leap that takes off under
  // its own target window gives way to a spring from in front of it.
  const frontWins = (beside) => {
    const fronts = climb.frontTargets() || [];
    const winOf = (id) => S.winById(id);
    const kept = beside.filter((g) => {
      const w = winOf(g.id);
      return !(w && g.ox > w.x0 && g.ox < w.x1 && fronts.some((f) => f.id === g.id));
    });
    return [...kept, ...fronts];
  };
  // What a plan depends on: the windows, the screen, where the pet stands and faces, its size and
  // the other pets.
  const world = (aim) => JSON.stringify([aim || null, S.wins(), S.scr, S.support, Math.round(S.pos.x), S.face, climb.CAT_W,
    S.floorBounds(), (S.apart && S.apart.live && S.apart.live().map((p) => [p.rect, p.goal])) || null]);
  const upList = lastAnswer((aim) => frontWins(besideUp(aim)), world);
  const topList = lastAnswer((aim) => frontWins(besideTops(aim)), world);
  // (copies: a way that runs may shift with its window)
  const leapUpTargets = (aim) => (S.support && S.support.kind === 'floor' ? upList(aim).map((g) => ({ ...g })) : []);
  const leapTargets = (aim) => (curStretch() ? topList(aim).map((g) => ({ ...g })) : []);
  return { F, segs, free, curStretch, seatFits, besideUp, besideTops, leapUpTargets, leapTargets };
}

export function installLeaps(climb, S) {
  const C = S.CAT_PX;
  const plans = makeLeapPlans(climb, S);
  const { F } = plans;
  const rnd = () => (S.rnd ? S.rnd() : Math.random());
  Object.assign(climb, {
    leapTime: F.leapTime, ceilFit: F.ceilFit, furTop: F.furTop, petsClearArc: F.petsClearArc, arcClear: F.arcClear,
    clearAround: F.clearAround, curStretch: plans.curStretch,
  });
  climb.leapUpTargets = (aim) => plans.leapUpTargets(aim);
  climb.leapTargets = (aim) => plans.leapTargets(aim);
  climb.pickLeap = () => {
    const ups = (climb.leapTargets() || []).filter((g) => g.H > 0);
    return ups.length ? ups[Math.floor(rnd() * ups.length)] : null;
  };
  climb.pickGap = () => {
    if (S.support.kind === 'floor') {
      const list = climb.leapUpTargets() || [];
      return list.length ? list[Math.floor(rnd() * list.length)] : null;
    }
    return climb.pickLeap();
  };

  // Go to window id, landing near x: straight there, or onto a higher stepping stone on the way.
  climb.upTo = function* upTo(id, x) {
    const onFloor = S.support.kind === 'floor';
    const onWin = S.support.kind === 'win';
    const pool = (aim) => (onFloor ? climb.leapUpTargets(aim) : onWin ? climb.leapTargets(aim) : []) || [];
    const here = onWin && S.support.id === id;
    const dist = (g) => Math.abs(g.lx - x);
    let way = pool({ id, x }).filter((g) => g.id === id && g.H >= 0 && (!here || dist(g) < Math.abs(S.pos.x - x) - 40))
      .sort((a, b) => dist(a) - dist(b))[0] || null;
    if (!way && !here) {
      const seg = (S.topSegments() || []).find((s) => s.id === id);
      const now = onFloor ? S.scr.floor : S.support.top;
      if (seg) {
        way = pool().filter((g) => g.id !== id && g.top > now + 1 && g.top <= seg.top + 1)
          .sort((a, b) => b.top - a.top || dist(a) - dist(b))[0] || null;
      }
    }
    climb.noWay = !way;
    if (!way) return false;
    yield* climb.up(way, 'chill');
    return S.support.kind === 'win' && S.support.id === id;
  };

  // The wind-up of a spring from in front: look up, crouch, wiggle.
  climb.windUp = function* windUp(dir, top, rise) {
    climb.event('look up', { top: Math.round(top), rise: Math.round(rise) });
    S.play('Idle_1', 0.3);
    const q = 0.2 * (Math.sign(climb.scalePitch(dir)) || 1);
    yield* climb.timed(0.3, (k) => { climb.pitch = q * ease(k); });
    yield* S.wait(0.6);
    yield* climb.timed(0.25, (k) => { climb.pitch = q * (1 - ease(k)); });
    climb.event('crouch', {});
    yield* S.once('CrouchIdle_start', 0.2);
    climb.event('wiggle', {});
    S.play('CrouchIdle_loop_2', 0.15);
    yield* S.wait(0.9);
  };

  // The least height of the feet over any pet the flight passes, for the hop event.
  const petWatch = () => {
    let least = null;
    const L = (climb.CAT_W || 1.2 * C) * 0.4;
    return {
      each: () => {
        const peers = (S.apart && S.apart.live && S.apart.live()) || [];
        for (const p of peers) {
          const r = p.rect;
          if (S.pos.x + L > r[0] && S.pos.x - L < r[1]) least = Math.min(least ?? Infinity, S.pos.y - r[3]);
        }
      },
      get least() { return least === null ? null : Math.round(least); },
    };
  };
  climb.petWatch = petWatch;

  // The landing's squash, deeper the harder it lands.
  climb.landSquash = function* landSquash(s, clip = 'JumpLand_Place', wait = true) {
    const sq = s > 1 ? 0.12 * Math.min(s, SQZ_MAX) : 0;
    if (sq) {
      S.play(clip, 0.08);
      yield* climb.timed(0.22 * s, (k) => { climb.sqz = 1 - sq * Math.sin(Math.PI * k); });
      climb.sqz = 1;
      if (wait) yield* S.wait(0.15 * s);
    } else yield* S.once(clip, 0.08);
    return sq;
  };

  function* leapMove(way) {
    const dir = way.dir;
    const front = !!way.front;
    const skip = front ? way.id : null;
    if (!(yield* climb.walkToTakeOff(way.ox, dir, 'could not reach the take-off spot'))) return;
    const x0 = S.pos.x;
    const y0 = S.pos.y;
    const lips = LIPS.map((k) => k * C).filter((l) => l >= way.lip - 1e-9);
    const lip = lips.find((l) => F.arcClear(x0, y0, way.lx, way.top, F.leapTime(x0, y0, way.lx, way.top, l, front), skip));
    if (lip === undefined) {
      const why = 'no clear arc from here';
      climb.event('abort', { why, before: 'take-off' });
      climb.end(`gone before take-off: ${why}`);
      return;
    }
    climb.event('measure', { dx: Math.round(way.lx - x0), dy: Math.round(way.top - y0) });
    if (front) {
      yield* climb.windUp(dir, way.top, way.top - y0);
      if (climb.state !== 'leap') return;
    } else {
      S.play('Idle_1', 0.3);
      yield* S.wait(1.0);
    }
    climb.preLaunch = false;
    if (front) {
      climb.event('launch', { kind: 'front', from: way.from });
      S.play('JumpStart_place_IP', 0.15);
      yield* S.wait(0.3);
    } else {
      S.play('JumpStart_F_IP', 0.2);
      yield* S.wait(0.32);
    }
    const T = F.leapTime(x0, y0, way.lx, way.top, lip, front);
    const meter = climb.meter(skip);
    const pets = petWatch();
    climb.setStep(() => meter.sample());
    const r = yield* climb.arc({ x0, y0, x1: way.lx, y1: way.top, T, clip: F.leapClip(way.top - y0, front), fade: 0.25, f1: dir,
      each: pets.each });
    climb.setStep(null);
    const w = S.winById(way.id);
    S.support = { kind: 'win', id: way.id, x0: w ? w.x0 : way.lx, top: w ? w.top : way.top };
    S.pos.y = S.support.top;
    S.pose = 'stand';
    climb.yaw = null;
    const vImp = Math.max(0, S.G * T - r.vy);
    const s = Math.max(1, vImp / IMPACT_LEAP);
    const sq = s > 1 ? 0.12 * Math.min(s, SQZ_MAX) : 0;
    const hop = { i: 1, kind: way.from === null || way.from === undefined ? 'floor-to-window' : 'window-to-window', ...(front ? { front: true } : {}),
      rise: Math.round(way.top - y0), top0: Math.round(y0), dx: Math.round(way.lx - x0), T: +T.toFixed(3), apex: Math.round(r.apex),
      vImp: Math.round(vImp), sqz: +(1 - sq).toFixed(3), airtime: +r.air.toFixed(3), ...meter.figures(), lip: Math.round(lip), petClear: pets.least };
    climb.keep(climb.hops, hop);
    climb.event('hop', hop);
    yield* climb.landSquash(s);
    S.play('Idle_1', 0.3);
    yield* S.wait(0.4);
    S.ledgeSince = S.clock;
    S.post('poll', true);
    climb.event('on top', { window: way.id, x: Math.round(S.pos.x), y: Math.round(S.pos.y) });
    climb.end('done');
  }

  function* leap(way, tag) {
    const from = way.from === null || way.from === undefined ? 'floor' : `window ${way.from}`;
    climb.begin(way, 'leap', tag, { kind: 'leap', from, target: `window ${way.id}`, dx: Math.round(way.W), dy: Math.round(way.H), ...(tag ? { tag } : {}) });
    const check = () => {
      const w = S.winById(way.id);
      if (!w || (climb.preLaunch && way.from !== null && way.from !== undefined && !S.winById(way.from))) return 'a window closed';
      if (Math.abs(w.top - way.top) > 40) return 'the target top moved';
      if (!(S.topSegments() || []).some((s) => s.id === way.id && way.lx >= s.a + 0.3 * C && way.lx <= s.b - 0.3 * C)) return 'no room on the target top';
      return null;
    };
    yield* climb.watch(leapMove(way), check);
  }

  const baseUp = climb.up;
  climb.up = function* up(way, tag) {
    if (way && way.kind === 'leap') { yield* leap(way, tag); return; }
    yield* baseUp(way, tag);
  };
}
