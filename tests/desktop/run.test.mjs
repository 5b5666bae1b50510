// scripts/run as a user meets it without a display: its own virtual desktop, where the program's
// tray icon must reach a tray host (the only way to its menu: the bar, the pets, Quit) without the
// host taking room from the screen, and Ctrl-C ends it all and names the screenshots' folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { waitFor, buildDir, repoRoot, trayPlace, scaled } from './lib/xenv.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : `${program} is not built`;

// A copy of scripts/run whose build and pack placing are done already: its build folder is the
// tests' own.
function runCopy(dir) {
  fs.mkdirSync(path.join(dir, 'scripts'));
  fs.copyFileSync(path.join(repoRoot, 'scripts/run'), path.join(dir, 'scripts/run'));
  for (const done of ['build', 'place-packs']) fs.writeFileSync(path.join(dir, 'scripts', done), '#!/bin/sh\n', { mode: 0o755 });
  fs.symlinkSync(buildDir, path.join(dir, 'out'));
  return path.join(dir, 'scripts/run');
}

const on = (display) => ({
  run: (cmd, args) => new Promise((resolve, reject) => {
    execFile(cmd, args, { env: { ...process.env, DISPLAY: display }, timeout: scaled(30000) }, (err, out) => (err ? reject(err) : resolve(out)));
  }),
});

test('scripts/run on its virtual desktop: the icon in a tray that takes no room, and Ctrl-C stops it all', { skip }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wf-run-'));
  const home = path.join(dir, 'home');
  const env = { ...process.env, WF_BUILD: 'out', WF_RUN_DISPLAY: 'virtual', HOME: home, NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11' };
  for (const [name, sub] of [['XDG_DATA_HOME', 'data'], ['XDG_STATE_HOME', 'state'], ['XDG_CACHE_HOME', 'cache'], ['XDG_RUNTIME_DIR', 'runtime']]) {
    env[name] = path.join(home, sub);
    fs.mkdirSync(env[name], { recursive: true, mode: 0o700 });
  }
  delete env.DBUS_SESSION_BUS_ADDRESS;
  // its own process group, as a terminal's job, so Ctrl-C reaches the whole of it
  const run = spawn(runCopy(dir), [], { cwd: dir, env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  run.stdout.on('data', (d) => { out += d; });
  run.stderr.on('data', (d) => { out += d; });
  const ended = new Promise((resolve) => run.on('close', (code, signal) => resolve({ code, signal })));
  let shots;
  try {
    const said = await waitFor(() => {
      if (run.exitCode !== null) throw Object.assign(new Error(`scripts/run ended: ${out}`), { fatal: true });
      return /^run: a virtual display, DISPLAY=(:\d+); .* in (\S+); Ctrl-C stops it$/m.exec(out);
    }, { what: 'the virtual display' });
    const x = on(said[1]);
    shots = said[2];

    const icon = await waitFor(() => trayPlace(x, 'Mossbright: Pets that live on your screen.'), { what: 'the tray icon in the tray' });
    assert.ok(icon.cx > 1600 - 64 && icon.cy < 32, `the tray in the top right corner: ${JSON.stringify(icon)}`);
    // The host reserves nothing: the work area is the whole screen, so the floor line is its bottom.
    assert.match(await x.run('xprop', ['-root', '_NET_WORKAREA']), /= 0, 0, 1600, 900\b/);

    process.kill(-run.pid, 'SIGINT');
    assert.deepEqual(await ended, { code: 130, signal: null });
    assert.match(out, new RegExp(`^run: stopped; screenshots are in ${shots}$`, 'm'));
    assert.ok(fs.statSync(shots).isDirectory());
    await assert.rejects(x.run('xdpyinfo', []), 'the virtual display is gone');
  } finally {
    if (run.exitCode === null && run.signalCode === null) {
      try { process.kill(-run.pid, 'SIGKILL'); } catch { /* gone */ }
    }
    if (shots) fs.rmSync(shots, { recursive: true, force: true });
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
});
