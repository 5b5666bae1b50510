// Small pieces the flock pages share: their random source, paths smoothed by corner cutting, and
// the stage's windows turned into the flock frame (points from the frame's top-left, y down).

// Mulberry32: a seeded source for tests; without a seed the system's own.
export function randomSource(seed) {
  if (seed === undefined || seed === null || !Number.isFinite(Number(seed))) return Math.random;
  let a = Number(seed) >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const clamp = (x, a, b) => Math.min(b, Math.max(a, x));
export const smoothstep = (x) => { const c = clamp(x, 0, 1); return c * c * (3 - 2 * c); };
export const finite = (v) => typeof v === 'number' && Number.isFinite(v);

// Chaikin corner cutting: each round replaces every segment by its points at 1/4 and 3/4.
export function chaikin(points, rounds = 5) {
  let P = points.map((p) => ({ x: p.x, y: p.y }));
  for (let r = 0; r < rounds && P.length > 2; r++) {
    const out = [P[0]];
    for (let i = 0; i < P.length - 1; i++) {
      const a = P[i], b = P[i + 1];
      out.push({ x: 0.75 * a.x + 0.25 * b.x, y: 0.75 * a.y + 0.25 * b.y });
      out.push({ x: 0.25 * a.x + 0.75 * b.x, y: 0.25 * a.y + 0.75 * b.y });
    }
    out.push(P[P.length - 1]);
    P = out;
  }
  return P;
}

// A path: its points, their cumulative lengths and its length.
export function pathOf(points) {
  const L = [0];
  for (let i = 1; i < points.length; i++) L.push(L[i - 1] + Math.hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
  return { P: points, L, len: L[L.length - 1] };
}

// The point at distance d along a path, clamped to its ends.
export function along(path, d) {
  const { P, L } = path;
  if (!(d > 0)) return { x: P[0].x, y: P[0].y };
  if (d >= path.len) return { x: P[P.length - 1].x, y: P[P.length - 1].y };
  let lo = 0, hi = L.length - 1;
  while (hi - lo > 1) { const m = (lo + hi) >> 1; if (L[m] <= d) lo = m; else hi = m; }
  const s = (d - L[lo]) / ((L[hi] - L[lo]) || 1);
  return { x: P[lo].x + (P[hi].x - P[lo].x) * s, y: P[lo].y + (P[hi].y - P[lo].y) * s };
}

// Stage windows (page points, y up) in the flock frame; bad ones are left out.
export function frameWindows(list, H) {
  const out = [];
  (Array.isArray(list) ? list : []).forEach((w, index) => {
    if (!w || typeof w !== 'object') return;
    const { x0, x1, top, bottom } = w;
    if (![x0, x1, top, bottom].every(finite) || !(x1 > x0) || !(top > bottom)) return;
    out.push({ id: w.id, index, x: x0, y: H - top, w: x1 - x0, h: top - bottom });
  });
  return out;
}

// Cuts [lo, hi] by the given intervals; returns the pieces left.
export function cutStretch(lo, hi, cuts) {
  let pieces = hi > lo ? [[lo, hi]] : [];
  for (const [a, b] of cuts) {
    const next = [];
    for (const [p, q] of pieces) {
      if (b <= p || a >= q) { next.push([p, q]); continue; }
      if (a > p) next.push([p, a]);
      if (b < q) next.push([b, q]);
    }
    pieces = next;
  }
  return pieces;
}

// The size word of the page's address.
export function sizeWord(search) {
  try { return new URLSearchParams(search).get('size') || ''; } catch { return ''; }
}
