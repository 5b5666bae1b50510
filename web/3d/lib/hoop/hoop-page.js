// The Hoop on a pet page: the stage's hoop orders at `hoopOrder`, and the running jump through a
// ring on a gravity arc. The planner is hoop.js (pure, no page); the page's part is built on one
// hoop object H (hoop-state.js) that the modules fill in, in this order: the plans
// (hoop-plans.js), the ways to a ring's surface (hoop-ways.js), the jump (hoop-run.js), one try at
// a ring (hoop-attempt.js), the orders and their task (hoop-orders.js). installHoop wraps the climb
// object's jumpAllowed, runOk, guard, cleanup and afterFrame, and adds hoopOwns, hoopWall and
// gaitBlend; it answers the page's hoop reading (also at window.__hoop).
import { HOOP_CLIPS, wallCut, num } from './hoop.js';
import { makeHoopState } from './hoop-state.js';
import { installHoopPlans } from './hoop-plans.js';
import { installHoopWays } from './hoop-ways.js';
import { installHoopRun } from './hoop-run.js';
import { installHoopAttempt } from './hoop-attempt.js';
import { installHoopOrders } from './hoop-orders.js';

export function installHoop(climb, S) {
  const H = makeHoopState(climb, S);
  installHoopPlans(H);
  installHoopWays(H);
  installHoopRun(H);
  installHoopAttempt(H);
  installHoopOrders(H);
  const { st, owns, surfY, pad, blend, clipName, taskNow, finish, sample, tryPending, onMessage, height } = H;

  // ---- the members it adds and wraps ----
  climb.hoopOwns = owns;
  climb.hoopWall = (a, b, c) => {
    if (owns()) return Array.isArray(a) ? a : [a, b];
    if (Array.isArray(a)) return wallCut(a[0], a[1], S.pos.x, num(b) ? b : surfY(), st.walls, pad);
    if (!num(a) || !num(b)) return [a, b];
    return wallCut(a, b, num(c) ? c : S.pos.x, surfY(), st.walls, pad);
  };
  climb.gaitBlend = blend;
  const oldJump = climb.jumpAllowed;
  climb.jumpAllowed = (n) => oldJump(n) || (typeof n === 'string' && n.startsWith('Jump') && owns());
  const oldRun = climb.runOk;
  climb.runOk = () => owns() || !!(oldRun && oldRun());
  if (typeof climb.guard === 'function') {
    const oldGuard = climb.guard;
    const running = () => [HOOP_CLIPS.jumpCat, HOOP_CLIPS.jumpDog, clipName(HOOP_CLIPS.jumpCat), clipName(HOOP_CLIPS.jumpDog)];
    climb.guard = (n) => {
      if (owns() && st.own.phase === 'jump' && running().includes(n)) return true;
      if (owns() && (n === HOOP_CLIPS.run || n === clipName(HOOP_CLIPS.run))) return true;
      return oldGuard(n);
    };
  }
  const oldCleanup = climb.cleanup;
  climb.cleanup = () => {
    if (st.own) finish(st.own, 'refused', `replaced by ${taskNow().label || 'another task'}`);
    oldCleanup();
  };
  const oldAfter = climb.afterFrame;
  climb.afterFrame = () => {
    oldAfter();
    sample();
    const o = st.own;
    if (o && !owns()) finish(o, 'refused', 'another task has her');
    else if (o && (o.scr.floor !== S.scr.floor || o.scr.w !== S.scr.w || o.scr.h !== S.scr.h)) finish(o, 'refused', 'the screen changed');
    tryPending();
  };

  if (typeof window !== 'undefined') window.hoopOrder = (m) => { try { onMessage(m); } catch (e) { S.log(`hoop: error ${e.message}`); } };
  S.log('hoop: installed');
  const info = {
    get own() { return st.own ? { id: st.own.id, phase: st.own.phase, jumped: st.own.jumped } : null; },
    get pending() { return st.pending ? st.pending.order.id : null; },
    get walls() { return st.walls.map((w) => ({ ...w })); },
    get events() { return st.events.slice(); },
    get samples() { return st.heights.length; },
    // a height held in place of her samples' (null: hers again): a way that fits only a narrow
    // stretch must be planned with the height it was laid out for
    hold(h) { st.held = typeof h === 'number' && Number.isFinite(h) && h > 0 ? h : null; },
    height, onMessage,
  };
  if (typeof window !== 'undefined') window.__hoop = info;
  return info;
}
