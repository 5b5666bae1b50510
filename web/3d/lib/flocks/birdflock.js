// The bird flock's pure part: perches, spots, paths and every bird's flight, in the flock frame
// (points from the frame's top-left, y down). The page hands in the random source, the other
// pages' spots and the moves; node tests drive it with a seed and their own clock.
import { chaikin, pathOf, along, clamp, frameWindows, cutStretch, finite } from './flockmath.js';

export const MOVES = ['Idle_01_Short', 'Idle_02_Short', 'Idle_03_Long', 'Idle_04_Long', 'Stand_01_Short', 'Stand_02_Short',
  'Stand_03_Long', 'Stand_04_Long', 'Eating_01', 'Eating_02', 'Singing', 'Drinking', 'Cleaning_L', 'Cleaning_R'];
export const FLYING = ['Trans_TakeOff', 'Trans_Landing', 'Flying', 'Glide'];
export const TAKEOFF = 0.63;
export const LANDING = 0.7;
export const FACES = [-0.4, -0.2, 0, 0, 0.2, 0.4];
const TURN = 0.55;

export function SIZE_PT(word) {
  return word === 's' ? 46 : word === 'l' ? 66 : 56;
}

// The ids a pack.json keeps: lowercase letters a to z only, in list order.
export function packIds(pack) {
  const birds = pack && Array.isArray(pack.birds) ? pack.birds : [];
  return birds.map((b) => (b && typeof b.id === 'string' ? b.id : '')).filter((id) => /^[a-z]+$/.test(id));
}

// A bird record. fwd: the model's own heading; scale: points per model unit; land: the pelvis
// in the model's frame when a landing ends; pel: the pelvis now (the page updates it).
export function makeBird(id, i, B, { fwd = 0, scale = 1, land = { x: 0, y: 0.5, z: 0 } } = {}) {
  const R = Math.PI / 2 - TURN - fwd, L = -Math.PI / 2 + TURN - fwd, F = -fwd;
  return {
    id, i, k: 1, R, L, F, yaw: R, yawT: R, scale, land, pel: { ...land },
    state: 'away', mode: null, z: -1.2 * B * i, x: 0, y: 0, tgt: null, p: { x: 0, y: 0 }, v: { x: 0, y: 0 },
    back: 0, idleAt: 0, G: null, of: { x: 0, y: 0 }, o0: { x: 0, y: 0 }, ph: [0, 0], rate: 1, t: 0, at: 0, gt: 0, gl: 0,
    A: null, ap: 0, ps: null, vs: null, lt: 0, lastF: null, from: null, lq: null, hop: null, exitNow: false,
    entry: null, shown: false, move: '', last: '',
  };
}

// The pelvis offset from the feet, turned by the heading and scaled, in the flock frame.
export function bodyOffset(b, pel = b.pel, yaw = b.yaw) {
  return { x: (pel.x * Math.cos(yaw) + pel.z * Math.sin(yaw)) * b.scale, y: -pel.y * b.scale };
}
export function bodyNow(b) {
  const o = bodyOffset(b);
  return { x: b.x + o.x, y: b.y + o.y };
}

// The flock. env: {W, H, B, rand, now (seconds), others() -> [[x, y, none, k]], play(b, name,
// loop, fade), next(b, fade), show(b, on), line}. line: the whole flock sits in one close line and
// only ever moves together.
export function createFlock(env) {
  const kit = flockKit(env);
  installPerches(kit);
  installSpots(kit);
  installPaths(kit);
  installFlight(kit);
  installGroups(kit);
  installFrames(kit);
  return kit.f;
}

// What every step of the flock shares, the kit:
//   f         the flock itself, what createFlock hands out: its numbers, birds, perches, groups;
//             the steps below hang its entry points on it
//   rand      the one random source; rr and pick draw from it too
//   play, next, show, others  the page's hooks, or stand-ins for tests
//   B, VMAX, MINGAP, top, low  measures that follow f.B and f.H
//   airborne, leaving  the birds in the air; whether a bird is on its way out
function flockKit(env) {
  const rand = env.rand || Math.random;
  const play = env.play || ((b, name) => { b.move = name; });
  const next = env.next || ((b) => { b.move = MOVES[0]; });
  const show = env.show || ((b, on) => { b.shown = on; });
  const others = env.others || (() => []);
  const f = {
    W: env.W, H: env.H, B: env.B, now: env.now || 0, birds: [], segs: [], wins: [], floor: 0, built: false, line: !!env.line,
    groups: [], gid: 0, groupAt: 2, flyAt: 0, flights: 0, landings: 0, screen: {}, windows: null,
  };
  f.flyAt = 180 + rand() * 180;
  const B = () => f.B;
  const VMAX = () => 4.2 * f.B;
  const MINGAP = () => 0.62 * f.B;
  const top = () => 0.9 * f.B;
  const low = () => f.H - 2.4 * f.B;
  const rr = (a, b) => a + (b - a) * rand();
  const pick = (list) => list[Math.floor(rand() * list.length)];
  const airborne = () => f.birds.filter((b) => b.state === 'up' || b.state === 'land');
  const leaving = (b) => b.exitNow || (b.G && b.G.exit);
  return { f, rand, play, next, show, others, B, VMAX, MINGAP, top, low, rr, pick, airborne, leaving };
}

// ---- perches -------------------------------------------------------------------------------
function installPerches(kit) {
  const { f, B } = kit;
  f.setScreen = (rec) => { if (rec && typeof rec === 'object' && !Array.isArray(rec)) Object.assign(f.screen, rec); };
  f.desk = () => {
    const { W, H } = f;
    const b = B();
    const floor = finite(f.screen.floor) ? f.screen.floor : 0;
    f.wins = frameWindows(f.windows, H);
    const fl = H - floor || H;
    f.floor = fl;
    const counted = f.wins.filter((w) => w.w > 200 && w.h > 150);
    const segs = [];
    const cut = (w) => [w.x - 0.45 * b, w.x + w.w + 0.45 * b];
    counted.forEach((w, i) => {
      const y = w.y;
      if (y < 1.3 * b || y > fl - 0.6 * b) return;
      const cuts = counted.slice(0, i).filter((o) => o.y < y + 4 && o.y + o.h > y - 1.05 * b).map(cut);
      const wid = w.id !== undefined && w.id !== null ? `w${w.id}` : `i${w.index}`;
      for (const [x0, x1] of cutStretch(Math.max(w.x + 0.35 * b, 0.5 * b), Math.min(w.x + w.w - 0.35 * b, W - 0.5 * b), cuts)) {
        if (x1 - x0 >= 0.1 * b) segs.push({ wid, x0, x1, y, wt: 1 });
      }
    });
    const fcuts = counted.filter((o) => o.y < fl + 4 && o.y + o.h > fl - 1.05 * b).map(cut);
    for (const [x0, x1] of cutStretch(0.6 * b, W - 0.6 * b, fcuts)) if (x1 - x0 >= 0.1 * b) segs.push({ wid: 'floor', x0, x1, y: fl, wt: 0.35 });
    f.segs = segs;
    f.built = true;
    f.check();
  };

  // Where a spot lies now: [x, y, segment] or null. A resized window shifts the spot so the bird
  // keeps its place on the screen where it can.
  f.where = (spot) => {
    if (!spot) return null;
    let x;
    if (spot.wid === 'floor') x = spot.ox;
    else {
      const w = winOf(kit, spot.wid);
      if (!w) return null;
      if (Math.abs(w.w - spot.ww) > 0.5) {
        let shift = 0;
        if (Math.abs(w.x - spot.wx) <= 0.5) shift = 0;
        else if (Math.abs(w.x + w.w - (spot.wx + spot.ww)) <= 0.5) shift = -(w.x - spot.wx);
        else if (spot.ww - spot.ox < spot.ox) shift = w.w - spot.ww;
        spot.ox += shift;
        spot.sh += shift;
      }
      spot.wx = w.x;
      spot.ww = w.w;
      x = w.x + spot.ox;
    }
    const seg = segAt(kit, spot.wid, x);
    return seg ? [x, seg.y, seg] : null;
  };
}

function winOf(kit, wid) {
  const { f } = kit;
  return f.wins.find((w) => (w.id !== undefined && w.id !== null ? `w${w.id}` : `i${w.index}`) === wid);
}
function segAt(kit, wid, x) {
  const { f } = kit;
  return f.segs.find((s) => s.wid === wid && x >= s.x0 - 1 && x <= s.x1 + 1);
}

// ---- spots ---------------------------------------------------------------------------------
function installSpots(kit) {
  const { f, rand, others, B, MINGAP, rr, pick } = kit;
  f.taken = (bird, x, y, extra = []) => {
    for (const o of f.birds) {
      if (o === bird || o.state === 'away') continue;
      for (const r of holds(kit, o)) if (Math.abs(r[0] - x) < (MINGAP() * (bird.k + o.k)) / 2 && Math.abs(r[1] - y) < B()) return true;
    }
    return near(kit, x, y, bird.k, extra);
  };

  // near: [x, y, segment] or null; far: {x, y} or null.
  f.pickSpot = (bird, near = null, far = null, extra = []) => {
    if (!f.segs.length) return null;
    const b = B();
    const cands = [];
    if (near) {
      for (const side of [-1, 1]) {
        for (let k = 0; k < 3; k++) {
          const x = near[0] + side * rr(0.64, 0.95) * b;
          if (x >= near[2].x0 && x <= near[2].x1) cands.push([near[2], x]);
        }
      }
    }
    const total = f.segs.reduce((a, s) => a + s.wt * (s.x1 - s.x0 + b), 0);
    for (let k = 0; k < 40; k++) {
      let r = rand() * total;
      let seg = f.segs[f.segs.length - 1];
      for (const s of f.segs) { r -= s.wt * (s.x1 - s.x0 + b); if (r <= 0) { seg = s; break; } }
      cands.push([seg, rr(seg.x0, seg.x1)]);
    }
    const ext = extra.concat(others());
    let best = null, bestScore = -Infinity;
    for (const [seg, x] of cands) {
      if (f.taken(bird, x, seg.y, ext)) continue;
      let score = seg.wt + rand() * 1.5;
      if (near) score -= (1.2 * Math.hypot(x - near[0], seg.y - near[1])) / b;
      if (far) score += (0.6 * Math.min(Math.hypot(x - far.x, seg.y - far.y), 6 * b)) / b;
      if (score > bestScore) { bestScore = score; best = [seg, x]; }
    }
    return best ? spotAt(kit, best[0], best[1]) : null;
  };

  f.groupSpots = (birds, far = null) => {
    const extra = [];
    let anchor = null;
    return birds.map((bird) => {
      const s = f.pickSpot(bird, anchor, anchor ? null : far, extra);
      const r = s && f.where(s);
      if (!r) return null;
      extra.push([r[0], r[1], null, bird.k]);
      if (!anchor || rand() < 0.5) anchor = r;
      return s;
    });
  };

  // The whole flock's line on one perch (a window edge mostly, now and then the floor): the birds in
  // the order given, 0.5 to 0.68 B apart, clear of the other pages' birds; far: {x, y} to keep
  // away from. Spots in the birds' order, or null when no perch holds the line.
  f.lineSpots = (birds, far = null) => {
    const b = B();
    const gap = rr(0.5, 0.68) * b;
    const len = (birds.length - 1) * gap;
    const fits = f.segs.filter((s) => s.x1 - s.x0 >= len);
    const edges = fits.filter((s) => s.wid !== 'floor');
    const floors = fits.filter((s) => s.wid === 'floor');
    const pool = edges.length && (!floors.length || rand() < 0.8) ? edges : floors;
    const ext = others();
    let best = null, bestScore = -Infinity;
    for (let k = 0; k < 12 && pool.length; k++) {
      const seg = pick(pool);
      const x0 = rr(seg.x0, seg.x1 - len);
      const xs = birds.map((o, i) => x0 + i * gap);
      if (xs.some((x, i) => near(kit, x, seg.y, birds[i].k, ext))) continue;
      let score = rand() * 1.5;
      if (far) score += (0.6 * Math.min(Math.hypot(x0 + len / 2 - far.x, seg.y - far.y), 6 * b)) / b;
      if (score > bestScore) { bestScore = score; best = xs.map((x) => spotAt(kit, seg, x)); }
    }
    return best;
  };
}

function near(kit, x, y, k, extra) {
  const { B, MINGAP } = kit;
  return extra.some((e) => {
    const k2 = finite(e[3]) ? e[3] : 1;
    return Math.abs(e[0] - x) < (MINGAP() * (k + k2)) / 2 && Math.abs(e[1] - y) < B();
  });
}
// The places a bird holds: its spot, and while it hops both ends of the hop, since it passes
// everything between them and ends at the far one.
function holds(kit, o) {
  const { f } = kit;
  const r = f.where(o.tgt);
  if (!r) return [];
  if (!o.hop) return [r];
  const shift = (o.tgt.sh || 0) - o.hop.sh0;
  return [o.hop.from, o.hop.to].map((ox) => [r[0] + ox + shift - o.tgt.ox, r[1], r[2]]);
}

function spotAt(kit, seg, x) {
  if (seg.wid === 'floor') return { wid: 'floor', ox: x };
  const w = winOf(kit, seg.wid);
  return { wid: seg.wid, ox: x - w.x, wx: w.x, ww: w.w, sh: 0 };
}

// ---- paths ---------------------------------------------------------------------------------
function installPaths(kit) {
  const { f, rand, B, top, low, rr } = kit;
  f.makePath = (S, E, tour = 0, entering = false) => {
    const b = B(), W = f.W;
    const cy = (y) => clamp(y, top(), low());
    const cx = (x) => clamp(x, b, W - b);
    let ay = Math.max(top(), Math.min(S.y, E.y) - rr(1.4, 2.4) * b);
    if (!entering && ay > S.y - 0.35 * b) ay = Math.min(low(), S.y + rr(0.5, 0.9) * b);
    const h = Math.abs(S.y - ay);
    const dir = Math.sign(E.x - S.x) || (rand() < 0.5 ? -1 : 1);
    const pts = [{ x: S.x, y: S.y }];
    if (!entering) pts.push({ x: cx(S.x + dir * Math.max(1.7 * h, 1.5 * b)), y: cy(ay) });
    if (tour > 0) {
      const bands = [[0.15 * W, 0.4 * W], [0.6 * W, 0.85 * W]];
      let k = dir > 0 ? 1 : 0;
      for (let r = 0; r < tour; r++) {
        pts.push({ x: cx(rr(bands[k][0], bands[k][1])), y: cy(ay - rand() * 1.5 * b) });
        k = 1 - k;
      }
    } else if (!entering && Math.abs(E.x - S.x) < 3.4 * h + 3 * b) {
      const last = pts[pts.length - 1];
      pts.push({ x: cx(last.x + dir * rr(3, 6) * b), y: cy(ay - rand() * 0.8 * b) });
    }
    const last = pts[pts.length - 1];
    const a = Math.sign(E.x - last.x) || dir;
    const eh = Math.max(E.y - 1.3 * b, 0.95 * b);
    pts.push({ x: cx(E.x - a * Math.max(1.6 * Math.abs(eh - ay), 2.2 * b)), y: cy(Math.min(ay, eh)) });
    pts.push({ x: cx(E.x - 1.2 * a * b), y: eh });
    return pathOf(chaikin(pts));
  };
}

// ---- flights -------------------------------------------------------------------------------
function installFlight(kit) {
  const { f, rand, play, show, B, VMAX, top, rr } = kit;
  const mean = (ps) => ({ x: ps.reduce((a, p) => a + p.x, 0) / ps.length, y: ps.reduce((a, p) => a + p.y, 0) / ps.length });
  const face = (b, toX) => { b.yawT = toX >= (b.state === 'away' ? b.p.x : bodyNow(b).x) ? b.R : b.L; b.yaw = b.yawT; };

  f.launch = (birds, spots, tour = 0, exit = false) => {
    if (!birds.length) return null;
    const b = B();
    const starts = birds.map((o) => (o.state === 'away' ? { ...o.entry } : bodyNow(o)));
    const S = mean(starts);
    const resolved = birds.map((o, i) => (spots[i] ? f.where(spots[i]) : null));
    const exits = exit || !resolved.some(Boolean);
    let path;
    if (exits) {
      const side = S.x < f.W / 2 ? -1 : 1;
      const E = { x: side < 0 ? -3 * b : f.W + 3 * b, y: clamp(S.y - rr(2, 4) * b, top(), 0.45 * f.H) };
      path = pathOf(chaikin([S, { x: S.x + 3 * b * side, y: S.y - 1.6 * b }, { x: (S.x + E.x) / 2, y: E.y }, E]));
    } else {
      const E = mean(resolved.filter(Boolean).map((r) => ({ x: r[0], y: r[1] })));
      path = f.makePath(S, E, tour, birds.every((o) => o.state === 'away'));
    }
    const G = { id: ++f.gid, s: 0, v: 0, done: false, t: f.now, exit: exits, path };
    f.groups.push(G);
    f.flights += 1;
    birds.forEach((o, i) => {
      const was = o.state;
      o.from = was === 'perch' ? o.tgt : null;
      o.tgt = exits ? null : spots[i] || null;
      o.exitNow = !exits && !resolved[i];
      o.o0 = { x: starts[i].x - S.x, y: starts[i].y - S.y };
      const c = i % 4, r = Math.floor(i / 4);
      o.of = { x: -(1.6 * c + 0.7 * r) * b + rr(-0.25, 0.25) * b, y: (c % 2 ? 0.8 * b : (-0.2 + 1.05 * r) * b) + rr(-0.25, 0.25) * b };
      o.ph = [rand() * 6, rand() * 6];
      o.rate = rr(0.8, 1.4);
      o.G = G;
      o.A = null; o.ap = 0; o.gt = 0; o.hop = null; o.lastF = null;
      o.state = 'up';
      if (was === 'away') {
        o.mode = 'cruise';
        o.t = TAKEOFF; o.at = TAKEOFF;
        o.p = { ...o.entry };
        const dir = Math.sign(f.W / 2 - o.p.x) || 1;
        o.v = { x: dir * 0.7 * VMAX(), y: 0 };
        o.yawT = dir > 0 ? o.R : o.L; o.yaw = o.yawT;
        show(o, true);
        play(o, 'Flying', true, 0);
      } else {
        o.mode = 'wait';
        o.t = i === 0 ? 0 : -rr(0.08, 0.7);
        o.at = 0;
      }
    });
    return G;
  };

  f.toAway = (o) => {
    o.state = 'away'; o.mode = null; o.tgt = null; o.G = null; o.exitNow = false; o.hop = null; o.from = null;
    show(o, false);
    if (!(o.back > f.now)) o.back = f.now + rr(20, 50);
  };

  f.step = (o, dt) => {
    if (o.state === 'up' || o.state === 'land') stepAir(kit, o, dt);
    else if (o.state === 'perch') stepPerch(kit, o, dt);
    o.yaw += (o.yawT - o.yaw) * (1 - Math.exp(-6 * dt));
  };
}

const landPoint = (o, r) => { const off = bodyOffset(o, o.land); return { x: r[0] + off.x, y: r[1] + off.y }; };

function stepAir(kit, o, dt) {
  const { f, play, B, VMAX, top, low, leaving } = kit;
  const b = B();
  const G = o.G;
  o.t += dt;
  if (o.mode === 'wait') {
    const r = f.where(o.from);
    if (r) { o.x = r[0]; o.y = r[1]; }
    if (o.t < 0) return;
    o.mode = 'cruise';
    o.p = bodyNow(o);
    o.v = { x: 0, y: 0 };
    o.t = 0;
    const P = G.path.P;
    const aim = P[Math.min(40, P.length - 1)];
    o.yawT = aim.x >= o.p.x ? o.R : o.L;
    play(o, 'Trans_TakeOff', false, 0.12);
  }
  o.at += dt;
  if (o.state === 'land') return stepLanding(kit, o, dt);

  const lim = top() + 0.5 * b * Math.min(1, o.at / 2.5);
  const Lp = along(G.path, G.s), L2 = along(G.path, G.s + Math.max(G.v, 1) * 0.1);
  Lp.y = Math.max(Lp.y, lim); L2.y = Math.max(L2.y, lim);
  const lv = { x: (L2.x - Lp.x) * 10, y: (L2.y - Lp.y) * 10 };
  const tw = Math.min(1, o.at / 2.5);
  const sx = Math.sign(lv.x) || 1;
  let goal = {
    x: Lp.x + o.o0.x * (1 - tw) + o.of.x * sx * tw + 0.3 * b * Math.sin(f.now * o.rate + o.ph[0]),
    y: clamp(Lp.y + o.o0.y * (1 - tw) + o.of.y * tw + 0.25 * b * Math.cos(0.8 * f.now * o.rate + o.ph[1]), top(), low()),
  };
  let lead = lv;
  const r = !G.exit && !o.exitNow ? f.where(o.tgt) : null;
  if (!G.exit && !o.exitNow && !r) o.exitNow = true;
  const F = r ? landPoint(o, r) : null;
  if (o.exitNow) {
    const side = o.p.x < f.W / 2 ? -1 : 1;
    goal = { x: side < 0 ? -4 * b : f.W + 4 * b, y: o.p.y - b };
    lead = { x: side * 0.8 * VMAX(), y: 0 };
  } else if (F && G.path.len - G.s < 3 * b) {
    const w = 1 - (G.path.len - G.s) / (3 * b);
    if (!o.A) {
      const from = Math.sign(F.x - o.p.x) || 1;
      o.A = { x: F.x - from * (F.y >= 1.9 * b ? 1.1 : 1.5) * b, y: Math.max(F.y - 0.9 * b, 0.95 * b) };
    }
    goal = { x: goal.x + (o.A.x - goal.x) * w, y: goal.y + (o.A.y - goal.y) * w };
    lead = { x: lead.x * (1 - w), y: lead.y * (1 - w) };
    if (G.done && o.mode === 'cruise') o.mode = 'approach';
  }
  let acc;
  if (o.mode === 'approach' && F) {
    if (!o.A) o.A = { x: F.x - (Math.sign(F.x - o.p.x) || 1) * 1.5 * b, y: Math.max(F.y - 0.9 * b, 0.95 * b) };
    const dx = o.A.x - o.p.x, dy = o.A.y - o.p.y;
    const d = Math.hypot(dx, dy) || 1e-6;
    const sp = clamp(1.8 * d, 1.4 * b, VMAX());
    acc = { x: 3 * ((dx / d) * sp - o.v.x), y: 3 * ((dy / d) * sp - o.v.y) };
    o.ap += dt;
    const away = o.v.x * dx + o.v.y * dy < 0;
    if (d < 0.45 * b || (away && d < 1.6 * b) || o.ap > 5) {
      o.state = 'land'; o.mode = 'land';
      o.ps = { ...o.p };
      const sp2 = Math.hypot(o.v.x, o.v.y), cap = 3 * b;
      o.vs = sp2 > cap ? { x: (o.v.x / sp2) * cap, y: (o.v.y / sp2) * cap } : { ...o.v };
      o.lt = 0;
      o.lastF = F;
      o.yawT = F.x >= o.p.x ? o.R : o.L;
      play(o, 'Trans_Landing', false, 0.15);
      return;
    }
  } else {
    const want = { x: lead.x + 1.8 * (goal.x - o.p.x), y: lead.y + 1.8 * (goal.y - o.p.y) };
    acc = { x: 3 * (want.x - o.v.x), y: 3 * (want.y - o.v.y) };
  }
  if (o.at < 0.35) acc.y -= 4 * b;
  const cap = (o.at < TAKEOFF ? 10 : 8) * b;
  const capTo = (v, m) => { const l = Math.hypot(v.x, v.y); if (l > m) { v.x *= m / l; v.y *= m / l; } };
  capTo(acc, cap);
  for (const q of f.birds) {
    if (q === o || (q.state !== 'up' && q.state !== 'land') || q.mode === 'wait') continue;
    const dx = o.p.x - q.p.x, dy = o.p.y - q.p.y, d = Math.hypot(dx, dy);
    if (d >= 1.5 * b || d === 0) continue;
    const push = 28 * b * (1 - d / (1.5 * b)) ** 2;
    acc.x += (dx / d) * push; acc.y += (dy / d) * push;
  }
  capTo(acc, 1.8 * cap);
  const leave = leaving(o);
  if (!leave && o.p.y < 0.75 * top()) {
    acc.y += 30 * (0.75 * top() - o.p.y);
    if (o.v.y < 0) acc.y -= 4 * o.v.y;
  }
  o.v.x += acc.x * dt; o.v.y += acc.y * dt;
  capTo(o.v, 1.3 * VMAX());
  o.p.x += o.v.x * dt; o.p.y += o.v.y * dt;
  if (!leave) o.p.y = Math.max(o.p.y, 0.4 * b);
  if (Math.abs(o.v.x) > 0.4 * b) o.yawT = o.v.x > 0 ? o.R : o.L;
  flap(kit, o, dt);
  if (leave && (o.p.x < -1.5 * b || o.p.x > f.W + 1.5 * b || o.p.y < -1.5 * b || o.at > 14)) { f.toAway(o); return; }
  const off = bodyOffset(o);
  o.x = o.p.x - off.x; o.y = o.p.y - off.y;
}

function flap(kit, o, dt) {
  const { rand, play, B, rr } = kit;
  if (o.at < TAKEOFF) return;
  o.gt += dt;
  const b = B();
  const speed = Math.hypot(o.v.x, o.v.y);
  if (o.move === 'Glide') {
    if (o.v.y < -0.7 * b || speed < 1.6 * b || o.gt >= o.gl) { play(o, 'Flying', true, 0.3); o.gt = 0; }
  } else if (o.move !== 'Flying') {
    play(o, 'Flying', true, 0.2); o.gt = 0;
  } else if (o.gt > 1.2 && o.v.y > -0.2 * b && speed > 2.2 * b && rand() < 0.8 * dt) {
    play(o, 'Glide', true, 0.35); o.gl = rr(1.2, 2.4); o.gt = 0;
  }
}

function stepLanding(kit, o, dt) {
  const { f, play, next, B, rr, pick } = kit;
  const b = B();
  const r = f.where(o.tgt);
  const flyOn = () => { o.state = 'up'; o.mode = 'approach'; o.A = null; o.ap = 0; play(o, 'Flying', true, 0.2); o.gt = 0; };
  if (!r) {
    o.tgt = f.pickSpot(o, null, null, []);
    if (!o.tgt) o.exitNow = true;
    flyOn();
    if (o.exitNow) o.mode = 'cruise';
    return;
  }
  const F = landPoint(o, r);
  if (o.lastF && Math.hypot(F.x - o.lastF.x, F.y - o.lastF.y) > b) { o.lastF = F; flyOn(); return; }
  o.lastF = F;
  o.lt += dt;
  const s = Math.min(1, o.lt / LANDING);
  const h00 = 2 * s ** 3 - 3 * s ** 2 + 1, h10 = s ** 3 - 2 * s ** 2 + s, h01 = 3 * s ** 2 - 2 * s ** 3;
  o.p = { x: o.ps.x * h00 + o.vs.x * LANDING * h10 + F.x * h01, y: o.ps.y * h00 + o.vs.y * LANDING * h10 + F.y * h01 };
  const off = bodyOffset(o);
  o.x = o.p.x - off.x; o.y = o.p.y - off.y;
  if (s >= 1) {
    o.state = 'perch'; o.mode = null; o.G = null; o.A = null;
    o.x = r[0]; o.y = r[1]; o.lq = [r[0], r[1]];
    f.landings += 1;
    o.idleAt = f.now + rr(3, 12);
    o.yawT = o.F + pick(FACES);
    next(o, 0.25);
  }
}

function stepPerch(kit, o, dt) {
  const { f, rand, others, B, rr, pick } = kit;
  const b = B();
  if (o.hop) {
    const h = o.hop;
    h.t += dt;
    const s = Math.min(1, h.t / 0.3);
    o.tgt.ox = h.from + (h.to - h.from) * s + ((o.tgt.sh || 0) - h.sh0);
    const r = f.where(o.tgt);
    if (r) { o.x = r[0]; o.y = r[1] - Math.sin(Math.PI * s) * 0.16 * b; }
    if (s >= 1) o.hop = null;
  } else {
    const r = f.where(o.tgt);
    if (r) { const e = 1 - Math.exp(-12 * dt); o.x += (r[0] - o.x) * e; o.y += (r[1] - o.y) * e; }
  }
  if (f.now >= o.idleAt) {
    o.idleAt = f.now + rr(6, 20);
    if (rand() < 0.35) {
      const ways = FACES.map((a) => o.F + a).filter((y) => Math.abs(y - o.yawT) >= 0.05);
      if (ways.length) o.yawT = pick(ways);
    } else if (!o.hop && !f.line && rand() < 0.3) {
      const off = o.yawT - o.F;
      const dir = off > 0.1 ? 1 : off < -0.1 ? -1 : rand() < 0.5 ? -1 : 1;
      const r = f.where(o.tgt);
      if (r) {
        const x = r[0] + dir * rr(0.3, 0.55) * b;
        if (x >= r[2].x0 && x <= r[2].x1 && !f.taken(o, x, r[1], others())) {
          o.hop = { from: o.tgt.ox, to: o.tgt.ox + (x - r[0]), t: 0, sh0: o.tgt.sh || 0 };
        }
      }
    }
  }
}

// ---- lost spots, small groups and the whole flock --------------------------------------------
function installGroups(kit) {
  const { f, rand, B, MINGAP, rr, pick, airborne, leaving } = kit;
  f.check = () => {
    const b = B();
    const lost = [];
    for (const o of f.birds) {
      if (o.state === 'perch') {
        const r = f.where(o.tgt);
        if (!r || (o.lq && Math.hypot(r[0] - o.lq[0], r[1] - o.lq[1]) > 2 * b)) lost.push(o);
        else o.lq = [r[0], r[1]];
      } else if (o.state === 'up' && o.mode !== 'land' && !leaving(o) && o.tgt && !f.where(o.tgt)) {
        o.tgt = f.pickSpot(o, null, null, []);
        o.A = null;
        if (!o.tgt) o.exitNow = true;
      }
    }
    if (f.line) {
      if (lost.length) lineLaunch(kit, f.birds.filter((o) => o.state === 'perch'), 0, true);
      return;
    }
    lost.sort((a, c) => a.x - c.x);
    const groups = [];
    for (const o of lost) {
      const g = groups[groups.length - 1];
      const prev = g && g[g.length - 1];
      if (g && g.length < 4 && Math.abs(o.x - prev.x) <= 2.5 * b && Math.abs(o.y - prev.y) <= b) g.push(o);
      else groups.push([o]);
    }
    for (const g of groups) {
      for (const o of g) o.lq = null;
      f.launch(g, f.groupSpots(g, { x: g[0].x, y: g[0].y }), 0, false);
    }
  };

  f.group = () => {
    if (f.line) return lineMove(kit, 0);
    if (!f.built || airborne().length >= 3) return;
    const b = B();
    const perched = f.birds.filter((o) => o.state === 'perch');
    const due = f.birds.filter((o) => o.state === 'away' && o.back <= f.now);
    if (due.length && (rand() < 0.75 || !perched.length)) {
      const n = Math.min(due.length, pick(f.now < 40 ? [2, 3, 3] : [1, 2, 2, 3]));
      const chosen = shuffle(kit, due).slice(0, n);
      const spots = f.groupSpots(chosen, null);
      const go = [], got = [];
      chosen.forEach((o, i) => { if (spots[i]) { go.push(o); got.push(spots[i]); } else o.back = f.now + rr(20, 40); });
      if (!go.length) return;
      enter(kit, go);
      f.launch(go, got, 0, false);
      return;
    }
    const cand = perched.filter((o) => !o.hop);
    if (!cand.length) return;
    const first = pick(cand);
    const n = pick([1, 1, 2, 2, 3]);
    const near = cand.filter((o) => o !== first && Math.abs(o.y - first.y) <= 0.5 * b && Math.abs(o.x - first.x) <= 2.6 * b)
      .sort((a, c) => Math.abs(a.x - first.x) - Math.abs(c.x - first.x));
    const g = [first, ...near.slice(0, n - 1)];
    const out = f.birds.filter((o) => o.state !== 'away').length;
    if (out > 3 && rand() < 0.12) {
      for (const o of g) o.back = f.now + rr(25, 70);
      f.launch(g, [], 0, true);
      return;
    }
    const spots = f.groupSpots(g, { x: first.x, y: first.y });
    if (spots.some((s) => !s)) return;
    f.launch(g, spots, 0, false);
  };

  f.fly = () => {
    if (f.line) return lineMove(kit, rand() < 0.5 ? 1 : 2);
    const birds = shuffle(kit, f.birds.filter((o) => o.state === 'perch'));
    if (!birds.length) return;
    const far = { x: birds.reduce((a, o) => a + o.x, 0) / birds.length, y: f.H / 2 };
    const spots = f.groupSpots(birds, far);
    const fresh = spots.map((s) => s && f.where(s)).filter(Boolean);
    const off = [];
    birds.forEach((o, i) => {
      if (spots[i]) return;
      const r = f.where(o.tgt);
      const takenByNew = r && fresh.some((n) => Math.abs(n[0] - r[0]) < MINGAP() && Math.abs(n[1] - r[1]) < B());
      if (r && !takenByNew) spots[i] = o.tgt;
      else off.push(o);
    });
    f.launch(birds, spots, rand() < 0.5 ? 1 : 2, false);
    for (const o of off) o.exitNow = true;
  };
}

// Away birds come in from one random side at one random height, 1.4 B apart.
function enter(kit, birds) {
  const { f, rand, B, top, rr } = kit;
  const b = B();
  const side = rand() < 0.5 ? -1 : 1;
  const y0 = rr(top(), 0.4 * f.H);
  birds.forEach((o, j) => {
    o.entry = { x: side < 0 ? -2 * b - 1.4 * b * j : f.W + 2 * b + 1.4 * b * j, y: y0 + rr(-0.6, 0.6) * b };
  });
}

// In a line the flock moves only as a whole: every bird (the away ones once all are due) to a
// new line, shuffled, away from where it sits now; tour: the rounds of the way there.
function lineMove(kit, tour) {
  const { f, airborne } = kit;
  if (!f.built || airborne().length) return;
  if (f.birds.some((o) => o.state === 'away' && o.back > f.now)) return;
  lineLaunch(kit, f.birds.filter((o) => o.state === 'perch' || o.state === 'away'), tour, false);
}
// mustGo: their perch is lost, so with no new line they fly off and come back later.
function lineLaunch(kit, list, tour, mustGo) {
  const { f, rr } = kit;
  const birds = shuffle(kit, list);
  if (!birds.length) return;
  const perched = birds.filter((o) => o.state === 'perch');
  const far = perched.length ? { x: perched.reduce((a, o) => a + o.x, 0) / perched.length, y: perched[0].y } : null;
  const spots = f.lineSpots(birds, far);
  if (!spots) {
    for (const o of birds) if (o.state === 'away') o.back = f.now + rr(20, 40);
    if (mustGo && perched.length) f.launch(perched, [], 0, true);
    return;
  }
  enter(kit, birds.filter((o) => o.state === 'away'));
  f.launch(birds, spots, tour, false);
}

function shuffle(kit, list) {
  const { rand } = kit;
  const a = list.slice();
  for (let i = a.length - 1; i > 0; i--) { const j = Math.floor(rand() * (i + 1)); [a[i], a[j]] = [a[j], a[i]]; }
  return a;
}

// ---- frames --------------------------------------------------------------------------------
function installFrames(kit) {
  const { f, VMAX, rr, airborne } = kit;
  // One frame: the timers, the groups' leaders, every bird.
  f.tick = (dt) => {
    f.now += dt;
    if (f.now >= f.groupAt) {
      f.group();
      const someAway = f.birds.some((o) => o.state === 'away');
      if (f.line) f.groupAt = f.now + (someAway ? rr(2, 4) : rr(14, 26));
      else f.groupAt = f.now + (someAway && f.now < 40 ? rr(2, 4) : rr(6, 15));
    }
    if (f.now >= f.flyAt) { f.fly(); f.flyAt = f.now + rr(180, 360); }
    for (const G of f.groups) {
      G.v = Math.min(VMAX(), G.v + 1.1 * VMAX() * dt);
      G.s += G.v * dt;
      G.t = f.now;
      if (G.s >= G.path.len) G.done = true;
    }
    for (const o of f.birds) f.step(o, dt);
    f.groups = f.groups.filter((G) => f.birds.some((o) => o.G === G));
  };

  // Where this page's birds stand, hop or are flying to: [x, y, k].
  f.spots = () => {
    const out = [];
    for (const o of f.birds) {
      if (o.state === 'away') continue;
      for (const r of holds(kit, o)) out.push([r[0], r[1], o.k]);
    }
    return out;
  };

  f.status = (extra = {}) => ({
    segs: f.segs.length, shown: f.birds.filter((o) => o.shown).length, flying: airborne().length,
    away: f.birds.filter((o) => o.state === 'away').length, flights: f.flights, landings: f.landings, W: f.W, H: f.H, ...extra,
  });
}

// Other pages' spots: every list of at least two finite numbers, as [x, y, none, k or 1].
export function spotsOf(list) {
  const out = [];
  if (!Array.isArray(list)) return out;
  for (const e of list) {
    if (Array.isArray(e) && e.length >= 2 && finite(e[0]) && finite(e[1])) out.push([e[0], e[1], null, finite(e[2]) ? e[2] : 1]);
  }
  return out;
}
