// The sway of a mane or tail-tuft card: a damped spring at the card's tip that trails behind the
// body's moves and drifts in a faint breeze, and the lag it leaves the tip. Pure vector work on
// [x, y, z] arrays, one card at a time; the page finds the cards and moves their vertices.

export const MANE = { hz: 1.6, damping: 0.4, cap: 0.45, capPx: 0.06, breeze: 0.07, drag: 0.5 };
export const TUFT = { hz: 1.5, damping: 0.35, cap: 0.5, capPx: 0.08, breeze: 0.07, drag: 0.5 };

const add = (a, b, k = 1) => [a[0] + b[0] * k, a[1] + b[1] * k, a[2] + b[2] * k];
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const len = (a) => Math.sqrt(dot(a, a));
const unit = (a) => { const l = len(a); return l > 1e-12 ? [a[0] / l, a[1] / l, a[2] / l] : [0, 0, 0]; };

// Each card's phase in the breeze.
export const phaseOf = (i) => i * 2.399;

// The breeze's pull at time t for a card of this length and phase: [across, depth] shares.
export function breeze(t, length, phase, k) {
  const gust = 0.6 + 0.4 * Math.sin(0.37 * t) * Math.sin(0.23 * t + 1);
  return [k * length * gust * (Math.sin(2.1 * t + phase) + 0.4 * Math.sin(4.7 * t + 1.7 * phase)),
    k * length * gust * 0.6 * Math.sin(1.6 * t + 0.5 * phase)];
}

// One frame of a card. card: {root, tip (as drawn this frame), nRoot, nTip (the body's normals
// there), across, depth (unit directions), phase}; state: {p, v} or null (a new card); move: the
// body's own move since the last frame; s: the settings (MANE, TUFT); catPx: the pet's size.
// Answers {state, lag} (the tip's lag, to share out along the card).
export function swayStep(card, state, move, t, dt, s, catPx) {
  const length = len(add(card.tip, card.root, -1));
  const cap = Math.min(s.cap * length, s.capPx * catPx);
  let { p, v } = state || { p: card.tip, v: [0, 0, 0] };
  p = add(p, move, s.drag);
  if (!state || len(add(p, card.tip, -1)) > 2 * length) { p = card.tip; v = [0, 0, 0]; }
  const [bx, bz] = breeze(t, length, card.phase, s.breeze);
  const goal = add(add(card.tip, card.across, bx), card.depth, bz);
  const w = 2 * Math.PI * s.hz;
  const k = w * w, c = 2 * s.damping * w;
  const steps = Math.max(1, Math.ceil(Math.min(dt, 0.1) / 0.008));
  const h = Math.min(dt, 0.1) / steps;
  for (let i = 0; i < steps; i++) {
    const a = add(add(goal, p, -1).map((x) => x * k), v, -c);
    v = add(v, a, h);
    p = add(p, v, h);
  }
  // the lag: across the card only, never into the body, softly capped, the tip kept at its distance
  const dir = unit(add(card.tip, card.root, -1));
  let lag = add(p, card.tip, -1);
  lag = add(lag, dir, -dot(lag, dir));
  for (const n of [card.nRoot, card.nTip]) { const into = dot(lag, n); if (into < 0) lag = add(lag, n, -into); }
  const l = len(lag);
  if (l > 1e-12 && cap > 0) lag = lag.map((x) => (x / l) * cap * Math.tanh(l / cap));
  const moved = add(card.root, unit(add(add(card.tip, lag), card.root, -1)), length);
  return { state: { p, v }, lag: add(moved, card.tip, -1) };
}

// A card vertex's share of the lag: its way along the card from the root over the card's length, to
// the power 1.5, so roots stay put and cards bend.
export const shareOf = (along, length) => Math.pow(Math.min(1, Math.max(0, along / (length || 1))), 1.5);

// The cards of a mesh: its triangles joined into pieces (vertices at the same place, to 1/10000,
// counted as one), pieces of fewer than 3 places dropped. A card's root is the end of its longest
// span nearer the body (`toBody(point)`: the distance to it), its tip the other end; each vertex
// takes its share of the sway by its way along the card. pos: flat xyz; index: flat triangles.
export function findCards(pos, index, toBody) {
  const n = pos.length / 3;
  const key = (i) => `${Math.round(pos[3 * i] * 1e4)},${Math.round(pos[3 * i + 1] * 1e4)},${Math.round(pos[3 * i + 2] * 1e4)}`;
  const place = new Map();
  const at = new Int32Array(n);
  for (let i = 0; i < n; i++) { const k = key(i); if (!place.has(k)) place.set(k, place.size); at[i] = place.get(k); }
  const up = Int32Array.from({ length: place.size }, (_, i) => i);
  const top = (a) => { while (up[a] !== a) { up[a] = up[up[a]]; a = up[a]; } return a; };
  for (let t = 0; t + 2 < index.length; t += 3) {
    const a = top(at[index[t]]);
    for (const v of [index[t + 1], index[t + 2]]) { const b = top(at[v]); if (b !== a) up[b] = a; }
  }
  const used = new Uint8Array(n);
  for (const v of index) used[v] = 1;
  const pieces = new Map();
  for (let i = 0; i < n; i++) {
    if (!used[i]) continue;
    const r = top(at[i]);
    if (!pieces.has(r)) pieces.set(r, { verts: [], places: new Set() });
    pieces.get(r).verts.push(i);
    pieces.get(r).places.add(at[i]);
  }
  const P = (i) => [pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]];
  const cards = [];
  for (const { verts, places } of pieces.values()) {
    if (places.size < 3) continue;
    let best = -1, ends = [verts[0], verts[0]];
    for (let a = 0; a < verts.length; a++) for (let b = a + 1; b < verts.length; b++) {
      const d = len(add(P(verts[a]), P(verts[b]), -1));
      if (d > best) { best = d; ends = [verts[a], verts[b]]; }
    }
    const [r, t] = toBody(P(ends[0])) <= toBody(P(ends[1])) ? ends : [ends[1], ends[0]];
    const root = P(r), tip = P(t);
    const length = len(add(tip, root, -1));
    const dir = unit(add(tip, root, -1));
    const share = Float32Array.from(verts, (v) => shareOf(dot(add(P(v), root, -1), dir), length));
    cards.push({ verts, root, tip, length, share });
  }
  return cards;
}

// How much of a lag a card may take (0..1) so that no vertex moved by its share of it goes further
// into a surface than it has room: verts [{share, room (how far it may go along -n), n (the
// surface's outward normal)}], each room less `less`.
export function roomScale(lag, verts, less = 0) {
  let k = 1;
  for (const { share, room, n } of verts) {
    const into = -share * (lag[0] * n[0] + lag[1] * n[1] + lag[2] * n[2]);
    if (into > 1e-12) k = Math.min(k, Math.max(0, room - less) / into);
  }
  return k;
}

// Points (with what goes with each, n) filed by a grid of cells `cell` wide; `nearest(p)` looks
// only in p's own cell.
export function pointGrid(cell) {
  const cells = new Map();
  const key = (p) => `${Math.floor(p[0] / cell)},${Math.floor(p[1] / cell)},${Math.floor(p[2] / cell)}`;
  return {
    clear: () => cells.clear(),
    add(i, p, n = null) { const k = key(p); if (!cells.has(k)) cells.set(k, []); cells.get(k).push({ i, p, n }); },
    nearest(p) {
      let best = null, d0 = Infinity;
      for (const e of cells.get(key(p)) || []) { const d = len(add(e.p, p, -1)); if (d < d0) { d0 = d; best = e; } }
      return best;
    },
  };
}
