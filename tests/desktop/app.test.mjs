// The real program on a virtual display: it starts, keeps its files under the XDG folders, keeps to
// one running copy, hands over to a relaunched copy and keeps running with no window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = process.env.WF_BUILD_DIR || path.join(repo, 'build');
const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : 'build/wendlefox is not built (no GTK shell in this tree)';

// ---- A small virtual desktop: Xvfb on a display it picks, private XDG folders ----

const living = new Set();
process.on('exit', () => {
  for (const c of living) {
    try { c.kill('SIGKILL'); } catch { /* gone */ }
  }
});

async function waitFor(check, { timeout = 20000, what = 'a condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function startX() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'wf-app-'));
  const dirs = { data: path.join(home, 'data'), state: path.join(home, 'state'), runtime: path.join(home, 'runtime') };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  living.add(xvfb);
  let number = '';
  xvfb.stdio[3].on('data', (d) => { number += d; });
  await waitFor(() => number.includes('\n'), { timeout: 15000, what: 'Xvfb' });
  const env = {
    ...process.env,
    DISPLAY: `:${number.trim()}`,
    XDG_DATA_HOME: dirs.data,
    XDG_STATE_HOME: dirs.state,
    XDG_RUNTIME_DIR: dirs.runtime,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
  };
  delete env.WAYLAND_DISPLAY;
  delete env.WENDLEFOX_HANDOFF;
  const children = [xvfb];
  return {
    env,
    dirs,
    spawn(cmd, args = [], { env: extra = {} } = {}) {
      const child = spawn(cmd, args, { env: { ...env, ...extra }, stdio: ['ignore', 'pipe', 'pipe'] });
      living.add(child);
      children.push(child);
      child.err = '';
      child.stdout.on('data', () => {});
      child.stderr.on('data', (d) => { child.err += d; });
      child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
      return child;
    },
    async close() {
      for (const c of children.reverse()) {
        if (c.exitCode === null && c.signalCode === null) c.kill('SIGKILL');
      }
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

// ---- The program's files ----

const appData = (x) => path.join(x.dirs.data, 'com.wendlefox.app');
const appLogs = (x) => path.join(x.dirs.state, 'com.wendlefox.app', 'logs');
const lockFile = (x) => path.join(appData(x), 'running.lock');

// Whether some process holds the running lock (flock(1) gives up at once when it is held).
function lockHeld(x) {
  if (!fs.existsSync(lockFile(x))) return false;
  return spawnSync('flock', ['-n', '-E', '75', lockFile(x), 'true']).status === 75;
}

const running = (child) => child.exitCode === null && child.signalCode === null;

async function startRunning(x, extra = {}) {
  const first = x.spawn(program, [], { env: extra });
  await waitFor(() => lockHeld(x) || !running(first), { what: 'the running lock' });
  assert.ok(running(first), `the program ended: ${first.err}`);
  return first;
}

test('the program starts and keeps its state under the XDG folders', { skip }, async () => {
  const x = await startX();
  try {
    const app = await startRunning(x);
    assert.ok(fs.statSync(appData(x)).isDirectory());
    assert.doesNotMatch(app.err, /cannot open display|Gtk-CRITICAL|error while building/i);
    // The stage page writes the stage log once the stage windows exist.
    if (fs.existsSync(path.join(repo, 'web', 'stage.html'))) {
      await waitFor(() => fs.existsSync(path.join(appLogs(x), 'stage.log')), { what: 'stage.log' });
    }
    assert.ok(running(app));
  } finally {
    await x.close();
  }
});

test('a second copy ends with code 0 while the first keeps running', { skip }, async () => {
  const x = await startX();
  try {
    const first = await startRunning(x);
    const second = x.spawn(program);
    assert.deepEqual(await second.exited, { code: 0, signal: null });
    assert.ok(running(first));
    assert.ok(lockHeld(x));
  } finally {
    await x.close();
  }
});

test('a relaunched copy waits for the lock and takes over when the first ends', { skip }, async () => {
  const x = await startX();
  try {
    const first = await startRunning(x);
    const relaunched = x.spawn(program, [], { env: { WENDLEFOX_HANDOFF: '' } });
    // A plain copy started now still leaves, so the first holds the lock while the relaunched one waits.
    const probe = x.spawn(program);
    assert.deepEqual(await probe.exited, { code: 0, signal: null });
    assert.ok(running(relaunched), `the relaunched copy ended: ${relaunched.err}`);
    first.kill('SIGKILL');
    await first.exited;
    await waitFor(() => lockHeld(x) || !running(relaunched), { what: 'the relaunched copy to take the lock' });
    assert.ok(running(relaunched), `the relaunched copy ended: ${relaunched.err}`);
    const later = x.spawn(program);
    assert.deepEqual(await later.exited, { code: 0, signal: null });
    assert.ok(running(relaunched));
  } finally {
    await x.close();
  }
});

test('the program keeps running when its last window closes', { skip }, async () => {
  const x = await startX();
  try {
    const app = await startRunning(x);
    const windows = () => {
      const r = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)], { env: x.env, encoding: 'utf8' });
      return r.stdout.split('\n').filter(Boolean);
    };
    for (const id of windows()) spawnSync('xdotool', ['windowclose', id], { env: x.env });
    await waitFor(() => windows().length === 0 || !running(app), { what: 'no window left' });
    // A copy started now finds the lock still held: the first is alive with no window.
    const probe = x.spawn(program);
    assert.deepEqual(await probe.exited, { code: 0, signal: null });
    assert.ok(running(app), `the program ended: ${app.err}`);
  } finally {
    await x.close();
  }
});
