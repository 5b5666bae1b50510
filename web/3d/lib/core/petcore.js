// The quadruped pet page's pure part: constants, surfaces and bounds, the pointer record, the task
// runner, the reflexes' gates, the command words, the clip table and the carry's numbers. No DOM,
// no clock and no storage of its own: everything is handed in, so node can test it.

export const LIFE_YAW = Math.PI / 2 - 0.35;
export const TILT = (8 * Math.PI) / 180;
// The body is drawn this far over the line its feet stand on.
export const HOLD_UP = 2;
export const G = 2600;
export const AWAY_AFTER = 90;
export const HOLD_T = 0.35;
export const PRESS_MOVE = 5;
export const LIFT_T = 0.28;
export const RIGHT_T = 0.26;
export const SHAKE_T = 0.75;
export const HANG = (80 * Math.PI) / 180;
export const HELD_YAW = 0.3;
export const SWING_MAX = 0.3;
export const FALL_CAP = 10;
export const DEFER_MS = 10000;
export const HOME_GIVE_UP_MS = 20000;
export { CHILL_PAUSE_S } from './chill-pause.js';

export const MOVERS = ['Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Crouch_F_IP', 'Run_F_IP'];
export const STRIKES = ['Attack_Crouch_IP', 'Attack_down', 'Attack_F'];

export const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
export const smoothstep = (t) => { const k = clamp(t, 0, 1); return k * k * (3 - 2 * k); };
export const num = (v) => typeof v === 'number' && Number.isFinite(v);
// A planner answers a way, a list of ways (best first) or nothing.
export const firstWay = (v) => (Array.isArray(v) ? v[0] || null : v || null);

// ---- the page address and the size unit ----

export function sizeK(query) {
  const s = new URLSearchParams(query || '').get('size');
  return s === 's' ? 0.75 : s === 'l' ? 1.25 : 1;
}

export function startX(query) {
  const v = new URLSearchParams(query || '').get('x');
  if (v === null || v.trim() === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
}

export function turnConsts(pet) {
  const t = (pet && pet.turn) || {};
  return {
    rate: num(t.rate) && t.rate >= 0.3 && t.rate <= 4 ? t.rate : 1.45,
    step: num(t.step) && t.step >= 0.5 && t.step <= 3 ? t.step : 1,
  };
}

// pet.json's pose-layer switches: only an explicit false switches a layer off.
export const layerOn = (pet, key) => !(pet && pet[key] === false);

export const logLine = (clock, text) => `${clock.toFixed(2)} ${text}`;

export function defaultScreen(w, h) {
  return { w, h, floor: 0, menu: 25, left: 0, right: w, seamL: 0, seamR: 0 };
}

// ---- surfaces and bounds ----

// The least height over the floor of a top she walks on, in her sizes.
export const TOP_LEAST = 1.3;

export function topSegments(wins, scr, CAT_PX) {
  const out = [];
  const list = Array.isArray(wins) ? wins : [];
  const lo = scr.floor + TOP_LEAST * CAT_PX;
  const hi = scr.h - scr.menu - 1.05 * CAT_PX;
  list.forEach((w, i) => {
    if (!(w.top >= lo && w.top <= hi)) return;
    let pieces = [[Math.max(0, w.x0), Math.min(scr.w, w.x1)]];
    for (let j = 0; j < i; j++) {
      const f = list[j];
      if (!(f.bottom < w.top + 1.05 * CAT_PX && f.top > w.top - 4)) continue;
      const c0 = f.x0 - 0.3 * CAT_PX;
      const c1 = f.x1 + 0.3 * CAT_PX;
      const next = [];
      for (const [a, b] of pieces) {
        if (c1 <= a || c0 >= b) { next.push([a, b]); continue; }
        if (c0 > a) next.push([a, c0]);
        if (c1 < b) next.push([c1, b]);
      }
      pieces = next;
    }
    for (const [a, b] of pieces) {
      if (b - a >= 2.6 * CAT_PX) out.push({ id: w.id, a, b, top: w.top, app: w.app || '' });
    }
  });
  return out;
}

export function curSeg(segs, support, x, CAT_PX) {
  if (!support || support.kind !== 'win') return null;
  return segs.find((s) => s.id === support.id && x >= s.a + 0.2 * CAT_PX && x <= s.b - 0.2 * CAT_PX) || null;
}

// A range cut short of any hoop by a wall function (lo, hi, x) -> [lo, hi].
const walled = (r, wall, x) => (wall ? wall(r[0], r[1], x) : r);

export function floorBounds(scr, CAT_PX, { open = null, wall = null, x = 0 } = {}) {
  let r = [scr.left + 0.95 * CAT_PX, scr.right - 0.95 * CAT_PX];
  if (open) r = open.side < 0 ? [Math.min(r[0], open.lo), r[1]] : [r[0], Math.max(r[1], open.hi)];
  return walled(r, wall, x);
}

export function moveBounds(scr, CAT_PX, EDGE, { support, seg = null, x, open = null, wall = null } = {}) {
  if (support && support.kind === 'win') return seg ? [seg.a + 0.5 * CAT_PX, seg.b - 0.5 * CAT_PX] : [x, x];
  let r = [scr.left + EDGE, scr.right - EDGE];
  if (open) {
    r = open.side < 0 ? [r[0] - 3 * CAT_PX, r[1]] : [r[0], r[1] + 3 * CAT_PX];
    if (num(open.lo)) r[0] = Math.min(r[0], open.lo);
    if (num(open.hi)) r[1] = Math.max(r[1], open.hi);
  }
  return walled(r, wall, x);
}

export function targetBounds(scr, CAT_PX, { support, seg = null, x, corridor = null, open = null, wall = null } = {}) {
  if (corridor) return corridor;
  if (!support || support.kind !== 'win') return floorBounds(scr, CAT_PX, { open, wall, x });
  const r = seg ? [seg.a + 0.8 * CAT_PX, seg.b - 0.8 * CAT_PX] : [x, x];
  return walled(r, wall, x);
}

// Motion never pushes the body out past a bound and never snaps it in.
export function clampWidened(nx, old, lo, hi) {
  return clamp(nx, Math.min(lo, old), Math.max(hi, old));
}

// One frame of travel on the paws. `now` and `prev` hold each paw ({x, y}, or null): x in the
// world less the ride, y in the holder's frame; `prev` carries last frame's `down`. A paw is down
// within PLANT of its floor, or, under lock, within PLANT_NEAR while it moves back under the body
// faster than PLANT_BACK of the pace. Under lock the body moves back by the mean slide of the paws
// down both frames (with none, at the pace along its yaw); under grip by their median slide.
export const PLANT = 1.5;
export const PLANT_NEAR = 4;
export const PLANT_BACK = 0.4;
export function pawStep({ now, prev, floors, lock, grip, pace, face, dt, yaw }) {
  const slides = [];
  const down = now.map((p, j) => {
    if (!p) return false;
    const pv = prev[j];
    let d = Math.abs(p.y - floors[j]) <= PLANT;
    if (!d && lock && pace > 0 && pv && Math.abs(p.y - floors[j]) <= PLANT_NEAR) {
      const back = -(p.x - pv.x) * face / Math.max(dt, 1e-3);
      d = back > PLANT_BACK * pace;
    }
    if (d && pv && pv.down) slides.push(p.x - pv.x);
    return d;
  });
  let dx = 0;
  let lift = 0;
  if (lock) dx = slides.length ? -(slides.reduce((a, b) => a + b, 0) / slides.length) : Math.sin(yaw) * pace * dt;
  else if (grip) {
    if (slides.length) dx = -slides.slice().sort((a, b) => a - b)[Math.floor(slides.length / 2)];
    // a strike that presses a paw under its floor lifts the body by as much
    now.forEach((p, j) => { if (p) lift = Math.max(lift, floors[j] - p.y); });
  }
  return { down, dx, lift };
}

// The support under a falling pet: the highest stretch whose top is at most the lowest paw + 1 and
// whose ends lie 0.5 CAT_PX either side of x, else the floor.
export function surfaceUnder(segs, x, lowPaw, scr, CAT_PX) {
  let best = null;
  for (const s of segs) {
    if (s.top > lowPaw + 1) continue;
    if (x < s.a + 0.5 * CAT_PX || x > s.b - 0.5 * CAT_PX) continue;
    if (!best || s.top > best.top) best = s;
  }
  return best ? { kind: 'win', id: best.id, top: best.top, app: best.app } : { kind: 'floor', top: scr.floor };
}

export const sameSurface = (a, b) => a.kind === b.kind && (a.kind === 'floor' || a.id === b.id);

// The fall's end: righted and on the support it lies over; at the cap it lands on that support
// whatever it is doing, so a pet never stays in the air.
export function fallOutcome({ t, h, clamped, y, top, same }) {
  if (h <= 0 && (clamped || y <= top + 0.5) && same) return 'land';
  if (t >= FALL_CAP) return 'cap';
  return 'fall';
}

// ---- the pointer ----

export function makePointer() {
  const p = { x: -10000, y: -10000, movedAt: -1e9, hist: [] };
  p.set = (x, y, clock) => {
    if (Math.abs(x - p.x) + Math.abs(y - p.y) > 2) p.movedAt = clock;
    p.x = x; p.y = y;
    p.hist.push([clock, x, y]);
    while (p.hist.length && p.hist[0][0] < clock - 1.5) p.hist.shift();
  };
  p.travel = (s, clock) => {
    let d = 0;
    let last = null;
    for (const h of p.hist) {
      if (h[0] < clock - s) continue;
      if (last) d += Math.hypot(h[1] - last[1], h[2] - last[2]);
      last = h;
    }
    return d;
  };
  p.still = (clock) => clock - p.movedAt;
  return p;
}

export const inBox = (b, x, y) => !!b && x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;

export function followZone(scr, CAT_PX, onFloor, ptr) {
  return onFloor && ptr.y > scr.floor - 90 && ptr.y < scr.floor + 2.2 * CAT_PX && ptr.x > scr.left && ptr.x < scr.right;
}

// ---- the task runner ----

// One generator at a time. `onChange(label)` runs after a new task is set.
export function makeTasks(onRun) {
  const T = { gen: null, label: '', done: false };
  T.run = (gen, label) => {
    T.gen = gen; T.label = label; T.done = false;
    if (onRun) onRun(label);
  };
  // One step; answers true when the task finished on this step.
  T.step = () => {
    if (!T.gen || T.done) return true;
    const g = T.gen;
    const r = g.next();
    if (r.done && T.gen === g) { T.done = true; return true; }
    return false;
  };
  return T;
}

// ---- the reflexes ----

const QUIET_LABELS = ['pet', 'feed', 'pounce', 'climb', 'down', 'enter', 'exit'];
export const isCmd = (label) => label.startsWith('cmd');

// Which reflex acts this frame (the first that applies), or null. `s` is a snapshot of the page.
export function reflex(s) {
  if (s.press.down && !s.press.drag && s.clock - s.press.t0 >= HOLD_T) return 'pickup';
  if (s.press.down) return null;
  if (s.locked || s.pose === 'air' || s.quiet || s.task === 'hoop') return null;
  if (s.away && s.idle < 2 && s.task === 'away') return 'back';
  if (s.task === 'away') return null;
  if (!s.away && s.idle >= AWAY_AFTER && s.task !== 'feed' && !isCmd(s.task)) return 'away';
  if (s.overBody && s.travel08 > 30 && s.task !== 'pet' && s.task !== 'feed') return 'pet';
  const held = s.enterExitFree ? QUIET_LABELS.filter((l) => l !== 'enter' && l !== 'exit') : QUIET_LABELS;
  if (held.includes(s.task) || isCmd(s.task)) return null;
  if (s.chill || s.task === 'follow' || !s.zone || s.overBody) return null;
  if (s.travel05 > 60 && s.clock - s.lastFollow > 20 && s.dx > 1.3 * s.CAT_PX) return 'follow';
  const still = s.still;
  if (still > 1.6 && still < 6 && s.clock - s.lastPounce > 25 && s.dx >= 1.4 * s.CAT_PX && s.dx <= 7 * s.CAT_PX &&
      (s.pose === 'stand' || s.pose === 'sit')) return 'pounce';
  return null;
}

// ---- the command words ----

export function splitWord(c) {
  const parts = String(c).trim().split(/\s+/).filter(Boolean);
  return { word: parts[0] || '', args: parts.slice(1) };
}

const PAUSE_WORDS = ['feed', 'water', 'pounce', 'follow', 'climb', 'jump', 'leap', 'down', 'goto', 'enter', 'exit', 'clip'];
export const pausesChill = ({ word, args }) => PAUSE_WORDS.includes(word) && args[0] !== 'off';

// Where a word goes: 'now' (done at once, even mid-air or in quiet), 'held' (quiet holds it),
// 'defer' (kept until landing) or 'run'.
export function routeWord({ word, args }, { quiet, locked, air }) {
  const now = ['coat', 'design', 'acc', 'glance', 'toy', 'quiet'];
  if (now.includes(word)) return 'now';
  if ((word === 'enter' || word === 'exit') && args[0] === 'off') return 'now';
  if (quiet) return 'held';
  if (locked || air) return 'defer';
  return 'run';
}

// A word kept from mid-air: run once the pet is down within 10 s of its arrival, else dropped.
export function pendingDue(pending, nowMs, { locked, air }) {
  if (!pending) return null;
  if (nowMs - pending.at > DEFER_MS) return 'drop';
  if (locked || air) return null;
  return 'run';
}

// A length word: plain decimal seconds up to the cap; anything else (a sign, hexadecimal, an
// exponent, nothing, zero) is the default.
function seconds(arg, fallback, cap) {
  if (typeof arg !== 'string' || !/^\d+(\.\d+)?$/.test(arg)) return fallback;
  const n = Number(arg);
  return n === 0 ? fallback : Math.min(cap, n);
}
export const sitSeconds = (arg) => seconds(arg, 20, 120);
export const sleepSeconds = (arg) => seconds(arg, 30, 600);

export function chillClean(p) {
  if (!p || p.on !== true) return { on: false, win: null, x: null, home: false };
  const seat = num(p.win) && num(p.x);
  return { on: true, win: seat ? p.win : null, x: seat ? p.x : null, home: seat && p.home === true };
}

// The reason a toy word is refused, or null.
export function toyRefusal(s) {
  if (s.quiet) return 'quiet';
  if (s.locked || s.pose === 'air') return 'mid-air';
  if (s.chill) return 'chill';
  if (s.away) return 'away';
  if (s.pressed) return 'pressed';
  if (s.overBody) return 'pointer on her';
  const busy = ['pet', 'feed', 'pounce', 'climb', 'down', 'follow', 'away'];
  if (busy.includes(s.task) || isCmd(s.task)) return `busy: ${s.task}`;
  if (s.pose !== 'stand' && s.pose !== 'sit') return `pose ${s.pose}`;
  if (s.onFloor ? !s.zone : Math.abs(s.ptrY - s.groundY) >= 2.2 * s.CAT_PX) return 'wrong level';
  if (!(s.dx >= 1.0 * s.CAT_PX && s.dx <= 9 * s.CAT_PX)) return 'out of range';
  return null;
}

export function parseQuiet(args) {
  const [phase, side] = args;
  if ((phase !== 'out' && phase !== 'in') || (side !== 'left' && side !== 'right')) return null;
  return { phase, side };
}

export function chillBusy(s) {
  return !s.started || s.locked || s.carried || s.pressed || s.pose === 'air' || s.quiet ||
    ['climb', 'down', 'carried', 'feed'].includes(s.task);
}

// ---- clips ----

const tail = (n) => String(n).split('|').pop();

export const LOOPING = ['Idle_1', 'Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Run_F_IP', 'Crouch_F_IP',
  'CrouchIdle_loop_1', 'CrouchIdle_loop_2', 'Sit_loop_1', 'Lie_side_loop_1', 'Lie_belly_loop_1', 'Eating', 'Drinking',
  'Caress_idle', 'Caress_sit', 'Caress_lie', 'JumpAir_up', 'JumpAir_low_F', 'JumpAir_high_F', 'Lie_Sleep_loop',
  'Digging_loop'];

// The clip table: page names to the model's clips. `clips` are the model's clip names; `alias`
// maps a page name to model names tried in order; `turn` gives the pet's own turn clips.
export function makeClipTable(clips, { alias = {}, chain = {}, turn = null } = {}) {
  const byTail = new Map();
  for (const c of clips) if (!byTail.has(tail(c))) byTail.set(tail(c), c);
  const clipOf = (name) => {
    if (turn && (name === 'Walk_L_IP' || name === 'Walk_R_IP')) {
      const own = turn[name === 'Walk_L_IP' ? 'L' : 'R'];
      if (own && byTail.has(own)) return byTail.get(own);
    }
    if (byTail.has(name)) return byTail.get(name);
    for (const a of alias[name] || []) if (byTail.has(a)) return byTail.get(a);
    return null;
  };
  // A chain plays two clips in turn when the model has no single clip of that name.
  const chainOf = (name) => (clipOf(name) ? null : chain[name] || null);
  return { clipOf, chainOf, has: (n) => !!clipOf(n) || !!chainOf(n) };
}

export const DOG_ALIAS = {
  Walk_R_IP: ['Walk_R_RM'], Idle_5: ['Idle_5_loop'],
  Sit_start: ['Sitting_start'], Sit_loop_1: ['Sitting_loop_1'], Sit_loop_2: ['Sitting_loop_2'],
  Sit_loop_3: ['Sitting_loop_1'], Sit_end: ['Sitting_end'],
  Lie_side_start: ['Lie_start'], Lie_side_loop_1: ['Lie_loop_1'], Lie_side_end: ['Lie_end'],
  CrouchIdle_start: ['Crouch_Idle_start'], CrouchIdle_loop_1: ['Crouch_Idle_loop_1'],
  CrouchIdle_loop_2: ['Crouch_Idle_loop_2'], CrouchIdle_end: ['Crouch_Idle_end'],
  Eating: ['Eat_loop'], Drinking: ['Drink_loop'],
  JumpAir_up: ['JumpAir_Up'], JumpAir_up_F: ['JumpAir_Up_F'], JumpAir_horiz: ['JumpAir_Horiz'],
  JumpUp3_end_IP: ['JumpUp_End_IP'], JumpStart_place_IP: ['JumpStart_Place'],
  Attack_Crouch_IP: ['Attack_J', 'Attack_F'], Attack_down: ['Attack_Bite', 'Attack_F'],
  Lick: ['Scratching'], SharpenClaws_Vert: ['Scratching'], SharpenClaws_Horiz: ['Digging_loop', 'Scratching'],
  Caress_idle: ['Idle_1'], Caress_sit: ['Sitting_loop_1'], Caress_lie: ['Lie_loop_1'],
};

// The cat page's additions: the cat models' own names for a bark, the sleep, the dig and a fall.
export const CAT_ALIAS = {
  Bark: ['Idle_2'],
  Lie_Sleep_start: ['Lie_side_sleep_start'], Lie_Sleep_loop: ['Lie_side_sleep'], Lie_Sleep_end: ['Lie_side_sleep_end'],
  Digging_start: ['SharpenClaws_Horiz'], Digging_loop: ['SharpenClaws_Horiz'], Digging_end: ['Idle_1'],
  Fall: ['JumpAir_low'],
};

export const DOG_CHAIN = {
  Trans_Sit_LieSide: ['Sit_end', 'Lie_side_start'], Trans_Sit_LieBelly: ['Sit_end', 'Lie_belly_start'],
  Trans_LieSide_Sit: ['Lie_side_end', 'Sit_start'], Trans_LieBelly_Sit: ['Lie_belly_end', 'Sit_start'],
};

export const EAR_TRACK_BONES = ['ear_1L', 'ear_1R', 'Ear_02L', 'Ear_02R', 'ear_2L', 'ear_2R'];
export const dropsEarTracks = (clipName) => ['Idle_3', 'Scratching'].includes(tail(clipName));

export const BONE_RENAMES = {
  claws_fL: 'claw_fL', claws_fR: 'claw_fR', claws_bL: 'claw_bL', claws_bR: 'claw_bR', Spine_04: 'spine_04',
  Ear_01L: 'ear_1L', Ear_01R: 'ear_1R', Tail_01: 'tail_01', Tail_02: 'tail_02', Tail_03: 'tail_03',
  Tail_04: 'tail_04', Tail_05: 'tail_05',
};

// Renames in place of a list of names; answers [old, new] pairs applied.
export function renamesFor(names) {
  const have = new Set(names);
  const out = [];
  for (const [from, to] of Object.entries(BONE_RENAMES)) {
    if (have.has(from) && !have.has(to)) out.push([from, to]);
  }
  return out;
}

// ---- weighted choices ----

export function pickWeighted(table, rnd, exclude = []) {
  const rows = table.filter(([name, w]) => w > 0 && !exclude.includes(name));
  const sum = rows.reduce((a, r) => a + r[1], 0);
  if (!rows.length) return null;
  let r = rnd * sum;
  for (const [name, w] of rows) { if (r < w) return name; r -= w; }
  return rows[rows.length - 1][0];
}

// ---- the carry ----

// One step of the swing about the hand: a damped pendulum of length L.
export function swingStep(a, w, acc, ks, dt, L) {
  w += (-(G / L) * Math.sin(a) - 5 * w - (acc / L) * Math.cos(a) * ks) * dt;
  w = clamp(w, -6, 6);
  a += w * dt;
  if (a > SWING_MAX) { a = SWING_MAX; w = 0; } else if (a < -SWING_MAX) { a = -SWING_MAX; w = 0; }
  return [a, w];
}

// The held head's look round, an angle about the vertical (positive turns the nose toward +x).
// A new target comes every 0.8 to 2.2 s: with the hand moving fast, 0.6 rad toward its sideways
// motion, else anywhere within 0.8 rad; the head eases toward it at 4 a second.
export const HEAD_LOOK = { first: 0.6, every: [0.8, 2.2], fast: 250, toward: 0.6, wander: 0.8, ease: 4 };

export const headLookStart = (clock) => ({ angle: 0, target: 0, next: clock + HEAD_LOOK.first });

export function headLookStep(look, { clock, dt, hvx, hvy, rnd }) {
  const L = HEAD_LOOK;
  let { target, next } = look;
  if (clock >= next) {
    target = Math.hypot(hvx, hvy) > L.fast ? L.toward * Math.sign(hvx) : L.wander * (2 * rnd() - 1);
    next = clock + L.every[0] + (L.every[1] - L.every[0]) * rnd();
  }
  const angle = look.angle + (target - look.angle) * Math.min(1, L.ease * dt);
  return { angle, target, next };
}

// The start of a drop: a drop, never a throw up.
export function releaseVelocity(hvx, hvy, CAT_PX) {
  return [clamp(0.6 * hvx, -3 * CAT_PX, 3 * CAT_PX), clamp(0.5 * hvy, -3 * CAT_PX, 0)];
}

// Free-fall time to the floor from a height.
export const fallTime = (h) => Math.sqrt(Math.max(0, 2 * h) / G);

// Her frame rate: the full pace (30, 20 while the user is away) while she is busy. While she rests
// a frame is drawn only once some point of her picture has moved a device pixel (finer steps would
// cost a whole frame each for little to see), so her pace is as many frames a second as her picture
// moves pixels (the speed is what the still check measures), never under the rest pace, never over
// the full one. Her movement is timed by the clock, so the pace changes only how many steps she
// takes. A faster pace asked is kept a while, so a twitch is not cut into slow steps.
export const REST_FPS = 12;
export const REST_STEP_PX = 1;
export const FULL_HOLD_S = 1;
export const fullPace = (away) => (away ? 20 : 30);
export function makeFramePace() {
  let held = 0;
  let heldUntil = -Infinity;
  return ({ t, away, resting, pxPerS }) => {
    const full = fullPace(away);
    const want = resting && pxPerS >= 0 ? Math.min(full, Math.max(REST_FPS, Math.ceil(pxPerS / REST_STEP_PX))) : full;
    if (want >= held || t >= heldUntil) { held = want; heldUntil = t + FULL_HOLD_S; }
    return Math.min(full, held);
  };
}

// Where her canvas lies on the screen: kept while the patch drawn stays inside it; else fitted
// afresh (the patch with a guard on every side, within the screen) when the patch leaves it or when
// it has been more than twice a fresh fit's area for `wait` frames. A canvas that still holds a fresh
// fit is only moved, centred on the patch: resized, it is reallocated and redrawn whole, and one
// resized by each pixel of breathing or of a step costs more than her pose. Far too large is
// measured against the fresh fit, not the patch: a resting pet's fit is always some times her patch.
// A patch that runs off the screen (she comes in at a side) is fitted at its whole size, pushed
// inside the screen: cut to the screen, the canvas would grow with each step she takes into it.
export function canvasView(view, patch, scr, guard, tooBig, wait = 45) {
  const side = (lo, size, max) => {
    const a = Math.floor(lo - guard);
    const n = Math.min(max, Math.max(1, Math.ceil(lo + size + guard) - a));
    return [Math.min(Math.max(0, a), max - n), n];
  };
  const [fx, fw] = side(patch.x, patch.w, scr.w);
  const [fy, fh] = side(patch.y, patch.h, scr.h);
  const fit = { x: fx, y: fy, w: fw, h: fh };
  const cut = (lo, size, vlo, vsize, max) => Math.max(0, lo) >= vlo && Math.min(max, lo + size) <= vlo + vsize;
  const inside = !!view && cut(patch.x, patch.w, view.x, view.w, scr.w) && cut(patch.y, patch.h, view.y, view.h, scr.h);
  const big = !!view && view.w * view.h > 2 * fit.w * fit.h;
  const n = inside && big ? tooBig + 1 : 0;
  if (inside && n <= wait) return { view, tooBig: n };
  if (view && !big && view.w >= fit.w && view.h >= fit.h && view.w <= scr.w && view.h <= scr.h) {
    const at = (c, size, max) => Math.min(Math.max(0, Math.round(c - size / 2)), max - size);
    return { view: { x: at(patch.x + patch.w / 2, view.w, scr.w), y: at(patch.y + patch.h / 2, view.h, scr.h), w: view.w, h: view.h }, tooBig: 0 };
  }
  return { view: fit, tooBig: 0 };
}

// Finds a model's named parts once: searching the whole model for each of the dozen parts a frame
// reads costs more than most of her pose. A part kept is found again once it is renamed or taken
// out of the model; a name not found is sought each time (a part may come later).
export function partFinder() {
  let root = null;
  const found = new Map();
  const within = (o) => { for (let p = o; p; p = p.parent) if (p === root) return true; return false; };
  return (model, name) => {
    if (model !== root) { root = model; found.clear(); }
    const o = found.get(name);
    if (o && o.name === name && within(o)) return o;
    const f = model.getObjectByName(name);
    if (f) found.set(name, f); else found.delete(name);
    return f;
  };
}
