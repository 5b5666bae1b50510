// The butterfly flock's pure part, in the flock frame (points from the frame's top-left, y down):
// the edges to sit on, landing places, the leader's meander, each butterfly's flight, orbits,
// courtship, flits, the pointer (sitting on it, being flicked off, picked up and let go) and the
// resting life (twitches, walks, turns, basking). Poses, legs and dust are the page's.
import { clamp, frameWindows, cutStretch, finite } from './flockmath.js';

export const S_PT = 104;
export const GAP = 1.05;
const TAU = 2 * Math.PI;

// The angle equal to a nearest to b.
export const near = (a, b) => a + TAU * Math.round((b - a) / TAU);

// The wings' flapping angle (degrees) at phase ph: a quick down stroke, a slower up stroke.
export const flapAngle = (ph) => 28 + 54 * Math.sin(ph + 0.45 * Math.sin(ph));
// The phase where the wings are at the top, about to come down.
export const DOWN_PH = 1.13;

// env: {W, H, S, rand, now, feet(b) -> foot height in points, opts: {side: 0/1/undefined,
// cursor: 0/1/undefined, flit: 0/undefined}, onTakeOff(why)}
export function createSwarm(env) {
  const kit = swarmKit(env);
  installFlies(kit);
  installEdges(kit);
  installPointer(kit);
  installFlock(kit);
  installSteps(kit);
  return kit.sw;
}

// What every step of the swarm shares, the kit:
//   sw        the swarm itself, what createSwarm hands out: its numbers, butterflies, edges, the
//             pointer and the flock's leader F; the steps below hang its entry points on it
//   env, opts what the page handed in, and its options
//   rand      the one random source; rr draws from it too
//   S, feet, top, low, air  measures that follow sw.S, sw.H and sw.fl, and a random point in the air
//   onPtr     whether a butterfly rides the pointer
function swarmKit(env) {
  const rand = env.rand || Math.random;
  const rr = (a, b) => a + (b - a) * rand();
  const opts = env.opts || {};
  const sw = {
    W: env.W, H: env.H, S: env.S || S_PT, now: env.now || 0, flies: [], segs: [], screen: {}, windows: null,
    fl: env.H, ptr: null, held: null,
    F: {
      state: 'away', t: rr(0.5, 1.5), L: { x: 0, y: 0 }, Lv: { x: 0, y: 0 }, way: [], choice: null, restT: 0, landings: 0,
      head: rand() * TAU, curAt: null, court: null, courtAt: null, flitAt: 0, grabs: 0, flicks: 0, flits: 0, courts: 0,
    },
    posts: [],
  };
  const S = () => sw.S;
  const feet = (b) => (env.feet ? env.feet(b) : 0.2 * sw.S);
  const top = () => 1.1 * S();
  const low = () => Math.min(0.8 * sw.H, sw.fl - 1.6 * S());
  const air = () => ({ x: rr(0.15 * sw.W, 0.85 * sw.W), y: rr(top() + 0.3 * S(), Math.max(top() + S(), low())) });
  const onPtr = (b) => b.cur || b.held;
  return { sw, env, rand, rr, opts, S, feet, top, low, air, onPtr };
}

function installFlies(kit) {
  const { sw, rand, rr } = kit;
  sw.makeFly = (i, species) => {
    const b = {
      i, species, state: 'away', shown: false, p: { x: 0, y: 0 }, v: { x: 0, y: 0 }, spot: null, go: 0,
      yv: 0, yawT: 0, pitchT: 0.22, tiltT: 16, rollT: 0, ang: 89, angT: 89,
      ph: rand() * 6, hz: rr(6, 8.5), burst: rr(0.3, 1), glide: 0,
      orbit: rand() * TAU, orbitR: rr(0.9, 1.8), orbitW: rr(0.25, 0.55) * (rand() < 0.5 ? -1 : 1), wob: rand() * 9,
      walk: null, walkAt: rr(4, 10), bask: false, baskAt: 0, tw: false, twAt: rr(1, 4),
      cur: false, held: false, solo: false, soloSpot: null, turning: false, turnDir: 0, crouch: 0, gaitAdd: 0,
    };
    sw.flies.push(b);
    return b;
  };
}

// ---- edges ----
function installEdges(kit) {
  const { sw, rr, opts, S, feet } = kit;
  sw.setScreen = (rec) => { if (rec && typeof rec === 'object' && !Array.isArray(rec)) Object.assign(sw.screen, rec); };
  sw.desk = () => {
    const s = S(), W = sw.W;
    const floor = finite(sw.screen.floor) ? sw.screen.floor : NaN;
    const fl = sw.windows === null ? sw.H : (Number.isFinite(sw.H - floor) ? sw.H - floor : sw.H);
    sw.fl = fl;
    const counted = frameWindows(sw.windows || [], sw.H).filter((w) => w.w > 160 && w.h > 100);
    const segs = [];
    counted.forEach((w, i) => {
      const y = w.y;
      if (y < 0.9 * s || y > fl - 0.4 * s) return;
      const front = counted.slice(0, i);
      const cuts = front.filter((p) => p.y < y + 4 && p.y + p.h > y - 0.8 * s).map((p) => [p.x - 0.35 * s, p.x + p.w + 0.35 * s]);
      for (const [x0, x1] of cutStretch(w.x + 0.3 * s, w.x + w.w - 0.3 * s, cuts)) if (x1 - x0 > 0.4 * s) segs.push({ k: 'top', x0, x1, y, wt: 1 });
      if (opts.side === 0 || !(w.h > 2.2 * s)) return;
      for (const [v, x] of [[-1, w.x], [1, w.x + w.w]]) {
        if (x < 1.2 * s || x > W - 1.2 * s) continue;
        const sc = front.filter((p) => x + 0.9 * v * s > p.x - 0.3 * s && x < p.x + p.w + 0.3 * s).map((p) => [p.y - 0.5 * s, p.y + p.h + 0.5 * s]);
        for (const [y0, y1] of cutStretch(y + 0.7 * s, Math.min(w.y + w.h, fl) - 0.7 * s, sc)) if (y1 - y0 > 0.8 * s) segs.push({ k: 'side', v, x, y0, y1, wt: 1 });
      }
    });
    const fc = counted.filter((p) => p.y < fl + 4 && p.y + p.h > fl - 0.8 * s).map((p) => [p.x - 0.35 * s, p.x + p.w + 0.35 * s]);
    for (const [x0, x1] of cutStretch(0.6 * s, W - 0.6 * s, fc)) if (x1 - x0 > 0.4 * s) segs.push({ k: 'floor', x0, x1, y: fl - 2, wt: 0.4 });
    sw.segs = segs;
    if ((sw.F.state === 'rest' || sw.F.state === 'land') && sw.flies.some((b) => (b.state === 'rest' || b.state === 'land') && b.spot && !sw.onEdge(b.spot))) sw.takeOff('edge gone');
  };

  sw.segOf = (spot) => {
    if (!spot || spot.cur) return null;
    if (spot.v) return sw.segs.find((g) => g.k === 'side' && g.v === spot.v && Math.abs(g.x - spot.x) <= 1 && spot.y >= g.y0 - 1 && spot.y <= g.y1 + 1) || null;
    return sw.segs.find((g) => g.k !== 'side' && Math.abs(g.y - spot.y) <= 1 && spot.x >= g.x0 - 1 && spot.x <= g.x1 + 1) || null;
  };
  sw.onEdge = (spot) => !!spot && (!!spot.cur || !!sw.segOf(spot));
  // The body's place for a spot.
  sw.rp = (b, spot = b.spot) => (spot.v ? { x: spot.x + spot.v * feet(b), y: spot.y } : { x: spot.x, y: spot.y - feet(b) });

  sw.landSpots = () => {
    const s = S(), gap = GAP * s, L = sw.F.L;
    const n = sw.flies.length;
    let best = null;
    for (const g of sw.segs) {
      if (opts.side === 1 && g.k !== 'side') continue;
      const len = segLen(g);
      const fit = g.k === 'side' ? Math.floor(len / (0.75 * gap)) + 1 : Math.floor(len / gap) + 1;
      if (fit < Math.min(n, 3)) continue;
      const mid = g.k === 'side' ? { x: g.x, y: (g.y0 + g.y1) / 2 } : { x: (g.x0 + g.x1) / 2, y: g.y };
      const score = rr(0, 0.6) + Math.min(fit, n) / n - Math.hypot(mid.x - L.x, mid.y - L.y) / (sw.W + sw.H)
        - (g.k === 'floor' ? 0.9 : 0) - (g.k === 'side' ? 0.25 : 0);
      if (!best || score > best.score) best = { g, score };
    }
    if (!best) return null;
    const g = best.g, spots = [];
    if (g.k === 'side') {
      const gp = 0.75 * gap, k = Math.min(n, Math.floor((g.y1 - g.y0) / gp) + 1), span = (k - 1) * gp;
      const c = clamp(L.y, g.y0 + span / 2, Math.max(g.y0 + span / 2, g.y1 - span / 2));
      for (let j = 0; j < k; j++) spots.push({ v: g.v, x: g.x, y: clamp(c - span / 2 + j * gp + rr(-0.1, 0.1) * gp, g.y0, g.y1) });
    } else {
      const k = Math.min(n, Math.floor((g.x1 - g.x0) / gap) + 1), span = (k - 1) * gap;
      const c = clamp(L.x, g.x0 + span / 2, Math.max(g.x0 + span / 2, g.x1 - span / 2));
      for (let j = 0; j < k; j++) spots.push({ x: clamp(c - span / 2 + j * gap + rr(-0.12, 0.12) * gap, g.x0, g.x1), y: g.y });
    }
    return { seg: g, spots };
  };
}

const sameEdge = (a, c) => !!a && !!c && !a.cur && !c.cur && !!a.v === !!c.v && (a.v ? a.v === c.v && Math.abs(a.x - c.x) <= 1 : Math.abs(a.y - c.y) <= 1);
const segLen = (g) => (g.k === 'side' ? g.y1 - g.y0 : g.x1 - g.x0);

// ---- the pointer ----
function installPointer(kit) {
  const { sw, rr, S } = kit;
  sw.pointer = (x, y) => {
    if (!finite(x) || !finite(y)) return;
    const P = sw.ptr;
    if (P) {
      const dt = sw.now - P.t;
      if (dt > 1e-6) { P.vx = (x - P.x) / dt; P.vy = (y - P.y) / dt; } else if (x !== P.x || y !== P.y) { P.vx = (x - P.x) / (1 / 30); P.vy = (y - P.y) / (1 / 30); }
      if (x !== P.x || y !== P.y) P.moved = sw.now;
      P.x = x; P.y = y; P.t = sw.now;
    } else {
      sw.ptr = { x, y, t: sw.now, vx: 0, vy: 0, moved: sw.now };
    }
  };

  // ---- the pointer's pick-up and let-go ----
  sw.grab = (x, y) => {
    if (sw.flies.some((b) => b.held)) return false;
    const reach = 0.7 * S();
    let best = null, bd = Infinity;
    for (const b of sw.flies) {
      if (!b.shown || (b.state !== 'rest' && b.state !== 'land')) continue;
      const d = Math.hypot(b.p.x - x, b.p.y - y);
      if (d <= reach && d < bd) { best = b; bd = d; }
    }
    if (!best) return false;
    const b = best;
    b.held = true; b.cur = true; b.solo = false; b.soloSpot = null; b.walk = null; b.bask = false;
    if (!sw.ptr) sw.pointer(x, y);
    b.spot = ptrSpot(kit);
    b.state = 'rest';
    b.v = { x: 0, y: 0 };
    sw.F.grabs += 1;
    return true;
  };
  sw.release = () => {
    const b = sw.flies.find((o) => o.held);
    if (!b) return false;
    const s = S(), P = sw.ptr;
    b.held = false; b.cur = false; b.spot = null; b.state = 'fly';
    let vx = 0;
    if (P && sw.now - P.moved <= 0.15) { const sp = Math.abs(0.5 * P.vx); vx = 0.5 * P.vx * (sp > 12 * s ? (12 * s) / sp : 1); }
    b.v = { x: vx, y: -1.5 * s };
    flapFromTop(kit, b, 0.8, 1.4);
    b.go = sw.now + 2;
    sw.F.curAt = sw.now + rr(8, 16);
    placeNear(kit, b);
    return true;
  };
}
function ptrSpeed(kit, within) {
  const { sw } = kit;
  const P = sw.ptr;
  return P && sw.now - P.moved <= within ? Math.hypot(P.vx, P.vy) : 0;
}
function ptrSpot(kit) {
  const { sw, S } = kit;
  return { cur: 1, x: sw.ptr.x + 0.04 * S(), y: sw.ptr.y + 1 };
}

function flapFromTop(kit, b, a, c) {
  const { rr } = kit;
  b.burst = rr(a, c); b.glide = 0; b.ph = DOWN_PH;
}

// A free top spot near the resting flock (or anywhere on a top): up to `tries` tries.
function freeTop(kit, b, tries, own) {
  const { sw, rand, rr, S } = kit;
  const s = S();
  const tops = sw.segs.filter((g) => g.k === 'top' && g.x1 - g.x0 > 0.8 * s);
  if (!tops.length) return null;
  for (let k = 0; k < tries; k++) {
    const g = own && rand() < 0.6 && tops.includes(own) ? own : tops[Math.floor(rand() * tops.length)];
    const x = rr(g.x0 + 0.2 * s, g.x1 - 0.2 * s);
    const spot = { x, y: g.y };
    if (b.spot && sameEdge(b.spot, spot) && Math.abs(b.spot.x - x) < 0.8 * s) continue;
    if (sw.flies.some((o) => o !== b && o.spot && sameEdge(o.spot, spot) && Math.abs(o.spot.x - x) < s)) continue;
    return spot;
  }
  return null;
}

// ---- the flock ----
function installFlock(kit) {
  const { sw, env, rand, rr, air, onPtr } = kit;
  sw.takeOff = (why = '') => {
    const F = sw.F;
    if (F.state !== 'rest' && F.state !== 'land') return false;
    F.state = 'tour';
    F.choice = null;
    F.way = [];
    for (let k = Math.floor(rr(1, 3.5)); k > 0; k--) F.way.push(air());
    if (F.landings >= 2 && rand() < 0.35) { F.way.push('off'); F.landings = 0; }
    F.courtAt = sw.now + rr(6, 14);
    for (const b of sw.flies) {
      if (b.solo) { b.solo = false; b.soloSpot = null; if (b.state === 'fly' || b.state === 'land') { b.spot = null; if (b.state === 'land') b.state = 'fly'; } }
      if (onPtr(b)) continue;
      if (b.state === 'rest' || b.state === 'land') { b.state = 'lift'; b.go = sw.now + rr(0.45, 1.5); b.walk = null; b.liftAt = sw.now; }
    }
    if (env.onTakeOff) env.onTakeOff(why);
    return true;
  };
}

// The flock's leader and what steers it, one frame.
function leader(kit, dt) {
  ridePointer(kit);
  if (comeIn(kit, dt)) return;
  if (restAndFlits(kit, dt)) return;
  courtship(kit, dt);
  steerLeader(kit, dt);
  waypoints(kit);
  landingEnds(kit);
}

function ridePointer(kit) {
  const { sw, rand, rr, opts, S, top, onPtr } = kit;
  const F = sw.F, s = S(), P = sw.ptr;
  // 1. riders of the pointer
  for (const b of sw.flies) {
    if (b.held) { if (P) b.spot = ptrSpot(kit); continue; }
    if (!b.cur || !P) continue;
    if (ptrSpeed(kit, 0.15) > 9 * s) {
      const k = Math.min(1, (12 * s) / (0.6 * Math.hypot(P.vx, P.vy) || 1));
      b.cur = false; b.spot = null; b.state = 'fly';
      b.v = { x: 0.6 * P.vx * k, y: 0.6 * P.vy * k - 2 * s };
      flapFromTop(kit, b, 1, 1.6); b.ang = 82;
      b.go = sw.now + 2;
      F.curAt = sw.now + rr(8, 16);
      F.flicks += 1;
      placeNear(kit, b);
    } else if (b.cur) b.spot = ptrSpot(kit);
  }
  // 2. sitting on the pointer
  if (opts.cursor !== 0 && P && F.state === 'tour' && !sw.flies.some(onPtr) && sw.now - P.moved > 1.5
    && P.y >= top() + 0.1 * s && P.y >= 1.2 * s && P.x >= s && P.x <= sw.W - s) {
    if (F.curAt === null) F.curAt = sw.now + (opts.cursor === 1 ? 0.5 : rr(8, 20));
    else if (sw.now >= F.curAt) {
      F.curAt = sw.now + rr(10, 25);
      if (opts.cursor === 1 || rand() < 0.6) {
        const court = F.court ? [F.court.a, F.court.c] : [];
        const cand = sw.flies.filter((b) => b.state === 'fly' && b.shown && !court.includes(b));
        cand.sort((a, c) => Math.hypot(a.p.x - P.x, a.p.y - P.y) - Math.hypot(c.p.x - P.x, c.p.y - P.y));
        if (cand.length) { const b = cand[0]; b.cur = true; b.solo = false; b.spot = ptrSpot(kit); b.go = sw.now; }
      }
    }
  }
  // 3. a quick pass
  if (P && ptrSpeed(kit, 0.3) > 4 * s && (F.state === 'rest' || F.state === 'land')
    && sw.flies.some((b) => !onPtr(b) && (b.state === 'rest' || b.state === 'land') && Math.hypot(b.p.x - P.x, b.p.y - P.y) < 1.8 * s)) sw.takeOff('pointer');
}

function comeIn(kit, dt) {
  const { sw, rand, rr, S, air, onPtr } = kit;
  const F = sw.F, s = S();
  // 4. away
  if (F.state === 'away') {
    F.t -= dt;
    if (F.t > 0) return true;
    const side = rand() < 0.5 ? -1 : 1;
    F.L = { x: side < 0 ? -2 * s : sw.W + 2 * s, y: rr(0.15 * sw.H, 0.45 * sw.H) };
    F.Lv = { x: -side * 1.4 * s, y: 0 };
    F.state = 'tour';
    F.way = [air(), air()];
    F.courtAt = sw.now + rr(6, 14);
    for (const b of sw.flies) {
      if (onPtr(b)) continue;
      b.state = 'fly'; b.shown = true; b.spot = null; b.solo = false;
      b.p = { x: F.L.x + side * rr(0.5, 3) * s, y: F.L.y + rr(-1, 1) * s };
      b.v = { x: F.Lv.x, y: 0 };
      b.yv = b.yawT = F.Lv.x > 0 ? -0.45 : Math.PI + 0.45;
    }
    return true;
  }
  return false;
}

function restAndFlits(kit, dt) {
  const { sw, rand, rr, opts, onPtr } = kit;
  const F = sw.F;
  // 5. rest and flits
  if (F.state === 'rest') {
    F.restT -= dt;
    if (F.restT <= 0) { sw.takeOff('rested'); return true; }
    if (opts.flit !== 0 && !sw.flies.some((b) => b.solo) && sw.now >= F.flitAt) {
      F.flitAt = sw.now + rr(6, 16);
      const cands = sw.flies.filter((b) => b.state === 'rest' && !onPtr(b) && !b.walk && b.spot && !b.spot.v && sw.segOf(b.spot) && sw.segOf(b.spot).k === 'top');
      if (cands.length) {
        const b = cands[Math.floor(rand() * cands.length)];
        const spot = freeTop(kit, b, 12, sw.segOf(b.spot));
        if (spot) { b.solo = true; b.soloSpot = spot; b.state = 'lift'; b.go = sw.now + rr(0.3, 0.8); b.liftAt = sw.now; F.flits += 1; }
      }
    }
  }
  return false;
}

function courtship(kit, dt) {
  const { sw, rand, rr, S, top, onPtr } = kit;
  const F = sw.F, s = S();
  // 6. courtship
  if (F.court) {
    const C = F.court;
    if (sw.now - C.t0 > C.dur || F.state !== 'tour' || C.a.state !== 'fly' || C.c.state !== 'fly') F.court = null;
    else {
      C.rise = C.y > top() + 1.5 * s ? 0.9 * s : 0;
      C.y = Math.max(top() + 1.5 * s, C.y - 0.9 * s * dt);
      C.x += (F.L.x - C.x) * Math.min(1, 0.5 * dt);
      C.ph += C.w * TAU * dt;
    }
  } else if (F.state === 'tour' && F.courtAt !== null && sw.now >= F.courtAt) {
    F.courtAt = sw.now + rr(12, 26);
    const fl = sw.flies.filter((b) => b.state === 'fly' && b.shown && !onPtr(b) && !b.spot);
    if (fl.length >= 2) {
      const a = fl[Math.floor(rand() * fl.length)];
      const rest = fl.filter((b) => b !== a);
      const c = rest[Math.floor(rand() * rest.length)];
      F.court = { a, c, t0: sw.now, dur: rr(2.4, 3.4), x: (a.p.x + c.p.x) / 2, y: (a.p.y + c.p.y) / 2, ph: Math.atan2(c.p.y - a.p.y, c.p.x - a.p.x), w: rand() < 0.5 ? -1 : 1 };
      F.courts += 1;
    }
  }
}

function steerLeader(kit, dt) {
  const { sw, S } = kit;
  const F = sw.F, s = S();
  // 7. the leader's target
  let target;
  const g = F.choice && F.choice.seg;
  if (F.state === 'land' && g) target = g.k === 'side' ? { x: g.x + 1.6 * g.v * s, y: (g.y0 + g.y1) / 2 } : { x: (g.x0 + g.x1) / 2, y: g.y - 1.4 * s };
  else if (F.way[0] === 'off') target = { x: F.L.x < sw.W / 2 ? -4 * s : sw.W + 4 * s, y: 0.25 * sw.H };
  else if (F.way.length) target = F.way[0];
  else target = { x: F.L.x, y: F.L.y };
  F.head += 0.9 * dt;
  const dx = target.x - F.L.x, dy = target.y - F.L.y, d = Math.hypot(dx, dy);
  if (d > 1e-6) {
    const m = 0.55 * Math.sin(F.head) * Math.sin(0.41 * F.head + 2);
    const a = Math.atan2(dy, dx) + m;
    const sp = F.state === 'land' ? s * Math.min(1.2, d / s) : 1.5 * s;
    const k = Math.min(1, 1.5 * dt);
    F.Lv.x += (Math.cos(a) * sp - F.Lv.x) * k; F.Lv.y += (Math.sin(a) * sp - F.Lv.y) * k;
  }
  F.L.x += F.Lv.x * dt; F.L.y += F.Lv.y * dt;
}

function waypoints(kit) {
  const { sw, rr, S, air, onPtr } = kit;
  const F = sw.F, s = S();
  // 8. waypoints, leaving, landing places
  if (F.state === 'tour') {
    if (F.way[0] === 'off') {
      if (F.L.x < -3.5 * s || F.L.x > sw.W + 3.5 * s) {
        F.state = 'away'; F.t = rr(8, 20); F.way = []; F.landings = 0; F.court = null;
        for (const b of sw.flies) if (!onPtr(b)) { b.state = 'away'; b.shown = false; b.spot = null; b.solo = false; }
      }
    } else if (F.way.length) {
      if (Math.hypot(F.way[0].x - F.L.x, F.way[0].y - F.L.y) < 0.8 * s) F.way.shift();
    } else {
      const choice = sw.landSpots();
      if (!choice) F.way.push(air());
      else {
        F.state = 'land';
        F.choice = choice;
        const first = choice.spots[0];
        const free = sw.flies.filter((b) => !onPtr(b) && b.state === 'fly');
        free.sort((a, c) => Math.hypot(a.p.x - first.x, a.p.y - first.y) - Math.hypot(c.p.x - first.x, c.p.y - first.y));
        let at = sw.now + 0.5;
        free.forEach((b, r) => { if (r > 0) at += rr(0.5, 0.9); b.go = at; b.spot = null; b.solo = false; });
        const takers = free.slice(0, choice.spots.length);
        takers.sort((a, c) => (choice.seg.k === 'side' ? a.p.y - c.p.y : a.p.x - c.p.x));
        takers.forEach((b, j) => { b.spot = choice.spots[j]; });
      }
    }
  }
}

function landingEnds(kit) {
  const { sw, rand, rr, onPtr } = kit;
  const F = sw.F;
  // 9. landing ends
  if (F.state === 'land' && sw.flies.every((b) => b.state === 'rest' || onPtr(b) || (b.state === 'fly' && !b.spot) || b.state === 'away')) {
    F.state = 'rest';
    F.restT = rand() < 0.15 ? rr(60, 90) : rr(20, 60);
    F.flitAt = sw.now + rr(5, 12);
    F.landings += 1;
  }
}

// A butterfly that left the pointer looks for a free top spot near the resting flock.
function placeNear(kit, b) {
  const { sw, rr } = kit;
  if (sw.F.state !== 'rest' && sw.F.state !== 'land') return;
  const spot = freeTop(kit, b, 16, null);
  if (spot) { b.solo = true; b.soloSpot = spot; b.spot = spot; b.go = sw.now + rr(1.2, 2.5); sw.F.flits += 1; }
}

// ---- each butterfly ----
function installSteps(kit) {
  const { sw, rand, rr } = kit;
  sw.flap = (b, dt, eager) => {
    if (b.burst > 0) {
      b.ph += TAU * b.hz * dt;
      b.burst -= dt;
      if (b.burst <= 0) { if (!eager && rand() < 0.6) { b.burst = 0; b.glide = rr(0.3, 0.9); } else b.burst = rr(0.5, 1.3); }
    } else {
      b.glide -= dt;
      if (b.glide <= 0) { b.glide = 0; b.burst = rr(0.5, 1.3); }
    }
    if (b.burst > 0) { b.angT = flapAngle(b.ph); b.ang = b.angT; }
    else { b.angT = 9 + 3 * Math.sin(3 * sw.now + b.wob); b.ang += (b.angT - b.ang) * (1 - Math.exp(-8 * dt)); }
  };

  sw.stepFly = (b, dt) => {
    if (b.state === 'away') return;
    b.gaitAdd = 0; b.turnGait = 0;
    if (b.state === 'lift') lift(kit, b, dt);
    else if (b.state === 'fly') fly(kit, b, dt);
    else if (b.state === 'land') land(kit, b, dt);
    else if (b.state === 'rest') rest(kit, b, dt);
    if (b.state === 'fly' || b.state === 'land') heading(kit, b);
    if (b.state !== 'rest') b.yv += (b.yawT - b.yv) * (1 - Math.exp(-16 * dt));
  };

  sw.step = (dt) => {
    if (!(dt > 0)) return;
    sw.now += dt;
    leader(kit, dt);
    for (const b of sw.flies) sw.stepFly(b, dt);
  };

  sw.status = () => ({
    flock: sw.F.state, n: sw.flies.length, shown: sw.flies.filter((b) => b.shown).length,
    fly: sw.flies.filter((b) => b.state === 'fly' || b.state === 'land').length,
    rest: sw.flies.filter((b) => b.state === 'rest').length, segs: sw.segs.length, now: Math.round(sw.now * 10) / 10,
  });
}

function lift(kit, b, dt) {
  const { sw, rr, S } = kit;
  const s = S(), left = b.go - sw.now;
  const share = clamp(1 - left / 0.45, 0, 1);
  b.crouch = left < 0.45 ? 0.05 * s * Math.sin(share * Math.PI / 2) : 0;
  b.angT = left < 0.45 ? 84 : 89;
  b.ang += (b.angT - b.ang) * (1 - Math.exp(-6 * dt));
  if (b.spot) {
    const r = sw.rp(b), n = b.spot.v ? { x: -b.spot.v, y: 0 } : { x: 0, y: 1 };
    b.p = { x: r.x + n.x * b.crouch, y: r.y + n.y * b.crouch };
  }
  if (sw.now < b.go) return;
  b.crouch = 0;
  if (b.solo && b.soloSpot) { b.spot = b.soloSpot; b.go = sw.now + rr(1.2, 3); } else { b.spot = null; b.solo = false; }
  b.state = 'fly';
  b.v = { x: rr(-0.6, 0.6) * s, y: -3.2 * s };
  flapFromTop(kit, b, 0.8, 1.4);
  b.ang = 89;
}

function fly(kit, b, dt) {
  const { sw, rand, rr, S, onPtr } = kit;
  const F = sw.F, s = S();
  if (b.spot && (F.state === 'land' || b.cur || b.solo) && sw.now >= b.go) { b.state = 'land'; land(kit, b, dt); return; }
  if (F.state === 'land' && !b.spot && !onPtr(b) && b.go && sw.now > b.go + 2) {
    const floors = sw.segs.filter((g) => g.k === 'floor');
    if (floors.length) { const g = floors[Math.floor(rand() * floors.length)]; b.spot = { x: rr(g.x0, g.x1), y: g.y }; }
  }
  sw.flap(b, dt, false);
  const C = F.court && (F.court.a === b || F.court.c === b) ? F.court : null;
  if (C) {
    const u = clamp((sw.now - C.t0) / C.dur, 0, 1), r = s * (0.6 - 0.18 * u);
    const a = C.ph + (C.c === b ? Math.PI : 0);
    const pt = { x: C.x + r * Math.cos(a), y: C.y + 0.7 * r * Math.sin(a) };
    const w = C.w * TAU;
    b.v = { x: -r * Math.sin(a) * w + 6 * (pt.x - b.p.x), y: 0.7 * r * Math.cos(a) * w + 6 * (pt.y - b.p.y) - (C.rise || 0) };
  } else {
    b.orbit += b.orbitW * dt;
    const r = s * b.orbitR * (F.state === 'land' ? 0.8 : 1);
    b.wob += dt * rr(0.8, 1.5);
    const goal = { x: F.L.x + 1.4 * r * Math.cos(b.orbit) + 0.35 * s * Math.sin(1.7 * b.wob), y: F.L.y + 0.7 * r * Math.sin(b.orbit) + 0.3 * s * Math.sin(2.3 * b.wob + 1) };
    steer(kit, b, goal, dt, false);
  }
  move(kit, b, dt, false, !!C);
}

function steer(kit, b, goal, dt, landing) {
  const { S } = kit;
  const s = S();
  const dx = goal.x - b.p.x, dy = goal.y - b.p.y, d = Math.hypot(dx, dy) || 1e-9;
  const sp = landing ? clamp(1.8 * d, 0.4 * s, 2.4 * s) : clamp(1.6 * d, 0.6 * s, 3.2 * s);
  const k = Math.min(1, (landing ? 3 : 2.2) * dt);
  b.v.x += ((dx / d) * sp - b.v.x) * k; b.v.y += ((dy / d) * sp - b.v.y) * k;
  if (landing && d < 0.3 * s) { const v = Math.min(Math.max(3 * d, 0.04 * s), d / dt); b.v = { x: (dx / d) * v, y: (dy / d) * v }; return true; }
  return false;
}

function move(kit, b, dt, last, courting) {
  const { sw, S, onPtr } = kit;
  const s = S(), P = sw.ptr;
  if (!last && !courting && b.state === 'fly') {
    if (b.burst > 0) b.v.y -= Math.max(0, Math.cos(b.ph)) * 3.5 * s * dt;
    else b.v.y += 0.7 * s * dt;
  }
  if (!last) {
    if (P && sw.now - P.moved <= 0.6) {
      const e = Math.hypot(b.p.x - P.x, b.p.y - P.y);
      if (e < 2.2 * s && e > 1e-6 && !onPtr(b)) { const f = 14 * s * (1 - e / (2.2 * s)) * dt; b.v.x += ((b.p.x - P.x) / e) * f; b.v.y += ((b.p.y - P.y) / e) * f; }
    }
    const C = sw.F.court;
    for (const o of sw.flies) {
      if (o === b || o.state === 'rest' || o.state === 'lift' || o.state === 'away') continue;
      if (C && ((C.a === b && C.c === o) || (C.c === b && C.a === o))) continue;
      const ex = b.p.x - o.p.x, ey = b.p.y - o.p.y, e = Math.hypot(ex, ey);
      if (e > 1e-6 && e < 1.15 * s) { const f = 9 * s * (1 - e / (1.15 * s)) * dt; b.v.x += (ex / e) * f; b.v.y += (ey / e) * f; }
    }
  }
  b.p.x += b.v.x * dt; b.p.y += b.v.y * dt;
}

function land(kit, b, dt) {
  const { sw, rr, S } = kit;
  const s = S();
  if (!sw.onEdge(b.spot)) {
    if (!sw.takeOff('spot gone')) { b.state = 'fly'; b.spot = null; b.solo = false; }
    return;
  }
  sw.flap(b, dt, true);
  const r = sw.rp(b);
  const last = steer(kit, b, r, dt, true);
  move(kit, b, dt, last, false);
  if (Math.hypot(r.x - b.p.x, r.y - b.p.y) <= Math.max(1.2, 0.006 * s)) {
    b.state = 'rest'; b.p = { x: r.x, y: r.y }; b.v = { x: 0, y: 0 };
    b.bask = false; b.baskAt = sw.now + rr(1.5, 6);
    b.solo = false; b.soloSpot = null;
  }
}

function heading(kit, b) {
  const { sw, S } = kit;
  const s = S();
  const right = Math.cos(b.yv) > 0;
  if (b.state === 'land' && b.spot && b.spot.v) {
    const r = sw.rp(b);
    if (Math.hypot(r.x - b.p.x, r.y - b.p.y) < 1.5 * s) b.yawT = b.spot.v > 0 ? Math.PI + 0.7 : -0.7;
  } else if (b.v.x > 0.6 * s && !right) b.yawT = -0.45;
  else if (b.v.x < -0.6 * s && right) b.yawT = Math.PI + 0.45;
  b.yawT = near(b.yawT, b.yv);
  b.pitchT = 0.22 + clamp(-b.v.y / (4 * s), -0.3, 0.4);
  b.tiltT = b.state === 'land' ? 24 : 16;
  b.rollT = clamp(b.v.x / (6 * s), -0.25, 0.25) * (Math.cos(b.yv) > 0 ? 1 : -1);
}

// The resting life; gait and stepAmt are the body's, advanced through b.gaitAdd and flags.
function rest(kit, b, dt) {
  const { sw, rand, rr, S, onPtr } = kit;
  const s = S();
  if (!b.spot || !sw.onEdge(b.spot)) { if (!sw.takeOff('spot gone') && !onPtr(b)) { b.state = 'fly'; b.spot = null; } return; }
  b.twAt -= dt;
  if (b.twAt <= 0) { b.tw = !b.tw; b.twAt = b.tw ? rr(0.4, 1.2) : rr(2, 7); }
  // the side it faces is the side of its wanted heading, so a turn round holds while it turns
  const right = Math.cos(b.yawT) > 0;
  const seg = sw.segOf(b.spot);
  b.walkAt -= dt;
  if (b.walkAt <= 0 && !b.walk && !b.bask && !b.spot.v) {
    b.walkAt = rr(3, 8);
    if (rand() < 0.4) b.yawT = near(right ? Math.PI + 0.7 : -0.7, b.yv);
    else if (seg && seg.k === 'top') {
      const dir = right ? 1 : -1, len = rr(0.3, 0.75) * s, to = b.spot.x + dir * len;
      const ok = to >= seg.x0 && to <= seg.x1 && !sw.flies.some((o) => o !== b && o.spot && sameEdge(o.spot, b.spot) && Math.abs(o.spot.x - to) < 0.6 * s);
      if (ok) b.walk = { from: b.spot.x, to, t: 0, dir };
    }
  }
  const W = b.walk;
  b.turning = false;
  if (W) {
    b.yawT = near(W.dir > 0 ? -0.25 : Math.PI + 0.25, b.yv);
    const facing = Math.cos(b.yv) * W.dir > 0.85 && Math.abs(b.yawT - b.yv) < 0.03;
    if (facing) {
      const was = b.spot.x;
      W.t = Math.min(1, W.t + (0.28 * s) / Math.abs(W.to - W.from) * dt);
      const t = W.t, e = t < 0.15 ? t * t / 0.255 : t > 0.85 ? 1 - (1 - t) * (1 - t) / 0.255 : (t - 0.075) / 0.85;
      b.spot = { ...b.spot, x: W.from + (W.to - W.from) * e };
      b.gaitAdd += Math.abs(b.spot.x - was);
      if (W.t >= 1) b.walk = null;
    }
  } else if (!b.cur || b.held) {
    if (!b.spot.v) b.yawT = near(Math.cos(b.yawT) > 0 ? -0.7 : Math.PI + 0.7, b.yv);
  }
  const dy = b.yawT - b.yv;
  if (Math.abs(dy) > 0.02) {
    const m = 1.1 * dt, turn = clamp(dy, -m, m);
    b.yv += turn;
    b.turning = true;
    if (!b.walk || !(Math.cos(b.yv) * b.walk.dir > 0.85)) { b.turnDir = Math.sign(turn); b.turnGait = Math.abs(turn) * 0.2 * 0.6 / (2 * 0.055); } else b.turnGait = 0;
  } else b.turnGait = 0;
  if (b.walk || b.turning) b.bask = false;
  else {
    b.baskAt -= dt;
    if (b.baskAt <= 0) { b.bask = !b.bask; b.baskAt = b.bask ? rr(2.5, 6) : rr(3, 9); }
  }
  let want = b.bask ? 22 : 89;
  if (!b.bask) want -= Math.max(0, Math.sin(0.9 * sw.now + b.wob) * Math.sin(0.23 * sw.now + b.i)) ** 8 * 18;
  b.angT = want;
  b.ang += (want - b.ang) * (1 - Math.exp(-(b.bask ? 1.4 : 2.2) * dt));
  b.pitchT = 0.05; b.tiltT = b.bask ? 34 : 16; b.rollT = 0;
  const r = sw.rp(b);
  b.p = { x: r.x, y: r.y };
}
