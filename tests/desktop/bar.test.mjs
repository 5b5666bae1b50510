// The real program on a virtual display: the bar opens as a user opens it, sits docked at the
// bottom of the work area, follows a drag, and comes back where it was left after a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, deadlineMs, trayPlace, scaled } from './lib/xenv.mjs';
import { pixelsOf, petIn, capsuleNear, unmatched, otherView, itemX, describeCapsule, openMenu, pressUntil } from './lib/pixels.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : 'build/wendlefox is not built';
const BAR = 'Mossbright team';

// A window's absolute place and size by its title; none while it is not shown.
async function shown(x, title) {
  const info = await x.run('xwininfo', ['-name', title]).catch(() => '');
  if (!/Map State: IsViewable/.test(info)) return null;
  const n = (key) => Number(new RegExp(`${key}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: n('Absolute upper-left X'), y: n('Absolute upper-left Y'), w: n('Width'), h: n('Height') };
}

// The window manager publishes the work area a while after it starts.
async function workArea(x) {
  return waitFor(async () => {
    const m = /=\s*(-?\d+),\s*(-?\d+),\s*(\d+),\s*(\d+)/.exec(await x.run('xprop', ['-root', '_NET_WORKAREA']).catch(() => ''));
    return m && { left: Number(m[1]), top: Number(m[2]), width: Number(m[3]), height: Number(m[4]) };
  }, { what: 'the work area' });
}

// The user's way in: the tray icon's menu, "Open Mossbright bar".
async function openBarFromTray(x) {
  const iconPlace = () => trayPlace(x, 'Mossbright: Pets that live on your screen.');
  await waitFor(iconPlace, { what: 'the tray icon in the tray' });
  // the program's menus only: its stage window may come up meanwhile, and counted it would pass for
  // the menu, taking the keys meant for it
  const menus = async () => {
    const ids = (await x.run('xdotool', ['search', '--onlyvisible', '--class', 'wendlefox']).catch(() => '')).split('\n').filter(Boolean);
    let n = 0;
    for (const id of ids) if (/_NET_WM_WINDOW_TYPE_POPUP_MENU/.test(await x.run('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE']).catch(() => ''))) n++;
    return n;
  };
  const before = await menus();
  // a click that comes while the icon is still being set up opens nothing: click again after a while
  let clicked = 0;
  await waitFor(async () => {
    if ((await menus()) > before) return true;
    if (Date.now() - clicked > 8000) {
      const icon = await iconPlace();
      if (icon) { await x.click(icon.cx, icon.cy); clicked = Date.now(); }
    }
    return false;
  }, { what: 'the tray menu' });
  // Show or hide pets, then Open Mossbright bar.
  await x.xdotool('key', 'Down', 'Down', 'Return');
  return waitFor(() => shown(x, BAR), { timeout: 30000, what: 'the bar on screen' });
}

// Docked: centred across the work area, its centre 53 px above the bottom edge, 82 px thick.
// Returns once the glass is painted over the desktop's grey, so a picture taken next shows it
// (a slow machine may take a while; nothing depends on the paint).
async function docked(x, area) {
  const bar = await waitFor(async () => {
    const now = await shown(x, BAR);
    return now && now.h === 82 && now.w >= 298 && now.w <= 700 && now;
  }, { what: 'the placed bar' });
  assert.ok(Math.abs(bar.x + bar.w / 2 - (area.left + area.width / 2)) <= 1, JSON.stringify({ bar, area }));
  assert.ok(Math.abs(bar.y + bar.h / 2 - (area.top + area.height - 53)) <= 1, JSON.stringify({ bar, area }));
  await waitFor(async () => {
    const [r, g, b] = await x.pixel(bar.x + bar.w / 2, bar.y + 41);
    return Math.abs(r - g) + Math.abs(g - b) > 12;
  }, { timeout: 30000, what: 'the shelf painted' }).catch(() => {});
  return bar;
}

// The program's web-view helper processes outlive it for a moment; they are found by the
// private folder this desktop gave them and stopped by id before the folder is removed.
function helpersOf(x) {
  const out = [];
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    let env = '';
    let comm = '';
    try {
      env = fs.readFileSync(`/proc/${pid}/environ`, 'utf8');
      comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch { continue; }
    if (/^(WebKit|wendlefox)/.test(comm) && env.split('\0').includes(`XDG_CACHE_HOME=${x.dirs.cache}`)) out.push(Number(pid));
  }
  return out;
}

function stopHelpers(x) {
  for (const pid of helpersOf(x)) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
  }
}

// Every thread of the program and its web processes: its state and where in the kernel it waits,
// for a failure that looks like a stuck or vanished web process.
function threadsOf(x) {
  const read = (f) => { try { return fs.readFileSync(f, 'utf8').trim(); } catch { return '?'; } };
  return helpersOf(x).map((pid) => {
    const tasks = fs.existsSync(`/proc/${pid}/task`) ? fs.readdirSync(`/proc/${pid}/task`) : [];
    const rows = tasks.map((tid) => {
      const stat = read(`/proc/${pid}/task/${tid}/stat`).replace(/^.*\) /, '').split(' ');
      return `  ${tid} ${read(`/proc/${pid}/task/${tid}/comm`)} ${stat[0]} cpu ${Number(stat[11]) + Number(stat[12])} ${read(`/proc/${pid}/task/${tid}/wchan`)}`;
    });
    return `${pid} ${read(`/proc/${pid}/comm`)} (parent ${read(`/proc/${pid}/stat`).replace(/^.*\) /, '').split(' ')[1]})\n${rows.join('\n')}`;
  }).join('\n');
}

async function startProgram(x) {
  const p = x.spawn(program);
  return p;
}

test('the bar opens docked, follows a drag and comes back there after a restart', { skip, timeout: scaled(480000) }, async () => {
  const x = await startX({ compositor: true });
  try {
    x.spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '200', '--height', '32']);
    await waitFor(async () => /"panel": \("panel" "trayer"\)/.test(await x.run('xwininfo', ['-root', '-tree'])),
      { what: 'the tray host' });
    let p = await startProgram(x);
    const area = await workArea(x);
    await openBarFromTray(x);
    let bar = await docked(x, area);
    fs.mkdirSync(path.join(buildDir, 'shots'), { recursive: true });
    await x.screenshot(path.join(buildDir, 'shots', 'desktop-bar-docked.png'));

    // Drag it by a spot on the shelf's edge, up and to the left.
    const grab = { x: bar.x + 30, y: bar.y + 41 };
    await x.xdotool('mousemove', grab.x, grab.y);
    await x.xdotool('mousedown', '1');
    for (let i = 1; i <= 10; i++) await x.xdotool('mousemove', grab.x - 20 * i, grab.y - 30 * i);
    await waitFor(async () => {
      const now = await shown(x, BAR);
      return now && now.y < bar.y - 200;
    }, { what: 'the bar following the pointer' });
    await x.xdotool('mouseup', '1');
    const saved = path.join(x.dirs.data, 'com.wendlefox.app', 'bar-place.json');
    const centre = await waitFor(() => fs.existsSync(saved) && JSON.parse(fs.readFileSync(saved, 'utf8')),
      { what: 'bar-place.json' });
    const left = await shown(x, BAR);
    assert.ok(Math.abs(centre.x - (left.x + left.w / 2)) <= 1 && Math.abs(centre.y - (left.y + left.h / 2)) <= 1,
      JSON.stringify({ centre, left }));
    assert.ok(left.y < bar.y - 200 && left.x < bar.x - 100, JSON.stringify({ left, bar }));

    // Quit and start again: the bar opens where it was left.
    p.kill('SIGTERM');
    await p.exited;
    stopHelpers(x);
    await waitFor(async () => !(await shown(x, BAR)), { what: 'the bar gone' });
    p = await startProgram(x);
    let again = await openBarFromTray(x);
    again = await waitFor(async () => {
      const now = await shown(x, BAR);
      return now && now.w === left.w && now;
    }, { what: 'the bar placed again' });
    assert.ok(Math.abs(again.x - left.x) <= 1 && Math.abs(again.y - left.y) <= 1, JSON.stringify({ again, left }));
  } finally {
    stopHelpers(x);
    await x.close();
  }
});

// ---- The bar from Dodozir's menu ----

test('the bar opens from Dodozir\'s menu, docked at the bottom of the work area', { skip, timeout: scaled(600000) }, async (t) => {
  const x = await startX({ compositor: true });
  const shots = path.join(buildDir, 'shots');
  fs.mkdirSync(shots, { recursive: true });
  const shot = (name) => x.screenshot(path.join(shots, `desktop-bar-from-menu-${name}.png`));
  let app = null;
  try {
    const started = Date.now();
    app = x.spawn(program);
    const log = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
    const line = await waitFor(() => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
      return fs.existsSync(log) && fs.readFileSync(log, 'utf8').split('\n').find((l) => /cat-dodozir: .*started: screen/.test(l));
    }, { timeout: deadlineMs, what: 'Dodozir started' });
    const floor = Number(/ floor (\d+(\.\d+)?)/.exec(line)[1]);
    const area = await workArea(x);

    // Where she stands now: the changed pixels against the plain desktop, her paws on the floor line.
    const findHer = async (name) => waitFor(async () => {
      const her = petIn(pixelsOf(await shot(name), x.width, x.height));
      return her && Math.abs(x.height - 1 - her.bottom - floor) <= 6 && her;
    }, { timeout: deadlineMs, interval: 250, what: 'Dodozir on the floor line' });

    let her = await findHer('1-floor');
    t.diagnostic(`on the floor line ${((Date.now() - started) / 1000).toFixed(1)} s after start`);

    // Right-click her (found again on each try, as she may walk) until the capsule shows.
    const toggles = () => fs.readFileSync(log, 'utf8').match(/^stage: menu cat-dodozir (open|not open)/gm) || [];
    let capsule;
    ({ capsule, her } = await openMenu(x, { app, findHer: () => findHer('1-floor'), toggles, look: async () => pixelsOf(await shot('2-menu'), x.width, x.height), t }));
    t.diagnostic(`the capsule seen ${((Date.now() - started) / 1000).toFixed(1)} s after start`);

    // Its last item is More; a press there shows the second view, whose item before the last is the
    // bar. The capsule follows her as she walks, so each press aims at where it is seen now, and a
    // press is made again only while the view it should have left is still showing.
    const first = capsule;
    const press = (name, aim, done) => pressUntil(x, { app, her, look: async () => pixelsOf(await shot(name), x.width, x.height), aim, done, what: name });
    capsule = await press('3-more', (c) => (otherView(first, c) ? null : itemX(c, -1)), (c) => otherView(first, c) && c);
    t.diagnostic(`capsule ${describeCapsule(first)}, then ${describeCapsule(capsule)}, ${unmatched(first.icons, capsule.icons)} + ${unmatched(capsule.icons, first.icons)} pixels apart`);
    t.diagnostic(`its second view seen ${((Date.now() - started) / 1000).toFixed(1)} s after start`);
    await press('3-bar', (c) => (otherView(first, c) ? itemX(c, -2) : null), () => shown(x, BAR));

    await docked(x, area);
    // The pick closed her menu.
    // (Above her head only: the docked bar now lies over her paws.)
    await waitFor(async () => !capsuleNear(pixelsOf(await shot('4-bar'), x.width, x.height), { ...her, bottom: her.top - 2 }),
      { interval: 250, what: 'her menu closed after the pick' });
    t.diagnostic(`the bar open ${((Date.now() - started) / 1000).toFixed(1)} s after start`);
    assert.equal(app.exitCode, null, app.err);
  } catch (e) {
    // What the program and its pages said, for whoever reads the failure.
    const logs = path.join(x.dirs.state, 'com.wendlefox.app', 'logs');
    for (const f of fs.existsSync(logs) ? fs.readdirSync(logs) : []) fs.copyFileSync(path.join(logs, f), path.join(shots, `desktop-bar-from-menu-${f}`));
    if (app) {
      fs.writeFileSync(path.join(shots, 'desktop-bar-from-menu-program.txt'), `its output\n${app.err}\n--- the threads of this desktop's program and web processes\n${threadsOf(x)}`);
    }
    throw e;
  } finally {
    stopHelpers(x);
    await x.close();
  }
});

// ---- The bar's width changing ----

// The glass's ends on the row through the shelf's middle: the first and last pixels from the
// window's edges inward that differ from the desktop beside the window.
function glassEnds(pic, bar) {
  const y = bar.y + 41;
  const bg = pic.at(Math.max(0, bar.x - 4), y);
  const off = (px) => { const c = pic.at(px, y); return Math.abs(c[0] - bg[0]) + Math.abs(c[1] - bg[1]) + Math.abs(c[2] - bg[2]) > 24; };
  let a = bar.x;
  while (a < bar.x + bar.w && !off(a)) a++;
  let b = bar.x + bar.w - 1;
  while (b > a && !off(b)) b--;
  return { a, b, off };
}

test('a page of the bar narrower than the last leaves nothing of the wider glass beside its ends', { skip, timeout: scaled(480000) }, async (t) => {
  const x = await startX({ compositor: true });
  const shots = path.join(buildDir, 'shots');
  fs.mkdirSync(shots, { recursive: true });
  try {
    x.spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '200', '--height', '32']);
    await waitFor(async () => /"panel": \("panel" "trayer"\)/.test(await x.run('xwininfo', ['-root', '-tree'])),
      { what: 'the tray host' });
    await startProgram(x);
    const area = await workArea(x);
    await openBarFromTray(x);
    const home = await docked(x, area);
    // its first face, Dodozir's, opens her page: a heading and a switch, narrower than the faces
    await x.click(home.x + 9 + 12 + 21, home.y + 41);
    const narrow = await waitFor(async () => {
      const now = await shown(x, BAR);
      return now && now.w < home.w - 40 && now;
    }, { what: 'the bar narrower on her page' });
    const switched = Date.now();
    // the window has its new size; the glass draws its own in a few frames: look at it for 1.6 s
    const looks = [];
    while (Date.now() - switched < 1600) {
      const file = path.join(shots, `desktop-bar-narrower-${looks.length}.png`);
      await x.screenshot(file);
      looks.push({ at: Date.now() - switched, file });
    }
    // settled: the glass's ends once nothing changes by itself any more
    await new Promise((r) => setTimeout(r, 3500));
    const end = glassEnds(pixelsOf(await x.screenshot(path.join(shots, 'desktop-bar-narrower-settled.png')), x.width, x.height), narrow);
    t.diagnostic(`bar ${home.w} px wide, then ${narrow.w}; its glass from x ${end.a} to ${end.b}; ${looks.length} looks`);
    assert.ok(end.b - end.a > 100, `the glass from ${end.a} to ${end.b}`);
    // beside its ends, inside the window, only the desktop: no copy of a wider glass's end left
    // there. A copy left stays from one look to the next; a loaded machine may show one frame late
    // once, and that is no copy left.
    const stray = [];
    let before = null;
    for (const { at, file } of looks.filter((l) => l.at > 300)) {
      const { off } = glassEnds(pixelsOf(file, x.width, x.height), narrow);
      const left = [];
      for (let px = narrow.x; px < end.a - 2; px++) if (off(px)) left.push(px);
      for (let px = end.b + 3; px < narrow.x + narrow.w; px++) if (off(px)) left.push(px);
      const kept = before ? left.filter((px) => before.includes(px)) : [];
      if (kept.length) stray.push(`${at} ms: x ${kept.join(',')}`);
      else if (left.length) t.diagnostic(`${at} ms: x ${left.join(',')} in this look only`);
      before = left;
    }
    assert.deepEqual(stray, [], 'pixels of the glass outside its ends, in two looks in a row');
  } finally {
    stopHelpers(x);
    await x.close();
  }
});
