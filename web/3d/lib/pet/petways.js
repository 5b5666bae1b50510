// The ways on and off windows: the climb library and what installs over its climb object, in this
// order, each wrapper keeping the member it replaces: the climb, the move rules (a variant's
// `ways.moveRules`), the page's run rule, the Hoop (`ways.hoop`), the wall run (`ways.wallRun`).
// A variant without `ways` gets the move rules and the wall run.
// CLIMB_S and MOVE_S are the accessor objects the page hands them: read live through getters.
import * as C from '../core/petcore.js';
import { installClimb } from '../climb/climb.js';
import { makeGaitBlend } from '../core/gait-blend.js';
import { installMoveRules } from '../climb/move-rules.js';
import { installWallRun } from '../wallrun/wallrun.js';
import { installHoop } from '../hoop/hoop-page.js';

const { LIFE_YAW, TILT, G, HOLD_UP } = C;

export function climbAccess(P) {
  const { S, CAT_PX, U, log, post, model, holder, mixer } = P;
  return {
    CAT_PX, G, LIFE_YAW, TILT, U, holdUp: HOLD_UP, levelZ: (y) => P.layers.levelZ(y), log, post, model, holder, mixer,
    act: (n) => P.clipAction(n), scr: S.scr, pos: S.pos, play: P.play, once: P.once, wait: P.wait, walkTo: P.walkTo,
    turnTo: P.turnTo, halt: P.halt, toStand: P.toStand, drop: P.drop,
    rnd: () => P.rnd(), floorBounds: P.floorBounds, topSegments: P.segs, winById: P.winById, rawBounds: P.rawBounds, walkRange: P.walkRange, wins: () => S.wins, apart: window.apart || null,
    get face() { return S.face; }, set face(v) { S.face = v; },
    get pose() { return S.pose; }, set pose(v) { P.setPose(v); },
    get support() { return S.support; }, set support(v) { S.support = v; },
    get locked() { return S.locked; }, set locked(v) { S.locked = v; },
    get clock() { return S.clock; }, get dt() { return S.dt; }, get task() { return { label: P.tasks.label, gen: P.tasks.gen }; },
    set ledgeSince(v) { S.ledgeSince = v; }, get box() { return S.box; },
  };
}

// CLIMB_S's members and what the move rules and the Hoop read besides.
export function moveAccess(P, CLIMB_S) {
  const { S } = P;
  const M = Object.create(null);
  Object.defineProperties(M, Object.getOwnPropertyDescriptors(CLIMB_S));
  return Object.defineProperties(M, Object.getOwnPropertyDescriptors({
    petId: P.pet.pet || P.V.id, run: P.run, free: () => P.free(), speedOf: (n) => (P.SPEED[n] || 0) * P.U,
    clipName: (n) => P.table.clipOf(n) || null, clipAct: (n) => P.clipAction(n),
    get cur() { return S.curName || ''; }, get rect() { return S.box; },
    blocked: () => P.inChill() || document.hidden || S.press.down || !!S.carry || !!S.quiet,
    // the floor past a screen side is open to the running task (no arguments: closed again)
    openEdge: (lo, hi) => {
      S.open = lo === undefined ? null : { side: lo < S.scr.left ? -1 : 1, task: P.tasks.gen, lo, hi };
    },
  }));
}

// Every four-legged page but one with ways of its own: the wall run is the way up and down.
const QUADRUPED_WAYS = {
  moveRules: (climb, S) => installMoveRules(climb, S),
  hoop: (climb, S) => installHoop(climb, S),
  wallRun: (climb, opts, P) => installWallRun(climb, P.MOVE_S, opts),
};

export function installWays(P) {
  const ways = P.V.ways || QUADRUPED_WAYS;
  const CLIMB_S = climbAccess(P);
  const climb = installClimb(CLIMB_S);
  P.climb = climb;
  const MOVE_S = moveAccess(P, CLIMB_S);
  Object.assign(P, { CLIMB_S, MOVE_S });
  if (ways.moveRules) P.moveRules = ways.moveRules(climb, MOVE_S, P);
  // no page runs yet: the run clips stay off
  climb.runOk = () => false;
  if (ways.hoop) P.hoop = ways.hoop(climb, MOVE_S, P);
  // the Hoop brings its own gait change; until a page has it, the shared one serves the wall run
  if (!climb.gaitBlend) climb.gaitBlend = makeGaitBlend(MOVE_S);
  if (ways.wallRun) P.wallRun = ways.wallRun(climb, { wins: () => P.S.wins, pet: P.pet }, P);
  return climb;
}
