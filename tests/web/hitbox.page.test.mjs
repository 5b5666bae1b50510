// Her hit box (the 'rect' she posts, which the stage catches presses over) holds everything she
// draws, frame by frame, while her drawn body grows: walking in and lying down on her side. A
// press on a point the window shows of her must land in it.
import test from 'node:test';
import assert from 'node:assert/strict';
import { petSuite, startedPet, herArtStaged, herServer, until } from './lib/petstage.mjs';

const skip = herArtStaged() ? false : 'no staged art (run scripts/build)';
const suite = petSuite(test, { serve: herServer });
// her faintest outer pixels and her outline between two of the vertices her box is spread over,
// which a loaded machine catches in other poses: a few points (a box she had left behind as she
// lay down was 26 pt out)
const SLACK = 4;

// A silhouette's box in page points (y up): {x, top, scale, runs} as the trace posts it.
function silBox(sh) {
  let c0 = Infinity; let c1 = -Infinity; let r0 = Infinity; let r1 = -Infinity;
  sh.runs.split(';').forEach((row, r) => {
    const v = row ? row.split(',').map(Number) : [];
    for (let i = 0; i + 1 < v.length; i += 2) {
      c0 = Math.min(c0, v[i]); c1 = Math.max(c1, v[i] + v[i + 1]);
      r0 = Math.min(r0, r); r1 = Math.max(r1, r + 1);
    }
  });
  if (!Number.isFinite(c0)) return null;
  return [sh.x + c0 * sh.scale, sh.x + c1 * sh.scale, sh.top - r1 * sh.scale, sh.top - r0 * sh.scale];
}

// Each drawn frame held against the last box posted by the end of that frame (the box follows the
// frame's picture): how far her pixels reach past it, the worst frames first.
function outside(posts) {
  const out = [];
  for (let i = 0; i < posts.length; i++) {
    if (posts[i].name !== 'shape') continue;
    const b = silBox(posts[i].v);
    if (!b) continue;
    let rect = null;
    for (let j = i - 1; j >= 0 && !rect; j--) if (posts[j].name === 'rect') rect = posts[j].v;
    // this frame's own box, if it sent one, comes after its picture and before the next
    for (let j = i + 1; j < posts.length && posts[j].name !== 'shape'; j++) if (posts[j].name === 'rect') rect = posts[j].v;
    if (!rect) continue;
    const by = Math.max(rect[0] - b[0], b[1] - rect[1], rect[2] - b[2], b[3] - rect[3]);
    if (by > SLACK) out.push({ at: Math.round(posts[i].t), by: Math.round(by), drawn: b.map(Math.round), rect: rect.map(Math.round) });
  }
  return out.sort((p, q) => q.by - p.by);
}

test('every frame she draws lies in the hit box she has posted by then, as she walks in and lies down', { skip }, async () => {
  const pet = await startedPet(suite.browser, suite.server, { trace: true }, 30000);
  try {
    await pet.call('catCommand', 'enter left walk');
    await pet.waitLog(/enter: arrived at x/, 30000);
    // each clip played through, until her life goes on with the next
    for (const clip of ['Sit_start', 'Trans_Sit_LieSide']) {
      const n = (await pet.logs()).length;
      await pet.call('catCommand', `clip ${clip}`);
      await until(async () => (await pet.logs()).slice(n).some((l) => /clip \S+ +\[life\]/.test(l)), { timeout: 30000, what: `${clip} played`, forLoad: true });
    }
    const posts = (await pet.page.evaluate(() => window.__posts.filter((p) => p.name === 'shape' || p.name === 'rect')));
    assert.ok(posts.filter((p) => p.name === 'shape').length > 30, 'her frames are traced');
    const bad = outside(posts);
    assert.deepEqual(bad.slice(0, 5), [], `${bad.length} frames drawn past her hit box`);
  } finally { await pet.close(); }
});
