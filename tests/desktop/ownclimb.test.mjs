// Dodozir's own life on a real desktop: the program alone on Xvfb with openbox and a compositor, the
// pointer at rest, a tall window standing on the floor line with free floor on both sides and a low
// one near the left edge. Nobody asks her anything: she goes up onto a top by herself, and comes
// back down to the floor by herself, unless the stage has made that top her home for a few minutes
// (then her rhythm keeps her up there). Her own log says where she stands; screenshots are kept.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, deadlineMs, scaled } from './lib/xenv.mjs';
import { frameOf } from './lib/pixels.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : `${program} is not built`;
const shots = path.join(buildDir, 'shots');
const W = 1600;
const H = 900;
const UP_WITHIN = 300000;
const DOWN_WITHIN = 240000;

test('alone, she goes up onto a window top by herself and comes back to the floor', { skip, timeout: scaled(900000) }, async (t) => {
  const x = await startX({ compositor: true, bare: true, width: W, height: H });
  fs.mkdirSync(shots, { recursive: true });
  try {
    await x.run('xsetroot', ['-solid', '#3b6d8f']).catch(() => {});
    // out of her way, and never moved again
    await x.xdotool('mousemove', W - 5, 5);
    const dark = ['-bg', '#1d262c', '-fg', '#9aa7b0'];
    // (placed by their bottom edge: the window manager's border comes on top of the size)
    x.spawn('xlogo', [...dark, '-geometry', '400x500+700-0', '-title', 'Tall window']);
    x.spawn('xlogo', [...dark, '-geometry', '300x200+60-0', '-title', 'Low window']);
    const windows = await waitFor(async () => {
      const both = [await frameOf(x, 'Tall window'), await frameOf(x, 'Low window')];
      return both.every(Boolean) && both;
    }, { what: 'the two windows' });

    const app = x.spawn(program);
    const logFile = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
    const lines = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8').split('\n') : []);
    const alive = () => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
    };
    const started = await waitFor(() => {
      alive();
      return lines().find((l) => /cat-dodozir: .*started: screen/.test(l));
    }, { timeout: 2 * deadlineMs, interval: 250, what: 'Dodozir started' });
    const firstFrame = Date.now();
    const since = () => `${((Date.now() - firstFrame) / 1000).toFixed(1)} s after her first frame`;
    const floor = Number(/ floor (\d+(\.\d+)?)/.exec(started)[1]);
    // both windows stand on her floor line (page points count up from the screen's bottom)
    for (const w of windows) assert.equal(H - 1 - w.bottom, floor, `a window off the floor line: ${JSON.stringify({ w, floor })}`);

    // No word reaches her: whatever she does is her own.
    const asked = () => lines().filter((l) => /^cat-dodozir: .*command/.test(l));
    // Where she stands by her own log (her last clip line, out of the air).
    const place = () => {
      const m = lines().map((l) => /^cat-dodozir: .* pose (\w+) at (-?\d+),(-?\d+)$/.exec(l)).filter(Boolean).at(-1);
      if (!m || m[1] === 'air') return null;
      const [px, py] = [Number(m[2]), Number(m[3])];
      const on = windows.find((w) => Math.abs(py - (H - w.top)) <= 2 && px >= w.left && px <= w.right);
      return { x: px, y: py, top: on && (on === windows[0] ? 'tall' : 'low'), floor: Math.abs(py - floor) <= 1 };
    };
    const ways = () => lines().filter((l) => /^cat-dodozir: .*(climb|leap|wall run: |down: |away|home)/.test(l)).slice(-10).join('\n');
    const watch = (check) => () => {
      alive();
      assert.deepEqual(asked(), []);
      return check();
    };

    const up = await waitFor(watch(() => { const p = place(); return p?.top && p; }),
      { timeout: UP_WITHIN, interval: 250, what: () => `her on a window top by herself; her last ways:\n${ways()}` });
    t.diagnostic(`on the ${up.top} top at ${up.x},${up.y} ${since()}`);
    await x.screenshot(path.join(shots, 'desktop-ownclimb-top.png'));
    const upAt = Date.now();

    // A home on the top she stands on keeps her there for minutes: that is her rhythm, not a way
    // down she lost.
    const homeHere = () => {
      const seat = lines().map((l) => /^cat-dodozir: .* home: seat on window (\d+)/.exec(l)).filter(Boolean).at(-1);
      const p = place();
      return seat && p?.top && { home: true, ...p };
    };
    const down = await waitFor(watch(() => { const p = place(); return (p?.floor && p) || homeHere(); }),
      { timeout: DOWN_WITHIN, interval: 250, what: () => `her back on the floor by herself, or at home up there; her last ways:\n${ways()}` });
    if (down.home) t.diagnostic(`at home on the ${down.top} top ${((Date.now() - upAt) / 1000).toFixed(1)} s after she was up`);
    else t.diagnostic(`on the floor at ${down.x} ${((Date.now() - upAt) / 1000).toFixed(1)} s after she was up`);
    await x.screenshot(path.join(shots, 'desktop-ownclimb-floor.png'));
    t.diagnostic(ways().replaceAll('\n', ' | '));
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});
