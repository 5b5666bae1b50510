// The real program on a virtual display: the bar opens as a user opens it, sits docked at the
// bottom of the work area, follows a drag, and comes back where it was left after a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, deadlineMs } from './lib/xenv.mjs';
import { pixelsOf, boxWhere, windowUnderPointer, unlike, glassOver } from './lib/pixels.mjs';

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

async function workArea(x) {
  const text = await x.run('xprop', ['-root', '_NET_WORKAREA']);
  const [left, top, width, height] = text.split('=')[1].split(',').map((v) => Number(v.trim()));
  return { left, top, width, height };
}

// The user's way in: the tray icon's menu, "Open Mossbright bar".
async function openBarFromTray(x) {
  const icon = await waitFor(async () => {
    const m = /"Mossbright: Pets that live on your screen\.".*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/
      .exec(await x.run('xwininfo', ['-root', '-tree']));
    return m && { cx: Number(m[3]) + (Number(m[1]) >> 1), cy: Number(m[4]) + (Number(m[2]) >> 1) };
  }, { what: 'the tray icon' });
  const menus = async () => (await x.run('xdotool', ['search', '--onlyvisible', '--class', 'wendlefox']).catch(() => ''))
    .split('\n').filter(Boolean).length;
  const before = await menus();
  await x.click(icon.cx, icon.cy);
  await waitFor(async () => (await menus()) > before, { what: 'the tray menu' });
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
function stopHelpers(x) {
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    let env = '';
    let comm = '';
    try {
      env = fs.readFileSync(`/proc/${pid}/environ`, 'utf8');
      comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch { continue; }
    if (!/^(WebKit|wendlefox)/.test(comm)) continue;
    if (env.split('\0').includes(`XDG_CACHE_HOME=${x.dirs.cache}`)) {
      try { process.kill(Number(pid), 'SIGKILL'); } catch { /* gone */ }
    }
  }
}

async function startProgram(x) {
  const p = x.spawn(program);
  return p;
}

test('the bar opens docked, follows a drag and comes back there after a restart', { skip, timeout: 480000 }, async () => {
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

// Known fault, open: a click on the capsule is at times not taken (More or the bar item pressed again
// and again for two minutes, the view unchanged). The test still runs and reports; it fails no run
// until that is found and mended.
test('the bar opens from Dodozir\'s menu, docked at the bottom of the work area', { skip, timeout: 600000 }, async (t) => {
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
      const pic = pixelsOf(await shot(name), x.width, x.height);
      const notRoot = unlike(pic.at(0, 0));
      const her = boxWhere(pic, notRoot);
      if (!her || Math.abs(x.height - 1 - her.bottom - floor) > 6) return null;
      // A point on her body: the middle of her widest row in her middle third.
      let best = null;
      for (let py = her.top + Math.floor((her.bottom - her.top) / 3); py <= her.bottom - Math.floor((her.bottom - her.top) / 3); py++) {
        const row = boxWhere(pic, notRoot, { y0: py, y1: py });
        if (row && (!best || row.count > best.count)) best = { ...row, y: py };
      }
      return { ...her, cx: Math.round((best.left + best.right) / 2), cy: best.y };
    }, { timeout: deadlineMs, interval: 250, what: 'Dodozir on the floor line' });

    // The capsule: rows of light glass near her, above her head or, when she rose under a capsule
    // that stays put while the pointer is near it, over her (its name label's few light text pixels
    // are not glass rows, nor are her narrow white patches); icons: where its left items' dark icon
    // strokes are, from its middle. The left items tell the views apart: the pointer rests on the
    // right ones, whose hover ring changes their pixels in any view.
    const capsuleNear = (pic, her) => {
      const light = glassOver(pic.at(0, 0));
      let box = null;
      for (let py = 0; py <= her.bottom; py++) {
        const row = boxWhere(pic, light, { x0: her.cx - 250, x1: her.cx + 250, y0: py, y1: py });
        if (!row || row.count < 60 || row.count < 0.7 * (row.right - row.left + 1)) continue;
        box = box ? { ...box, left: Math.min(box.left, row.left), right: Math.max(box.right, row.right), bottom: py }
          : { left: row.left, right: row.right, top: py, bottom: py };
      }
      if (!box || box.right - box.left < 40 || box.bottom - box.top < 14 || box.bottom - box.top > 40) return null;
      // Its sides: the longest unbroken run of glass in a row (light fur or whiskers beside it,
      // when it lies over her, are not in the same run: its shadow parts them).
      let run = { left: 0, right: -1 };
      for (let py = box.top; py <= box.bottom; py++) {
        let from = null;
        for (let px = box.left; px <= box.right + 1; px++) {
          if (px <= box.right && light(pic.at(px, py))) { if (from === null) from = px; continue; }
          if (from !== null && px - 1 - from > run.right - run.left) run = { left: from, right: px - 1 };
          from = null;
        }
      }
      box = { ...box, left: run.left, right: run.right };
      const icons = new Set();
      const mid = Math.round((box.left + box.right) / 2);
      for (let py = box.top; py <= box.bottom; py++) {
        for (let px = mid - 3 * 24; px <= mid + 12; px++) {
          const [r, g, b] = pic.at(px, py);
          if (r + g + b < 3 * 90) icons.add(`${px - mid},${py - box.top}`);
        }
      }
      return { ...box, icons };
    };
    // Icon pixels of one view with no icon pixel of the other a pixel away (the capsule may be found
    // a pixel off as it follows her).
    const unmatched = (a, b) => [...a].filter((k) => {
      const [px, py] = k.split(',').map(Number);
      for (let dx = -1; dx <= 1; dx++) for (let dy = -1; dy <= 1; dy++) if (b.has(`${px + dx},${py + dy}`)) return false;
      return true;
    }).length;

    const root = Number(/Window id: (0x[0-9a-f]+)/.exec(await x.run('xwininfo', ['-root']))[1]);
    let her = await findHer('1-floor');
    t.diagnostic(`on the floor line ${((Date.now() - started) / 1000).toFixed(1)} s after start`);

    // Right-click her (found again on each try, as she may walk) until the capsule shows above her.
    // The stage logs each menu toggle; on a slow machine the capsule fades in late, so a logged
    // open is waited on rather than clicked again (a second click would close it).
    const toggles = () => fs.readFileSync(log, 'utf8').match(/^stage: menu cat-dodozir (open|not open)/gm) || [];
    let capsule;
    let tries = 0;
    let missed = false;
    await waitFor(async () => {
      if (missed) await x.xdotool('key', 'Escape');  // a desktop menu from a missed click
      her = await findHer('1-floor');
      // The stage window lets the mouse through until its watcher sees the pointer over her box;
      // a click before that would land on the desktop behind her, so rest on her as a user does.
      await x.xdotool('mousemove', her.cx, her.cy);
      const caught = await waitFor(async () => (await windowUnderPointer(x)) !== root,
        { timeout: 3000, what: 'the stage window under the pointer' }).catch(() => false);
      tries++;
      if (!caught) { t.diagnostic(`try ${tries}: the pointer at ${her.cx},${her.cy} is not over her`); return null; }
      const before = toggles().length;
      await x.xdotool('click', 3);
      const word = await waitFor(() => { const now = toggles(); return now.length > before && now.at(-1); },
        { timeout: 5000, what: 'the menu toggled' }).catch(() => null);
      t.diagnostic(`right-click ${tries} at ${her.cx},${her.cy} on ${JSON.stringify(her)}: ${word || 'no menu'}`);
      missed = !word;
      if (!word || /not open/.test(word)) return null;
      return waitFor(async () => {
        capsule = capsuleNear(pixelsOf(await shot('2-menu'), x.width, x.height), her);
        return capsule;
      }, { timeout: 45000, interval: 250, what: 'the capsule' }).catch(() => null);
    }, { timeout: 120000, interval: 500, what: () => `the capsule above her (${tries} right-clicks)` });
    t.diagnostic(`the capsule seen ${((Date.now() - started) / 1000).toFixed(1)} s after start`);

    // Its last item is More; a press there shows the second view, whose item before the last is the
    // bar. The capsule follows her as she walks, so each press aims at where it is seen now, and a
    // press is made again only while the view it should have left is still showing.
    const rowY = (c) => Math.round((c.top + c.bottom) / 2);
    // Items are 24 px apart on a symmetric capsule; both views of her menu have six.
    const item = (c, i) => Math.round((c.left + c.right) / 2 + (i - 2.5) * 24);
    const first = capsule;
    // Other icons have strokes where the first view's have none and none where they have some; a
    // view still fading in or out only has fewer of the same.
    const isSecond = (c) => c && Math.min(unmatched(first.icons, c.icons), unmatched(c.icons, first.icons)) > 10;
    const pressUntil = async (name, aim, done) => {
      let pressed = 0;
      return waitFor(async () => {
        if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
        const now = capsuleNear(pixelsOf(await shot(name), x.width, x.height), her);
        const result = await done(now);
        if (result) return result;
        if (now && Date.now() - pressed > 30000 && aim(now) !== null) {
          // The capsule follows her until the pointer comes near it, so a press right after the move
          // could land on whatever took its place: aim again until it holds still under the pointer
          // and the stage window takes the mouse there.
          let at = null;
          const still = await waitFor(async () => {
            const seen = capsuleNear(pixelsOf(await shot(name), x.width, x.height), her);
            const ax = seen && aim(seen);
            if (ax === null || ax === undefined) return null;
            const aimed = [ax, rowY(seen)];
            if (!at || Math.abs(at[0] - aimed[0]) > 2 || Math.abs(at[1] - aimed[1]) > 2) {
              at = aimed;
              await x.xdotool('mousemove', ...at);
              return null;
            }
            return (await windowUnderPointer(x)) !== root;
          }, { timeout: 10000, interval: 250, what: 'the capsule still under the pointer' }).catch(() => false);
          if (!still) return null;
          await x.xdotool('click', 1);
          pressed = Date.now();
        }
        return null;
      }, { interval: 250, what: `the press's outcome (${name})` });
    };
    capsule = await pressUntil('3-more', (c) => (isSecond(c) ? null : item(c, 5)), (c) => isSecond(c) && c);
    const where = ({ icons, ...box }) => `${JSON.stringify(box)} (${icons.size} icon pixels)`;
    t.diagnostic(`capsule ${where(first)}, then ${where(capsule)}, ${unmatched(first.icons, capsule.icons)} + ${unmatched(capsule.icons, first.icons)} pixels apart`);
    t.diagnostic(`its second view seen ${((Date.now() - started) / 1000).toFixed(1)} s after start`);
    await pressUntil('3-bar', (c) => (isSecond(c) ? item(c, 4) : null), () => shown(x, BAR));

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
      const threads = await x.run('ps', ['-L', '-o', 'pid,tid,pcpu,rss,stat,comm', '--ppid', String(app.pid), '-p', String(app.pid)]).catch((err) => String(err));
      fs.writeFileSync(path.join(shots, 'desktop-bar-from-menu-program.txt'), `${threads}\n--- its output\n${app.err}`);
    }
    throw e;
  } finally {
    stopHelpers(x);
    await x.close();
  }
});
