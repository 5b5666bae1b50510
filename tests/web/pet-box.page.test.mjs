// Her hit box against her drawn body, on her own page with her own art, for each kind of four-legged
// pet: the box she posts is where the stage window takes the mouse, so a click on any part of her
// drawn body (her belly as she lies, her ears as she sits, the panther's fur) must land in it. Each
// frame measured is read back as it is drawn and held against the box she has posted by the end
// of that same frame.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launch, openPet, fixtureOverrides, herArtStaged, until, SCREEN } from './lib/petstage.mjs';
import { startServer, buildDir, assetRoot } from './lib/pages.mjs';

const packs = path.join(buildDir, 'art', 'packs');
const staged = (id) => (id === 'cat-dodozir' ? herArtStaged()
  : fs.existsSync(path.join(packs, id, 'designs.json')) && fs.existsSync(path.join(assetRoot, '3d', id, 'index.html')));

// A few clips each, between them her widest shapes: lying, sitting, rearing, walking. The browser
// draws in software, where the panther's page leaves her fur off unless its address asks for it.
const KINDS = [
  { id: 'cat-dodozir', words: ['clip Idle_1', 'clip Sit_start', 'clip Lie_side_start', 'clip Lie_belly_start', 'clip Idle_3', 'enter left walk'] },
  { id: 'dog-beagle', words: ['clip Sit_start', 'clip Lie_side_start', 'enter left walk'] },
  { id: 'cat-abyssinian', words: ['clip Sit_start', 'clip Lie_belly_start', 'enter left walk'] },
  { id: 'cat-panther', query: 'fur=1', words: ['clip Sit_start', 'clip Lie_side_start', 'enter left walk'] },
  { id: 'horse-g10', words: ['clip Bark', 'enter left walk'] },
  { id: 'lion-c2', words: ['clip Bark', 'enter left walk'] },
];
// frames measured after each word
const FRAMES = 30;
// how far (points) a drawn pixel may lie past the box: her faint anti-aliased edge
const SLACK = 1;

let browser;
let server;
test.before(async () => {
  if (!KINDS.some((k) => staged(k.id))) return;
  browser = await launch();
  // the fake stage and its stand-ins; every pet's own files from the build and its pack
  const o = fixtureOverrides();
  for (const k of Object.keys(o)) if (k.startsWith('/3d/cat-dodozir/')) delete o[k];
  server = await startServer({ packs, overrides: o });
});
test.after(async () => { await browser?.close(); await server?.close(); });

// Her drawn pixels (alpha of a half and more) past the box posted by the end of the frame that drew
// them, in page points: the worst of each drawn frame, with the clip playing. The box goes out
// after the frame's picture, so a frame's pixels are held against it as the next frame begins.
function measure() {
  const P = window.__pet;
  const gl = P.renderer.getContext();
  const base = P.draw;
  const out = [];
  window.__past = out;
  let drawn = P.drawn;
  let pending = null;
  P.draw = () => {
    const sent = P.S.hitSent;
    if (pending && sent) {
      const [x0, x1, y0, y1] = sent;
      const e = pending.ext;
      const by = [x0 - e[0], e[1] - x1, y0 - e[2], e[3] - y1];
      const worst = Math.max(...by);
      // worst: how far past the box on her farthest side (less than 0: the room to spare there)
      out.push({ worst, side: ['left', 'right', 'below', 'above'][by.indexOf(worst)], box: sent.map(Math.round), clip: pending.clip,
        spare: -by.reduce((a, b) => a + b, 0) / 4 });
    }
    pending = null;
    base();
    // a frame the still check did not draw leaves nothing to read
    if (P.drawn === drawn) return;
    drawn = P.drawn;
    const v = P.S.view;
    const w = gl.drawingBufferWidth;
    const h = gl.drawingBufferHeight;
    const r = w / v.w;
    const px = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
    let c0 = Infinity; let c1 = -Infinity; let r0 = Infinity; let r1 = -Infinity;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        if (px[(y * w + x) * 4 + 3] < 128) continue;
        c0 = Math.min(c0, x); c1 = Math.max(c1, x); r0 = Math.min(r0, y); r1 = Math.max(r1, y);
      }
    }
    if (!Number.isFinite(c0)) return;
    const ext = [v.x + (c0 + 0.5) / r, v.x + (c1 + 0.5) / r, v.y + (r0 + 0.5) / r, v.y + (r1 + 0.5) / r];
    pending = { ext, clip: P.S.curName || '' };
  };
}

for (const kind of KINDS) {
  const skip = staged(kind.id) ? false : 'no staged art or pack (run scripts/build)';
  test(`every part of ${kind.id}'s drawn body lies in the hit box she posts: ${kind.words.join(', ')}`, { skip, timeout: 900000 }, async (t) => {
    const pet = await openPet(browser, server, { pet: kind.id, screen: SCREEN, steady: true, query: kind.query || '' });
    try {
      await pet.waitLog(/started: screen 1000x600 floor 40/, 120000);
      if (kind.query) assert.ok((await pet.logs()).some((l) => /fur: \d+ parts/.test(l)), 'her fur is drawn');
      const frame = await pet.frameReady();
      await frame.evaluate(measure);
      const seen = () => frame.evaluate(() => window.__past.length);
      for (const word of kind.words) {
        const from = await seen();
        await pet.call('catCommand', word);
        await until(async () => (await seen()) > from + FRAMES, { timeout: 120000, what: `frames drawn after ${word}`, forLoad: true });
      }
      const all = await frame.evaluate(() => window.__past);
      t.diagnostic(`${all.length} frames: at most ${Math.max(...all.map((f) => f.worst)).toFixed(1)} pt past her box, `
        + `${(all.reduce((a, f) => a + f.spare, 0) / all.length).toFixed(1)} pt to spare on a side on average`);
      const past = all.filter((f) => f.worst > SLACK);
      const worst = past.slice().sort((a, b) => b.worst - a.worst).slice(0, 6);
      assert.deepEqual(worst.map((f) => `${f.clip}: ${f.worst.toFixed(1)} pt ${f.side} ${JSON.stringify(f.box)}`), [],
        `${past.length} of ${await seen()} frames drew her past her box`);
    } finally { await pet.close(); }
  });
}
