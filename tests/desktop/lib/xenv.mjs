// A virtual X desktop for desktop tests: Xvfb on a free display with openbox (and xcompmgr when
// asked), private XDG folders, programs started on it, screenshots, xdotool, and waiting on
// conditions with deadlines. Everything started here is stopped by close(), also when a test fails.
//
//   const x = await startX({ compositor: true });
//   try { const p = x.spawn('build/shell_probe', [...]); ... } finally { await x.close(); }
import { spawn, execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = process.env.WF_BUILD_DIR || path.join(repoRoot, 'build');

// Every child of every desktop, so a crashed test run still leaves nothing behind.
const living = new Set();
function killAll() {
  for (const child of living) {
    try { child.kill('SIGKILL'); } catch { /* gone */ }
  }
}
process.on('exit', killAll);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => {
    killAll();
    process.exit(128 + (signal === 'SIGINT' ? 2 : 15));
  });
}

// Deadlines are generous: they only end a test that hangs, and a loaded machine starts a web view slowly.
export const deadlineMs = Number(process.env.WF_DESKTOP_DEADLINE_MS || 120000);
// Every deadline, waitFor's and each test's own, is stretched by WF_DEADLINE_SCALE: scripts/test
// sets it from the cores it may use, as fewer cores run the same work more slowly.
export const scaled = (ms) => ms * Math.max(1, Number(process.env.WF_DEADLINE_SCALE) || 1);

// Polls `check` until it returns a truthy value, which it returns; fails with `what` (a text, or a
// function giving one) at the deadline (`timeout` scaled), or at once when check throws an error
// marked `fatal`.
export async function waitFor(check, { timeout = deadlineMs, interval = 50, what = 'a condition' } = {}) {
  timeout = scaled(timeout);
  const deadline = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const v = await check();
      if (v) return v;
    } catch (e) {
      if (e.fatal) throw e;
      lastError = e;
    }
    if (Date.now() > deadline) {
      const text = typeof what === 'function' ? what() : what;
      throw new Error(`timed out after ${timeout} ms waiting for ${text}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await new Promise((r) => setTimeout(r, interval));
  }
}

// The program at `program` started on `x` (with `env` added), read by its stage log: {app, logFile,
// log, started}, log() the stage log so far and `started` Dodozir's start line, once she has
// started; fails at once should the program end first.
export async function startWithDodozir(x, program, { env = {}, timeout = deadlineMs } = {}) {
  const app = x.spawn(program, [], { env });
  const logFile = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
  const log = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '');
  const started = await waitFor(() => {
    if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
    return log().split('\n').find((l) => /cat-dodozir: .*started: screen/.test(l));
  }, { timeout, what: 'Dodozir started' });
  return { app, logFile, log, started };
}

// Where the tray icon titled `title` shows: its box and centre once it lies inside the tray's panel
// (trayer); null before. An icon is made at the screen's corner and only then taken into the tray.
export async function trayPlace(x, title) {
  const tree = (await x.run('xwininfo', ['-root', '-tree'])).split('\n');
  const box = (line) => {
    const m = /(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/.exec(line || '');
    return m && { w: Number(m[1]), h: Number(m[2]), x: Number(m[3]), y: Number(m[4]) };
  };
  const panel = box(tree.find((l) => l.includes('"panel": ("panel" "trayer")')));
  const icon = box(tree.find((l) => l.includes(`"${title}"`)));
  if (!panel || !icon) return null;
  const c = { ...icon, cx: icon.x + (icon.w >> 1), cy: icon.y + (icon.h >> 1) };
  return c.cx >= panel.x && c.cx < panel.x + panel.w && c.cy >= panel.y && c.cy < panel.y + panel.h ? c : null;
}

// The environment of a user whose locale writes decimals with a comma (LANG=de_DE.UTF-8): the
// locale is compiled by localedef into the desktop's own folder, so the machine need not have it.
export async function commaLocale(x) {
  const dir = path.join(x.dirs.home, 'locale');
  fs.mkdirSync(dir, { recursive: true });
  // a warning from localedef is no failure: the check below says whether the locale is there
  await run('localedef', ['-i', 'de_DE', '-f', 'UTF-8', path.join(dir, 'de_DE.UTF-8')], x.env).catch(() => {});
  const env = { LOCPATH: dir, LANG: 'de_DE.UTF-8', LC_ALL: '', LC_NUMERIC: '' };
  const point = await run('locale', ['decimal_point'], { ...x.env, ...env });
  if (point.trim() !== ',') throw new Error(`de_DE.UTF-8 could not be made in ${dir}: its decimal point reads ${point}`);
  return env;
}

function run(cmd, args, env, { encoding = 'utf8' } = {}) {
  return new Promise((resolve, reject) => {
    execFile(cmd, args, { env, encoding, maxBuffer: 64 << 20, timeout: scaled(30000) }, (err, stdout, stderr) => {
      if (err) reject(new Error(`${cmd} ${args.join(' ')}: ${err.message}${stderr ? `\n${stderr}` : ''}`));
      else resolve(stdout);
    });
  });
}

// Starts Xvfb with -displayfd, so the server itself picks a free display number. A loaded machine
// can start it slowly, or lose a race for a display number to another test's server: try again.
async function startXvfb(width, height) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await startXvfbOnce(width, height);
    } catch (e) {
      if (attempt >= 3) throw e;
    }
  }
}

function startXvfbOnce(width, height) {
  return new Promise((resolve, reject) => {
    const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    living.add(child);
    let text = '';
    let errors = '';
    const timer = setTimeout(() => fail(new Error('Xvfb did not report a display')), scaled(30000));
    const fail = (e) => {
      clearTimeout(timer);
      child.kill('SIGKILL');
      reject(new Error(`${e.message}\n${errors}`));
    };
    child.stderr.on('data', (d) => { errors += d; });
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve({ child, display: `:${text.trim()}` });
      }
    });
    child.on('error', fail);
    child.on('exit', (code) => fail(new Error(`Xvfb exited with ${code}`)));
  });
}

// bare: client windows get no title bar or border, so only their own pixels lie on the screen
// (a light title bar would read like the pet menu's glass).
export async function startX({ compositor = false, bare = false, width = 1280, height = 800 } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'wf-desktop-'));
  const dirs = {
    home,
    data: path.join(home, 'data'),
    state: path.join(home, 'state'),
    runtime: path.join(home, 'runtime'),
    cache: path.join(home, 'cache'),
    shots: path.join(home, 'shots'),
  };
  for (const d of Object.values(dirs)) fs.mkdirSync(d, { recursive: true, mode: 0o700 });

  const children = [];
  const xvfb = await startXvfb(width, height);
  children.push(xvfb.child);
  const env = {
    ...process.env,
    DISPLAY: xvfb.display,
    XDG_DATA_HOME: dirs.data,
    XDG_STATE_HOME: dirs.state,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_CACHE_HOME: dirs.cache,
    GDK_BACKEND: 'x11',
    NO_AT_BRIDGE: '1',
  };
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;

  const x = {
    display: xvfb.display,
    serverPid: xvfb.child.pid,
    env,
    dirs,
    width,
    height,

    // Starts a program on this display (in the folder cwd, if given); its output is collected in
    // .out and .err.
    spawn(cmd, args = [], { env: extra = {}, cwd } = {}) {
      const child = spawn(cmd, args, { env: { ...env, ...extra }, cwd, stdio: ['pipe', 'pipe', 'pipe'] });
      living.add(child);
      children.push(child);
      child.out = '';
      child.err = '';
      child.stdout.on('data', (d) => { child.out += d; });
      child.stderr.on('data', (d) => { child.err += d; });
      // 'close', not 'exit': by then every line the program wrote has been read.
      child.exited = new Promise((resolve) => child.on('close', (code, signal) => {
        living.delete(child);
        resolve({ code, signal });
      }));
      child.on('error', (e) => { child.err += String(e); });
      return child;
    },

    run(cmd, args = [], opts) {
      return run(cmd, args, env, opts);
    },

    xdotool(...args) {
      return run('xdotool', args.map(String), env);
    },

    // Clicks at a root position. (No --sync: it waits forever when the pointer is already there.)
    click(px, py, button = 1) {
      return run('xdotool', ['mousemove', String(px), String(py), 'click', String(button)], env);
    },

    async screenshot(file = path.join(dirs.shots, `shot-${Date.now()}.png`)) {
      await run('import', ['-window', 'root', file], env);
      return file;
    },

    // The colour of one root pixel, [r, g, b], from a fresh screenshot or a given picture file.
    async pixel(px, py, file) {
      const shot = file || (await x.screenshot());
      const text = await run('convert', [shot, '-crop', `1x1+${px}+${py}`, '+repage', '-depth', '8', 'txt:-'], env);
      const m = /\((\d+),(\d+),(\d+)/.exec(text.split('\n')[1] || '');
      if (!m) throw new Error(`cannot read a pixel from: ${text}`);
      return [Number(m[1]), Number(m[2]), Number(m[3])];
    },

    async close() {
      for (const child of children.reverse()) {
        if (child.exitCode !== null || child.signalCode !== null) continue;
        child.kill('SIGTERM');
        const done = await Promise.race([
          new Promise((r) => child.once('exit', () => r(true))),
          new Promise((r) => setTimeout(() => r(false), 3000)),
        ]);
        if (!done) child.kill('SIGKILL');
        living.delete(child);
      }
      // The web view's helper processes may still be writing their shader cache for a moment.
      if (!process.env.WF_KEEP_DESKTOP) {
        try {
          fs.rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
        } catch { /* a leftover temporary folder is harmless */ }
      }
    },
  };

  try {
    const config = [];
    if (bare) {
      config.push('--config-file', path.join(home, 'openbox.xml'));
      fs.writeFileSync(config[1], '<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
        + '<applications><application class="*"><decor>no</decor></application></applications></openbox_config>\n');
    }
    const wm = x.spawn('openbox', ['--sm-disable', ...config]);
    // Openbox names itself early in its start but drops a window mapped before it lists its
    // clients: that window stays unmapped for good. The client list comes once it manages windows.
    await waitFor(async () => /^_NET_CLIENT_LIST_STACKING\(WINDOW\)/m.test(await x.run('xprop', ['-root', '_NET_CLIENT_LIST_STACKING']))
      || (wm.exitCode !== null && Promise.reject(new Error(wm.err))), { timeout: 15000, what: 'openbox' });
    if (compositor) x.spawn('xcompmgr', []);
  } catch (e) {
    await x.close();
    throw e;
  }
  return x;
}
