// Dodozir carried on a real desktop: the program on Xvfb with openbox and a compositor; she is
// pressed, lifted and swung round in circles, then let go. The stage window is captured all the
// while: no capture may show pixels more than 2 px outside what her page drew (her silhouette
// within 33 ms that best explains it), nor less than half of her.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, scaled, startWithDodozir } from './lib/xenv.mjs';
import { pixelsOf, petIn, windowUnderPointer, rootWindow } from './lib/pixels.mjs';
import { captureWhile, copiesSaid, COPIES_KNOWN } from './lib/ghosts.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : `${program} is not built`;
const shots = path.join(buildDir, 'shots');

test('Dodozir carried round in circles is drawn once, whole, in every capture', { skip, timeout: scaled(600000) }, async (t) => {
  const x = await startX({ compositor: true, bare: true });
  fs.mkdirSync(shots, { recursive: true });
  try {
    await x.run('xsetroot', ['-solid', '#3b6d8f']).catch(() => {});
    const { app, logFile, log, started } = await startWithDodozir(x, program, { env: { WF_TRACE_BOXES: '1' } });
    const floor = Number(/ floor (\d+(\.\d+)?)/.exec(started)[1]);
    const stage = (await x.run('xdotool', ['search', '--name', '^Mossbright stage$'])).trim().split('\n')[0];
    const root = await rootWindow(x);
    const look = async (name) => pixelsOf(await x.screenshot(path.join(shots, `desktop-carry-${name}.png`)), x.width, x.height);
    // judged from once she is on the screen (her first frame reaches it some 50 ms after she drew it)
    await waitFor(async () => petIn(await look('start')), { interval: 250, what: 'her on the screen' });
    const captures = captureWhile(x, stage, path.dirname(logFile), { keep: path.join(shots, 'desktop-carry') });

    // pressed where she stands, until she is lifted (she may walk off between the look and the press)
    const from = log().length;
    const lifted = () => /cat-dodozir: .*pick up: lifted/.test(log().slice(from));
    let her = null;
    await waitFor(async () => {
      her = petIn(await look('floor'));
      if (!her || Math.abs(x.height - 1 - her.bottom - floor) > 8) return false;
      await x.xdotool('mousemove', her.cx, her.cy);
      if (!await waitFor(async () => (await windowUnderPointer(x)) !== root, { timeout: 3000 }).catch(() => false)) return false;
      await x.xdotool('mousedown', 1);
      const up = await waitFor(lifted, { timeout: scaled(5000) }).catch(() => false);
      if (!up) await x.xdotool('mouseup', 1);
      return up;
    }, { timeout: scaled(120000), interval: 500, what: 'her lifted' });
    for (let n = 1; n <= 100; n++) {
      const a = n / 12;
      await x.xdotool('mousemove', Math.round(her.cx + 220 * Math.sin(a)), Math.round(her.cy - 160 - 120 * Math.cos(a)));
      await new Promise((r) => setTimeout(r, 40));
    }
    await look('held');
    await x.xdotool('mouseup', 1);
    await waitFor(() => /cat-dodozir: .*pick up: landed on/.test(log().slice(from)), { what: 'her landing' });
    const copies = await captures.stop();
    t.diagnostic(`${copies.judged.length} captures`);
    assert.ok(copies.judged.length >= 40, `${copies.judged.length} captures`);
    await t.test('no capture shows copies left behind, a frame late or her missing', { todo: COPIES_KNOWN }, () => {
      assert.equal(copies.strays.length + copies.lost.length, 0, copiesSaid(copies));
    });
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});
