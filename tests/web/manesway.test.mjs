// The mane's sway: still in no wind of its own but the faint breeze; a run makes the cards trail,
// capped, never into the body, each tip at its distance from the root.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';

const file = path.join(assetRoot, '3d/lib/beasts/manesway.js');
const skip = fs.existsSync(file) ? false : 'no staged pages (run scripts/build)';
const PX = 100;
// a card hanging 5 points down from the root, the body behind it (normals toward the viewer)
const card = { root: [0, 0, 0], tip: [0, -5, 0], nRoot: [0, 0, 1], nTip: [0, 0, 1], across: [1, 0, 0], depth: [0, 0, 1], phase: 0 };
const norm = (a) => Math.hypot(...a);

// Runs a card for `secs` at 60 frames a second with the body moving `v` points a second; answers
// the lags seen.
async function run(secs, v, s) {
  const { swayStep } = await import(file);
  let state = null;
  const lags = [];
  for (let f = 0; f < secs * 60; f++) {
    const move = v.map((x) => x / 60);
    // the card is drawn where the body has carried it
    const at = v.map((x) => (x * f) / 60);
    const moved = { ...card, root: card.root.map((x, i) => x + at[i]), tip: card.tip.map((x, i) => x + at[i]) };
    const out = swayStep(moved, state, move, f / 60, 1 / 60, s, PX);
    state = out.state;
    lags.push(out.lag);
  }
  return lags;
}

test('standing still the mane moves only with the faint breeze', { skip }, async () => {
  const { MANE } = await import(file);
  assert.ok((await run(3, [0, 0, 0], { ...MANE, breeze: 0 })).every((l) => norm(l) < 1e-9), 'no breeze, no sway');
  const lags = await run(6, [0, 0, 0], MANE);
  const most = Math.max(...lags.map(norm));
  assert.ok(most > 0.01 && most < 0.07 * 5 * 2, `breeze sway ${most.toFixed(3)}`);
});

test('a run makes the cards trail, capped, never into the body, the tip at its distance', { skip }, async () => {
  const { MANE, TUFT } = await import(file);
  for (const [s, v] of [[MANE, [250, 0, 0]], [TUFT, [-250, 0, 0]], [MANE, [0, 0, 300]]]) {
    const lags = await run(2, v, s);
    const cap = Math.min(s.cap * 5, s.capPx * PX);
    for (const l of lags) {
      assert.ok(norm(l) <= cap * 1.001 + 1e-9, `lag ${norm(l)} over the cap ${cap}`);
      assert.ok(l[2] >= -1e-9, `into the body: ${l}`);
      assert.ok(Math.abs(norm([l[0], l[1] - 5, l[2]]) - 5) < 1e-6, 'the tip keeps its distance from the root');
    }
    // trailing: the lag points against the move across the card (the move into the body leaves none)
    const last = lags.at(-1);
    if (v[0]) assert.ok(Math.sign(last[0]) === -Math.sign(v[0]) && Math.abs(last[0]) > 0.3 * cap, `trail ${last}`);
    else assert.ok(Math.abs(last[2]) < 0.05 * cap + 0.07 * 5 * 1.4, `into the body ${last}`);
  }
});

test('a vertex sways by its share along the card: roots stay put, tips move most', { skip }, async () => {
  const { shareOf } = await import(file);
  assert.deepEqual([0, 0.25, 1, 2].map((d) => +shareOf(d * 4, 4).toFixed(4)), [0, 0.125, 1, 1]);
});

test('cards are found as welded pieces, rooted at the end nearer the body', { skip }, async () => {
  const { findCards } = await import(file);
  const pos = [], index = [];
  // a strip of three quads hanging from y 0 to y -3, its vertices split at the quads' joins (welded
  // back by place); a strip lying along x from 4 out to 1 (listed tip first); a sliver of two places
  const strip = (pts) => {
    for (let q = 0; q + 1 < pts.length; q++) {
      const b = pos.length / 3;
      for (const p of [pts[q], pts[q + 1]]) pos.push(p[0], p[1], 0, p[0] + 0.2, p[1], 0);
      index.push(b, b + 1, b + 2, b + 1, b + 3, b + 2);
    }
  };
  strip([[0, 0], [0, -1], [0, -2], [0, -3]]);
  strip([[4, 5], [3, 5], [2, 5], [1, 5]]);
  const s = pos.length / 3;
  pos.push(9, 9, 9, 9, 9, 9, 8, 8, 8);
  index.push(s, s + 1, s + 2);
  const cards = findCards(pos, index, (p) => Math.hypot(p[0], p[1] - 5 * (p[0] > 0.5 ? 1 : 0), p[2]));
  assert.equal(cards.length, 2);
  const [hang, lying] = cards;
  assert.deepEqual(hang.root.map(Math.round), [0, 0, 0]);
  assert.equal(Math.round(hang.tip[1]), -3);
  assert.equal(lying.tip[0] > lying.root[0], true, 'the lying card is rooted at its end nearer the body');
  // shares follow the way along the card to the power 1.5
  const at = (c, y) => c.share[c.verts.findIndex((v) => Math.abs(pos[3 * v + 1] - y) < 1e-9 && pos[3 * v] === 0)];
  assert.ok(Math.abs(at(hang, 0)) < 0.01 && Math.abs(at(hang, -1) - Math.pow(1 / Math.hypot(3, 0.2), 1.5)) < 0.02 && at(hang, -3) > 0.95);
});

test('a card takes only as much lag as its vertices have room for, and a grid finds only its own cell', { skip }, async () => {
  const { roomScale, pointGrid } = await import(file);
  const n = [0, 0, 1];
  for (const [what, lag, verts, want] of [
    ['away from the surface: all of it', [0, 0, 2], [{ share: 1, room: 0, n }], 1],
    ['along it: all of it', [3, 0, 0], [{ share: 1, room: 0, n }], 1],
    ['into it: up to the room', [0, 0, -2], [{ share: 1, room: 0.5, n }], 0.25],
    ['the tightest vertex decides', [0, 0, -2], [{ share: 0.2, room: 1, n }, { share: 1, room: 1, n }], 0.5],
    ['a vertex already inside: none', [1, 0, -1], [{ share: 0.5, room: -0.3, n }], 0],
  ]) assert.ok(Math.abs(roomScale(lag, verts) - want) < 1e-12, `${what}: ${roomScale(lag, verts)}`);
  assert.ok(Math.abs(roomScale([0, 0, -2], [{ share: 1, room: 0.5, n }], 0.3) - 0.1) < 1e-12, 'each room less a gap');
  const g = pointGrid(1);
  g.add(1, [0.2, 0.2, 0.2], n);
  g.add(2, [0.8, 0.8, 0.8], n);
  g.add(3, [1.1, 0.5, 0.5], n);
  assert.equal(g.nearest([0.3, 0.3, 0.3]).i, 1);
  assert.equal(g.nearest([0.95, 0.5, 0.5]).i, 2, 'the nearest in its own cell, not the nearer one across the line');
  assert.deepEqual(g.nearest([0.5, 0.5, 0.5]).n, n);
  assert.equal(g.nearest([5, 5, 5]), null);
});
