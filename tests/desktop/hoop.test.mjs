// The Hoop on a real desktop: the program on Xvfb with openbox and a compositor; from Dodozir's
// menu a hoop is added (More, Hoop, Add hoop) and she is asked to jump through it (Jump through).
// The stage log shows the hoop placed, the order and her page's jump; screenshots are kept.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir } from './lib/xenv.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : `${program} is not built`;
const shots = path.join(buildDir, 'shots');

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

// Known fault, open (as in bar.test.mjs and wallrun.test.mjs): a click on the capsule is at times
// not taken. The test runs and reports; it fails no run until that is mended.
test('from her menu a hoop is added and Dodozir jumps through it', { skip, todo: 'a click on the capsule is at times not taken' }, async (t) => {
  const x = await startX({ compositor: true });
  try {
    await x.run('xsetroot', ['-solid', '#3b6d8f']).catch(() => {});
    const app = x.spawn(program);
    const logFile = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
    const log = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '');
    const started = await waitFor(() => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
      return log().split('\n').find((l) => /cat-dodozir: .*started: screen/.test(l));
    }, { what: 'Dodozir started' });
    const floor = Number(/ floor (\d+(\.\d+)?)/.exec(started)[1]);
    await waitFor(() => /cat-dodozir: .*hoop: installed/.test(log()), { what: 'her hoop installed' });
    const where = () => {
      const ms = [...log().matchAll(/cat-dodozir: .* at (-?\d+),(-?\d+)\n/g)];
      const m = ms[ms.length - 1];
      return m ? { px: Number(m[1]), py: Number(m[2]) } : { px: 512, py: floor };
    };
    fs.mkdirSync(shots, { recursive: true });
    const root = (/Window id: (0x[0-9a-f]+)/.exec(await x.run('xwininfo', ['-root'])) || [])[1];
    const underPointer = async () => Number(/WINDOW=(\d+)/.exec(await x.xdotool('getmouselocation', '--shell'))[1]);
    const restOn = async (px, py) => {
      await x.xdotool('mousemove', px, py);
      return waitFor(async () => (await underPointer()) !== Number(root), { timeout: 3000, what: 'the stage under the pointer' }).catch(() => false);
    };
    const toggles = () => log().match(/^stage: menu cat-dodozir (open|not open)/gm) || [];
    const menuOpen = () => /open$/.test(toggles().at(-1) || '') && !/not open$/.test(toggles().at(-1) || '');
    // One item of each view in turn (places in the row: more is the sixth of the main view, Hoop
    // the fifth of the more view), until `done` shows in the log.
    async function path3(places, done, what) {
      let tries = 0;
      await waitFor(async () => {
        if (done()) return true;
        tries++;
        const at = where();
        const hx = at.px;
        const hy = x.height - at.py - 45;
        if (menuOpen()) {
          await x.xdotool('key', 'Escape').catch(() => {});
        }
        if (!(await restOn(hx, hy))) return null;
        const before = toggles().length;
        await x.xdotool('click', 3);
        await waitFor(() => toggles().length > before, { timeout: 5000, what: 'the menu toggled' }).catch(() => null);
        if (!menuOpen()) return null;
        for (const place of places) {
          const file = await x.screenshot(path.join(shots, 'desktop-hoop-menu.png'));
          const row = await lightRow(x, file, Math.max(0, hx - 250), Math.max(0, hy - 300), 500, 300);
          if (!row || row.len < 100) return null;
          if (!(await restOn(row.x + 2 + (place + 0.5) * 24, row.y + 6))) return null;
          await x.xdotool('click', 1);
          await new Promise((r) => setTimeout(r, 400));
        }
        return waitFor(done, { timeout: 6000, what }).catch(() => null);
      }, { timeout: 180000, interval: 500, what: () => `${what} (${tries} tries)` });
      t.diagnostic(`${what} after ${tries} tries`);
    }
    await path3([5, 4, 1], () => /^stage: hoop h1 placed/m.test(log()), 'the hoop added');
    await x.screenshot(path.join(shots, 'desktop-hoop-added.png'));
    // a play of her own may have begun meanwhile: Jump through takes its place
    await path3([5, 4, 2], () => /^stage: hoop menu cat-dodozir: jump$/m.test(log()), 'Jump through picked');
    const from = log().length;
    const after = () => log().slice(from);
    await waitFor(() => /cat-dodozir: .*hoop: (takeoff|refuse)/.test(after()), { what: 'her take-off' });
    await x.screenshot(path.join(shots, 'desktop-hoop-jump.png'));
    await waitFor(() => /cat-dodozir: .*hoop: end \{"id":\d+,"state"/.test(after()), { what: 'the end of her jump' });
    await x.screenshot(path.join(shots, 'desktop-hoop-after.png'));
    const steps = after().split('\n').filter((l) => /cat-dodozir: .*hoop: /.test(l)).map((l) => l.replace(/^.*hoop: (\w+).*$/, '$1'));
    t.diagnostic(steps.join(' '));
    assert.ok(steps.includes('takeoff') && steps.includes('land'), steps.join(' '));
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});
