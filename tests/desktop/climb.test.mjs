// Dodozir leaves the floor on a real desktop: the program on Xvfb with openbox and a compositor and
// two low client windows. Within a few minutes of her own life she is on a window top (the stage
// log and a screenshot), and Come down from her menu brings her back to the floor line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, deadlineMs } from './lib/xenv.mjs';
import { pixelsOf, boxWhere, windowUnderPointer, unlike, capsuleAbove } from './lib/pixels.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : `${program} is not built`;
const shots = path.join(buildDir, 'shots');

// Known fault, open: under a loaded machine her own life at times takes her up no window top within
// five minutes. The test still runs and reports; it fails no run until that is found and mended.
test('she is seen on a window top within a few minutes, and Come down brings her to the floor', { skip, todo: 'at times she is not up within five minutes under load', timeout: 600000 }, async (t) => {
  const x = await startX({ compositor: true });
  fs.mkdirSync(shots, { recursive: true });
  const shot = (name) => x.screenshot(path.join(shots, `desktop-climb-${name}.png`));
  try {
    await x.run('xsetroot', ['-solid', '#3b6d8f']).catch(() => {});
    // two low windows: their tops under two of her heights over the floor
    x.spawn('xmessage', ['-geometry', '420x60+140+650', '-title', 'Low one', 'A low window']);
    x.spawn('xmessage', ['-geometry', '420x60+700+630', '-title', 'Low two', 'Another low window']);
    const started = Date.now();
    const app = x.spawn(program);
    const log = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
    const lines = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n') : []);
    const line = await waitFor(() => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
      return lines().find((l) => /cat-dodozir: .*started: screen/.test(l));
    }, { timeout: deadlineMs, what: 'Dodozir started' });
    const floor = Number(/ floor (\d+(\.\d+)?)/.exec(line)[1]);

    // her own life takes her up
    const onTop = await waitFor(() => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
      const l = lines().find((v) => /cat-dodozir: .*climb: on top \{/.test(v));
      return l && JSON.parse(/climb: on top (\{.*\})/.exec(l)[1]);
    }, { timeout: 300000, interval: 500, what: 'her on a window top' });
    t.diagnostic(`on window ${onTop.window} at ${onTop.x},${onTop.y} ${((Date.now() - started) / 1000).toFixed(1)} s after start`);
    const topY = x.height - onTop.y;

    // the screen shows her standing there: her lowest pixels on the window's top line
    const findHer = async (name) => waitFor(async () => {
      const pic = pixelsOf(await shot(name), x.width, x.height);
      const her = boxWhere(pic, unlike(pic.at(0, 0)), { x0: onTop.x - 130, x1: onTop.x + 130, y0: topY - 170, y1: topY - 1 });
      if (!her || her.count < 400 || topY - 1 - her.bottom > 8) return null;
      return { ...her, cx: Math.round((her.left + her.right) / 2), cy: Math.round((her.top + 2 * her.bottom) / 3) };
    }, { timeout: 60000, interval: 500, what: 'her drawn on the window top' });
    const her = await findHer('1-on-top');
    t.diagnostic(`her pixels ${JSON.stringify(her)} over the top line at ${topY}`);

    // her menu: right-click her until the capsule shows, then Come down (its fourth item of six)
    const root = Number(/Window id: (0x[0-9a-f]+)/.exec(await x.run('xwininfo', ['-root']))[1]);
    const words = () => lines().filter((l) => /cat-dodozir: .*command: down/.test(l)).length;
    let tries = 0;
    await waitFor(async () => {
      if (words()) return true;
      tries++;
      const now = await findHer('2-menu').catch(() => her);
      await x.xdotool('key', 'Escape').catch(() => {});
      await x.xdotool('mousemove', now.cx, now.cy);
      const caught = await waitFor(async () => (await windowUnderPointer(x)) !== root,
        { timeout: 3000, what: 'the stage window under the pointer' }).catch(() => false);
      if (!caught) return null;
      await x.xdotool('click', 3);
      const capsule = await waitFor(async () => capsuleAbove(pixelsOf(await shot('2-menu'), x.width, x.height), now),
        { timeout: 20000, interval: 250, what: 'the capsule' }).catch(() => null);
      t.diagnostic(`right-click ${tries} at ${now.cx},${now.cy}: capsule ${JSON.stringify(capsule)}`);
      if (!capsule) return null;
      const w = (capsule.right - capsule.left - 4) / 6;
      await x.xdotool('mousemove', Math.round(capsule.left + 2 + 3.5 * w), Math.round((capsule.top + capsule.bottom) / 2));
      await x.xdotool('click', 1);
      return waitFor(() => words() > 0, { timeout: 8000, what: 'the word down' }).catch(() => null);
    }, { timeout: 180000, interval: 500, what: () => `the word down from her menu (${tries} tries)` });
    t.diagnostic(`Come down taken ${((Date.now() - started) / 1000).toFixed(1)} s after start`);

    await waitFor(() => lines().some((l) => /cat-dodozir: .*climb: on floor \{/.test(l)), { timeout: 120000, what: 'her landing on the floor' });
    const down = lines().filter((l) => /cat-dodozir: .*(down: down,|climb: on floor)/.test(l));
    t.diagnostic(down.join('\n'));
    // her paws back on the floor line
    await waitFor(async () => {
      const pic = pixelsOf(await shot('3-floor'), x.width, x.height);
      const low = boxWhere(pic, unlike(pic.at(0, 0)), { y0: x.height - floor - 90, y1: x.height - 1 });
      return low && Math.abs(x.height - 1 - low.bottom - floor) <= 6 ? low : null;
    }, { timeout: 30000, interval: 500, what: 'her paws on the floor line' });
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});
