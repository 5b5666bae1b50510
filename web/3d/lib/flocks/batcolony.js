// The bat colony's pure part: designs and their slot words, the edges to hang from, landing
// places, the flock's states and every bat's flight, flip, hanging, side steps and drop, in the
// flock frame (points from the frame's top-left, y down). Orientations are the page's: it reads
// each bat's state and the progress u of its flip or fall.
import { clamp, frameWindows, cutStretch, finite, smoothstep as sm } from './flockmath.js';

export const ID = 'bats-colony';
export const N = 6;
export const TILT_FLY = 0.85;
export const LAND_T = 0.95;
export const FALL_T = 0.8;
export const SH_SHOULDERS = 0.14;
export const SH_STEP = 0.0345;
export const SH_T0 = 21 / 30;
export const SH_T1 = 33 / 30;
export const CLIPS = ['fly', 'hang', 'wrap', 'groom', 'stretch', 'shuffle', 'shuffle_r', 'takeoff', 'land', 'blink'];
const IDLES = ['groom', 'stretch', 'wrap', 'groom', 'wrap', 'shuffle', 'shuffle'];

// Only a blink moves the eyelids, and a blink moves nothing else: each clip's tracks are kept or
// dropped by whether they drive a lid (a name beginning lid_L. or lid_R.). Clips are changed in place.
const LID = /^lid_[LR]\./;
export function lidsOnlyInBlink(clips) {
  for (const c of clips) c.tracks = c.tracks.filter((t) => LID.test(t.name) === (c.name === 'blink'));
  return clips;
}

export function SIZE_PT(word) {
  return word === 's' ? 78 : word === 'l' ? 116 : 96;
}

// The designs a designs.json keeps, in order; none readable: the single painted design.
export function designsOf(json) {
  const list = json && typeof json === 'object' && Array.isArray(json.designs) ? json.designs : [];
  const kept = [];
  for (const d of list) {
    if (!d || typeof d !== 'object' || typeof d.id !== 'string' || typeof d.name !== 'string') continue;
    if (!/^[a-z0-9][a-z0-9_-]{0,63}$/.test(d.id)) continue;
    kept.push({ id: d.id, name: d.name, coat: typeof d.coat === 'string' && d.coat ? d.coat : null });
  }
  return kept.length ? kept : [{ id: 'painted', name: 'Painted Bat', coat: null }];
}

// "design N" (N 1 to 99, no leading zero) -> N; anything else -> null.
export function designSlot(word) {
  const m = typeof word === 'string' ? /^design ([1-9][0-9]?)$/.exec(word) : null;
  return m ? Number(m[1]) : null;
}

// The coat worn at load: the saved design when kept, else black, else the first.
export function firstCoat(designs, saved) {
  if (designs.some((d) => d.id === saved)) return saved;
  if (designs.some((d) => d.id === 'black')) return 'black';
  return designs[0].id;
}

// env: {W, H, S, rand, blinkRand, now, hooks: {play(b, clip, once, fade), done(b, clip) -> bool,
// progress(b) -> clip time in seconds, flyPhase(b) -> 0..1, stepScale(b) -> k or null,
// leftSide(b) -> 1 or -1, show(b, on), blink(b), feet(b) -> where the feet are now from the bat's
// position, in points, or null}}
export function createColony(env) {
  const kit = colonyKit(env);
  installBats(kit);
  installEdges(kit);
  installFlock(kit);
  installSteps(kit);
  return kit.c;
}

// What every step of the colony shares, the kit:
//   c         the colony itself, what createColony hands out: its numbers, bats, edges and the
//             flock's leader F; the steps below hang its entry points on it
//   rand      the one random source (rr draws from it too); blinkRand, the blinks' own
//   play ... feetNow  the page's hooks, or stand-ins for tests
//   S, top, low, air  measures that follow c.S, c.H and c.floor, and a random point in the air
//   edges     every edge to hang from: under windows and the work area's top
function colonyKit(env) {
  const rand = env.rand || Math.random;
  const blinkRand = env.blinkRand || Math.random;
  const h = env.hooks || {};
  const play = h.play || ((b, clip) => { b.clip = clip; b.clipAt = c.now; });
  const done = h.done || ((b) => c.now - b.clipAt > 1);
  const progress = h.progress || ((b) => (c.now - b.clipAt) * b.rate);
  const flyPhase = h.flyPhase || (() => 0);
  const stepScale = h.stepScale || (() => null);
  const leftSide = h.leftSide || (() => 1);
  const show = h.show || ((b, on) => { b.shown = on; });
  const blink = h.blink || (() => {});
  const feetNow = h.feet || (() => null);
  const rr = (a, b) => a + (b - a) * rand();
  const c = {
    W: env.W, H: env.H, S: env.S, now: env.now || 0, HANGTOP: 0.36, footH: null, bats: [], segs: [], tops: [], fed: false,
    screen: {}, windows: null, floor: 0, workTop: 0,
    F: { state: 'away', t: rr(0.3, 1.0), L: { x: 0, y: 0 }, Lv: { x: 0, y: 0 }, way: [], choice: null, restT: 0, landings: 0, miss: 0 },
  };
  const S = () => c.S;
  const top = () => 0.9 * S();
  const low = () => Math.min(0.82 * c.H, c.floor - 1.2 * S());
  const air = () => ({ x: rr(0.12 * c.W, 0.88 * c.W), y: rr(top(), Math.max(top() + S(), low())) });
  const edges = () => c.segs.concat(c.tops);
  return { c, rand, blinkRand, play, done, progress, flyPhase, stepScale, leftSide, show, blink, feetNow, rr, S, top, low, air, edges };
}

function installBats(kit) {
  const { c, rand, blinkRand, rr, S } = kit;
  c.makeBat = (i) => {
    const b = {
      i, state: 'away', p: { x: 0, y: 0 }, v: { x: 0, y: 0 }, spot: null, go: 0, yv: 0, yawT: 0, tilt: TILT_FLY, pitch: 0,
      flipT: 0, fallT: 0, u: 0, sd: 1, startP: null, orbit: rand() * 2 * Math.PI, orbitR: rr(0.8, 1.9),
      orbitW: rr(0.35, 0.8) * (rand() < 0.5 ? -1 : 1), wob: rand() * 9, idleAt: rr(2, 6), idle: null, wrapEnd: 0,
      rate: rr(0.92, 1.12), step: null, blinkAt: 1 + blinkRand() * 4, size: S() * rr(0.92, 1.06), shown: false, clip: '', clipAt: 0, slide: 0, sway: 0,
    };
    c.bats.push(b);
    return b;
  };
}

// ---- edges ----
function installEdges(kit) {
  const { c, rand, rr, S, edges } = kit;
  c.setScreen = (rec) => { if (rec && typeof rec === 'object' && !Array.isArray(rec)) Object.assign(c.screen, rec); };
  c.desk = () => {
    const s = S();
    const floor = finite(c.screen.floor) ? c.screen.floor : 0;
    const menu = finite(c.screen.menu) ? c.screen.menu : 0;
    c.floor = c.H - floor;
    c.workTop = Math.max(0, menu);
    const counted = frameWindows(c.windows, c.H).filter((w) => w.w > 160 && w.h > 100);
    const cut = (w) => [w.x - 0.3 * s, w.x + w.w + 0.3 * s];
    const segs = [];
    counted.forEach((w, i) => {
      const y = w.y + w.h;
      if (y < 0.4 * s || y > c.floor - 1.3 * s) return;
      const cuts = counted.slice(0, i).filter((o) => o.y < y + s && o.y + o.h > y - 4).map(cut);
      for (const [x0, x1] of cutStretch(w.x + 0.35 * s, w.x + w.w - 0.35 * s, cuts)) if (x1 - x0 > 0.6 * s) segs.push({ x0, x1, y, top: false });
    });
    const tops = [];
    const tcuts = counted.filter((o) => o.y < c.workTop + s).map(cut);
    for (const [x0, x1] of cutStretch(0.5 * s, c.W - 0.5 * s, tcuts)) if (x1 - x0 > 0.6 * s) tops.push({ x0, x1, y: c.workTop, top: true });
    c.segs = segs;
    c.tops = tops;
    c.fed = true;
    if ((c.F.state === 'rest' || c.F.state === 'land') && c.bats.some((b) => b.spot && !c.onEdge(b.spot.x, b.spot.y))) c.takeOff();
  };
  c.onEdge = (x, y) => edges().some((e) => Math.abs(e.y - y) <= 1 && x >= e.x0 - 1 && x <= e.x1 + 1);

  c.hasPlace = () => {
    const gap = 0.62 * S();
    return edges().some((e) => Math.floor((e.x1 - e.x0) / gap) + 1 >= Math.min(c.bats.length, 2));
  };

  c.landSpots = () => {
    const s = S(), gap = 0.62 * s, n = c.bats.length, L = c.F.L;
    const pool = c.tops.length && rand() < 0.35 ? c.tops : edges();
    let best = null;
    for (const e of pool) {
      const room = Math.floor((e.x1 - e.x0) / gap) + 1;
      if (room < Math.min(n, 2)) continue;
      const k = Math.min(n, room);
      const half = ((k - 1) / 2) * gap;
      const cx = clamp(L.x, e.x0 + half, Math.max(e.x0 + half, e.x1 - half));
      const score = 3 * k + rand() * 4 - Math.hypot(cx - L.x, e.y - L.y) / (8 * s);
      if (!best || score > best.score) best = { e, cx, k, score };
    }
    if (!best) return null;
    const places = [];
    for (let j = 0; j < best.k; j++) places.push(clamp(best.cx + (j - (best.k - 1) / 2) * gap + rr(-0.08, 0.08) * s, best.e.x0, best.e.x1));
    const byX = c.bats.slice().sort((a, b) => a.p.x - b.p.x);
    byX.forEach((b, j) => {
      b.spot = j < places.length ? { x: places[j], y: best.e.y } : null;
      b.go = c.now + j * rr(0.15, 0.4);
    });
    return { edge: best.e, cx: best.cx, k: best.k };
  };

  c.hangPos = (b) => ({ x: b.spot.x, y: b.spot.y + c.HANGTOP * b.size });
}

// ---- the flock ----
function installFlock(kit) {
  const { c, rand, rr, air } = kit;
  c.takeOff = (offProb = 0.35) => {
    const F = c.F;
    F.state = 'tour';
    F.choice = null;
    F.way = [];
    for (let k = Math.floor(rr(2, 4)); k > 0; k--) F.way.push(air());
    if (F.landings >= 2 && rand() < offProb) { F.way.push('off'); F.landings = 0; }
    for (const b of c.bats) {
      if (b.state === 'hang' || b.state === 'flip') {
        b.state = 'drop'; b.go = c.now + rr(0.1, 1.4); b.idle = null; b.step = null;
      }
    }
  };
}

function stepFlock(kit, dt) {
  const { c, rand, play, show, rr, S, air } = kit;
  const F = c.F, s = S();
  if (F.state === 'away') {
    if (!c.fed) return;
    F.t -= dt;
    if (F.t > 0) return;
    if (!c.hasPlace()) { F.t = rr(2, 4); return; }
    const side = rand() < 0.5 ? -1 : 1;
    F.L = { x: side < 0 ? -2 * s : c.W + 2 * s, y: rr(0.15 * c.H, 0.5 * c.H) };
    F.Lv = { x: -side * 2.5 * s, y: 0 };
    F.state = 'tour';
    F.way = [air(), air(), air()];
    for (const b of c.bats) {
      b.state = 'fly'; b.spot = null; b.idle = null; b.step = null;
      b.p = { x: F.L.x + side * rr(0.5, 3) * s, y: F.L.y + rr(-1, 1) * s };
      b.v = { x: F.Lv.x, y: 0 };
      b.yv = b.yawT = F.Lv.x > 0 ? 0 : Math.PI;
      b.tilt = TILT_FLY; b.pitch = 0;
      show(b, true);
      play(b, 'fly', false, 0);
    }
    return;
  }
  if (F.state === 'rest') {
    F.restT -= dt;
    if (F.restT <= 0) c.takeOff();
    return;
  }
  if (F.state === 'leave') {
    if (c.bats.every((b) => !b.shown)) { F.state = 'away'; F.t = rr(3, 7); F.way = []; }
  }
  let target = null;
  if (F.state === 'land') {
    target = { x: F.choice.cx, y: F.choice.edge.y + 1.6 * s };
  } else if (F.state === 'leave') {
    target = { x: F.L.x < c.W / 2 ? -6 * s : c.W + 6 * s, y: F.L.y };
  } else if (F.state === 'tour') {
    if (F.way[0] === 'off') { F.state = 'leave'; F.way = []; target = { x: F.L.x < c.W / 2 ? -6 * s : c.W + 6 * s, y: F.L.y }; }
    else if (F.way.length) target = F.way[0];
    else {
      const choice = c.landSpots();
      if (choice) { F.choice = choice; F.state = 'land'; target = { x: choice.cx, y: choice.edge.y + 1.6 * s }; }
      else {
        F.miss += 1;
        F.way = F.miss >= 2 ? [air(), 'off'] : [air(), air()];
        target = F.way[0];
      }
    }
  }
  if (target) {
    const dx = target.x - F.L.x, dy = target.y - F.L.y, d = Math.hypot(dx, dy) || 1e-6;
    const sp = F.state === 'land' ? s * Math.min(2.2, d / s + 0.4) : 2.8 * s;
    const k = Math.min(1, 1.5 * dt);
    F.Lv.x += ((dx / d) * sp - F.Lv.x) * k; F.Lv.y += ((dy / d) * sp - F.Lv.y) * k;
    F.L.x += F.Lv.x * dt; F.L.y += F.Lv.y * dt;
    if (F.state === 'tour' && F.way.length && F.way[0] !== 'off' && d < 0.8 * s) F.way.shift();
  }
  if (F.state === 'land' && c.bats.every((b) => b.state === 'hang' || (b.state === 'fly' && !b.spot) || b.state === 'away')) {
    F.state = 'rest'; F.restT = rr(20, 35); F.landings += 1; F.miss = 0;
  }
}

// ---- each bat ----
function installSteps(kit) {
  const { c, rand, blinkRand, play, stepScale, leftSide, blink, rr } = kit;
  c.startShuffle = (b) => {
    const k = stepScale(b);
    if (!finite(k) || k < 0.55 * b.size) return false;
    const D = SH_STEP * k;
    const first = rand() < 0.5 ? -1 : 1;
    for (const dir of [first, -first]) {
      if (!roomAt(kit, b, b.spot.x + dir * D)) continue;
      b.step = { dir, D, left: Math.floor(rr(3, 9)), to: b.spot.x + dir * D };
      play(b, dir === leftSide(b) ? 'shuffle' : 'shuffle_r', true, 0.25);
      return true;
    }
    return false;
  };

  c.stepBat = (b, dt) => {
    if (b.state === 'away') return;
    if (c.now >= b.blinkAt) { blink(b); b.blinkAt = c.now + (blinkRand() < 0.2 ? 0.3 : 2.5 + blinkRand() * 3.5); }
    if (b.state === 'fly') fly(kit, b, dt);
    else if (b.state === 'flip') flip(kit, b, dt);
    else if (b.state === 'hang') hang(kit, b);
    else if (b.state === 'drop') {
      if (b.spot) { const hp = c.hangPos(b); b.p = { x: hp.x, y: hp.y }; }
      if (c.now >= b.go) {
        b.state = 'fall'; b.fallT = 0; b.u = 0; b.spot = null; b.v = { x: 0, y: 0 };
        b.sd = rand() < 0.5 ? -1 : 1;
        play(b, 'takeoff', true, 0.1);
      }
    } else if (b.state === 'fall') fall(kit, b, dt);
    if (b.state === 'fly' || b.state === 'hang' || b.state === 'drop') {
      const d = b.yawT - b.yv, m = 5 * dt;
      b.yv += clamp(d, -m, m);
    }
  };

  c.step = (dt) => {
    if (!(dt > 0)) return;
    c.now += dt;
    stepFlock(kit, dt);
    for (const b of c.bats) c.stepBat(b, dt);
  };

  c.status = (extra = {}) => ({
    flock: c.F.state, n: c.bats.length, shown: c.bats.filter((b) => b.shown).length,
    fly: c.bats.filter((b) => b.state === 'fly').length, hang: c.bats.filter((b) => b.state === 'hang').length,
    moving: c.bats.filter((b) => b.state === 'flip' || b.state === 'fall' || b.state === 'drop').length,
    segs: c.segs.length, top: c.tops.length, fed: c.fed, now: Math.round(c.now * 10) / 10, ...extra,
  });
}

function fly(kit, b, dt) {
  const { c, play, flyPhase, show, S } = kit;
  const F = c.F, s = S();
  let goal;
  if (F.state === 'land' && b.spot && c.now >= b.go) {
    const hp = c.hangPos(b);
    goal = { x: hp.x, y: hp.y + 0.45 * s };
    if (Math.hypot(goal.x - b.p.x, goal.y - b.p.y) < 0.35 * s) {
      b.state = 'flip'; b.flipT = 0; b.u = 0; b.sd = b.yawT === 0 ? 1 : -1; b.startP = { ...b.p };
      play(b, 'land', true, 0.18);
      return;
    }
  } else if (F.state === 'leave') {
    goal = { x: b.p.x < c.W / 2 ? -6 * s : c.W + 6 * s, y: b.p.y };
  } else {
    b.orbit += b.orbitW * dt;
    const r = s * b.orbitR * (F.state === 'land' ? 0.7 : 1);
    goal = { x: F.L.x + 1.3 * r * Math.cos(b.orbit), y: F.L.y + 0.7 * r * Math.sin(b.orbit) + 0.15 * s * Math.sin(1.7 * c.now + b.wob) };
  }
  const dx = goal.x - b.p.x, dy = goal.y - b.p.y, d = Math.hypot(dx, dy) || 1e-6;
  const sp = clamp(2 * d, 0.8 * s, 3.4 * s);
  const want = { x: (dx / d) * sp, y: (dy / d) * sp };
  for (const o of c.bats) {
    if (o === b || o.state !== 'fly') continue;
    const ox = b.p.x - o.p.x, oy = b.p.y - o.p.y, od = Math.hypot(ox, oy);
    if (od > 0 && od < 0.8 * s) { want.x += (1.2 * s * ox) / od; want.y += (0.8 * s * oy) / od; }
  }
  const k = Math.min(1, 2.6 * dt);
  b.v.x += (want.x - b.v.x) * k; b.v.y += (want.y - b.v.y) * k;
  if (b.clip === 'fly') b.v.y -= Math.cos(2 * Math.PI * (flyPhase(b) - 0.28)) * 0.9 * s * dt;
  b.p.x += b.v.x * dt; b.p.y += b.v.y * dt;
  if (Math.abs(b.v.x) > 0.25 * s) b.yawT = b.v.x > 0 ? 0 : Math.PI;
  const e = Math.min(1, 4 * dt);
  b.pitch += (clamp(-b.v.y / (7 * s), -0.45, 0.45) - b.pitch) * e;
  b.tilt += (TILT_FLY - b.tilt) * e;
  if (F.state === 'leave' && (b.p.x < -3 * s || b.p.x > c.W + 3 * s)) { b.state = 'away'; show(b, false); }
}

function flip(kit, b, dt) {
  const { c, play, feetNow, rr } = kit;
  b.flipT += dt;
  b.u = (b.flipT * b.rate) / LAND_T;
  if (!b.spot || !c.onEdge(b.spot.x, b.spot.y)) { b.state = 'drop'; b.go = c.now; return; }
  const hp = c.hangPos(b);
  const m = sm(b.u / 0.35);
  b.p = { x: b.startP.x + (hp.x - b.startP.x) * m, y: b.startP.y + (hp.y - b.startP.y) * m };
  // the feet grab the edge early and the body swings round them: the position is pulled so that
  // the feet, as they are now, lie where they lie when hanging
  const f = c.footH && b.u < 1 ? feetNow(b) : null;
  if (f) {
    const w = sm((b.u - 0.12) / 0.25);
    const tx = hp.x + c.footH.x * b.size - f.x, ty = hp.y + c.footH.y * b.size - f.y;
    b.p = { x: b.p.x + (tx - b.p.x) * w, y: b.p.y + (ty - b.p.y) * w };
  }
  if (b.u >= 1) {
    b.state = 'hang'; b.p = hp; b.yv = b.yawT;
    play(b, 'hang', false, 0.25);
    b.idleAt = c.now + rr(2, 7);
  }
}

// Whether x is free for a side step on b's edge: on the edge and 0.42 S from every other bat there.
function roomAt(kit, b, x) {
  const { c, S } = kit;
  if (!c.onEdge(x, b.spot.y)) return false;
  const s = S();
  return c.bats.every((o) => o === b || !o.spot || Math.abs(o.spot.y - b.spot.y) > 1
    || (Math.abs(o.spot.x - x) >= 0.42 * s && !(o.step && Math.abs(o.step.to - x) < 0.42 * s)));
}

function hang(kit, b) {
  const { c, rand, play, done, progress, rr } = kit;
  if (!b.spot) return;
  if (!b.idle && c.now >= b.idleAt) {
    let pick = IDLES[Math.floor(rand() * IDLES.length)];
    if (pick === 'shuffle' && !c.startShuffle(b)) pick = rand() < 0.5 ? 'groom' : 'wrap';
    b.idle = pick;
    if (pick === 'wrap') { b.wrapEnd = c.now + rr(4, 9); play(b, 'wrap', false, 0.18); }
    else if (pick !== 'shuffle') play(b, pick, true, 0.18);
  }
  const endIdle = () => { b.idle = null; b.step = null; b.slide = 0; play(b, 'hang', false, 0.35); b.idleAt = c.now + rr(3, 9); };
  if (b.idle === 'wrap' && c.now >= b.wrapEnd) endIdle();
  else if ((b.idle === 'groom' || b.idle === 'stretch') && done(b, b.idle)) endIdle();
  else if (b.idle === 'shuffle' && b.step) {
    const t = progress(b);
    b.slide = b.step.dir * b.step.D * sm((t - SH_T0) / (SH_T1 - SH_T0));
    if (done(b, b.clip)) {
      b.spot.x += b.step.dir * b.step.D;
      b.slide = 0;
      b.step.left -= 1;
      b.step.to = b.spot.x + b.step.dir * b.step.D;
      if (b.step.left > 0 && roomAt(kit, b, b.step.to)) { const cl = b.clip; b.clip = ''; play(b, cl, true, 0); }
      else endIdle();
    }
  }
  const hp = c.hangPos(b);
  b.p = { x: hp.x + b.slide, y: hp.y };
  b.sway = Math.sin(0.9 * c.now + b.wob) * (b.step ? 0.02 : 0.05);
}

function fall(kit, b, dt) {
  const { play, S } = kit;
  const s = S();
  b.fallT += dt;
  b.u = (b.fallT * b.rate) / FALL_T;
  b.tilt = TILT_FLY * sm((b.u - 0.6) / 0.4);
  if (b.u > 0.12) {
    const e = sm((b.u - 0.3) / 0.6);
    b.v.y += 3.2 * s * dt * (1 - e);
    b.v.y *= 1 - 1.5 * dt * e;
    b.v.x += (b.sd * 1.8 * s - b.v.x) * Math.min(1, 2.2 * dt * e);
    b.p.x += b.v.x * dt; b.p.y += b.v.y * dt;
  }
  if (b.u >= 1) { b.state = 'fly'; b.yv = b.yawT = b.sd > 0 ? 0 : Math.PI; play(b, 'fly', false, 0.15); }
}
