// Where the flock pages' canvas goes: it always covers what is drawn, inside the frame; a flock that
// keeps its spread moves it without reallocating it; it shrinks only after being far too big a while.
import test from 'node:test';
import assert from 'node:assert/strict';
import { placeCanvas, randomSource } from '../../web/3d/lib/flockmath.js';

const W = 1000, H = 600;
const covers = (c, b, fw = W, fh = H) => c.x <= Math.max(0, b[0]) && c.y <= Math.max(0, b[1]) && c.x + c.w >= Math.min(fw, b[2]) && c.y + c.h >= Math.min(fh, b[3])
  && c.x >= 0 && c.y >= 0 && c.x + c.w <= fw && c.y + c.h <= fh;

test('the canvas covers the box inside the frame, wherever the box wanders, also partly off the frame', () => {
  const rand = randomSource(11);
  let cur = null, x = 500, y = 300, sw = 150, sh = 100;
  for (let k = 0; k < 5000; k++) {
    x += (rand() - 0.5) * 60; y += (rand() - 0.5) * 40;
    sw = Math.min(900, Math.max(20, sw + (rand() - 0.5) * 30)); sh = Math.min(500, Math.max(20, sh + (rand() - 0.5) * 20));
    if (x < -300 || x > W + 300) x = W / 2;
    if (y < -200 || y > H + 200) y = H / 2;
    const box = [x - sw / 2, y - sh / 2, x + sw / 2, y + sh / 2];
    cur = placeCanvas(cur, box, W, H);
    assert.ok(covers(cur, box), `frame ${k}: ${JSON.stringify(cur)} does not cover ${box.map(Math.round)}`);
  }
});

test('a flock keeping its spread drifts across the frame without the canvas being reallocated', () => {
  let cur = null, sizes = 0, last = '';
  for (let k = 0; k < 500; k++) {
    const x = 100 + k * 1.2, y = 250 + 80 * Math.sin(k / 40);
    cur = placeCanvas(cur, [x, y, x + 260, y + 140], W, H);
    if (`${cur.w}x${cur.h}` !== last) { sizes += 1; last = `${cur.w}x${cur.h}`; }
  }
  // once grown to the box's widest reach across the cells, it keeps that size
  assert.ok(sizes <= 2, `${sizes} sizes`);
});

test('a canvas far too big shrinks after a second and a half, not before; a smaller frame shrinks it at once', () => {
  let cur = placeCanvas(null, [0, 0, 900, 500], W, H);
  const big = { w: cur.w, h: cur.h };
  for (let k = 0; k < 45; k++) cur = placeCanvas(cur, [400, 300, 440, 340], W, H);
  assert.deepEqual([cur.w, cur.h], [big.w, big.h]);
  for (let k = 0; k < 2; k++) cur = placeCanvas(cur, [400, 300, 440, 340], W, H);
  // the box spans one cell by two
  assert.ok(cur.w === 64 && cur.h === 64 * 2 && covers(cur, [400, 300, 440, 340]), JSON.stringify(cur));
  // the frame shrinks under a canvas that still fits the box
  cur = placeCanvas(placeCanvas(null, [100, 100, 700, 500], W, H), [100, 100, 300, 200], 400, 300);
  assert.ok(covers(cur, [100, 100, 300, 200], 400, 300), JSON.stringify(cur));
});
