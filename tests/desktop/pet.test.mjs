// Dodozir on a real desktop: the program on Xvfb with openbox and a compositor. Soon after start
// she stands on the floor line, and two screenshots 2 s apart show her moving. How long she takes
// is measured and reported (the goal is 10 s), not asserted: a loaded machine is slower.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { startX, waitFor, buildDir, deadlineMs } from './lib/xenv.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : `${program} is not built`;
const shots = path.join(buildDir, 'shots');

// Per row of a screenshot, the span and count of pixels that differ from the bare desktop (its
// top-left corner's colour).
function changedRows(png) {
  const txt = execFileSync('convert', [png, '-depth', '8', 'txt:-'], { maxBuffer: 1 << 28 }).toString();
  const rows = new Map();
  let bg = null;
  for (const line of txt.split('\n')) {
    const m = /^(\d+),(\d+): \((\d+),(\d+),(\d+)/.exec(line);
    if (!m) continue;
    const [x, y, r, g, b] = m.slice(1).map(Number);
    if (!bg) bg = [r, g, b];
    if (Math.abs(r - bg[0]) + Math.abs(g - bg[1]) + Math.abs(b - bg[2]) > 30) {
      const e = rows.get(y) || [x, x, 0];
      rows.set(y, [Math.min(e[0], x), Math.max(e[1], x), e[2] + 1]);
    }
  }
  return rows;
}

test('Dodozir stands on the floor line soon after start and moves', { skip }, async (t) => {
  const x = await startX({ compositor: true });
  try {
    await x.run('xsetroot', ['-solid', '#3b6d8f']).catch(() => {});
    const started = Date.now();
    const app = x.spawn(program);
    const log = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
    const line = await waitFor(() => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
      if (!fs.existsSync(log)) return null;
      return fs.readFileSync(log, 'utf8').split('\n').find((l) => /cat-dodozir: .*started: screen/.test(l));
    }, { timeout: deadlineMs, what: 'Dodozir started' });
    const floor = Number(/ floor (\d+(\.\d+)?)/.exec(line)[1]);
    fs.mkdirSync(shots, { recursive: true });
    let n = 0;
    const shot = async (name) => x.screenshot(path.join(shots, name));
    // her lowest drawn row stands on the floor line, above the work area's bottom
    const first = await waitFor(async () => {
      const file = await shot(`desktop-dodozir-${++n}.png`);
      const rows = changedRows(file);
      if (!rows.size) return null;
      const bottom = x.height - 1 - Math.max(...rows.keys());
      return Math.abs(bottom - floor) <= 6 ? { file, rows } : null;
    }, { timeout: deadlineMs, interval: 250, what: 'her paws on the floor line' });
    const t1 = Date.now();
    t.diagnostic(`on the floor line ${((t1 - started) / 1000).toFixed(1)} s after start (goal 10 s)`);
    await waitFor(() => Date.now() - t1 >= 2000, { what: 'two seconds' });
    const second = await shot('desktop-dodozir-later.png');
    const sig = (rows) => JSON.stringify([...rows.entries()].sort((p, q) => p[0] - q[0]));
    assert.notEqual(sig(first.rows), sig(changedRows(second)), `${first.file} and ${second} show her in different places or poses`);
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});
