// Dodozir on a real desktop: the program on Xvfb with openbox and a compositor. Within 10 s of
// start she stands on the floor line, and two screenshots 2 s apart show her moving.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn, execFileSync } from 'node:child_process';
import { buildDir, until } from '../web/lib/pages.mjs';

const exe = path.join(buildDir, 'wendlefox');
const shots = path.join(buildDir, 'shots');
const W = 1280;
const H = 800;

// The columns and rows of a screenshot that differ from the bare desktop (its corner colour).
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

test('Dodozir stands on the floor line within 10 s and moves', { skip: !fs.existsSync(exe) && 'the program is not built yet' }, async (t) => {
  const disp = `:${70 + (process.pid % 50)}`;
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'wf-pet-'));
  const env = { ...process.env, DISPLAY: disp, HOME: home, XDG_DATA_HOME: path.join(home, 'data'),
    XDG_STATE_HOME: path.join(home, 'state'), XDG_CONFIG_HOME: path.join(home, 'config'), XDG_RUNTIME_DIR: home };
  const procs = [];
  const run = (cmd, args) => { const p = spawn(cmd, args, { env, stdio: 'ignore' }); procs.push(p); return p; };
  t.after(() => { for (const p of procs.reverse()) p.kill('SIGTERM'); });
  run('Xvfb', [disp, '-screen', '0', `${W}x${H}x24`, '-nolisten', 'tcp']);
  await until(() => { try { execFileSync('xdpyinfo', ['-display', disp], { stdio: 'ignore' }); return true; } catch { return false; } }, { what: 'Xvfb' });
  execFileSync('xsetroot', ['-display', disp, '-solid', '#3b6d8f']);
  run('openbox', []);
  run('xcompmgr', []);
  const start = Date.now();
  run(exe, []);
  const log = path.join(home, 'state', 'com.wendlefox.app', 'logs', 'stage.log');
  const line = await until(() => {
    if (!fs.existsSync(log)) return null;
    return fs.readFileSync(log, 'utf8').split('\n').find((l) => /cat-dodozir: .*started: screen/.test(l));
  }, { timeout: 10000, what: 'Dodozir started' });
  const floor = Number(/ floor (\d+(\.\d+)?)/.exec(line)[1]);
  fs.mkdirSync(shots, { recursive: true });
  const shot = (name) => { const p = path.join(shots, name); execFileSync('import', ['-display', disp, '-window', 'root', p]); return p; };
  // her lowest drawn row stands on the floor line, above the work area's bottom
  const a = await until(() => {
    const rows = changedRows(shot('desktop-dodozir-1.png'));
    const ys = [...rows.keys()];
    if (!ys.length) return null;
    const bottom = H - 1 - Math.max(...ys);
    return Math.abs(bottom - floor) <= 6 ? rows : null;
  }, { timeout: Math.max(1000, 10000 - (Date.now() - start)), interval: 250, what: 'her paws on the floor line' });
  const t1 = Date.now();
  await until(() => Date.now() - t1 >= 2000, { what: 'two seconds' });
  const b = changedRows(shot('desktop-dodozir-2.png'));
  const sig = (rows) => JSON.stringify([...rows.entries()].sort((p, q) => p[0] - q[0]));
  assert.notEqual(sig(a), sig(b), 'the two screenshots show her in different places or poses');
});
