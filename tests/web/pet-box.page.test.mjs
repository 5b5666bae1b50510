// Her hit box against her drawn body, on her own page with her generated files: the box is where
// the stage window takes the mouse, so a click on any part of her drawn body (her belly as she
// lies, her ears as she sits) must land in it. Each frame measured is read back as it is drawn and
// held against the box of that same frame.
import test from 'node:test';
import assert from 'node:assert/strict';
import { petSuite, startedPet, herArtStaged, herServer, until } from './lib/petstage.mjs';

const skip = herArtStaged() ? false : 'no staged art (run scripts/build)';
const suite = petSuite(test, { serve: herServer });

// Her drawn pixels (alpha of a half and more) past the box of the same frame, in page points:
// the worst of each measured frame, with the clip playing.
function measure() {
  const P = window.__pet;
  const gl = P.renderer.getContext();
  const base = P.draw;
  const out = [];
  window.__past = out;
  let drawn = P.drawn;
  P.draw = () => {
    base();
    // a frame the still check did not draw leaves nothing to read
    if (P.drawn === drawn) return;
    drawn = P.drawn;
    const v = P.S.view;
    const b = P.S.hitBox;
    const w = gl.drawingBufferWidth;
    const h = gl.drawingBufferHeight;
    const r = w / v.w;
    const px = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
    let worst = 0;
    let at = null;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        if (px[(y * w + x) * 4 + 3] < 128) continue;
        const X = v.x + (x + 0.5) / r;
        const Y = v.y + (y + 0.5) / r;
        const d = Math.max(b.x0 - X, X - b.x1, b.y0 - Y, Y - b.y1);
        if (d > worst) { worst = d; at = [Math.round(X), Math.round(Y)]; }
      }
    }
    out.push({ worst, at, box: [b.x0, b.x1, b.y0, b.y1].map(Math.round), clip: P.S.curName || '' });
  };
}

test('every part of her drawn body lies in her hit box, standing, sitting, lying and walking', { skip, timeout: 300000 }, async () => {
  const pet = await startedPet(suite.browser, suite.server, { steady: true }, 60000);
  try {
    const frame = await pet.frameReady();
    await frame.evaluate(measure);
    const seen = () => frame.evaluate(() => window.__past.length);
    for (const word of ['clip Idle_1', 'clip Sit_start', 'clip Lie_side_start', 'clip Lie_belly_start', 'clip Idle_3', 'enter left walk']) {
      const from = await seen();
      await pet.call('catCommand', word);
      await until(async () => (await seen()) > from + 45, { timeout: 60000, what: `frames drawn after ${word}` });
    }
    const past = await frame.evaluate(() => window.__past.filter((f) => f.worst > 1));
    const worst = past.slice().sort((a, b) => b.worst - a.worst).slice(0, 6);
    assert.deepEqual(worst.map((f) => `${f.clip}: ${f.worst.toFixed(1)} pt past ${JSON.stringify(f.box)} at ${f.at}`), [],
      `${past.length} of ${await seen()} frames drew her past her box`);
  } finally { await pet.close(); }
});
