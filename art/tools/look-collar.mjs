#!/usr/bin/env node
// Development aid: a pack pet's collar and bandana in bent poses (standing, eating, drinking,
// sitting, lying), the neck close up from the side, three quarters and the front, a row per pose,
// into one PNG; and for each pose how far the skin pokes out through the collar (sunk) or stands
// clear inside it (float), and how far the bandana's cloth lies off the chest or inside it, in
// hundredths of the neck's radius.
//   node art/tools/look-collar.mjs dog-beagle [out.png]
import fs from 'node:fs';
import { TEX } from '../quadruped/packpet.mjs';
import { render } from '../lib/raster.mjs';
import { encodePng } from '../lib/image.mjs';
import { loadDog, dogScene } from './dogscene.mjs';
import { makeClipTable, DOG_ALIAS, DOG_CHAIN, CAT_ALIAS } from '../../web/3d/lib/core/petcore.js';

// the page's names, found in the model through the page's clip table
export const POSES = ['Idle_1:0', 'Eating:1', 'Drinking:1', 'EatDrink_start:0.6', 'Sit_loop_1:1', 'Lie_side_loop_1:2', 'Lie_belly_loop_1:2', 'Lie_Sleep_loop:3'];
const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const unit = (a) => { const l = Math.hypot(...a) || 1; return a.map((x) => x / l); };
const at = (arr, i) => [arr[3 * i], arr[3 * i + 1], arr[3 * i + 2]];

// The fit of the accessories in one posed scene; neckSet: the body vertices led by neck and chest bones.
export function fit(sc, neckSet) {
  const out = {};
  if (sc.ranges.collar) {
    const [base] = sc.ranges.collar;
    const inner = [];
    for (let i = 0; i <= 40; i++) inner.push(at(sc.pos, base + 4 * i + 2), at(sc.pos, base + 4 * i + 3));
    const ring = inner.filter((_, k) => k % 2 === 0).map((p, k) => p.map((x, c) => (x + inner[2 * k + 1][c]) / 2));
    const c = ring.slice(0, 40).reduce((a, p) => a.map((x, k) => x + p[k] / 40), [0, 0, 0]);
    let w = [0, 0, 0];
    for (let i = 0; i < 40; i++) w = w.map((x, k) => x + cross(sub(ring[i], c), sub(ring[i + 1], c))[k]);
    w = unit(w);
    const half = Math.hypot(...sub(inner[0], inner[1])) / 2;
    const e1 = unit(sub(ring[0], c).map((x, k) => x - dot(sub(ring[0], c), w) * w[k])), e2 = cross(w, e1);
    const B = 20, collarR = new Array(B).fill(0), n = new Array(B).fill(0), skinR = new Array(B).fill(-1);
    const bin = (p) => { const q = sub(p, c); const a = Math.atan2(dot(q, e2), dot(q, e1)); return [Math.min(B - 1, Math.floor(((a + Math.PI) / (2 * Math.PI)) * B)), Math.hypot(dot(q, e1), dot(q, e2))]; };
    for (const p of ring.slice(0, 40)) { const [b, r] = bin(p); collarR[b] += r; n[b]++; }
    for (const i of neckSet) {
      const p = at(sc.pos, i);
      if (Math.abs(dot(sub(p, c), w)) > half) continue;
      const [b, r] = bin(p);
      if (r < 3 * (collarR[b] / (n[b] || 1) || 1)) skinR[b] = Math.max(skinR[b], r);
    }
    const mean = collarR.reduce((a, x) => a + x, 0) / n.reduce((a, x) => a + x, 0);
    let sunk = 0, float = 0;
    for (let b = 0; b < B; b++) {
      if (!n[b] || skinR[b] < 0) continue;
      const d = skinR[b] - collarR[b] / n[b];
      sunk = Math.max(sunk, d); float = Math.max(float, -d);
    }
    out.collar = { sunk: Math.round((100 * sunk) / mean), float: Math.round((100 * float) / mean), r: mean };
  }
  if (sc.ranges.bandana) {
    const [base, count] = sc.ranges.bandana;
    const r = out.collar ? out.collar.r : 0.03;
    let off = 0, inside = 0, sum = 0, k = 0;
    // the cloth below the band (the band's 37 x 2 vertices come first)
    for (let i = base + 74; i < base + count; i++) {
      const p = at(sc.pos, i);
      let best = Infinity, bi = -1;
      for (const j of neckSet.chestNear) { const q = at(sc.pos, j); const d2 = (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 + (p[2] - q[2]) ** 2; if (d2 < best) { best = d2; bi = j; } }
      const s = dot(sub(p, at(sc.pos, bi)), unit(at(sc.nrm, bi)));
      off = Math.max(off, s); inside = Math.min(inside, s); sum += Math.abs(s); k++;
    }
    out.bandana = { off: Math.round((100 * off) / r), inside: Math.round((-100 * inside) / r), mean: Math.round((100 * sum) / k / r) };
  }
  return out;
}

// The body vertices mostly led by the neck and the chest bones, and those that may lie under the
// bandana (every body vertex not led by the head, legs' lower bones or tail).
export function neckVertices({ d }) {
  const names = d.rig.bones.map((b) => b.name);
  const set = [], chestNear = [];
  const V = d.mesh.pos.length / 3;
  for (let i = 0; i < V; i++) {
    let top = 0;
    for (let k = 1; k < 4; k++) if (d.mesh.weights[4 * i + k] > d.mesh.weights[4 * i + top]) top = k;
    const name = names[d.mesh.joints[4 * i + top]];
    if (/^(neck|spine_05|spine_04)$/.test(name)) set.push(i);
    if (/^(neck|spine_05|spine_04|spine_03|hip_f[LR])$/.test(name)) chestNear.push(i);
  }
  set.chestNear = chestNear;
  return set;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [id, out = '/tmp/look-collar.png'] = process.argv.slice(2);
  const dog = await loadDog(id, Number(process.env.DESIGN ?? 0));
  const neck = neckVertices(dog);
  const S = 200, views = [Math.PI / 2, 0.7, 0.001];
  let top = 0;
  const table = makeClipTable(dog.d.sampled.map((c) => c.name), { alias: id.startsWith('cat-') ? { ...DOG_ALIAS, ...CAT_ALIAS } : DOG_ALIAS, chain: DOG_CHAIN });
  const rest = dogScene(dog, table.clipOf('Idle_1'), 0);
  for (let i = 1; i < rest.pos.length; i += 3) top = Math.max(top, rest.pos[i]);
  const img = new Uint8Array(S * views.length * S * POSES.length * 4);
  const W = S * views.length;
  POSES.forEach((p, row) => {
    const [name, t] = p.split(':');
    const sc = dogScene(dog, table.clipOf(name), Number(t));
    const [base, count] = sc.ranges.collar ?? sc.ranges.bandana;
    const c = [0, 1, 2].map((k) => { let s = 0; for (let i = base; i < base + count; i++) s += sc.pos[3 * i + k]; return s / count; });
    console.log(`${id} ${p.padEnd(20)} ${JSON.stringify(fit(sc, neck), (k, v) => (k === 'r' ? undefined : v))}`);
    views.forEach((yaw, col) => {
      const px = render({ width: S, height: S, ss: 2, pos: sc.pos, nrm: sc.nrm, uv: sc.uv, idx: sc.idx, triKind: sc.kind, texture: { N: TEX, rgba: dog.tex }, view: { yaw, tilt: 0.15 }, frame: { center: c, scale: S / (0.45 * top) } });
      for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
        const a = px[4 * (y * S + x) + 3] / 255, o = 4 * ((row * S + y) * W + col * S + x);
        for (let k = 0; k < 3; k++) img[o + k] = Math.round(px[4 * (y * S + x) + k] * a + 225 * (1 - a));
        img[o + 3] = 255;
      }
    });
  });
  fs.writeFileSync(out, encodePng(W, S * POSES.length, img));
}
