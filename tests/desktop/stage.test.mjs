// The stage windows of the real program on a virtual desktop with openbox and real client windows:
// the stage window over the screen, its page fed once it is ready, clicks through it, and the
// full-screen rule.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, scaled, deadlineMs, commaLocale } from './lib/xenv.mjs';
import { writeProbeStore } from './lib/probepack.mjs';

const program = path.join(buildDir, 'wendlefox');
const xwatch = path.join(buildDir, 'tools', 'xwatch');
const skip = fs.existsSync(program) ? false : `${program} is not built`;
const stageLog = (x) => path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
const readLog = (x) => (fs.existsSync(stageLog(x)) ? fs.readFileSync(stageLog(x), 'utf8') : '');

async function windowsNamed(x, name) {
  const out = await x.run('xdotool', ['search', '--name', `^${name}$`]).catch(() => '');
  return out.split('\n').filter(Boolean);
}

async function geometry(x, id) {
  const text = await x.run('xwininfo', ['-id', id]);
  const get = (what) => Number(new RegExp(`${what}:\\s+(-?\\d+)`).exec(text)[1]);
  return { x: get('Absolute upper-left X'), y: get('Absolute upper-left Y'), w: get('Width'), h: get('Height') };
}

// A client window that reports the pointer events it gets on its standard output.
async function eventWindow(x, name, geom) {
  const client = x.spawn('xev', ['-geometry', geom, '-name', name, '-event', 'button']);
  const [id] = await waitFor(() => windowsNamed(x, name).then((ids) => ids.length && ids), { what: `the window ${name}` });
  return { client, id };
}

// No render node: WebGL draws in software.
function softwareGl() {
  try {
    return !fs.readdirSync('/dev/dri').some((f) => f.startsWith('renderD'));
  } catch {
    return true;
  }
}

async function startProgram(x) {
  const app = x.spawn(program);
  const [id] = await waitFor(async () => {
    if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
    const ids = await windowsNamed(x, 'Mossbright stage');
    return ids.length && ids;
  }, { what: 'the stage window' });
  return { app, id };
}

test('one stage window over the screen; its page is fed once ready; clicks outside its boxes pass', { skip }, async () => {
  const x = await startX({ compositor: true });
  try {
    const first = await eventWindow(x, 'First window', '320x220+480+120');
    x.spawn('xmessage', ['-geometry', '360x200+860+160', '-title', 'Second window', 'The second window']);
    await waitFor(() => windowsNamed(x, 'Second window').then((ids) => ids.length), { what: 'the second window' });

    // read as the stage window is mapped, before the program can draw on it: a window that starts
    // as a copy of the desktop would flash over every window on a compositor
    const watcher = x.spawn(xwatch, ['mapped', String(x.width), String(scaled(120))]);
    await waitFor(() => watcher.out.startsWith('ready\n') || (watcher.exitCode !== null && Promise.reject(new Error(watcher.err))), { what: 'the map watcher' });
    const { app, id } = await startProgram(x);
    await watcher.exited;
    const [mapped, ...drawn] = watcher.out.split('\n')[1].split(' ');
    assert.equal(Number(mapped), Number(id), `the first wide window mapped: ${watcher.out} ${watcher.err}`);
    assert.notDeepEqual(drawn, ['missed'], 'the watcher heard of the stage window only once it was mapped');
    assert.deepEqual(drawn, ['none'], 'the stage window showed pixels before its page drew any');
    assert.deepEqual(await geometry(x, id), { x: 0, y: 0, w: 1280, h: 800 });
    assert.equal((await windowsNamed(x, 'Mossbright stage')).length, 1);

    // The cast reaches the page only after it posted ready; it then loads Dodozir's frame.
    await waitFor(() => readLog(x).includes('stage: cat-dodozir frame added'), { what: 'the cast in the stage log' });
    // It draws without GL (its page's process draws her), so with software GL it keeps the GL
    // driver and its compiler, ~50 MB, out of its own process.
    if (softwareGl()) {
      const maps = fs.readFileSync(`/proc/${app.pid}/maps`, 'utf8');
      assert.deepEqual([...new Set(maps.match(/[^/\s]*(swrast_dri|libLLVM)[^/\s]*/g) || [])], [], 'the GL driver in the program\'s own process');
    }

    // High on the first window, away from where a pet stands, the click reaches that window.
    await x.click(640, 200);
    await waitFor(() => /ButtonPress/.test(first.client.out), { what: 'the click in the window below' });

    fs.mkdirSync(buildDir, { recursive: true });
    await x.screenshot(path.join(buildDir, 'stage-desktop.png'));
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});

test('a full-screen window in front closes the stage window; it comes back when that window leaves', { skip }, async () => {
  const x = await startX();
  try {
    const desk = await eventWindow(x, 'Desk window', '400x300+100+100');
    const { app } = await startProgram(x);
    await waitFor(() => readLog(x).includes('stage: cat-dodozir frame added'), { what: 'the stage page' });

    // First another window takes the focus when the film closes; then none is left to take it,
    // and the desktop goes on naming the closed film as the active window.
    for (const [film, others] of [['Film', [desk]], ['Second film', []]]) {
      const full = await eventWindow(x, film, '1280x800+0+0');
      await x.xdotool('windowactivate', full.id).catch(() => {});
      await waitFor(() => windowsNamed(x, 'Mossbright stage').then((ids) => ids.length === 0), {
        what: `the stage window to close for ${film}`,
      });
      if (!others.length) {
        desk.client.kill('SIGTERM');
        await waitFor(() => windowsNamed(x, 'Desk window').then((ids) => ids.length === 0), { what: 'the desk window gone' });
      }
      full.client.kill('SIGTERM');
      await waitFor(() => windowsNamed(x, 'Mossbright stage').then((ids) => ids.length === 1), {
        what: `the stage window to come back after ${film}`,
      });
    }
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});

test('a stage page whose web process dies is loaded again and gets its pet back', { skip }, async () => {
  const x = await startX();
  try {
    const { app } = await startProgram(x);
    const added = () => readLog(x).split('\n').filter((l) => l.includes('stage: cat-dodozir frame added')).length;
    await waitFor(() => added() === 1, { what: 'the stage page' });
    const web = (await x.run('pgrep', ['-P', String(app.pid), 'WebKitWebProces']).catch(() => '')).split('\n').filter(Boolean);
    assert.ok(web.length > 0, 'the program has a web process');
    for (const pid of web) process.kill(Number(pid), 'SIGKILL');
    await waitFor(() => /the web view of window stage crashed; loading it again/.test(app.err), { what: 'the reload' });
    await waitFor(() => added() === 2, { what: 'Dodozir on the stage page loaded again' });
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});

test('a stage page that does not answer lets every click through until it answers again', { skip }, async () => {
  const x = await startX();
  try {
    // Not the whole screen: a full-screen window in front would close the stage window.
    const below = await eventWindow(x, 'Window below', '1240x740+20+20');
    const { app } = await startProgram(x);
    await waitFor(() => readLog(x).includes('stage: cat-dodozir frame added'), { what: 'the stage page' });
    const web = (await x.run('pgrep', ['-P', String(app.pid), 'WebKitWebProces']).catch(() => '')).split('\n').filter(Boolean);
    assert.ok(web.length > 0, 'the program has a web process');
    for (const pid of web) process.kill(Number(pid), 'SIGSTOP');
    try {
      // The shell asks every page a trivial script each second; a stopped one soon counts as gone.
      await waitFor(() => /the web view of window stage does not answer/.test(app.err), { what: 'the page reported unresponsive' });
      // Along the floor, where the pet stands, and over the rest of the screen: every click passes.
      const points = [];
      for (let px = 30; px < 1250; px += 30) points.push([px, 775], [px, 735]);
      for (let py = 100; py < 700; py += 80) points.push([640, py]);
      const presses = () => (below.client.out.match(/ButtonPress/g) || []).length;
      const before = presses();
      for (const [px, py] of points) await x.click(px, py);
      await waitFor(() => presses() - before === points.length, {
        what: () => `every click on the window below (${presses() - before} of ${points.length})`,
      });
    } finally {
      for (const pid of web) process.kill(Number(pid), 'SIGCONT');
    }
    await waitFor(() => /the web view of window stage answers again/.test(app.err), { what: 'the page answering again' });
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});

test('on a screen split into monitors, the stage window covers the primary monitor only', { skip }, async () => {
  const x = await startX({ width: 2560, height: 800 });
  try {
    await x.run('xrandr', ['--setmonitor', 'left', '1280/340x800/210+0+0', 'screen']);
    await x.run('xrandr', ['--setmonitor', 'right', '1280/340x800/210+1280+0', 'none']);
    const { app, id } = await startProgram(x);
    await waitFor(() => readLog(x).includes('stage: cat-dodozir frame added'), { what: 'the stage page' });
    assert.deepEqual(await geometry(x, id), { x: 0, y: 0, w: 1280, h: 800 });
    assert.equal((await windowsNamed(x, 'Mossbright stage')).length, 1);
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});

// ---- A pet from a pack ----

const testKeyProgram = path.join(buildDir, 'wendlefox_testkey');
const packSkip = fs.existsSync(testKeyProgram) ? false : 'wendlefox_testkey is not built';
const fixtures = path.join(path.dirname(new URL(import.meta.url).pathname), 'fixtures');
// The probe stands in for a pack pet's built-in page: the test builds put it in place of the lion's.
const PROBE = 'lion-c2';

// The windows records the probe pet logged, newest last.
function loggedWindows(x, prefix = '') {
  const out = [];
  for (const line of readLog(x).split('\n')) {
    if (line.startsWith(`${prefix}${PROBE}: windows `)) out.push(JSON.parse(line.slice(`${prefix}${PROBE}: windows `.length)));
  }
  return out;
}

// The probe pet, at an odd place of the roster, made ready by a signed pack.
function packProbePet(x) {
  writeProbeStore(path.join(x.dirs.data, 'com.wendlefox.app', 'art'), PROBE, path.join(fixtures, 'probe-pet'));
}

// Left clicks at the cursor until the probe pet logs the press at 300,500 (its box catches the
// mouse only once the stage has it). Missing for two minutes, the program's log is the only trace
// of why, so the failure carries its end.
async function clickUntilPressed(x) {
  await waitFor(async () => {
    await x.xdotool('click', 1);
    return readLog(x).includes(`${PROBE}: pressed at 300,500`);
  }, { what: 'the press in the stage page', interval: 300 }).catch((e) => {
    throw new Error(`${e.message}; the program's log ends:\n${readLog(x).split('\n').slice(-40).join('\n')}`);
  });
}

test('a pet from a pack hears the windows in page points and takes a click in its box', { skip: skip || packSkip }, async () => {
  const x = await startX({ compositor: true });
  try {
    packProbePet(x);

    const first = await eventWindow(x, 'First window', '320x220+480+120');
    x.spawn('xmessage', ['-geometry', '360x200+860+160', '-title', 'Second window', 'The second window']);
    const [second] = await waitFor(() => windowsNamed(x, 'Second window').then((ids) => ids.length && ids), { what: 'the second window' });

    const app = x.spawn(testKeyProgram);
    await waitFor(() => readLog(x).includes(`stage: ${PROBE} frame added`), { what: 'the pack pet on the stage' });

    // Both windows, in page points: y up from the screen's bottom, the frame around each.
    const records = await waitFor(() => {
      const lists = loggedWindows(x);
      const last = lists[lists.length - 1];
      return last && [first.id, second].every((id) => last.some((r) => String(r.id) === id)) && last;
    }, { what: 'a window list naming both windows' });
    const box = await geometry(x, first.id);
    const r = records.find((w) => String(w.id) === first.id);
    assert.ok(r.x0 <= box.x && r.x0 > box.x - 20, JSON.stringify(r));
    assert.ok(r.x1 >= box.x + box.w && r.x1 < box.x + box.w + 20, JSON.stringify(r));
    assert.ok(r.top >= 800 - box.y && r.top < 800 - box.y + 40, JSON.stringify(r));
    assert.ok(r.bottom <= 800 - (box.y + box.h) && r.bottom > 800 - (box.y + box.h) - 20, JSON.stringify(r));
    assert.equal(r.app, '');

    // Its box is page x 200..400, y 200..400: a press there reaches the stage page and its pet.
    await x.xdotool('mousemove', 300, 500);
    await clickUntilPressed(x);
    await x.screenshot(path.join(buildDir, 'stage-pack-pet.png'));
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});

// GTK's start puts the user's locale in force; one that writes decimals with a comma must change
// none of the numbers the pages are told (a comma inside a script call is a syntax error there).
test('under a locale that writes decimals with a comma, the pages hear their screen and windows', { skip: skip || packSkip }, async () => {
  const x = await startX();
  try {
    const env = await commaLocale(x);
    packProbePet(x);
    x.spawn('xmessage', ['-geometry', '360x200+860+160', '-title', 'Second window', 'The second window']);
    const [second] = await waitFor(() => windowsNamed(x, 'Second window').then((ids) => ids.length && ids), { what: 'the second window' });

    const app = x.spawn(testKeyProgram, [], { env });
    // Dodozir starts on the screen the stage sent, not on her page's own guess (a menu bar of 25).
    const started = await waitFor(() => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
      return readLog(x).split('\n').find((l) => /^cat-dodozir: .*started: screen/.test(l));
    }, { timeout: 2 * deadlineMs, what: 'Dodozir started' });
    assert.match(started, / started: screen 1280x800 floor 0 menu 0 /);

    const screen = await waitFor(() => readLog(x).split('\n').find((l) => l.startsWith(`${PROBE}: screen `)), { what: 'the screen in the probe page' });
    assert.deepEqual(JSON.parse(screen.slice(`${PROBE}: screen `.length)),
      { w: 1280, h: 800, floor: 0, menu: 0, left: 0, right: 1280, seamL: 0, seamR: 0 });
    const records = await waitFor(() => loggedWindows(x).find((list) => list.some((r) => String(r.id) === second)), { what: 'a window list naming the window' });
    const box = await geometry(x, second);
    const r = records.find((w) => String(w.id) === second);
    assert.ok(r.x0 <= box.x && r.x0 > box.x - 20 && r.x1 >= box.x + box.w && r.x1 < box.x + box.w + 20, JSON.stringify(r));
    assert.ok(r.top >= 800 - box.y && r.top < 800 - box.y + 40, JSON.stringify(r));
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});

// How many pixels of a root rectangle differ from a colour.
async function pixelsUnlike(x, [r, g, b], left, top, w, h) {
  const shot = await x.screenshot();
  const text = await x.run('convert', [shot, '-crop', `${w}x${h}+${left}+${top}`, '+repage', '-depth', '8', 'txt:-']);
  let n = 0;
  for (const line of text.split('\n')) {
    const m = /^\d+,\d+: \((\d+),(\d+),(\d+)/.exec(line);
    if (m && Math.abs(m[1] - r) + Math.abs(m[2] - g) + Math.abs(m[3] - b) > 30) n += 1;
  }
  return n;
}

test('a click too quick for a tick, away from the open pet menu, closes it', { skip: skip || packSkip }, async () => {
  const x = await startX({ compositor: true });
  try {
    packProbePet(x);
    const app = x.spawn(testKeyProgram);
    await waitFor(() => readLog(x).includes(`${PROBE}: screen `), { what: 'the probe pet on the stage' });
    const background = await x.pixel(1270, 10);

    // Its body is page x 200..400, y 200..400 (root y 400..600); the menu opens just above it.
    // Once a left click there reaches the pet, the stage takes the mouse over it.
    await x.xdotool('mousemove', 300, 500);
    await clickUntilPressed(x);
    await x.xdotool('click', 3);
    await waitFor(() => readLog(x).includes(`stage: menu ${PROBE} open`), { what: 'the pet menu' });
    const capsule = () => pixelsUnlike(x, background, 100, 250, 400, 150);
    await waitFor(async () => (await capsule()) > 200, { what: 'the capsule on the screen', interval: 250 });
    await x.screenshot(path.join(buildDir, 'stage-menu-open.png'));

    // xdotool presses and lets go at once: the watcher, reading the buttons every 50 ms, never sees it down.
    await x.click(1000, 200);
    await waitFor(async () => (await capsule()) === 0, { what: 'the capsule to close', interval: 250 });
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});
