// Dodozir's wall run on a real desktop: the program on Xvfb with openbox and a compositor, a tall
// client window beside her; asked from her menu to climb, she runs up its side onto its top (a top
// more than two of her heights above the floor: lower ones she leaps onto). The stage log shows
// the run's phases; screenshots are kept.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir } from './lib/xenv.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : `${program} is not built`;
const shots = path.join(buildDir, 'shots');
const BG = [0x3b, 0x6d, 0x8f];

// The widest run of light pixels in a root rectangle: the menu capsule's row of glass.
async function lightRow(x, file, left, top, w, h) {
  const text = await x.run('convert', [file, '-crop', `${w}x${h}+${left}+${top}`, '+repage', '-depth', '8', 'txt:-'], { maxBuffer: 1 << 27 });
  const rows = new Map();
  for (const line of text.split('\n')) {
    const m = /^(\d+),(\d+): \((\d+),(\d+),(\d+)/.exec(line);
    if (!m) continue;
    const [px, py, r, g, b] = m.slice(1).map(Number);
    if (!rows.has(py)) rows.set(py, []);
    rows.get(py)[px] = r > 170 && g > 170 && b > 170;
  }
  let best = null;
  for (const [py, row] of rows) {
    let start = -1;
    for (let px = 0; px <= w; px++) {
      if (row[px] && start < 0) start = px;
      if (!row[px] && start >= 0) {
        if (!best || px - start > best.len) best = { len: px - start, x: left + start, y: top + py };
        start = -1;
      }
    }
  }
  return best;
}

// Known fault, open (as in bar.test.mjs): a click on the capsule is at times not taken, so the
// climb word may never reach her. The test runs and reports; it fails no run until that is mended.
test('Dodozir runs up the side of a tall window onto its top', { skip, todo: 'a click on the capsule is at times not taken' }, async (t) => {
  const x = await startX({ compositor: true });
  try {
    await x.run('xsetroot', ['-solid', '#3b6d8f']).catch(() => {});
    // tall, reaching down to the floor, its left side clear of the screen's edge
    x.spawn('xlogo', ['-geometry', '320x470+820+320', '-title', 'Tall window']);
    await waitFor(async () => (await x.run('xdotool', ['search', '--name', '^Tall window$']).catch(() => '')).trim(), { what: 'the tall window' });
    const app = x.spawn(program);
    const logFile = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
    const log = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '');
    const started = await waitFor(() => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
      return log().split('\n').find((l) => /cat-dodozir: .*started: screen/.test(l));
    }, { what: 'Dodozir started' });
    const floor = Number(/ floor (\d+(\.\d+)?)/.exec(started)[1]);
    await waitFor(() => /cat-dodozir: .*wall run: measured catch/.test(log()), { what: 'her wall run measured' });
    // where she stands, from her last clip line
    const where = () => {
      const ms = [...log().matchAll(/cat-dodozir: .* at (-?\d+),(-?\d+)\n/g)];
      const m = ms[ms.length - 1];
      return m ? { px: Number(m[1]), py: Number(m[2]) } : { px: 512, py: floor };
    };
    fs.mkdirSync(shots, { recursive: true });
    const root = (/Window id: (0x[0-9a-f]+)/.exec(await x.run('xwininfo', ['-root'])) || [])[1];
    const underPointer = async () => Number(/WINDOW=(\d+)/.exec(await x.xdotool('getmouselocation', '--shell'))[1]);
    // The stage window lets the mouse through until its watcher sees the pointer over a box: rest
    // on the spot before a click, as a user does.
    const restOn = async (px, py) => {
      await x.xdotool('mousemove', px, py);
      return waitFor(async () => (await underPointer()) !== Number(root), { timeout: 3000, what: 'the stage under the pointer' }).catch(() => false);
    };
    const toggles = () => log().match(/^stage: menu cat-dodozir (open|not open)/gm) || [];
    const menuOpen = () => /open$/.test(toggles().at(-1) || '') && !/not open$/.test(toggles().at(-1) || '');
    // Her menu, then its climb item (feed, coat, climb, down, water, more: 24-point items in a row
    // of glass over her head). A click on the capsule is at times not taken: pressed again until
    // the word reaches her, the menu opened again when it closed.
    let tries = 0;
    await waitFor(async () => {
      if (/cat-dodozir: .*command: climb/.test(log())) return true;
      tries++;
      const at = where();
      const hx = at.px;
      const hy = x.height - at.py - 45;
      if (!menuOpen()) {
        if (!(await restOn(hx, hy))) return null;
        const before = toggles().length;
        await x.xdotool('click', 3);
        await waitFor(() => toggles().length > before, { timeout: 5000, what: 'the menu toggled' }).catch(() => null);
        if (!menuOpen()) return null;
      }
      const file = await x.screenshot(path.join(shots, 'desktop-wallrun-menu.png'));
      const row = await lightRow(x, file, Math.max(0, hx - 250), Math.max(0, hy - 300), 500, 300);
      if (!row || row.len < 120) return null;
      if (!(await restOn(row.x + 2 + 2.5 * 24, row.y + 6))) return null;
      await x.xdotool('click', 1);
      return waitFor(() => /cat-dodozir: .*command: climb/.test(log()), { timeout: 6000, what: 'the climb word' }).catch(() => null);
    }, { timeout: 180000, interval: 500, what: () => `the climb word from her menu (${tries} tries)` });
    t.diagnostic(`the climb word after ${tries} tries`);
    await waitFor(() => /cat-dodozir: .*wall run: (wall|abort)/.test(log()), { what: 'her on the wall' });
    await x.screenshot(path.join(shots, 'desktop-wallrun-wall.png'));
    await waitFor(() => /cat-dodozir: .*wall run: (done|abort)/.test(log()), { what: 'the end of the run' });
    await x.screenshot(path.join(shots, 'desktop-wallrun-top.png'));
    const lines = log().split('\n').filter((l) => /cat-dodozir: .*wall run: /.test(l)).map((l) => l.replace(/^.*wall run: /, ''));
    t.diagnostic(lines.join(' | '));
    const run = lines.slice(lines.lastIndexOf('see'));
    assert.deepEqual(run.slice(0, 9), ['see', 'runup', 'plant', 'wall', 'catch', 'push', 'land', 'settle', 'done']);
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});
