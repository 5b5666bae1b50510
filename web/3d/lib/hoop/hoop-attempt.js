// The Hoop on the page: one try at one ring: rolling on from the last landing where it fits, to the
// ring's surface, the plan (a way round, the steep springs, a drawn way), back to the run-up mark,
// the set and the jump; the visible no and the shake after a clipped ring. Reads H (plans, ways,
// the run); adds attempt, visibleNo, shake.
import { HOOP_CLIPS, pushTol, footOf, LEVEL_PT, RUN, WHY } from './hoop.js';

const NEAR_MARK = 8;
const SHAKE = Object.freeze({ s: 0.7, hz: 6, amp: 0.07 });

export function installHoopAttempt(H) {
  const { S, climb, log, surfY, petId, clipName, ownsThis, readyOnce, wait, span, plan, still, fromSpot, mixed, rollPlan, reach, wayRound, runAndFly, runOut } = H;

  // One try at one ring: 'jumped', 'clipped' or 'refused'. round: the way round was taken already.
  function* attempt(own, ring, clip, round = false) {
    const roll = own.roll;
    own.roll = null;
    if (roll) {
      // still trotting on from the last landing: the jump without a stop when it fits ahead of her
      let r = (S.pos.x - ring.x) * roll.d < 0 ? rollPlan(ring, roll.d) : null;
      if (r && r.plan) {
        if (!ring.rings) r = mixed(own, r, ring, roll.d, surfY(), S.pos.x);
        log('roll', { id: own.id, way: r.way.name, x: Math.round(S.pos.x), take: Math.round(r.plan.arc.x0), land: Math.round(r.plan.arc.x1), stop: Math.round(r.plan.xe) });
        return yield* runAndFly(own, ring, r.plan, r, roll.d, surfY(), false, roll.v);
      }
      yield* runOut(own, roll.q, roll.d, roll.v * own.pace, own.pace);
      if (!ownsThis(own)) return 'refused';
    }
    if (Math.abs(footOf(ring) - surfY()) > LEVEL_PT && !(yield* reach(own, ring))) {
      if (ownsThis(own)) log('refuse', { id: own.id, why: 'could not get to the ring\'s surface' });
      return 'refused';
    }
    const gy = surfY();
    const dir = S.pos.x <= ring.x ? 1 : -1;
    let p = plan(ring, dir, gy, own.order.level === 'flourish', span(ring), true);
    if (!p.plan && p.why === WHY.room && !round) {
      if (yield* wayRound(own, ring, dir)) return yield* attempt(own, ring, clip, true);
      if (!ownsThis(own)) return 'refused';
      // she may have left the top on the way: whatever the way left her, plan from where she is
      if (Math.abs(surfY() - gy) > 1) return yield* attempt(own, ring, clip, true);
    }
    if (!p.plan) p = orSteep(p, ring, dir, gy);
    if (!p.plan) {
      log('refuse', { id: own.id, why: p.why, room: p.room ? Math.round(p.room) : undefined, span: p.span.map(Math.round) });
      yield* visibleNo(own);
      return 'refused';
    }
    if (!clip && !round && !ring.rings && !p.open && !p.plan.down && !p.way.pitched && !still(p)) p = mixed(own, p, ring, dir, gy);
    const pl = p.plan;
    log('plan', { id: own.id, way: p.way.name, dir, mark: Math.round(pl.xr), take: Math.round(pl.arc.x0), land: Math.round(pl.arc.x1), stop: Math.round(pl.xe),
      apex: Math.round(pl.arc.apex), vx: Math.round(pl.arc.vx), T: Number(pl.arc.T.toFixed(3)), margin: Number(pl.arc.margin.toFixed(1)), tuck: p.tuck,
      open: p.open ? p.open.side : undefined, down: pl.down ? (pl.down.flight ? 'flight' : 'run-out') : undefined });
    // the floor past a screen side, for this task only (the side's test is where lo lies)
    if (p.open) S.openEdge(p.open.side < 0 ? Math.min(p.open.lo, S.scr.left - 0.5) : p.open.lo, p.open.hi);
    readyOnce(own);
    // a spring from where she stands whose mark is near: from the very spot she stands on
    if (still(p) && Math.abs(S.pos.x - pl.xr) <= pl.body.len) {
      yield* S.turnTo(dir);
      yield* S.toStand();
      yield* S.halt();
      if (!ownsThis(own)) return 'refused';
      p = fromSpot(own, ring, dir, gy, p);
    }
    // back to the run-up mark (a spring from where she stands: within its push tolerance)
    const near = (pp) => (still(pp) ? pushTol(pp.plan.arc.vx) : NEAR_MARK);
    if (Math.abs(S.pos.x - p.plan.xr) > near(p)) {
      const to = p.plan.xr;
      yield* S.walkTo(to, Math.abs(S.pos.x - to) > pl.body.len ? HOOP_CLIPS.trot : HOOP_CLIPS.walk);
      if (!ownsThis(own)) return 'refused';
      // where a walk stops depends on her frames: one that left her short of a still spring's
      // mark goes on at the walk, so she springs from the mark and not from further back (which
      // would land her further on, where a next ring may leave no room to run on)
      if (still(p) && Math.sign(to - S.pos.x) === S.face && Math.abs(S.pos.x - to) > near(p)) {
        yield* S.walkTo(to, HOOP_CLIPS.walk);
        if (!ownsThis(own)) return 'refused';
      }
      if (still(p)) p = fromSpot(own, ring, dir, gy, p);
      // within 8 points it counts as there (a still spring no spot plan fits takes off from there)
      if (Math.abs(S.pos.x - p.plan.xr) > NEAR_MARK) {
        const d2 = S.pos.x <= ring.x ? 1 : -1;
        p = orSteep(plan(ring, d2, gy, false, span(ring), true), ring, d2, gy);
        if (!p.plan || Math.abs(S.pos.x - p.plan.xr) > pl.body.len) {
          log('refuse', { id: own.id, why: 'held short of the run-up', x: Math.round(S.pos.x), mark: Math.round(pl.xr) });
          return 'refused';
        }
        if (still(p)) p = fromSpot(own, ring, d2, gy, p);
        if (p.open) S.openEdge(p.open.side < 0 ? Math.min(p.open.lo, S.scr.left - 0.5) : p.open.lo, p.open.hi);
      }
    }
    const q = p.plan;
    const d = S.pos.x <= ring.x ? 1 : -1;
    // the set
    yield* S.turnTo(d);
    yield* S.toStand();
    yield* S.halt();
    if (!ownsThis(own)) return 'refused';
    own.phase = 'ready';
    while (Date.now() < own.order.at) { if (!ownsThis(own)) return 'refused'; yield; }
    const pace = own.pace;
    const setClip = HOOP_CLIPS.set.find((n) => clipName(n));
    if (petId.startsWith('cat-') && setClip) S.play(setClip, 0.15, pace);
    if (!(yield* wait(own, RUN.setS / pace))) return 'refused';
    own.phase = 'jump';
    log('run', { id: own.id, from: Math.round(S.pos.x), way: p.way.name });
    // a jump down is never clipped: a skid would hold her in the air past the window's end
    return yield* runAndFly(own, ring, q, p, d, gy, clip && !q.down && !ring.rings);
  }


  // where no level way fits, the steep springs, her body turned with the arc
  function orSteep(p, ring, dir, gy) {
    if (p.plan) return p;
    const steep = plan(ring, dir, gy, false, span(ring), 'steep');
    return steep.plan ? steep : p;
  }

  function* visibleNo(own) {
    if (clipName(HOOP_CLIPS.no)) S.play(HOOP_CLIPS.no, 0.3);
    yield* wait(own, 1.2);
    yield* S.halt();
  }

  function* shake(own) {
    let t = 0;
    while (t < SHAKE.s && ownsThis(own)) {
      climb.pitch = SHAKE.amp * (1 - t / SHAKE.s) * Math.sin(2 * Math.PI * SHAKE.hz * t);
      yield;
      t += S.dt;
    }
    climb.pitch = 0;
  }

  Object.assign(H, { attempt, visibleNo, shake });
}
