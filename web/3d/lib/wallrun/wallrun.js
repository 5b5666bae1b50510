// The wall run: the one way up a window's side and back down for a four-legged pet. Where it may
// go is wallrun-plan.js; what is measured on the pet's clips wallrun-measure.js; the moves are
// wallrun-up.js, wallrun-down.js, wallrun-hop.js and wallrun-kick.js; the paws and body
// wallrun-paws.js and wallrun-tail.js. This module installs it over the climb object (wrapping
// setup, the way pickers, up, upTo, down, the jump guards, runOk, cleanup and afterFrame), owns the
// pet while a move runs, holds the wall claims, tests the wall each frame, gives up and lets go;
// it hands the moves K, the page and the move's shared record.
import * as Plan from './wallrun-plan.js';
import { curSeg, TOP_LEAST } from '../core/petcore.js';
import { measureBody } from './wallrun-measure.js';
import { makePawHook } from './wallrun-paws.js';
import { makeTailRig } from './wallrun-tail.js';
import { pelvisNow } from './wallrun-pose.js';
import { runUp } from './wallrun-up.js';
import { runDown } from './wallrun-down.js';
import { runHop } from './wallrun-hop.js';
import { kickSolve, runKick } from './wallrun-kick.js';

const C4 = (run, trot, catchClip, idle, start, air, airUp, airTop, airDown) => Object.freeze({ run, trot, catch: catchClip, idle, start, air, airUp, airTop, airDown });
export const CLIPS = Object.freeze({
  cat: C4('Run_F_IP', 'Trot_F_IP', 'JumpUp3_end_IP', 'Idle_1', 'JumpStart_F_IP', null, 'JumpAir_up_F', 'JumpAir_horiz', 'JumpAir_low_F'),
  dog: C4('Run_F_IP', 'Trot_F_IP', 'JumpUp3_end_IP', 'Idle_1', 'JumpStart_F_IP', null, 'JumpAir_Up_F', 'JumpAir_Horiz', 'JumpAir_low_F'),
  horse: C4('Run_F_IP', 'Trot_F_IP', 'BackStand', 'Idle_1', 'Jump2', 'Jump4', null, null, null),
  lion: C4('Run_F_IP', 'Trot_F_IP', 'Landing_Over', 'Idle_1', 'Landing', 'Landing', null, null, null),
});

// The look of the move, the same for every pet: shares of the pet's own sizes and run speed,
// seconds, a few points; a table by family where families differ (a family missing from a table
// does without that feature).
export const STYLE = Object.freeze({
  half: 180,
  // choice
  low: 2,
  // run-up and build-up
  trotShare: 1 / 3, fillet: 0.6,
  buildUp: { cat: { speed: 1.3, head: 12, rise: 0.4 }, dog: { speed: 1.25, head: 8, rise: 0.4 }, lion: { speed: 1.3, head: 10, rise: 0.4 } },
  hop: {
    cat: { reach: 0.5, low: 0.14, rise: 1, angle: 22, lead: 0.6, bend: 0.7, mid: 0.6, legs: 1, near: 0.15, stand: { room: 1.5, crouch: 0.45, deep: 2.2, fade: 0.12 } },
    dog: { reach: 0.5, low: 0.1, rise: 0.9, angle: 20, lead: 0.6, bend: 0.7, mid: 0.6, legs: 1, near: 0.15, stand: { room: 1.5, crouch: 0.35, deep: 2, fade: 0.12 } },
    lion: { reach: 0.5, low: 0.12, rise: 1, angle: 20, lead: 0.6, bend: 0.7, mid: 0.6, legs: 0.4, near: 0.15, stand: { room: 4, crouch: 0.4, deep: 2.2, fade: 0.12 } },
  },
  wallStrike: { cat: 0.06, dog: 0.06 }, strikeRate: [0.4, 2.2], paceSlew: { cat: 4, dog: 4 }, wallLegs: { cat: 1.3 },
  // wall and catch
  slow: 0.6, catchStop: { lion: 2 }, fade: 0.18, settle: 0.2, over: 0.25, standIn: { lion: 0.3 }, up: 0.1, haul: 4, track: 48,
  stop: 4.5, tail: 0.25, swing: 1, back: 0.08, sink: 0.12, stall: 6, brake: 4, ease: 0.15, carry: 2,
  wallHug: { cat: 0.35, dog: 0.3, lion: 0.35 }, edgeHug: 0.3, wallPulse: { cat: 0.8, dog: 0.6, lion: 0.35 },
  // holding and letting go
  tol: 2, reach: 0.5, lift: 2, inPace: 0.3, slideOn: { lion: true }, inLine: { lion: true }, turn: 0.8, ride: 0.15, landOff: 4,
  // the lion's own tail chain and its legs in the air
  tailRig: { lion: true }, airTuck: { lion: { hip: 0.8, leg: -1.0, fore: 30 } },
  // the horse's hind hooves over the edge
  overTuck: { horse: true }, tuckIn: 0.16, tuckLeg: 0.85, tuckFwd: 0.1,
  // the horse's shoulders held up as it lands on the floor
  prop: { horse: 0.9 }, propStep: 0.05, propSoft: 0.06, propBrake: 14, aim: 0.35, aimEnd: 0.13, aimUp: 0.1, aimRate: 2,
  foreReach: { horse: 0.2 }, foreIn: 0.12, foreAhead: 0.08, foreStep: 0.04, foreUp: 0.08, foreLag: 0.01, foreDown: 0.025, foreOff: 0.05,
  foreTuck: 8, hoofOn: 0.5, kneeHold: 165, hopHold: { horse: 0.6 }, landBrake: { horse: true }, headDown: { horse: 0.3 }, headT: 0.4, hindReach: 0.08, hindLag: 0.03, hindPair: 0.03, hindUp: 0.14, hindAhead: 0.04,
  // way down
  lean: 1.3, reachOver: 0.9, belly: 0.3, look: 0.3, downStart: 0.3, downAcc: 2, downPace: 0.75, downSlow: 0.85, leapFrom: 1.5,
  leapShare: 0.6, clear: 0.3, downEase: { lion: 0.2 }, fitSteps: 16, fitShrink: 0.94,
  // jump off the wall
  coil: 0.36, coilFade: 0.2, coilDrop: 0.4, coilSlow: { horse: true }, gather: 0.45, stepOut: 0.08, brace: 0.55, turnFrom: 0.15,
  fold: 0.5, stretch: 0.95, leapOut: 0.8, dive: 0.3, follow: { cat: 0.3, dog: 0.3, horse: 0.3, lion: 0.15 }, noseDown: 0.5, peel: 0.1,
  airFade: 0.12, scan: 0.02, offGround: 0.04, topAt: 0.5, fallAt: 0.2,
  // landing
  crouch: { cat: 0.45, dog: 0.32, horse: 0.26, lion: 0.6 }, damp: { cat: 0.65, dog: 0.5, horse: 0.55, lion: 0.65 }, solve: 24, land: 0.4,
  level: 0.18, merge: 0.12, landFade: 0.14, landKeep: 1, out: 2, halt: 0.3, stiffStep: 1.2, stiffTries: 40, stiffAbove: 2,
  lagRate: 14, lagDamp: 0.35, lagTail: 0.6, lagHead: 0.22,
  // leaving a top by a leap (the horse, low tops)
  topLeap: { horse: true }, topEdge: 0.05, topStep: { cat: 0.25, dog: 0.25, horse: 0.25, lion: 0.5 }, topSink: 0.2, topOut: 1, hopOut: 0.9,
  topOutMin: 0.25, topNose: 0.1, topClear: 0.3, topClearOff: { horse: 0.2 }, topRump: 0.2, headUp: 0.12, headSoft: 0.06,
  // landing on a top
  plantTop: { cat: true, dog: true, lion: true }, crouchTop: { cat: 0.3, dog: 0.15, lion: 0.3 }, plantFore: 0.08, plantHind: 0.13,
  plantPair: 0.03, plantLift: 0.12, brakeTop: 0.24, hopPush: 0.1, hopMerge: 0.2, topCall: { lion: 'Bark' },
  // the screen edge
  edgeIn: 0.15, edgeRoom: { cat: 0.25, dog: 0.1 }, kickUp: 0.1, kickOut: 0.5, kickLeast: 0.12, kickShrink: 0.85, kickAir: 0.3,
  kickDrop: 0.2, kickRise: 0.9, kickTurn: 0.3, kickTrot: 0.8, kickGait: 1.5,
});

// The value of a style key for a family: a family table's row, or the plain value.
export function styleOf(family) {
  return (key) => {
    const v = STYLE[key];
    if (v && typeof v === 'object' && !Array.isArray(v) && (family in v || ['cat', 'dog', 'horse', 'lion'].some((f) => f in v))) return v[family];
    return v;
  };
}

export const PHASES = Object.freeze(['see', 'runup', 'plant', 'wall', 'catch', 'push', 'land', 'settle', 'done']);
export const PHASES_EDGE = Object.freeze(['see', 'runup', 'plant', 'wall', 'coil', 'spring', 'flight', 'touch', 'settle', 'done']);
export const PHASES_HOP = Object.freeze(['see', 'coil', 'spring', 'flight', 'touch', 'settle', 'done']);
export const PHASES_DOWN = Object.freeze(['see', 'edge', 'over', 'descend', 'coil', 'spring', 'flight', 'touch', 'runout', 'done']);
const JUMP_PHASES = ['coil', 'spring', 'flight', 'touch'];

const SCREEN_KEYS = ['w', 'h', 'floor', 'menu'];

// Is the wall the move runs on still the same? {ok, dx} (dx: a sideways nudge the pet rides, the
// ride so far in `ride`), or {ok false, why}. `need`: the free width the landing needs.
export function sameWall({ plan, wins, screen, start, pet, ride = 0, need = 0 }) {
  const w = (wins || []).find((o) => o.id === plan.winId);
  if (!w) return { ok: false, why: 'window-closed' };
  if (w.top !== plan.topY) return { ok: false, why: 'window-moved' };
  if (SCREEN_KEYS.some((k) => screen[k] !== start[k])) return { ok: false, why: 'screen-changed' };
  if (plan.kind === 'edge') {
    if (w.x0 !== plan.x0 || w.x1 !== plan.x1) return { ok: false, why: 'window-moved' };
    if (screen[plan.side === 'L' ? 'left' : 'right'] !== plan.wallX) return { ok: false, why: 'screen-changed' };
    const lo = Math.min(plan.fromX, plan.farX);
    const hi = Math.max(plan.fromX, plan.farX);
    const free = Plan.freeTop(w, wins, screen, pet).some(([a, b]) => a <= lo + 1 && b >= hi - 1);
    return free ? { ok: true, dx: 0, ride } : { ok: false, why: 'covered' };
  }
  const x = plan.side === 'L' ? w.x0 : w.x1;
  const dx = x - plan.wallX;
  let rode = ride;
  if (dx !== 0) {
    rode += Math.abs(dx);
    if (rode > STYLE.ride * pet.body) return { ok: false, why: 'window-moved' };
  }
  if (!Plan.sideClear(w, plan.side, pet, wins, screen)) return { ok: false, why: 'covered' };
  const seg = Plan.freeTop(w, wins, screen, pet).find(([a, b]) => (plan.side === 'L' ? a <= x + 1 : b >= x - 1));
  if (!seg || seg[1] - seg[0] < Math.max(pet.body, need)) return { ok: false, why: 'covered' };
  return { ok: true, dx, ride: rode };
}

// How long the let-go fall lasts: the pelvis, leaving at vy from height y, coming down to the hip
// height above the floor (where the legs take it) at gravity G; never less than `least`.
export function letGoAir({ y, vy, floor, hip, G, least }) {
  const h = Math.max(0, y - (floor + hip));
  return Math.max(least, (vy + Math.sqrt(vy * vy + 2 * G * h)) / G);
}

// The wall run over the climb: its state `W` (wallState) filled in by the steps below, each adding
// what the later ones use; the wrappers come last, so `base` holds the climb's members as they were.
export function installWallRun(climb, S, opts = {}) {
  const W = wallState(climb, S, opts);
  climb.wallOwns = W.owns;
  climb.wallInfo = W.info;
  if (typeof window !== 'undefined') window.__wallrun = W.info;
  if (!W.live) return W.handles;
  addKit(W);
  addShut(W);
  addBody(W);
  addRoom(W);
  addPlanning(W);
  addOwning(W);
  addMoveKit(W);
  addWrappers(W);
  return W.handles;
}

// What the wall run's steps share: the climb, the page `S` and the options `o`; the pet's
// wallrun block and its family; whether the wall run is live; its events; the move that owns the
// pet now (`own`, null when none), the last plan and why the last move or plan failed; the
// handles answered to the page and the info read from outside; then what the steps add: the
// pet's sizes and clips, the climb's members before the wrappers (`base`), the body measured,
// the room on tops, the planners, the owning and giving up, and the moves' kit `K` with the paw
// hook and tail rig.
function wallState(climb, S, opts) {
  const o = { down: true, wins: () => (S.wins ? S.wins() : []), pet: null, ...opts };
  const petJson = o.pet || {};
  const block = petJson.wallrun;
  const family = block && block.family;
  const live = !!(block && CLIPS[family] && petJson.wallrunLive === true);
  const events = [];
  const W = { climb, S, o, petJson, block, family, live, events, own: null, why: null, lastPlan: null };
  const gen = () => (S.task && S.task.gen !== undefined ? S.task.gen : S.task && S.task.label);
  const owns = () => !!W.own && W.own.task === gen();
  const info = {
    get events() { return events.slice(); }, live,
    get phase() { return W.own ? W.own.phase : null; }, get plan() { return W.own ? W.own.plan : W.lastPlan; }, get why() { return W.why; },
    get gather() { return W.own ? W.own.gather || 0 : 0; },
    tracks: {}, leap: null, clips: null, pet: null, sample: () => null,
  };
  const handles = { events, owns, phase: () => (W.own ? W.own.phase : null), release() {}, plan: () => info.plan };
  return Object.assign(W, { gen, owns, info, handles });
}

// The pet's sizes and clips, the climb's members before the wrappers, and the small helpers.
function addKit(W) {
  const { climb, S, o, petJson, block, family, events, info } = W;
  const BU = S.U * (Number(petJson.wallrunUnit) || 1);
  const pet = Plan.petIn(block, BU);
  pet.upright = Number(block.uprightPitch) || Math.PI / 2;
  pet.footfalls = (block.run && block.run.footfalls) || {};
  pet.ground = Object.fromEntries(Object.entries((block.run && block.run.ground) || {}).map(([k, v]) => [k, v * BU]));
  info.pet = pet;
  const st = styleOf(family);
  const clips = CLIPS[family];
  info.clips = clips;
  const jumpClips = [clips.start, clips.air, clips.airUp, clips.airTop, clips.airDown].filter(Boolean);
  const base = {};
  for (const k of ['setup', 'leapUpTargets', 'pickGap', 'up', 'upTo', 'gapFor', 'forcedFloorJump', 'down', 'jumpAllowed', 'guard', 'runOk', 'cleanup', 'afterFrame']) base[k] = climb[k];

  const event = (k, fields = {}) => {
    const e = { k, t: Number(S.clock.toFixed(3)), ...fields };
    events.push(e);
    if (events.length > 500) events.shift();
    S.log(`wall run: ${k}${fields.why ? ` (${fields.why})` : ''}`);
    return e;
  };
  const phase = (name, fields) => {
    if (W.own) W.own.phase = name;
    event(name, fields);
  };
  const screenNow = () => ({ w: S.scr.w, h: S.scr.h, floor: S.scr.floor, menu: S.scr.menu, left: S.scr.left, right: S.scr.right });
  const wins = () => (o.wins() || []).filter((w) => w && [w.x0, w.x1, w.top, w.bottom].every(Number.isFinite));
  const onFloor = () => S.support.kind !== 'win';
  // the page's own random, so a page run with a seed picks the same ways
  const rnd = () => (S.rnd ? S.rnd() : Math.random());
  Object.assign(W, { pet, st, clips, jumpClips, base, event, phase, screenNow, wins, onFloor, rnd });
}

// ---- walls held by others and walls this pet shut ----
function addShut(W) {
  const { S, pet, event, screenNow, wins } = W;
  const shut = [];
  const shapeOf = (w) => (w ? [w.x0, w.x1, w.top, w.bottom, S.scr.w, S.scr.h, S.scr.floor, S.scr.menu].join(',') : '');
  const shutWall = (plan) => {
    const key = plan.kind === 'edge' ? `edge:${plan.side}` : `${plan.winId}:${plan.side}`;
    const w = wins().find((x) => x.id === plan.winId);
    shut.push({ key, id: plan.winId, shape: shapeOf(w) });
    event('shut', { wall: key });
  };
  const busy = () => {
    const peers = S.apart && S.apart.live ? S.apart.live() : [];
    const list = Plan.busyWalls({ pet, wins: wins(), screen: screenNow(), peers });
    for (const s of shut) {
      const w = wins().find((x) => x.id === s.id);
      if (w && shapeOf(w) === s.shape) list.push(s.key);
    }
    return list;
  };
  Object.assign(W, { shutWall, busy });
}

// ---- the body: measured once the climb's own setup has run ----
function addBody(W) {
  const { climb, S, info, pet, st, clips, base } = W;
  const body = { ok: false };
  climb.setup = (...a) => {
    const r = base.setup(...a);
    Object.assign(body, measureBody({ S, climb, pet, st, clips }));
    info.tracks = body.tracks || {};
    info.leap = body.leap || null;
    info.sample = () => ({ phase: W.own ? W.own.phase : null, pitch: climb.pitch, feet: { x: S.pos.x, y: S.pos.y },
      claws: climb.clawsNow().map((c) => (c ? [c.x, c.y, c.z] : null)), held: W.pawHook.held(), spent: W.pawHook.spent(), tucks: W.pawHook.tucks(), slid: W.pawHook.slid(),
      tail: W.tailRig ? W.K.tailWeight || 0 : null, hand: W.own ? W.own.hand || 0 : 0, hooves: W.own && W.own.hooves ? W.own.hooves.slice() : null, hopHeld: W.own && W.own.hopHeld ? W.own.hopHeld.slice() : null,
      wallStep: W.own && W.own.wallStep ? { ...W.own.wallStep, line: [2, 3].map((i) => (W.own.wallLine ?? W.own.plan.wallX) - W.own.d * (pet.ground[['FL', 'FR', 'HL', 'HR'][i]] || 0)) } : null,
      headDip: W.own ? W.own.headDip || 0 : 0, leapClip: W.own && W.own.leapClip ? { ...W.own.leapClip } : null });
    S.log(`wall run: measured ${body.note || 'nothing'}`);
    return r;
  };
  Object.assign(W, { body });
}

// ---- room on a top: the spacing rule's clear spots where her walks on that top can end ----
const IN_TOP = 0.8;
function addRoom(W) {
  const { S } = W;
  // the stretch of window id's top that holds x
  const stretch = (id, x) => {
    const segs = S.topSegments ? S.topSegments() : null;
    return segs ? curSeg(segs, { kind: 'win', id }, x, S.CAT_PX) : null;
  };
  // the clear spot nearest x on that stretch at height y (null: none); x without the spacing rule
  const roomOn = (seg, y, x) => {
    const A = S.apart;
    if (!A || !A.spot) return x;
    return A.spot(x, y, seg.a + IN_TOP * S.CAT_PX, seg.b - IN_TOP * S.CAT_PX);
  };
  Object.assign(W, { stretch, roomOn });
}

// ---- planning ----
function addPlanning(W) {
  const { climb, S, pet, st, base, event, screenNow, wins, busy } = W;
  const lowH = () => (climb.wallWaysOnly ? st('low') * pet.height : 0);
  const edgeCheck = (plan) => {
    if (!plan.ok || plan.kind !== 'edge') return plan;
    const k = kickSolve(W.K, plan);
    return k.ok ? plan : { ok: false, why: k.why };
  };
  // She lands only where the climb walks: from a top lower, narrower or more covered than that no
  // walk, and so none of her own ways down, could start. And only where the spacing rule finds
  // her room: a top the pets already there fill is no way up (she could not rest there, nor,
  // with no side free, come down). The spot found, nearest the landing or the spot asked for, is
  // where she settles.
  const standAt = (at) => (p) => {
    if (!S.topSegments) return null;
    const seg = W.stretch(p.winId, p.landX);
    if (!seg) return p.topY - S.scr.floor < TOP_LEAST * S.CAT_PX ? 'too-low' : 'too-narrow';
    const x = W.roomOn(seg, p.topY, Number.isFinite(at) ? at : p.landX);
    return x === null ? 'busy' : x;
  };
  // the marks on the floor a plan may ask her to walk to
  const planScreen = () => ({ ...screenNow(), walk: S.walkRange ? S.walkRange(true) : null });
  const wallPlan = (target, at = null) => edgeCheck(Plan.planUp({
    pet, pos: S.pos, wins: wins(), screen: planScreen(), busy: busy(), target, lowH: lowH(), stand: standAt(at), at,
  }));
  const upWay = (plan) => ({ kind: 'wallrun', mode: 'wallrun', on: plan.winId, id: plan.winId, lx: plan.landX, top: plan.topY,
    H: plan.topY - S.scr.floor, plan });
  const downWay = (plan) => ({ kind: 'wallrun', mode: 'wallrun-down', down: true, on: 'floor', id: null, from: plan.winId, lx: plan.mark,
    H: -1, target: { kind: 'floor' }, plan });
  const lowLeaps = (aim) => (base.leapUpTargets(aim) || []).filter((g) => g && g.top - S.scr.floor <= st('low') * pet.height);
  function waysUp(aim) {
    const own = lowLeaps(aim);
    if (aim) return own;
    const list = [...own];
    for (const w of wins()) {
      if (own.some((g) => g.id === w.id)) continue;
      const plan = wallPlan(w.id);
      if (plan.ok) list.push(upWay(plan));
    }
    return list;
  }
  let refusedKey = '';
  const refuse = (word, win) => {
    W.why = word;
    const layout = wins().map((w) => [w.id, w.x0, w.x1, w.top].join(':')).join('|');
    const key = `${word}#${win === undefined ? '' : win}#${layout}`;
    if (key === refusedKey) return;
    refusedKey = key;
    event('refuse', win === undefined ? { why: word } : { why: word, win });
  };
  Object.assign(W, { lowH, planScreen, wallPlan, upWay, downWay, lowLeaps, waysUp, refuse });
}

// ---- owning the pet: claims, the wall's test, giving up, letting go ----
function addOwning(W) {
  const { climb, S, owns, pet, st, body, event, phase, screenNow, wins } = W;
  const claim = () => {
    if (!W.own || !S.apart) return;
    const c = Plan.wallClaim(W.own.plan, pet, screenNow());
    S.apart.claim(c.x, c.y);
    W.own.claimed = true;
  };
  const lostClaim = () => !!(W.own && W.own.claimed && S.apart && S.apart.goalTaken && S.apart.goalTaken());
  // At take-off she claims the spot she will settle on, found again: a pet that came up since the
  // plan was made may fill the top now, and then she does not go ("busy"). A plan without a spot
  // claims the wall's point again.
  const landClaim = () => {
    const m = W.own;
    if (!m) return 'released';
    const p = m.plan;
    const seg = Number.isFinite(p.spot) && S.apart && S.apart.claim ? W.stretch(p.winId, p.spot) : null;
    if (!seg) { claim(); return null; }
    const x = W.roomOn(seg, p.topY, p.spot);
    if (x === null) return 'busy';
    p.spot = x;
    S.apart.claim(x, p.topY);
    m.claimed = true;
    return null;
  };
  // Where she settles once up: where she stands when that is clear of the others, else the spot
  // she claimed while it stays clear, else the clear spot nearest; x when none or nobody is near.
  const settleX = (x) => {
    const A = S.apart;
    const y = S.pos.y;
    if (!A || !A.free || !A.live || !A.live().length || A.free(x, y)) return x;
    const p = W.own ? W.own.plan : null;
    if (p && Number.isFinite(p.spot) && A.free(p.spot, y)) return p.spot;
    const seg = S.support.kind === 'win' ? W.stretch(S.support.id, S.pos.x) : null;
    const s = seg ? W.roomOn(seg, y, x) : null;
    return s === null ? x : s;
  };
  // The same wall: a nudge sideways within the ride moves the plan with it.
  const check = () => {
    if (!W.own) return 'released';
    const p = W.own.plan;
    const r = sameWall({ plan: p, wins: wins(), screen: screenNow(), start: W.own.screen, pet, ride: W.own.ride, need: W.own.need || 0 });
    if (!r.ok) return r.why;
    if (r.dx) {
      W.own.ride = r.ride;
      for (const k of ['wallX', 'landX', 'farX', 'fromX', 'spot']) if (Number.isFinite(p[k])) p[k] += r.dx;
      if (W.own.onWall) S.pos.x += r.dx;
      W.pawHook.shift(r.dx);
      event('ride', { dx: r.dx, ride: Number(W.own.ride.toFixed(1)) });
    }
    return null;
  };

  function release(word) {
    const held = W.own;
    W.own = null;
    if (held && held.claimed && S.apart) S.apart.release();
    climb.bounds = null;
    climb.corridor = null;
    climb.pitch = 0; climb.sqz = 1; climb.yaw = null;
    if (climb.pawHook === W.pawHook) climb.pawHook = null;
    W.pawHook.clear();
    if (!held) return;
    S.locked = false;
    if (S.pose === 'air') {
      S.pos.y = S.support.kind === 'win' ? S.support.top : S.scr.floor;
      S.pose = 'stand';
    }
    event('release', { why: word });
  }

  // Gives up: standing where it is, or in the air with the let-go fall.
  function* giveUp(word, air = false) {
    W.why = word;
    if (W.own) W.own.phase = `abort:${word}`;
    event(`abort:${word}`, { why: word });
    if (!owns()) return false;
    const m = W.own;
    if (climb.yaw !== null) { S.face = Math.sign(climb.yaw) || S.face; climb.yaw = null; }
    if (m.leaving) S.support = { kind: 'floor' };
    if (!air) { phase('done'); return false; }
    phase('drop');
    W.pawHook.clear();
    S.support = { kind: 'floor' };
    const d = m.d || S.face;
    const p = m.plan;
    const inset = p.kind === 'edge' ? (st('edgeIn') + (st('edgeRoom') || 0)) * pet.height : 0;
    const fb = S.floorBounds();
    const xEnd = Math.min(fb[1], Math.max(fb[0], p.wallX - d * (pet.tallest / 2 + st('landOff') + inset)));
    const x0 = S.pos.x;
    const y0 = S.pos.y;
    const vx = m.vel ? m.vel.x : 0;
    const vy = m.vel ? m.vel.y : 0;
    const pelvisY = body.pelvisOff ? pelvisNow(W.K, d, climb.pitch).y : y0 + pet.hip;
    const T = letGoAir({ y: pelvisY, vy, floor: S.scr.floor, hip: pet.hip, G: S.G, least: st('ease') });
    const ax = (2 * (xEnd - x0 - vx * T)) / (T * T);
    const q0 = climb.pitch;
    const [fall] = climb.fallClips();
    S.play(fall, st('fade'));
    let t = 0;
    while (t < T + 1) {
      yield;
      t += S.dt;
      const u = Math.min(t, T);
      S.pos.x = x0 + vx * u + (ax * u * u) / 2;
      S.pos.y = Math.max(S.scr.floor, y0 + vy * t - (S.G * t * t) / 2);
      const k = Math.min(1, t / (st('turn') * T));
      climb.pitch = q0 * (1 - k);
      if (p.kind === 'edge' && t > T / 2) S.face = -d;
      if (S.pos.y <= S.scr.floor) break;
    }
    climb.pitch = 0;
    S.locked = false;
    yield* S.drop(0);
    phase('done');
    return false;
  }
  Object.assign(W, { claim, lostClaim, landClaim, settleX, check, release, giveUp });
}

// The moves' kit `K`: the page and what the moves call back, with the pet's own move now.
function addMoveKit(W) {
  const { S, climb, pet, st, clips, body, event, phase, giveUp, check, claim, lostClaim, landClaim, settleX, shutWall, release, owns, wins, screenNow, onFloor } = W;
  const K = { S, climb, pet, st, clips, body, event, phase, giveUp, check, claim, lostClaim, landClaim, settleX, shutWall, release,
    get own() { return W.own; }, owns, wins, screenNow, onFloor };
  const pawHook = makePawHook(K);
  K.pawHook = pawHook;
  const tailRig = st('tailRig') ? makeTailRig(K) : null;
  Object.assign(W, { K, pawHook, tailRig });
}

// The move run and the wrappers over the climb's members.
function addWrappers(W) {
  const { climb, S, o, clips, jumpClips, base, handles, gen, owns, family, pet, wins, screenNow, onFloor, rnd, busy, lowH, planScreen, wallPlan, upWay, downWay, lowLeaps, waysUp, refuse, claim, release, K, pawHook, tailRig } = W;
  // Runs one move, owning the pet while it lasts; answers whether it completed.
  function* runMove(plan, down) {
    if (W.own) release('restarted');
    const m = { task: gen(), plan: { ...plan }, phase: 'see', d: 0, screen: screenNow(), ride: 0, claimed: false, vel: { x: 0, y: 0 },
      last: null };
    if (plan.kind === 'edge') { const w = wins().find((x) => x.id === plan.winId); m.plan.x0 = w.x0; m.plan.x1 = w.x1; }
    W.own = m;
    W.lastPlan = m.plan;
    W.why = null;
    claim();
    climb.pawHook = pawHook;
    let ok = false;
    try {
      if (down) ok = yield* runDown(K, m);
      else if (plan.kind === 'edge') ok = yield* runKick(K, m);
      else if (plan.hop) ok = yield* runHop(K, m);
      else ok = yield* runUp(K, m);
    } finally {
      if (W.own === m) release('end');
    }
    return ok;
  }

  // ---- the wrappers ----
  climb.leapUpTargets = (aim) => (onFloor() ? waysUp(aim) : base.leapUpTargets(aim));
  climb.pickGap = (kind) => {
    if (!onFloor()) return base.pickGap(kind);
    const leaps = lowLeaps();
    const nearest = new Map();
    for (const g of leaps) {
      const was = nearest.get(g.id);
      if (!was || Math.abs(g.ox - S.pos.x) < Math.abs(was.ox - S.pos.x)) nearest.set(g.id, g);
    }
    const list = [...nearest.values()];
    for (const w of wins()) {
      if (nearest.has(w.id)) continue;
      const plan = wallPlan(w.id);
      if (plan.ok) list.push(upWay(plan));
    }
    if (!list.length) {
      if (wins().length) { const p = wallPlan(null); if (!p.ok) refuse(p.why); }
      return null;
    }
    return list[Math.floor(rnd() * list.length) % list.length];
  };
  climb.up = function* up(way, tag) {
    if (way && way.kind === 'wallrun' && !way.down) return yield* runMove(way.plan, false);
    return yield* base.up(way, tag);
  };
  climb.upTo = function* upTo(id, x, how) {
    if (!onFloor()) return yield* base.upTo(id, x, how);
    if (lowLeaps({ id, x }).some((g) => g.id === id)) { climb.noWay = false; return yield* base.upTo(id, x, how); }
    const plan = wallPlan(id, x);
    if (!plan.ok) { climb.noWay = true; refuse(plan.why, id); return false; }
    climb.noWay = false;
    yield* runMove(plan, false);
    return S.support.kind === 'win' && S.support.id === id;
  };
  if (o.down) {
    const wayDown = (id) => {
      if (S.support.kind !== 'win' || (id !== undefined && id !== null && id !== '' && S.support.id !== id)) return null;
      const plan = Plan.planDown({ pet, pos: S.pos, win: S.support.id, wins: wins(), screen: planScreen(), busy: busy(), lowH: lowH() });
      if (!plan.ok || plan.kind === 'edge') { refuse(plan.ok ? 'stay' : plan.why); return null; }
      return downWay(plan);
    };
    climb.gapFor = (id, opt) => wayDown(id) || base.gapFor(id, opt);
    climb.forcedFloorJump = () => wayDown() || base.forcedFloorJump();
    climb.down = function* down(way) {
      if (way && way.kind === 'wallrun' && way.down) return yield* runMove(way.plan, true);
      return yield* base.down(way);
    };
    handles.planOff = () => wayDown();
  }
  const jumpPhase = () => !!W.own && JUMP_PHASES.includes(W.own.phase);
  climb.jumpAllowed = (name) => base.jumpAllowed(name) || (owns() && (name === clips.catch || (jumpPhase() && jumpClips.includes(name))));
  climb.guard = (name) => {
    if (owns() && name === clips.catch && ['catch', 'push'].includes(W.own.phase)) return true;
    if (owns() && jumpPhase() && jumpClips.includes(name)) return true;
    return base.guard(name);
  };
  climb.runOk = () => owns() || !!(base.runOk && base.runOk());
  climb.cleanup = () => {
    if (W.own) release('replaced');
    base.cleanup();
  };
  climb.afterFrame = () => {
    base.afterFrame();
    if (W.own && W.own.task !== gen()) release('another task has her');
    if (tailRig) tailRig();
    if (W.own) {
      const dt = S.dt || 1 / 30;
      if (W.own.last) W.own.vel = { x: (S.pos.x - W.own.last.x) / dt, y: (S.pos.y - W.own.last.y) / dt };
      W.own.last = { x: S.pos.x, y: S.pos.y };
    }
  };
  handles.release = (w) => release(w);
  handles.planFor = (id, x) => wallPlan(id, x);
  S.log(`wall run: installed, ${family}, ${o.down ? 'up and down' : 'up only'}`);
}
