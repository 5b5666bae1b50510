// The real program on a virtual display: it starts, keeps its files under the XDG folders, keeps to
// one running copy, hands over to a relaunched copy and keeps running with no window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, trayPlace, scaled } from './lib/xenv.mjs';
import { lockHeld as lockHeldIn } from './lib/lock.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : 'build/wendlefox is not built (no GTK shell in this tree)';

// ---- The program's files ----

const appData = (x) => path.join(x.dirs.data, 'com.wendlefox.app');
const appLogs = (x) => path.join(x.dirs.state, 'com.wendlefox.app', 'logs');
const lockFile = (x) => path.join(appData(x), 'running.lock');

const lockHeld = (x) => lockHeldIn(lockFile(x));

// The program's visible windows.
function windowsOf(x, app) {
  const r = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)], { env: x.env, encoding: 'utf8' });
  return (r.stdout || '').split('\n').filter(Boolean);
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
    // The pack thread runs from the start; offline it only backs off, and its token never shows.
    const token = 'pack-token-that-must-not-show';
    const app = await startRunning(x, { WENDLEFOX_PACK_TOKEN: token });
    assert.ok(fs.statSync(appData(x)).isDirectory());
    assert.doesNotMatch(app.err, /cannot open display|Gtk-CRITICAL|error while building/i);
    // Once a stage window shows pets, its page writes the stage log.
    if (windowsOf(x, app).length) {
      await waitFor(() => fs.existsSync(path.join(appLogs(x), 'stage.log')), { what: 'stage.log' });
    }
    assert.ok(running(app));
    assert.ok(!`${app.out ?? ''}${app.err}`.includes(token));
    if (fs.existsSync(appLogs(x)))
      for (const f of fs.readdirSync(appLogs(x))) assert.ok(!fs.readFileSync(path.join(appLogs(x), f), 'utf8').includes(token));
  } finally {
    await x.close();
  }
});

test('with a relative HOME it runs without a data folder, says why, and writes nothing where it was started', { skip }, async () => {
  const x = await startX();
  try {
    const here = fs.mkdtempSync(path.join(x.dirs.home, 'started-in-'));
    // Empty XDG folders count as unset, so HOME alone would place the files.
    const app = x.spawn(program, [], { env: { HOME: 'home', XDG_DATA_HOME: '', XDG_STATE_HOME: '' }, cwd: here });
    await waitFor(() => windowsOf(x, app).length > 0 || !running(app), { what: 'a stage window' });
    assert.ok(running(app), `the program ended: ${app.err}`);
    assert.match(app.err, /running without a data folder: no home folder: HOME is not an absolute path/);
    for (const kept of [['.local', 'share'], ['.local', 'state']])
      assert.ok(!fs.existsSync(path.join(here, 'home', ...kept, 'com.wendlefox.app')), kept.join('/'));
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

test('a start storm of 50 copies leaves one running, the others end with code 0, and no lock behind', { skip }, async () => {
  const x = await startX();
  try {
    const copies = Array.from({ length: 50 }, () => x.spawn(program));
    await waitFor(() => copies.filter(running).length <= 1 && lockHeld(x), {
      what: () => `the storm to settle (${copies.filter(running).length} running)`,
    });
    const survivors = copies.filter(running);
    assert.equal(survivors.length, 1);
    for (const copy of copies) {
      if (copy === survivors[0]) continue;
      assert.deepEqual(await copy.exited, { code: 0, signal: null }, copy.err);
    }
    // A copy ended without a word leaves the lock free: the next one starts and stays.
    survivors[0].kill('SIGKILL');
    await survivors[0].exited;
    assert.ok(!lockHeld(x));
    const next = await startRunning(x);
    assert.ok(running(next));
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
    // Stage windows may come back at the watcher's next tick; the ones closed here must go.
    const closed = windowsOf(x, app);
    for (const id of closed) spawnSync('xdotool', ['windowclose', id], { env: x.env });
    await waitFor(() => !running(app) || !windowsOf(x, app).some((id) => closed.includes(id)), { what: 'the windows to close' });
    // A copy started now finds the lock still held: the first is alive with no window.
    const probe = x.spawn(program);
    assert.deepEqual(await probe.exited, { code: 0, signal: null });
    assert.ok(running(app), `the program ended: ${app.err}`);
  } finally {
    await x.close();
  }
});

// The processes of this desktop's run that the harness did not start itself (they carry its
// runtime folder): what the program left behind, once it is gone.
function leftOf(x) {
  const out = [];
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const env = fs.readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0');
      if (!env.includes(`XDG_RUNTIME_DIR=${x.dirs.runtime}`)) continue;
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent !== process.pid) out.push(`${pid} ${stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))}`);
    } catch { /* gone meanwhile */ }
  }
  return out;
}

test('the tray shows the icon; Hide dims it and Quit ends the program with code 0, leaving no helper behind', { skip }, async () => {
  // The stage windows cover the screen, tray included; a compositor lets it show through them.
  const x = await startX({ compositor: true });
  try {
    x.spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '200', '--height', '32']);
    await waitFor(async () => /"panel": \("panel" "trayer"\)/.test(await x.run('xwininfo', ['-root', '-tree'])),
      { what: 'the tray host' });
    const app = await startRunning(x);
    const icon = await waitFor(() => trayPlace(x, 'Mossbright: Pets that live on your screen.'), { what: 'the tray icon in the tray' });
    // The icon's pixels, as a text to compare; a shot of the tray keeps it to look at.
    const shot = path.join(buildDir, 'desktop-tray.png');
    const pixels = async () => {
      await x.screenshot(shot);
      return x.run('convert', [shot, '-crop', `${icon.w}x${icon.h}+${icon.x}+${icon.y}`, '+repage', '-depth', '8', 'rgb:-'],
        { encoding: 'latin1' });
    };
    const bright = await waitFor(async () => {
      const p = await pixels();
      return new Set(p).size > 1 && p;
    }, { what: 'a picture in the tray icon' });

    const shown = async () => new Set((await x.run('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)]).catch(() => ''))
      .split('\n').filter(Boolean));
    // The menu is a window of the program's that was not showing before the click. On a loaded
    // machine a click can come before the icon takes clicks: with no menu after a while, clicked
    // again, waiting twice as long each time (a second click on a slow menu would close it).
    const choose = async (keys) => {
      const before = await shown();
      let next = 0;
      let gap = scaled(5000);
      await waitFor(async () => {
        if ([...(await shown())].some((w) => !before.has(w))) return true;
        if (Date.now() >= next) {
          await x.click(icon.cx, icon.cy);
          next = Date.now() + gap;
          gap *= 2;
        }
        return false;
      }, { what: 'the tray menu' });
      await x.xdotool('key', ...keys);
    };
    await choose(['Down', 'Return']);  // the first item: Hide Mossbright
    await waitFor(async () => (await pixels()) !== bright, { what: 'the dimmed icon' });

    await choose(['Up', 'Return']);  // the last item: Quit Mossbright
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    // the buses and accessibility helpers started for it go with it
    await waitFor(() => leftOf(x).length === 0, { timeout: 20000, what: () => `no process of the run left: ${leftOf(x).join(', ')}` });
  } finally {
    await x.close();
  }
});
