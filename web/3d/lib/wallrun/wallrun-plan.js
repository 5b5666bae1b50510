// Where a wall run can go: from where the pet stands, the windows and the screen, which wall it
// can run up (or down) and from where. Pure: no page, no clock, nothing drawn; every length comes
// in through the pet record, in points, y up from the bottom of the screen.
// screen.walk, when given, is the stretch of floor her walk keeps to ([lo, hi], the page's own
// walkRange): a mark past it is one she could never stand on.

export const HOP = 1;
export const KICK = 1.5;
export const SHORT = 1.5;
export const RUNUP_MIN = 0.5;
export const RUNUP_STEP = 0.125;
export const RUNUP_LONG = Object.freeze({ lion: 3 });
export const TURN_BACK = Object.freeze({ lion: 1.5 });
export const OFF_FLOOR = 0.25;

// Refusal words, most telling first: when several walls are refused, the first of these is said.
export const REFUSALS = Object.freeze(['busy', 'lane-blocked', 'cut-off', 'too-narrow', 'out-of-reach', 'too-low', 'no-free-side']);

const LENGTHS = ['height', 'body', 'shoulder', 'hip', 'legFront', 'legHind', 'catchReach', 'pushReach', 'tallest', 'restTall', 'runUp'];

// The pet.json `wallrun` block in points (px points per model unit).
export function petIn(block, px) {
  const b = block || {};
  const run = b.run || {};
  const pet = { px, family: b.family };
  for (const k of LENGTHS) pet[k] = (Number(b[k]) || 0) * px;
  pet.stride = (Number(run.stride) || 0) * px;
  pet.speed = (Number(run.speed) || 0) * px;
  pet.cycle = Number(run.cycle) || 0;
  return pet;
}

export const headroom = (pet) => Math.max(pet.tallest, pet.restTall || 0);

export function strideCount(h, pet) {
  if (h < SHORT * pet.height) return 1;
  return Math.max(2, Math.round((h - pet.catchReach) / pet.stride));
}

const finite = (w) => !!w && [w.x0, w.x1, w.top, w.bottom].every(Number.isFinite) && w.x1 > w.x0;
const overlapX = (a0, a1, b0, b1) => a0 < b1 && b0 < a1;
const inFront = (w, wins) => {
  const i = wins.indexOf(w);
  return i < 0 ? wins.filter((o) => o.id !== w.id) : wins.slice(0, i);
};

// The stretches of w's top that no window in front covers where the pet would stand.
export function freeTop(w, wins, screen, pet) {
  let parts = [[Math.max(w.x0, screen.left), Math.min(w.x1, screen.right)]];
  for (const o of inFront(w, wins)) {
    if (!(o.bottom < w.top + pet.height && o.top > w.top)) continue;
    const next = [];
    for (const [a, b] of parts) {
      if (!overlapX(a, b, o.x0, o.x1)) { next.push([a, b]); continue; }
      if (o.x0 > a) next.push([a, o.x0]);
      if (o.x1 < b) next.push([o.x1, b]);
    }
    parts = next;
  }
  return parts.filter(([a, b]) => b > a);
}

// The strip the body covers running up the side (its back a pet height off the wall).
export function sideClear(w, side, pet, wins, screen) {
  const s0 = side === 'L' ? w.x0 - pet.height : w.x1;
  const s1 = side === 'L' ? w.x0 : w.x1 + pet.height;
  if (s0 < screen.left || s1 > screen.right) return false;
  return !inFront(w, wins).some((o) => overlapX(s0, s1, o.x0, o.x1) && o.top > screen.floor && o.bottom < w.top + pet.height);
}

const standsOnFloor = (o, screen, pet) => o.bottom < screen.floor + pet.height && o.top > screen.floor;

function laneFrom(wallX, d, ks, markAt, backBy, pet, wins, screen, skip) {
  for (const k of ks) {
    const mark = wallX - d * markAt(k);
    const back = mark - d * backBy;
    const lo = Math.min(back, wallX);
    const hi = Math.max(back, wallX);
    if (lo < screen.left || hi > screen.right) continue;
    if (screen.walk && (mark < screen.walk[0] || mark > screen.walk[1])) continue;
    if (wins.some((o) => !skip.includes(o) && finite(o) && standsOnFloor(o, screen, pet) && overlapX(lo, hi, o.x0, o.x1))) continue;
    return mark;
  }
  return null;
}
const shares = (from) => {
  const out = [];
  for (let i = 0; from - i * RUNUP_STEP >= RUNUP_MIN - 1e-9; i++) out.push(from - i * RUNUP_STEP);
  return out;
};

// The run-up's mark on the floor before a wall at wallX (side L: run at it rightward), or null.
export function lane(wallX, side, pet, wins, screen, skip = []) {
  const d = side === 'L' ? 1 : -1;
  const back = pet.tallest / 2 + (TURN_BACK[pet.family] || 0) * pet.body;
  return laneFrom(wallX, d, shares(RUNUP_LONG[pet.family] || 1), (k) => pet.runUp * k + pet.body, back, pet, wins, screen, skip);
}

// The take-off of a plain jump onto a low top.
export function hopLane(wallX, side, pet, wins, screen, skip = []) {
  const d = side === 'L' ? 1 : -1;
  return laneFrom(wallX, d, shares(1), (k) => pet.tallest / 2 + pet.body * HOP * k, pet.tallest / 2, pet, wins, screen, skip);
}

const no = (why) => ({ ok: false, why });

export function sideUp(w, side, pet, wins, screen, busy = [], lowH = 0) {
  const d = side === 'L' ? 1 : -1;
  const wallX = side === 'L' ? w.x0 : w.x1;
  const wallH = w.top - screen.floor;
  const hop = wallH > 0 && wallH <= lowH;
  if (!hop && wallH < pet.height) return no('too-low');
  if (w.top + headroom(pet) > screen.h - screen.menu) return no('cut-off');
  if (!hop && w.bottom > screen.floor + pet.shoulder) return no('out-of-reach');
  if (!sideClear(w, side, pet, wins, screen)) return no('no-free-side');
  const seg = freeTop(w, wins, screen, pet).find(([a, b]) => (side === 'L' ? a <= wallX + 1 : b >= wallX - 1));
  if (!seg) return no('no-free-side');
  if (seg[1] - seg[0] < pet.body) return no('too-narrow');
  const mark = hop ? hopLane(wallX, side, pet, wins, screen, [w]) : lane(wallX, side, pet, wins, screen, [w]);
  if (mark === null) return no('lane-blocked');
  if (busy.includes(`${w.id}:${side}`)) return no('busy');
  const half = Math.min(pet.tallest / 2, (seg[1] - seg[0]) / 2);
  const base = { ok: true, kind: 'side', winId: w.id, side, wallX, topY: w.top, mark, landX: wallX + d * half };
  if (hop) return { ...base, hop: true, farX: side === 'L' ? seg[1] : seg[0] };
  const strides = strideCount(wallH, pet);
  return { ...base, strides, short: strides === 1 };
}

// Up the inside of the screen's side edge and a kick onto w's top.
export function edgeUp(w, side, pet, wins, screen, busy = []) {
  const d = side === 'L' ? -1 : 1;
  const wallX = side === 'L' ? screen.left : screen.right;
  if (w.top - screen.floor < pet.height) return no('too-low');
  if (w.top + headroom(pet) > screen.h - screen.menu) return no('cut-off');
  const gapOf = ([a, b]) => (side === 'L' ? a - screen.left : screen.right - b);
  const near = freeTop(w, wins, screen, pet).filter(([a, b]) => b - a >= pet.body)
    .sort((p, q) => gapOf(p) - gapOf(q))[0];
  if (!near || gapOf(near) > pet.body * KICK + pet.height) return no('no-free-side');
  const mark = lane(wallX, side === 'L' ? 'R' : 'L', pet, wins, screen, [w]);
  if (mark === null) return no('lane-blocked');
  if (busy.includes(`edge:${side}`)) return no('busy');
  const half = Math.min(pet.tallest / 2, (near[1] - near[0]) / 2);
  const fromX = side === 'L' ? near[0] : near[1];
  const farX = side === 'L' ? near[1] : near[0];
  return { ok: true, kind: 'edge', winId: w.id, side, wallX, topY: w.top, mark, strides: strideCount(w.top - screen.floor, pet),
    short: false, landX: fromX - d * half, fromX, farX };
}

// stand answers a refusal word, null where she can stand, or the x she will settle on there
// (kept as the plan's spot).
const landsOn = (p, stand) => {
  const r = p.ok && stand ? stand(p) : null;
  if (typeof r === 'string') return no(r);
  return Number.isFinite(r) ? { ...p, spot: r } : p;
};
const worst = (words) => REFUSALS.find((r) => words.includes(r)) || 'no-free-side';
const byMark = (x) => (a, b) => Math.abs(a.mark - x) - Math.abs(b.mark - x);
const byLanding = (x) => (a, b) => Math.abs(a.landX - x) - Math.abs(b.landX - x);

// stand: a test of where a plan lands (a refusal word, or null or the spot she settles on where
// she can stand and walk).
// at: the spot on the top the caller wants her to come up to; the way landing nearest it wins
// (else the way whose run-up starts nearest her).
export function planUp({ pet, pos, wins, screen, busy = [], target = null, rand = 1, variety = 0, lowH = 0, stand = null, at = null }) {
  const tid = target && typeof target === 'object' ? target.id : target;
  const mid = (w) => (w.x0 + w.x1) / 2;
  const cands = (wins || []).filter((w) => finite(w) && (target === null || w.id === tid))
    .map((w, i) => ({ w, i })).sort((a, b) => Math.abs(mid(a.w) - pos.x) - Math.abs(mid(b.w) - pos.x) || a.i - b.i).map((c) => c.w);
  const words = [];
  for (const w of cands) {
    const sideTry = ['L', 'R'].map((s) => landsOn(sideUp(w, s, pet, wins, screen, busy, lowH), stand));
    const edgeTry = ['L', 'R'].map((s) => landsOn(edgeUp(w, s, pet, wins, screen, busy), stand));
    const order = Number.isFinite(at) ? byLanding(at) : byMark(pos.x);
    const sides = sideTry.filter((p) => p.ok).sort(order);
    const edges = edgeTry.filter((p) => p.ok).sort(order);
    if (sides.length && edges.length && rand < variety) return edges[0];
    if (sides.length) return sides[0];
    if (edges.length) return edges[0];
    words.push(...sideTry.map((p) => p.why), ...edgeTry.map((p) => p.why).filter((why) => why !== 'no-free-side'));
  }
  return no(worst(words));
}

export function planDown({ pet, pos, win, wins, screen, busy = [], lowH = 0 }) {
  const id = win && typeof win === 'object' ? win.id : win;
  const w = (wins || []).find((o) => o.id === id);
  if (!finite(w)) return no('stay');
  const on = (x, seg) => !seg || (x >= seg[0] - 1 && x <= seg[1] + 1);
  const mine = freeTop(w, wins, screen, pet).find((seg) => on(pos.x, seg)) || null;
  const sides = ['L', 'R'].map((s) => sideUp(w, s, pet, wins, screen, busy, lowH))
    .filter((p) => p.ok && on(p.wallX, mine)).sort((a, b) => Math.abs(a.wallX - pos.x) - Math.abs(b.wallX - pos.x));
  if (sides.length) return sides[0];
  const edges = ['L', 'R'].map((s) => edgeUp(w, s, pet, wins, screen, busy))
    .filter((p) => p.ok && on(p.landX, mine)).sort((a, b) => Math.abs(a.wallX - pos.x) - Math.abs(b.wallX - pos.x));
  if (edges.length) return edges[0];
  return no('stay');
}

const wallBoxes = (pet, wins, screen) => {
  const lowY = screen.floor + pet.height * OFF_FLOOR;
  const out = [];
  for (const w of wins || []) {
    if (!finite(w)) continue;
    for (const side of ['L', 'R']) {
      const d = side === 'L' ? 1 : -1;
      const x = side === 'L' ? w.x0 : w.x1;
      const a = x - d * pet.height;
      const b = x + d * pet.tallest;
      out.push({ key: `${w.id}:${side}`, box: [Math.min(a, b), Math.max(a, b), lowY, w.top + pet.height] });
    }
  }
  const top = screen.h - screen.menu;
  out.push({ key: 'edge:L', box: [screen.left, screen.left + pet.height, lowY, top] });
  out.push({ key: 'edge:R', box: [screen.right - pet.height, screen.right, lowY, top] });
  return { lowY, out };
};
const overlaps = (a, b) => !!a && !!b && a[0] < b[1] && b[0] < a[1] && a[2] < b[3] && b[2] < a[3];

// The walls other pets hold: a body off the floor on one, or a claimed spot on it.
export function busyWalls({ pet, wins, screen, peers }) {
  const { lowY, out } = wallBoxes(pet, wins, screen);
  const held = (box) => (peers || []).some((p) => (p.rect && p.rect[2] >= lowY && overlaps(p.rect, box)) || (p.goal && overlaps(p.goal, box)));
  return out.filter((o) => held(o.box)).map((o) => o.key);
}

// The spot a pet on a wall claims so others keep off it: the middle of the wall's strip.
export function wallClaim(plan, pet, screen) {
  const d = plan.kind === 'edge' ? (plan.side === 'L' ? -1 : 1) : (plan.side === 'L' ? 1 : -1);
  return { x: plan.wallX - d * pet.height / 2, y: Math.max((screen.floor + plan.topY) / 2, screen.floor + pet.height) };
}
