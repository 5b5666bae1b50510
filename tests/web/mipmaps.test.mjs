// A picture's levels made on the page: each the box average of the one above, colour pictures
// averaged in linear light as the GL driver does, alpha always straight, down to 1x1 from any size.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';

const { mipChain } = await import(path.join(assetRoot, '3d/lib', 'looks/mipmaps.js'));

const toLinear = (c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
const toSrgb = (l) => (l <= 0.0031308 ? 12.92 * l : 1.055 * l ** (1 / 2.4) - 0.055);

function picture(w, h, texel) {
  const d = new Uint8ClampedArray(w * h * 4);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) d.set(texel(x, y), (y * w + x) * 4);
  return d;
}

test('levels halve down to 1x1 from any size, the picture given first', () => {
  for (const [w, h, sizes] of [
    [8, 2, '8x2 4x1 2x1 1x1'],
    [5, 3, '5x3 2x1 1x1'],
    [1, 4, '1x4 1x2 1x1'],
    [1, 1, '1x1'],
  ]) {
    const data = picture(w, h, () => [10, 20, 30, 255]);
    const chain = mipChain(data, w, h, true);
    assert.equal(chain.map((l) => `${l.width}x${l.height}`).join(' '), sizes);
    assert.equal(chain[0].data, data);
    for (const l of chain) assert.equal(l.data.length, l.width * l.height * 4);
    // a flat picture stays flat at every level
    for (const l of chain.slice(1)) assert.deepEqual([...l.data.slice(0, 4)], [10, 20, 30, 255]);
  }
});

test('black and white averaged: mid grey in linear light for a colour picture, byte 128 otherwise; alpha straight', () => {
  const checker = picture(2, 2, (x, y) => ((x + y) % 2 ? [255, 255, 255, 255] : [0, 0, 0, 0]));
  assert.deepEqual([...mipChain(checker, 2, 2, true)[1].data], [188, 188, 188, 128]);
  assert.deepEqual([...mipChain(checker, 2, 2, false)[1].data], [128, 128, 128, 128]);
});

test('every level is within one step of the exact box average of the level above', () => {
  let seed = 7;
  const rand = () => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % 256; };
  const data = picture(16, 8, () => [rand(), rand(), rand(), rand()]);
  for (const srgb of [true, false]) {
    const chain = mipChain(data, 16, 8, srgb);
    for (let i = 1; i < chain.length; i++) {
      const up = chain[i - 1]; const l = chain[i];
      for (let y = 0; y < l.height; y++) {
        for (let x = 0; x < l.width; x++) {
          for (let k = 0; k < 4; k++) {
            const at = (xx, yy) => up.data[(Math.min(yy, up.height - 1) * up.width + Math.min(xx, up.width - 1)) * 4 + k];
            const four = [at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1), at(2 * x + 1, 2 * y + 1)];
            const exact = srgb && k < 3
              ? 255 * toSrgb(four.reduce((s, v) => s + toLinear(v / 255), 0) / 4)
              : four.reduce((s, v) => s + v, 0) / 4;
            const got = l.data[(y * l.width + x) * 4 + k];
            assert.ok(Math.abs(got - exact) <= 1, `level ${i} (${x},${y}) channel ${k}: ${got} against ${exact.toFixed(2)}`);
          }
        }
      }
    }
  }
});
