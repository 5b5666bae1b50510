// The Hoop on the page: to the ring's surface when it is not hers: down off the top she stands
// on, up a wall onto the top that carries the ring at the spot a jump fits from, or the way round
// a ring on a top with no room on her side. Reads H (climb's wall ways, the plans); adds stepDown,
// reach, upOnto, wayRound.
import { HOOP_CLIPS, footOf, LEVEL_PT } from './hoop.js';

export function installHoopWays(H) {
  const { S, climb, log, onWin, ownsThis, readyOnce, spanOn, plan } = H;

  // Down off the top she stands on, at its end the way she is going (towards x).
  function* stepDown(own, x) {
    const seg = (S.topSegments() || []).find((g) => g.id === S.support.id && S.pos.x >= g.a - 1 && S.pos.x <= g.b + 1);
    if (!seg) return false;
    const d = x >= S.pos.x ? 1 : -1;
    yield* S.walkTo(d > 0 ? seg.b - 0.8 * S.CAT_PX : seg.a + 0.8 * S.CAT_PX, HOOP_CLIPS.trot);
    if (!ownsThis(own)) return false;
    const way = climb.forcedFloorJump();
    if (!way) return false;
    log('way', { id: own.id, down: seg.id });
    yield* climb.down(way);
    return ownsThis(own) && !onWin();
  }

  // To the ring's surface: down to the floor, or up a wall onto the top that carries it, at a
  // spot on her side first (else the other) from which a jump fits. Answers whether she is there.
  function* reach(own, ring) {
    const foot = footOf(ring);
    if (!climb.wallWaysOnly || !climb.upTo) return false;
    readyOnce(own);
    if (Math.abs(foot - S.scr.floor) <= LEVEL_PT) return onWin() ? yield* stepDown(own, ring.x) : true;
    const seg = (S.topSegments() || []).find((g) => Math.abs(g.top - foot) <= LEVEL_PT && ring.x >= g.a && ring.x <= g.b);
    if (!seg) return false;
    if (onWin() && S.support.id !== seg.id && !(yield* stepDown(own, ring.x))) return false;
    const mine = S.pos.x <= ring.x ? 1 : -1;
    return yield* upOnto(own, ring, seg, [mine, -mine]);
  }

  // Up the wall onto the top `seg` at the spot from which a jump at the ring fits, the directions
  // tried in turn. Answers whether she is there.
  function* upOnto(own, ring, seg, dirs) {
    for (const dir of dirs) {
      const at = dir > 0 ? seg.a + 0.8 * S.CAT_PX : seg.b - 0.8 * S.CAT_PX;
      const p = plan(ring, dir, seg.top, false, spanOn(ring, seg.id, at), true);
      if (!p.plan) continue;
      const spot = Math.min(seg.b - 0.8 * S.CAT_PX, Math.max(seg.a + 0.8 * S.CAT_PX, p.plan.xr));
      log('way', { id: own.id, up: seg.id, x: Math.round(spot), dir });
      const ok = yield* climb.upTo(seg.id, spot);
      if (!ownsThis(own)) return false;
      if (ok && onWin() && S.support.id === seg.id) {
        S.pose = 'stand';
        return true;
      }
      return false;
    }
    return false;
  }

  // The way round: on a window top with no room on her side of the ring, down off the end behind
  // her and up the wall again beyond the ring, when a jump back from there fits. Answers whether
  // she stands beyond it.
  function* wayRound(own, ring, dir) {
    if (!onWin() || !climb.wallWaysOnly || !climb.upTo || !climb.forcedFloorJump || !climb.down) return false;
    const seg = (S.topSegments() || []).find((g) => g.id === S.support.id && S.pos.x >= g.a - 1 && S.pos.x <= g.b + 1);
    if (!seg || ring.x <= seg.a || ring.x >= seg.b) return false;
    const at = dir > 0 ? seg.b - 0.8 * S.CAT_PX : seg.a + 0.8 * S.CAT_PX;
    if (!plan(ring, -dir, seg.top, false, spanOn(ring, seg.id, at), true).plan) return false;
    log('round', { id: own.id, top: seg.id, dir: -dir });
    readyOnce(own);
    if (!(yield* stepDown(own, dir > 0 ? seg.a - 1 : seg.b + 1))) return false;
    if (!(yield* upOnto(own, ring, seg, [-dir]))) return false;
    return (S.pos.x - ring.x) * dir > 0;
  }

  Object.assign(H, { stepDown, reach, upOnto, wayRound });
}
