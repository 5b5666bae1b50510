// The accessories a pack pet can wear, made to fit its neck: a collar and a bandana, each skinned
// as the body's skin beneath it, so they stay on the neck and the chest as the head goes down to
// eat or the pet sits or lies (on the neck bone alone the collar sank in on one side and stood off
// on the other wherever the skin followed the chest).
import { makeField } from './body.mjs';

const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const add = (a, b) => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const mul = (a, k) => [a[0] * k, a[1] * k, a[2] * k];
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const unit = (a) => mul(a, 1 / (Math.hypot(...a) || 1));
const lin = (h) => [1, 3, 5].map((i) => { const x = parseInt(h.slice(i, i + 2), 16) / 255; return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4; });

// The neck ring at share t of the neck shape (root to head), in the finished model's units, with
// the body's own radius at each turn round it (the blended surface stands out of the neck shape).
function neckRing(shapes, k, t) {
  const s = shapes.find((x) => x.part === 'neck');
  const c = mul(add(s.a, mul(sub(s.b, s.a), t)), k);
  const w = unit(sub(s.b, s.a));
  const r = (s.ra + (s.rb - s.ra) * t) * k;
  const side = [1, 0, 0];
  const up = unit(cross(w, side));
  const { field } = makeField(shapes);
  const inside = (p) => field(...mul(p, 1 / k)) < 0;
  // how far out from the ring's centre the skin lies at turn ang, over a band from dh0 to dh1 along the neck
  const surface = (ang, dh0 = 0, dh1 = 0) => {
    const dir = add(mul(side, Math.cos(ang)), mul(up, Math.sin(ang)));
    let most = 0;
    for (const dh of [dh0, (dh0 + dh1) / 2, dh1]) {
      const o = add(c, mul(w, dh));
      let d = 0;
      while (d < 4 * r && inside(add(o, mul(dir, d)))) d += r / 200;
      most = Math.max(most, d);
    }
    return most;
  };
  // a point moved along the line from q through it to just outside the skin
  const onSkin = (p, q, gap) => {
    const dir = unit(sub(p, q));
    let d = 0;
    while (d < 1 && inside(add(q, mul(dir, d)))) d += r / 200;
    return add(q, mul(dir, d + gap));
  };
  return { c, w, r, side, up, sq: [1, 1], surface, onSkin };
}

// Skin weights like the body's under each point: the four nearest skin vertices' weights (not the
// head's, the legs' or the tail's), blended by nearness; a wider blend let the skin over the
// shoulders go without the collar.
const OWN = /^(head|mouth|eye|ear|leg_|foot_|claw_|tail)/;
function skinUnder(q, points, k) {
  const { pos, joints, weights } = q.mesh;
  const bones = q.rig.bones;
  const keep = [];
  for (let i = 0; i < pos.length / 3; i++) {
    let top = 0;
    for (let c = 1; c < 4; c++) if (weights[4 * i + c] > weights[4 * i + top]) top = c;
    if (!OWN.test(bones[joints[4 * i + top]].name)) keep.push(i);
  }
  const used = new Map(), ji = [], wt = [];
  const h2 = (0.004 * k) ** 2, K = 4;
  for (const p of points) {
    const near = [];
    for (const i of keep) {
      const d2 = (pos[3 * i] - p[0]) ** 2 + (pos[3 * i + 1] - p[1]) ** 2 + (pos[3 * i + 2] - p[2]) ** 2;
      if (near.length < K || d2 < near[near.length - 1][0]) {
        near.push([d2, i]); near.sort((a, b) => a[0] - b[0]);
        if (near.length > K) near.pop();
      }
    }
    const sum = new Map();
    for (const [d2, i] of near) {
      const f = 1 / (d2 + h2);
      for (let c = 0; c < 4; c++) if (weights[4 * i + c] > 0) sum.set(joints[4 * i + c], (sum.get(joints[4 * i + c]) || 0) + f * weights[4 * i + c]);
    }
    const top = [...sum].sort((a, b) => b[1] - a[1] || a[0] - b[0]).slice(0, 4);
    const total = top.reduce((a, [, w]) => a + w, 0);
    for (let c = 0; c < 4; c++) {
      const [j, w] = top[c] || [top[0][0], 0];
      if (!used.has(j)) used.set(j, used.size);
      ji.push(used.get(j)); wt.push(w / total);
    }
  }
  return { joints: [...used.keys()].map((j) => ({ name: bones[j].name, pos: bones[j].pos.toArray() })), jointIdx: ji, weights: wt };
}

const around = (ring, ang, rad) => add(ring.c, add(mul(ring.side, Math.cos(ang) * rad * ring.sq[0]), mul(ring.up, Math.sin(ang) * rad * ring.sq[1])));

// A collar: a flat band round the neck near its root, with a tag under the throat.
export function collar(q, shapes, k, colour = '#b8322c') {
  const ring = neckRing(shapes, k, 0.34);
  const half = 0.011 * k, thick = 0.0035 * k;
  const pos = [], nrm = [], idx = [], at = [];
  const n = 40;
  // it rests on the skin all round, just clear of it
  const radii = Array.from({ length: n + 1 }, (_, i) => ring.surface((i / n) * 2 * Math.PI, -half, half) + 0.0015 * k);
  for (let i = 0; i <= n; i++) {
    const a = (i / n) * 2 * Math.PI;
    const out = unit(add(mul(ring.side, Math.cos(a)), mul(ring.up, Math.sin(a))));
    for (const [dr, dh] of [[thick, -half], [thick, half], [0, half], [0, -half]]) {
      pos.push(...add(around(ring, a, radii[i] + dr), mul(ring.w, dh)));
      at.push(i);
      nrm.push(...(dr ? out : mul(out, -1)));
    }
  }
  for (let i = 0; i < n; i++) for (let f = 0; f < 4; f++) {
    const a = 4 * i + f, b = 4 * i + ((f + 1) % 4), c = a + 4, d = b + 4;
    idx.push(a, c, b, b, c, d);
  }
  // the tag: a small disc hanging under the throat
  const base = pos.length / 3;
  const top = around(ring, -Math.PI / 2, radii[n / 4 * 3] + thick);
  const tc = add(top, [0, -0.014 * k, 0.004 * k]);
  const tr = 0.008 * k;
  pos.push(...tc); nrm.push(0, 0, 1); at.push(n / 4 * 3);
  for (let i = 0; i <= 16; i++) {
    const a = (i / 16) * 2 * Math.PI;
    pos.push(...add(tc, [Math.cos(a) * tr, Math.sin(a) * tr, 0])); nrm.push(0, 0, 1); at.push(n / 4 * 3);
  }
  for (let i = 0; i < 16; i++) idx.push(base, base + 1 + i, base + 2 + i);
  // each turn of the band moves as one, with the skin under its middle (the tag with the throat's):
  // with its edges on the skin each side of it the band stretched wide where the head went down
  const station = skinUnder(q, radii.map((r, i) => around(ring, (i / n) * 2 * Math.PI, r)), k);
  const skin = { joints: station.joints, jointIdx: at.flatMap((i) => station.jointIdx.slice(4 * i, 4 * i + 4)), weights: at.flatMap((i) => station.weights.slice(4 * i, 4 * i + 4)) };
  return { name: 'collar', parts: [{ name: 'collar', pos, nrm, idx, color: lin(colour), roughness: 0.55, skin }] };
}

// A bandana: a band round the neck and a cloth triangle over the chest.
export function bandana(q, shapes, k, chestPos, colour = '#2c5fb8') {
  const ring = neckRing(shapes, k, 0.22);
  const pos = [], nrm = [], idx = [];
  const vert = (p, n) => { pos.push(...p); nrm.push(...n); return pos.length / 3 - 1; };
  const n = 36, half = 0.009 * k;
  const R = (a) => ring.surface(a, -half, half) + 0.002 * k;
  const band = [];
  for (let i = 0; i <= n; i++) {
    const a = (i / n) * 2 * Math.PI;
    const out = unit(add(mul(ring.side, Math.cos(a)), mul(ring.up, Math.sin(a))));
    const r = R(a);
    band.push([vert(add(around(ring, a, r), mul(ring.w, -half)), out), vert(add(around(ring, a, r), mul(ring.w, half)), out)]);
  }
  for (let i = 0; i < n; i++) idx.push(band[i][0], band[i + 1][0], band[i][1], band[i][1], band[i + 1][0], band[i + 1][1]);
  // the flap hangs from the front of the band: rows narrowing to a point below the chest front
  const rows = 6, cols = 8, spread = 1.25;
  const front = -Math.PI / 2;
  const lowFront = around(ring, front, R(front));
  // the cloth lies on the forechest: each point pushed out level from the chest's middle line
  const lie = (p) => ring.onSkin(p, [0, p[1], chestPos[2]], 0.003 * k);
  const tip = lie(add(lowFront, [0, -0.075 * k, 0]));
  const grid = [];
  for (let j = 0; j <= rows; j++) {
    const row = [];
    const u = j / rows;
    for (let i = 0; i <= cols; i++) {
      const a = front + spread * (i / cols - 0.5) * 2;
      const top = add(around(ring, a, R(a) + 0.001 * k), mul(ring.w, -half));
      const p = j === 0 ? top : lie(add(mul(top, 1 - u), mul(tip, u)));
      row.push(vert(p, unit([0, -0.3, 1])));
    }
    grid.push(row);
  }
  for (let j = 0; j < rows; j++) for (let i = 0; i < cols; i++) {
    const a = grid[j][i], b = grid[j][i + 1], c = grid[j + 1][i], d = grid[j + 1][i + 1];
    idx.push(a, c, b, b, c, d);
  }
  const pts = [];
  for (let i = 0; i < pos.length; i += 3) pts.push(pos.slice(i, i + 3));
  return { name: 'bandana', parts: [{ name: 'bandana', pos, nrm, idx, color: lin(colour), roughness: 0.85, skin: skinUnder(q, pts, k) }] };
}
