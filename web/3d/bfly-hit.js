// The butterfly pages' press box: the square, in page points, round the resting butterfly nearest
// the pointer, wholly inside its pick-up circle. A plain script (global `BflyHit`) for the pages,
// the module's exports under node.
(function (root) {
  'use strict';

  const REACH = 0.7;
  const HALF = REACH / Math.SQRT2;
  const num = (v) => typeof v === 'number' && Number.isFinite(v);

  // flies: [{x, y, state, cur, shown}] in the flock frame (y down); ptr: [x, y] there. The box is
  // [x0, x1, y0, y1] in page points (y up), whole points rounded inward; null when none rests.
  function grabBox(flies, ptr, S, H) {
    if (!Array.isArray(flies) || !Array.isArray(ptr) || ptr.length < 2 || !num(ptr[0]) || !num(ptr[1])) return null;
    if (!(num(S) && S > 0) || !num(H)) return null;
    let best = null, bestD = Infinity;
    for (const f of flies) {
      if (!f || !f.shown || f.cur || f.state !== 'rest' || !num(f.x) || !num(f.y)) continue;
      const d = Math.hypot(f.x - ptr[0], f.y - ptr[1]);
      if (d < bestD) { best = f; bestD = d; }
    }
    if (!best) return null;
    const h = S * HALF, y = H - best.y;
    return [Math.ceil(best.x - h), Math.floor(best.x + h), Math.ceil(y - h), Math.floor(y + h)];
  }

  const BflyHit = Object.freeze({ REACH, HALF, grabBox });
  if (typeof module === 'object' && module && module.exports) module.exports = BflyHit;
  else root.BflyHit = BflyHit;
})(typeof window !== 'undefined' ? window : this);
