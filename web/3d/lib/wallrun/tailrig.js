// A tail of a few bones as damped springs in the screen's plane on a moving pivot (the lion's, in
// the wall run): swung by the root's sudden pushes and stops, held in a shape per phase of the
// move, faded in at a move's start and back to the clip at its end, and kept out of the floor and
// the window. Pure: world angles in radians in the screen's plane, points and seconds; the page
// reads the clip's pose and turns the bones to the angles answered.

export const TAIL = Object.freeze({
  hz: [2.6, 2.2, 1.9, 1.7], zeta: 0.7, throw: 0.35, settle: 0.15, most: 1.1, fade: 0.35, shapeT: 0.25, dtMax: 0.1,
  stepHz: 240, G: 2600, clear: 0.1, holdDeg: 30, over: 15, under: 25, tuft: 1.7,
});

// Degrees off the line of the back toward the belly, root to tip, and the phases each is held in.
export const SHAPES = Object.freeze({
  crouch: { deg: [35, 50, 60, 55], phases: ['coil'] },
  air: { deg: [0, 5, 10, 5], phases: ['spring', 'flight', 'drop'] },
  stand: { deg: [40, 55, 60, 45], phases: ['touch', 'land', 'settle', 'runout'] },
  wall: { deg: [6, 8, 10, 8], throw: 0.12, phases: ['plant', 'wall', 'catch', 'push', 'over', 'descend'] },
});
export const shapeOf = (phase) => Object.keys(SHAPES).find((k) => SHAPES[k].phases.includes(phase)) || null;
// phases where the tail keeps `clear` of the floor
export const CLEAR_PHASES = Object.freeze(['runup', 'plant', 'wall']);

const RAD = Math.PI / 180;
export const wrap = (a) => Math.atan2(Math.sin(a), Math.cos(a));
const clamp = (v, a, b) => Math.max(a, Math.min(b, v));
const smooth = (u) => { const w = clamp(u, 0, 1); return w * w * (3 - 2 * w); };

export function newTail() {
  return { th: null, om: null, wt: 0, sw: 0, shape: null, from: null, to: null, u: 1, root: null, v: null, acc: [0, 0], lp: [0, 0], restPrev: null };
}

// The bone ends from the root along world angles and lengths.
export function jointsOf(root, angles, lens) {
  const ps = [root.slice()];
  angles.forEach((a, i) => { const p = ps[i]; ps.push([p[0] + lens[i] * Math.cos(a), p[1] + lens[i] * Math.sin(a)]); });
  return ps;
}

// Turns each bone, root to tip, by the least angle that takes its end out of the floor (y under
// `floor`) and the window (past x `wall.x` the way `wall.d` points, under `wall.top`), never
// sweeping it down through the floor. With `over` {back, belly, deg}, a bone the floor would turn
// more than deg over the back stops there and the bones before it are raised toward that line
// instead, nearest first (a tail lies along the floor by bending at its root, not its tip); when
// even that leaves it under the floor, the floor wins. Answers the new angles.
export function keepOut(root, angles, lens, { floor = -Infinity, wall = null, over = null } = {}) {
  const under = (p, t = 1e-6) => p[1] < floor - t;
  const inWin = (p, t = 1e-6) => !!wall && wall.d * (p[0] - wall.x) > t && p[1] < wall.top - t;
  const out = angles.slice();
  const limit = over ? over.back - over.belly * over.deg * RAD : 0;
  const pastLimit = (a) => !!over && over.belly * wrap(a - over.back) < -over.deg * RAD - 1e-9;
  for (let i = 0; i < out.length; i++) {
    const j = jointsOf(root, out.slice(0, i), lens)[i];
    const L = lens[i];
    const end = (a) => [j[0] + L * Math.cos(a), j[1] + L * Math.sin(a)];
    const e0 = end(out[i]);
    if ((under(e0) || inWin(e0)) && L > 1e-6) {
      const cands = [];
      const onY = (Y) => { const s = (Y - j[1]) / L; if (Math.abs(s) <= 1) cands.push(Math.asin(s), Math.PI - Math.asin(s)); };
      const onX = (X) => { const c = (X - j[0]) / L; if (Math.abs(c) <= 1) cands.push(Math.acos(c), -Math.acos(c)); };
      if (Number.isFinite(floor)) onY(floor);
      if (wall) { onX(wall.x); if (Number.isFinite(wall.top)) onY(wall.top); }
      // a way out whose sweep dips under the floor (from over it) is no way out
      const sweepOk = (d) => under(e0) || ![1, 2, 3, 4, 5, 6, 7].some((k) => under(end(out[i] + (d * k) / 8), 1e-3));
      let best = null;
      for (const a of cands) {
        const d = wrap(a - out[i]);
        const p = end(a);
        if (under(p, 1e-3) || inWin(p, 1e-3) || !sweepOk(d)) continue;
        if (best === null || Math.abs(d) < Math.abs(best)) best = d;
      }
      if (best !== null && i > 0 && under(e0) && pastLimit(out[i] + best)) {
        const raised = raiseBefore(root, out, lens, i, over, limit, floor, (p) => under(p, 1e-3) || inWin(p, 1e-3));
        if (raised) { raised.forEach((a, k) => { out[k] = a; }); continue; }
      }
      if (best !== null) out[i] += best;
    }
  }
  return out;
}

// Bone i held at the angle `limit`, the bones before it (nearest first) turned toward that angle
// as far as needed to lift its end onto `floor`; null when they cannot, or a joint would be bad.
function raiseBefore(root, angles, lens, i, over, limit, floor, bad) {
  const out = angles.slice();
  out[i] = limit;
  const endY = () => jointsOf(root, out.slice(0, i + 1), lens)[i + 1][1];
  for (let p = i - 1; p >= 0 && endY() < floor - 1e-9; p--) {
    const a0 = out[p];
    const span = wrap(limit - a0);
    // only a bone on the belly's side of that line is raised by turning toward it
    if (over.belly * span > 0) continue;
    out[p] = a0 + span;
    if (endY() < floor) continue;
    // the least share of the turn that lifts it enough
    let lo = 0;
    let hi = 1;
    for (let k = 0; k < 30; k++) {
      const mid = (lo + hi) / 2;
      out[p] = a0 + span * mid;
      if (endY() >= floor) hi = mid; else lo = mid;
    }
    out[p] = a0 + span * hi;
  }
  if (endY() < floor - 1e-6) return null;
  return jointsOf(root, out.slice(0, i + 1), lens).slice(1).some((q) => bad(q)) ? null : out;
}

// One frame. inp: {dt, slow, moving, phase, root [x, y], back (the back line's world angle, toward
// the tail), belly (+1 when turning the back line counter-clockwise goes toward the belly), clip
// (each bone's world angle as the clip poses it), lens (each bone's length in the plane; the last
// one's to the tuft's end), height, G, floor, wall {x, d, top} or null}. Answers {angles, weight}.
export function stepTail(s, inp) {
  const n = inp.clip.length;
  const dt = Math.min(TAIL.dtMax, Math.max(0, inp.dt)) / (inp.slow || 1);
  // the chain's weight and the phase's shape
  s.wt = clamp(s.wt + (inp.moving ? 1 : -1) * (dt / TAIL.fade), 0, 1);
  const named = inp.moving ? shapeOf(inp.phase) : null;
  const degOf = (k) => SHAPES[k].deg.slice(0, n).concat(Array(Math.max(0, n - SHAPES[k].deg.length)).fill(SHAPES[k].deg.at(-1)));
  if (named && named !== s.shape) {
    const now = s.to ? s.from.map((a, i) => a + (s.to[i] - a) * smooth(s.u)) : degOf(named);
    s.from = s.sw > 0 ? now : degOf(named);
    s.to = degOf(named);
    s.shape = named;
    s.u = 0;
  }
  s.u = Math.min(1, s.u + dt / TAIL.shapeT);
  s.sw = clamp(s.sw + (named ? 1 : -1) * (dt / TAIL.shapeT), 0, 1);
  const deg = s.to ? s.from.map((a, i) => a + (s.to[i] - a) * smooth(s.u)) : Array(n).fill(TAIL.holdDeg);
  const shapeAng = deg.map((d) => inp.back + inp.belly * d * RAD);
  const rest = inp.clip.map((c, i) => c + wrap(shapeAng[i] - c) * smooth(s.sw));
  const off = (a) => inp.belly * wrap(a - inp.back);

  if (s.wt <= 0 && !inp.moving) { Object.assign(s, newTail()); return { angles: inp.clip.slice(), weight: 0 }; }
  const chain = inp.lens.reduce((a, b) => a + b, 0);
  const fresh = !s.th || s.th.length !== n || (s.root && Math.hypot(inp.root[0] - s.root[0], inp.root[1] - s.root[1]) > 4 * chain);
  if (fresh) {
    s.th = rest.slice(); s.om = Array(n).fill(0); s.v = null; s.acc = [0, 0]; s.lp = [0, 0]; s.restPrev = rest.slice();
  }
  // the root's acceleration, capped, less its own slow part: the pivot's throw (capped first, so a
  // jolt over the cap does not leave a kick the other way behind it)
  const G = inp.G || TAIL.G;
  if (s.root && dt > 0) {
    const v = [(inp.root[0] - s.root[0]) / dt, (inp.root[1] - s.root[1]) / dt];
    if (s.v) {
      s.acc = [(v[0] - s.v[0]) / dt, (v[1] - s.v[1]) / dt];
      const mag = Math.hypot(s.acc[0], s.acc[1]);
      if (mag > 1.5 * G) s.acc = s.acc.map((x) => (x * 1.5 * G) / mag);
    }
    s.v = v;
  }
  s.root = inp.root.slice();
  const k = 1 - Math.exp(-dt / TAIL.settle);
  s.lp = [s.lp[0] + (s.acc[0] - s.lp[0]) * k, s.lp[1] + (s.acc[1] - s.lp[1]) * k];
  const hp = [s.acc[0] - s.lp[0], s.acc[1] - s.lp[1]];
  const own = s.shape && SHAPES[s.shape].throw !== undefined ? SHAPES[s.shape].throw : TAIL.throw;
  const share = TAIL.throw + (own - TAIL.throw) * smooth(s.sw);
  const A0 = [hp[0] * share, hp[1] * share];
  const restVel = rest.map((r, i) => (dt > 0 ? wrap(r - s.restPrev[i]) / dt : 0));
  s.restPrev = rest.slice();

  // the springs, in sub-steps, the throw carried down the chain
  const steps = Math.max(1, Math.ceil(dt * TAIL.stepHz));
  const h = dt / steps;
  const hzOf = (i) => TAIL.hz[Math.min(i, TAIL.hz.length - 1)];
  for (let st = 0; st < steps && dt > 0; st++) {
    let A = A0.slice();
    for (let i = 0; i < n; i++) {
      const w = 2 * Math.PI * hzOf(i);
      const L = Math.max(1, inp.lens[i]);
      const u = [Math.cos(s.th[i]), Math.sin(s.th[i])];
      const pend = -(u[0] * A[1] - u[1] * A[0]) / L;
      const al = w * w * wrap(rest[i] - s.th[i]) - 2 * TAIL.zeta * w * (s.om[i] - restVel[i]) + pend;
      s.om[i] += al * h;
      s.th[i] += s.om[i] * h;
      A = [A[0] - L * al * u[1], A[1] + L * al * u[0]];
    }
  }
  // held near rest; during a move between a little over the back and the shape's hang
  for (let i = 0; i < n; i++) {
    let d = wrap(s.th[i] - rest[i]);
    if (Math.abs(d) > TAIL.most) { d = Math.sign(d) * TAIL.most; s.om[i] = restVel[i]; }
    s.th[i] = rest[i] + d;
    if (inp.moving) {
      const lo = -TAIL.over * RAD;
      const hi = ((s.sw > 0 ? deg[i] : TAIL.holdDeg) + TAIL.under) * RAD;
      const o = off(s.th[i]);
      if (o < lo || o > hi) { s.th[i] = inp.back + inp.belly * clamp(o, lo, hi); s.om[i] = restVel[i]; }
    }
  }
  const angles = inp.clip.map((c, i) => c + wrap(s.th[i] - c) * s.wt);
  const clear = inp.moving && CLEAR_PHASES.includes(inp.phase) ? TAIL.clear * (inp.height || 0) : 0;
  const over = inp.moving ? { back: inp.back, belly: inp.belly, deg: TAIL.over } : null;
  return { angles: keepOut(inp.root, angles, inp.lens, { floor: inp.floor + clear, wall: inp.wall, over }), weight: s.wt };
}
