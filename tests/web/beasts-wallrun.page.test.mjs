// The lion's wall run on its own page (tests/web/lib/beastwallpage.mjs): up a window side and back
// down with its tail on its own chain (never over its back, never under what it stands on, faded in
// and back out).
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { until } from './lib/petstage.mjs';
import { TAIL, CLEAR_PHASES } from '../../web/3d/lib/wallrun/tailrig.js';
import { skip, shots, open, move, offBack } from './lib/beastwallpage.mjs';

test('the lion runs up a window side and back down with its tail on its own chain', { skip, timeout: 600000 }, async () => {
  const { pet, close } = await open('lion-c2');
  try {
    const up = await move(pet, 'climb');
    // (its catch, the landing's end, pulls it over the top in one: no push of its own)
    assert.deepEqual(up.phases, ['see', 'runup', 'plant', 'wall', 'catch', 'land', 'settle', 'done', 'release']);
    await pet.page.screenshot({ path: path.join(shots, 'beasts-lion-on-top.png') });
    const down = await move(pet, 'down');
    assert.deepEqual(down.phases, ['see', 'edge', 'over', 'descend', 'coil', 'spring', 'flight', 'touch', 'runout', 'done', 'release']);
    const touch = (await pet.wall()).events.filter((e) => e.k === 'touch').at(-1);
    assert.equal(touch.by, 'paw', `the lion lands as a paw comes down: ${JSON.stringify(touch)}`);
    const frames = [...up.frames, ...down.frames].filter((f) => f.ph && !/^(see|done|release)$/.test(f.ph));
    assert.ok(frames.length > 40, `frames of the moves (${frames.length})`);
    assert.ok(frames.some((f) => f.w === 1), 'the chain all on during the moves');
    for (const f of frames) {
      const off = offBack(f);
      // a little over the back at most (its limit, with a degree for the drawn bones' rounding),
      // unless the floor (with its clearance where it keeps one) or the window's side holds the
      // bone's end there (lying along the floor as it comes down, against the wall as the back
      // turns out from it): the end the chain keeps out is the tuft's on the last bone
      const ends = f.tail.slice(1);
      const [a, b] = f.tail.slice(-2);
      ends[ends.length - 1] = [a[0] + (b[0] - a[0]) * TAIL.tuft, a[1] + (b[1] - a[1]) * TAIL.tuft];
      const floorLine = f.floor + (CLEAR_PHASES.includes(f.ph) ? TAIL.clear * f.h : 0);
      off.forEach((o, i) => {
        const [x, y] = ends[i];
        assert.ok(o > -16 || Math.abs(x - f.wallX) < 1 || Math.abs(y - floorLine) < 1,
          `${f.ph}: the tail over the back ${off.map((v) => v.toFixed(0))}, bone end at ${x.toFixed(1)},${y.toFixed(1)}, wall ${f.wallX}, floor ${floorLine.toFixed(1)}`);
      });
      // no joint nor the tuft under what it stands on
      for (const p of f.tail.slice(1)) assert.ok(p[1] >= f.floor - 0.5, `${f.ph}: tail at y ${p[1].toFixed(1)} under ${f.floor}`);
    }
    // and back to the clip after the move
    await until(() => pet.eval(() => window.__wallrun.sample().tail === 0), { timeout: 30000, what: 'the chain faded out' });
  } finally {
    await close();
  }
});
