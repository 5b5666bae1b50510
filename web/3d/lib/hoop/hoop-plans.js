// The Hoop on the page: the planner (hoop.js) asked about her and the ring as she stands: the
// stretch of her surface the other hoops leave her, her speeds, the plan for a ring or a group of
// close rings, a still spring planned again for the spot she stands on, a drawn way that fits as
// well, and the plan for rolling on from a landing. Reads H (the page S, the hoop state); adds
// spanOn, span, speeds, jumpArgs, plan, beyond, still, fromSpot, mixed, rollPlan, tooNear, flightOf.
import { HOOP_CLIPS, ringsOf, jumpMoments, planWays, STEEP, planLevel, wallCut, pushTol, planSpot, mixWays, planRoll, runOnFrom, closeFlight, footOf, LEVEL_PT, RUN } from './hoop.js';

export function installHoopPlans(H) {
  const { S, st, log, onWin, surfY, height, len, pad, fit, tail, br, clipName, jumpClip } = H;

  // The stretch of a surface she may use for this ring: a window top (by id) or the floor (null),
  // the other hoops on it walling it; [lo, hi].
  // Its ends that no hoop walls come back as `open` [left, right] (on a window: where its ends
  // lie, `ends`).
  function spanOn(ring, winId, x) {
    let lo; let hi; let gy = S.scr.floor;
    let ends = null;
    if (winId !== null && winId !== undefined) {
      const seg = (S.topSegments() || []).find((g) => g.id === winId && x >= g.a - 1 && x <= g.b + 1);
      if (!seg) return Object.assign([x, x], { open: [false, false], ends: null });
      gy = seg.top;
      ends = [seg.a, seg.b];
      lo = Math.max(seg.a, S.scr.left ?? seg.a) + 0.4 * S.CAT_PX;
      hi = Math.min(seg.b, S.scr.right ?? seg.b) - 0.4 * S.CAT_PX;
    } else [lo, hi] = S.floorBounds();
    const open = [true, true];
    for (const w of st.walls) {
      if (ringsOf(ring).some((r) => Math.abs(w.x - r.x) <= 1) || Math.abs(w.foot - gy) > 3) continue;
      if (w.x < ring.x) { lo = Math.max(lo, w.x + pad(w)); open[0] = false; } else { hi = Math.min(hi, w.x - pad(w)); open[1] = false; }
    }
    return Object.assign([lo, hi], { open, ends });
  }
  const span = (ring) => spanOn(ring, onWin() ? S.support.id : null, S.pos.x);

  function speeds() {
    const run = clipName(HOOP_CLIPS.run) ? S.speedOf(HOOP_CLIPS.run) * RUN.groundK : 0;
    const trot = clipName(HOOP_CLIPS.trot) ? S.speedOf(HOOP_CLIPS.trot) * RUN.groundK : 0;
    const vRun = run > 0 ? run : trot > 0 ? trot : 2.5 * S.CAT_PX;
    return { vRun, vTrot: trot > 0 ? trot : vRun / 2 };
  }

  // What the planner is told of her and the ring, for a jump in dir from the surface at gy.
  const jumpArgs = (ring, dir, gy) => ({ ring, dir, gy, H: height(), breed: br, fit, tail });

  // level: also past a screen side or down past the window's end when the surface has no room;
  // 'steep': the steep springs.
  function plan(ring, dir, gy, flourish, sp = span(ring), level = false) {
    const J = jumpClip() ? jumpMoments(S.clipAct(jumpClip()) ? S.clipAct(jumpClip()).getClip().duration : null) : null;
    const { vRun, vTrot } = speeds();
    const a = { ...jumpArgs(ring, dir, gy), flourish };
    const env = { G: S.G, vRun, vTrot, J };
    const r = level === 'steep' ? planWays(a, sp, env, { ways: STEEP }) : level ? planLevel(a, sp, env, beyond(sp, dir)) : planWays(a, sp, env);
    return { ...r, J, vRun, vTrot, span: sp };
  }

  // What lies past the surface's ends: on the floor the sides the page can open; on a window top
  // the floor below the end she faces, when no hoop walls that end.
  function beyond(sp, dir) {
    if (!sp.ends) return { open: S.openEdge ? sp.open : [false, false] };
    if (!sp.open[dir > 0 ? 1 : 0]) return {};
    const dropAt = dir > 0 ? sp.ends[1] : sp.ends[0];
    const fb = S.floorBounds();
    return { down: { landSpan: wallCut(fb[0], fb[1], dropAt, S.scr.floor, st.walls, pad), dropAt, landGy: S.scr.floor } };
  }


  const still = (p) => p.way.up === 'still' && !p.plan.down;

  // A still spring planned again for the exact spot she stands on, when she is off its mark by
  // more than its push tolerance; else the plan as it was.
  function fromSpot(own, ring, dir, gy, p) {
    if (Math.abs(S.pos.x - p.plan.xr) <= pushTol(p.plan.arc.vx)) return p;
    const a = jumpArgs(ring, dir, gy);
    const r = planSpot(a, S.pos.x, p.span, { G: S.G, vRun: p.vRun, vTrot: p.vTrot, J: p.J });
    if (!r.plan) return p;
    log('spot', { id: own.id, x: Math.round(S.pos.x), early: r.way.early, k: r.way.k, take: Math.round(r.plan.arc.x0), land: Math.round(r.plan.arc.x1) });
    return { ...r, J: p.J, vRun: p.vRun, vTrot: p.vTrot, span: p.span };
  }

  // The drawn one of the ways that fit as well as plan p (the task drew own.mix for this ring);
  // rollX: rolling on from there.
  function mixed(own, p, ring, dir, gy, rollX = null) {
    if (own.mix === null || own.mix === undefined) return p;
    const a = jumpArgs(ring, dir, gy);
    const list = mixWays(a, p.span, { G: S.G, vRun: p.vRun, vTrot: p.vTrot, J: p.J }, p, rollX === null ? null : { x: rollX });
    if (list.length < 2) return p;
    const r = list[Math.min(list.length - 1, Math.floor(own.mix * list.length))];
    log('mix', { id: own.id, way: r.way.name, of: list.map((q) => q.way.name) });
    return { ...r, J: p.J, vRun: p.vRun, vTrot: p.vTrot, span: p.span };
  }

  function rollPlan(ring, dir) {
    const J = jumpClip() ? jumpMoments(S.clipAct(jumpClip()) ? S.clipAct(jumpClip()).getClip().duration : null) : null;
    const { vRun, vTrot } = speeds();
    const a = jumpArgs(ring, dir, surfY());
    const sp = span(ring);
    return { ...planRoll(a, S.pos.x, sp, { G: S.G, vRun, vTrot, J }), J, vRun, vTrot, span: sp };
  }

  // Whether she could not run on into `next` from where the jump of plan p leaves her: its
  // landing, the rolling carry and half a body length on.
  function tooNear(p, next, d) {
    const from = runOnFrom(p.plan, d, p.vTrot);
    return !planRoll(jumpArgs(next, d, surfY()), from, span(next), { G: S.G, vRun: p.vRun, vTrot: p.vTrot, J: p.J }).plan;
  }

  // The flight for ring i of the order's rings (rings in one flight when they are close).
  function flightOf(own, rings, i) {
    const gy = surfY();
    const d = S.pos.x <= rings[i].x ? 1 : -1;
    if (Math.abs(footOf(rings[i]) - gy) > LEVEL_PT || (own.roll && own.roll.d !== d)) return { ring: rings[i], n: 1 };
    const f = closeFlight(rings, i, {
      x: S.pos.x, gy, walls: st.walls, len: len(), floor: !onWin(), together: own.order.together,
      plan: (g) => (own.roll && g.rings ? rollPlan(g, d) : plan(g, d, gy, false, span(g), true)), tooNear,
    });
    if (f.why) log('group', { id: own.id, why: f.why, rings: ringsOf(f.ring).map((r) => Math.round(r.x)), n: f.n, roll: !!own.roll });
    return f;
  }

  Object.assign(H, { spanOn, span, speeds, jumpArgs, plan, beyond, still, fromSpot, mixed, rollPlan, tooNear, flightOf });
}
