// The bat colony page in headless Chromium with a fake stage and the generated pack files: the
// colony hangs under a window's bottom edge, leaves it when the window closes, and "design N"
// changes the bats' coat and saves it.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { flockServer, openFlock, launch, until, haveFlockArt, reworkGlb, SCREEN } from './lib/flockstage.mjs';
import { buildDir, assertDrawnIsCanvas } from './lib/pages.mjs';

const ID = 'bats-colony';
const skip = haveFlockArt(ID) ? false : 'no generated bat pack (run scripts/build)';
let browser, server;
test.before(async () => { if (skip) return; browser = await launch(); server = await flockServer(); });
test.after(async () => { await browser?.close(); await server?.close(); });

const win = (id, x, y, w, h) => ({ id, x0: x, x1: x + w, top: 600 - y, bottom: 600 - y - h, app: '' });
const bats = (s) => s.eval(ID, () => window.BATS.map((b) => ({ state: b.state, spot: b.spot && { ...b.spot }, x: b.p.x, y: b.p.y, shown: b.shown })));
async function stepUntil(s, cond, what, limit = 30 * 240) {
  for (let k = 0; k < limit; k += 60) {
    await s.eval(ID, () => window.STEP(60));
    const b = await bats(s);
    if (cond(b, await s.eval(ID, () => window.SWARM))) return b;
  }
  throw new Error(`not within ${limit} frames: ${what}`);
}

test('the colony hangs under a window\'s bottom edge and leaves it when the window closes', { skip, timeout: 240000 }, async () => {
  const s = await openFlock(browser, server, { pets: [ID], query: 'manual&seed=3' });
  try {
    await s.waitLog(/^bats: 6 up, coat black$/);
    const looks = await s.eval(ID, () => JSON.parse(localStorage.getItem('looks:bats-colony')));
    assert.equal(looks.d[0][0], 'black');
    // no top of the work area to hang from: the window's bottom (y 400 in the frame) is the only edge
    await s.eval(ID, ([scr, w]) => { window.batScreen(scr); window.batWindows(w); }, [{ ...SCREEN, menu: 0 }, [win(4, 200, 0, 600, 400)]]);
    const tops = await s.eval(ID, () => window.SEGS().map((e) => [e.y, e.top]));
    assert.ok(tops.some(([y, top]) => y === 400 && !top));
    const hanging = await stepUntil(s, (b, sw) => sw.flock === 'rest' && b.filter((x) => x.state === 'hang').length >= 2, 'the colony resting');
    const under = hanging.filter((b) => b.state === 'hang' && b.spot.y === 400);
    for (const b of under) assert.ok(b.spot.x >= 200 && b.spot.x <= 800 && b.y > 400, `${JSON.stringify(b)}`);
    fs.mkdirSync(path.join(buildDir, 'shots'), { recursive: true });
    await s.eval(ID, () => { window.SNAP(); });
    await s.page.screenshot({ path: path.join(buildDir, 'shots', 'bats-hanging.png') });
    await assertDrawnIsCanvas(s.page, ID);
    await s.eval(ID, () => window.batWindows([]));
    const sw = await s.eval(ID, () => window.SWARM);
    if (under.length) assert.equal(sw.flock === 'rest' ? 'rest' : 'left', 'left', 'the colony took off');
    const after = await stepUntil(s, (b) => b.every((x) => x.state !== 'hang' || x.spot.y !== 400), 'nobody under the closed window', 30 * 10);
    assert.ok(after.every((b) => !(b.spot && b.spot.y === 400)));
    assert.deepEqual(s.errors, []);
  } finally { await s.close(); }
});

test('"design N" wears the N-th design and saves it; other words are ignored', { skip, timeout: 120000 }, async () => {
  const s = await openFlock(browser, server, { pets: [ID], query: 'manual&seed=1' });
  try {
    await s.eval(ID, () => window.batCommand('design 03'));
    await s.eval(ID, () => window.batCommand('design 7'));
    await s.eval(ID, () => window.batCommand('coat 2'));
    await s.eval(ID, () => window.batCommand('design 2'));
    const worn = () => s.eval(ID, () => { window.STEP(8); return [window.SWARM.coat, localStorage.getItem('design:bats-colony')]; });
    const got = await until(async () => { const w = await worn(); return w[0] === 'brown' && w; }, { what: 'the brown coat' });
    assert.deepEqual(got, ['brown', 'brown']);
  } finally { await s.close(); }
});

test('a landing bat grabs the edge with its feet: they stay on it through the flip and while it hangs', { skip, timeout: 240000 }, async () => {
  const s = await openFlock(browser, server, { pets: [ID], query: 'manual&seed=3' });
  try {
    await s.waitLog(/^bats: 6 up/);
    const footH = await s.eval(ID, () => window.FOOTH);
    assert.ok(footH && footH.y < 0, `the feet measured above the body: ${JSON.stringify(footH)}`);
    await s.eval(ID, ([scr, w]) => { window.batScreen(scr); window.batWindows(w); }, [{ ...SCREEN, menu: 0 }, [win(4, 200, 0, 600, 400)]]);
    // frame by frame: every flipping bat past its grab, and every bat that hangs, has its feet on its spot
    const seen = await s.eval(ID, () => {
      const out = { grabbed: 0, hung: new Set(), worst: 0, where: null };
      const was = window.BATS.map((b) => b.state);
      for (let k = 0; k < 30 * 200 && out.hung.size < 3; k++) {
        window.STEP(1);
        window.BATS.forEach((b, i) => {
          const hangs = b.state === 'hang' && was[i] === 'flip';
          if ((b.state === 'flip' && b.u >= 0.4) || hangs || (b.state === 'hang' && out.hung.has(i))) {
            const f = window.FEET(i), off = Math.hypot(f.x - b.spot.x, f.y - b.spot.y);
            if (off > out.worst) { out.worst = off; out.where = { i, state: b.state, u: b.u, f, spot: { ...b.spot } }; }
            if (b.state === 'flip') out.grabbed += 1;
          }
          if (hangs) out.hung.add(i);
          was[i] = b.state;
        });
      }
      return { ...out, hung: out.hung.size };
    });
    assert.ok(seen.hung >= 3 && seen.grabbed > 30, JSON.stringify(seen));
    assert.ok(seen.worst < 0.03 * 96, `feet off the edge: ${JSON.stringify(seen)}`);
    assert.deepEqual(s.errors, []);
  } finally { await s.close(); }
});

// The mean brightness (0..255) of what the colony drew, and how many pixels it covered.
const drawnBrightness = (s) => s.eval(ID, () => {
  const src = window.SNAP();
  const c = document.createElement('canvas');
  c.width = src.width; c.height = src.height;
  const g = c.getContext('2d');
  g.drawImage(src, 0, 0);
  const d = g.getImageData(0, 0, c.width, c.height).data;
  let n = 0, sum = 0;
  for (let i = 0; i < d.length; i += 4) if (d[i + 3] > 200) { n++; sum += (d[i] + d[i + 1] + d[i + 2]) / 3; }
  return { n, mean: n ? sum / n : 0 };
});

test('a worn coat whose picture fails at load leaves the bats in the model\'s own picture, not white', { skip, timeout: 240000 }, async () => {
  const broken = await flockServer({ overrides: { '/3d/bats-colony/designs/black/coat.webp': { status: 404, body: 'gone' } } });
  const s = await openFlock(browser, broken, { pets: [ID], query: 'manual&seed=3' });
  try {
    await s.waitLog(/^bats: designs\/black\/coat\.webp would not load$/);
    await s.waitLog(/^bats: 6 up, coat /);
    await s.eval(ID, ([scr, w]) => { window.batScreen(scr); window.batWindows(w); }, [{ ...SCREEN, menu: 0 }, [win(4, 200, 0, 600, 400)]]);
    await stepUntil(s, (b, sw) => sw.flock === 'rest' && b.filter((x) => x.state === 'hang').length >= 2, 'the colony resting');
    // the model's own picture is a dark brown; a coat material without a picture draws near white
    const seen = await drawnBrightness(s);
    assert.ok(seen.n > 500, `the bats drawn (${seen.n} px)`);
    assert.ok(seen.mean < 110, `the bats' mean brightness ${seen.mean.toFixed(0)}`);
  } finally { await s.close(); await broken.close(); }
});

test('a model whose clips move the eyelids outside "blink" (and whose blink moves the head) is loaded with lids only in blink', { skip, timeout: 120000 }, async () => {
  const glb = reworkGlb(ID, 'bat.glb', (json) => {
    const node = (name) => json.nodes.findIndex((n) => n.name === name);
    const anim = (name) => json.animations.find((a) => a.name === name);
    const groom = anim('groom'), blink = anim('blink');
    const lid = blink.channels.find((c) => c.target.node === node('lid_L'));
    const turn = groom.channels.find((c) => c.target.path === 'rotation');
    groom.samplers.push({ ...blink.samplers[lid.sampler] });
    groom.channels.push({ sampler: groom.samplers.length - 1, target: { node: node('lid_L'), path: 'scale' } });
    blink.samplers.push({ ...groom.samplers[turn.sampler] });
    blink.channels.push({ sampler: blink.samplers.length - 1, target: { ...turn.target } });
  });
  const odd = await flockServer({ overrides: { '/3d/bats-colony/bat.glb': { body: glb, type: 'model/gltf-binary' } } });
  const s = await openFlock(browser, odd, { pets: [ID], query: 'manual&seed=3' });
  try {
    await s.waitLog(/^bats: 6 up/);
    const tracks = await s.eval(ID, () => window.TRACKS());
    const lid = (t) => /^lid_[LR]\./.test(t);
    assert.ok(tracks.blink.length >= 2 && tracks.blink.every(lid), `blink: ${tracks.blink}`);
    for (const [name, list] of Object.entries(tracks)) if (name !== 'blink') assert.ok(!list.some(lid), `${name}: ${list.filter(lid)}`);
    assert.ok(tracks.groom.length > 0, 'groom keeps its own tracks');
    assert.deepEqual(s.errors, []);
  } finally { await s.close(); await odd.close(); }
});
