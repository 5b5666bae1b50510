// Reading the screen of a virtual display: a screenshot as raw pixels, the box of the pixels that
// pass a test, the window the pointer is over; and the pet menu as a user works it: its capsule
// found near a pet, its views told apart, its items pressed.
import { execFileSync } from 'node:child_process';
import { waitFor } from './xenv.mjs';

// A screenshot as raw pixels: { w, h, at(x, y) -> [r, g, b] }.
export function pixelsOf(png, w, h) {
  const raw = execFileSync('convert', [png, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 28 });
  return { w, h, at: (px, py) => { const i = (py * w + px) * 3; return [raw[i], raw[i + 1], raw[i + 2]]; } };
}

// The box of pixels that pass `keep` inside a region; null when there are none.
export function boxWhere(pic, keep, { x0 = 0, y0 = 0, x1 = pic.w - 1, y1 = pic.h - 1 } = {}) {
  let box = null;
  for (let py = Math.max(0, y0); py <= Math.min(pic.h - 1, y1); py++) {
    for (let px = Math.max(0, x0); px <= Math.min(pic.w - 1, x1); px++) {
      if (!keep(pic.at(px, py))) continue;
      if (!box) box = { left: px, right: px, top: py, bottom: py, count: 0 };
      box.left = Math.min(box.left, px);
      box.right = Math.max(box.right, px);
      box.top = Math.min(box.top, py);
      box.bottom = Math.max(box.bottom, py);
      box.count++;
    }
  }
  return box;
}

// The window the X server gives the pointer to (the root when the stage lets it through).
export async function windowUnderPointer(x) {
  return Number(/WINDOW=(\d+)/.exec(await x.xdotool('getmouselocation', '--shell'))[1]);
}

// Pixels unlike the bare desktop's colour (its top-left corner's).
export const unlike = (bg) => ([r, g, b]) => Math.abs(r - bg[0]) + Math.abs(g - bg[1]) + Math.abs(b - bg[2]) > 30;
// The capsule's light glass: well brighter than the desktop below it.
export const glassOver = (bg) => ([r, g, b]) => r > bg[0] + 35 && g > bg[1] + 35 && b > bg[2] + 35;

// A pet on the bare desktop: the box of the pixels unlike the desktop's colour inside a region, and
// a point on her body (cx, cy: the middle of her widest row in her middle third), or null.
export function petIn(pic, region = {}) {
  const notRoot = unlike(pic.at(0, 0));
  const her = boxWhere(pic, notRoot, region);
  if (!her) return null;
  let best = null;
  const third = Math.floor((her.bottom - her.top) / 3);
  for (let py = her.top + third; py <= her.bottom - third; py++) {
    const row = boxWhere(pic, notRoot, { ...region, y0: py, y1: py });
    if (row && (!best || row.count > best.count)) best = { ...row, y: py };
  }
  return { ...her, cx: Math.round((best.left + best.right) / 2), cy: best.y };
}

// A client window's frame on the screen (its decorations included), by its title; null while it is
// not shown.
export async function frameOf(x, title) {
  const id = (await x.run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).catch(() => '')).trim().split('\n')[0];
  if (!id) return null;
  const info = await x.run('xwininfo', ['-id', id]);
  const n = (key) => Number(new RegExp(`${key}:\\s+(-?\\d+)`).exec(info)[1]);
  const ext = /= (\d+), (\d+), (\d+), (\d+)/.exec(await x.run('xprop', ['-id', id, '_NET_FRAME_EXTENTS']).catch(() => '')) || [0, 0, 0, 0, 0];
  const [l, r, tp, b] = ext.slice(1).map(Number);
  const left = n('Absolute upper-left X') - l;
  const top = n('Absolute upper-left Y') - tp;
  return { left, top, right: left + l + n('Width') + r - 1, bottom: top + tp + n('Height') + b - 1 };
}

// The picture with these boxes painted the desktop's colour, so a window there is not taken for her.
export function masked(pic, boxes) {
  const bg = pic.at(0, 0);
  const inside = (px, py) => boxes.some((b) => px >= b.left && px <= b.right && py >= b.top && py <= b.bottom);
  return { ...pic, at: (px, py) => (inside(px, py) ? bg : pic.at(px, py)) };
}

// ---- The pet menu's capsule ----

// The line of the hover ring on the item under the pointer, smoothed: no wider than this.
const RING_GAP = 3;

// The capsule: rows of light glass near the pet, above her head or, when she rose under a capsule
// that stays put while the pointer is near it, over her (its name label's few light text pixels
// are not glass rows, nor are her narrow white patches); icons: where its left items' dark icon
// strokes are, from its middle. The left items tell the views apart: the pointer rests on the
// right ones, whose hover ring changes their pixels in any view.
export function capsuleNear(pic, her) {
  const light = glassOver(pic.at(0, 0));
  let box = null;
  for (let py = 0; py <= her.bottom; py++) {
    const row = boxWhere(pic, light, { x0: her.cx - 250, x1: her.cx + 250, y0: py, y1: py });
    if (!row || row.count < 60 || row.count < 0.7 * (row.right - row.left + 1)) continue;
    box = box ? { ...box, left: Math.min(box.left, row.left), right: Math.max(box.right, row.right), bottom: py }
      : { left: row.left, right: row.right, top: py, bottom: py };
  }
  if (!box || box.right - box.left < 40 || box.bottom - box.top < 14 || box.bottom - box.top > 40) return null;
  // Its sides: the longest run of glass in a row, across the thin ring of the item the pointer
  // rests on (light fur or whiskers beside it, when it lies over her, are not in the same run: its
  // wider shadow parts them).
  let run = { left: 0, right: -1 };
  const end = (from, to) => { if (from !== null && to - from > run.right - run.left) run = { left: from, right: to }; };
  for (let py = box.top; py <= box.bottom; py++) {
    let from = null;
    let last = null;
    for (let px = box.left; px <= box.right; px++) {
      if (!light(pic.at(px, py))) continue;
      if (from !== null && px - last > RING_GAP + 1) { end(from, last); from = null; }
      if (from === null) from = px;
      last = px;
    }
    end(from, last);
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
}

// Icon pixels of one view with no icon pixel of the other a pixel away (the capsule may be found a
// pixel off as it follows her).
export function unmatched(a, b) {
  return [...a].filter((k) => {
    const [px, py] = k.split(',').map(Number);
    for (let dx = -1; dx <= 1; dx++) for (let dy = -1; dy <= 1; dy++) if (b.has(`${px + dx},${py + dy}`)) return false;
    return true;
  }).length;
}

// Another view's icons have strokes where the first view's have none and none where they have
// some; a view still fading in or out only has fewer of the same.
export const otherView = (first, c) => !!c && Math.min(unmatched(first.icons, c.icons), unmatched(c.icons, first.icons)) > 10;

// Items are 24 px wide in a row, inside 2 px of padding. A view has as many as it has: her main
// view six (feed, coat, climb, down, water, more), the more view six to eight (the Hoop's and
// Playtime's items come and go before the bar and Put away). An index below 0 counts from the end.
export const itemsIn = (c) => Math.max(1, Math.round((c.right - c.left + 1 - 4) / 24));
export const itemX = (c, i) => {
  const n = itemsIn(c);
  return Math.round((c.left + c.right) / 2 + ((i < 0 ? n + i : i) - (n - 1) / 2) * 24);
};
export const rowY = (c) => Math.round((c.top + c.bottom) / 2);
export const describeCapsule = ({ icons, ...box }) => `${JSON.stringify(box)} (${icons.size} icon pixels)`;

const ended = (app) => {
  if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
};

// Right-clicks the pet (found again by `findHer` on each try, as she may walk) until the capsule
// shows near her. `toggles()` gives the stage log's menu toggles for her; on a slow machine the
// capsule fades in late, so a logged open is waited on rather than clicked again (a second click
// would close it). `look()` gives the screen's pixels now. Returns { capsule, her }.
export async function openMenu(x, { app, findHer, toggles, look, t, timeout = 120000 }) {
  const root = await rootWindow(x);
  let tries = 0;
  let missed = false;
  return waitFor(async () => {
    ended(app);
    if (missed) await x.xdotool('key', 'Escape');  // a desktop menu from a missed click
    const her = await findHer();
    // The stage window lets the mouse through until its watcher sees the pointer over her box; a
    // click before that would land on the desktop behind her, so rest on her as a user does.
    await x.xdotool('mousemove', her.cx, her.cy);
    const caught = await waitFor(async () => (await windowUnderPointer(x)) !== root, { timeout: 3000 }).catch(() => false);
    tries++;
    if (!caught) { t?.diagnostic(`try ${tries}: the pointer at ${her.cx},${her.cy} is not over her`); return null; }
    const before = toggles().length;
    await x.xdotool('click', 3);
    const word = await waitFor(() => { const now = toggles(); return now.length > before && now.at(-1); }, { timeout: 5000 }).catch(() => null);
    t?.diagnostic(`right-click ${tries} at ${her.cx},${her.cy}: ${word || 'no menu'}`);
    missed = !word;
    if (!word || /not open/.test(word)) return null;
    const capsule = await waitFor(async () => capsuleNear(await look(), her),
      { timeout: 45000, interval: 250 }).catch(() => null);
    return capsule && { capsule, her };
  }, { timeout, interval: 500, what: () => `the capsule near her (${tries} right-clicks)` });
}

// Presses where `aim(capsule)` says (an x, or null for no press now) until `done(capsule)` gives a
// value, which it returns. The capsule follows her until the pointer comes near it, so a press
// right after the move could land on whatever took its place: it aims again until the capsule
// holds still under the pointer and the stage window takes the mouse there. A press is made again
// only after 30 s with the outcome still missing. gone (ms): a capsule not seen (or not aimed at)
// that long closed without the outcome (a press landed beside it or on another item, or she went
// off with it to another window): that fails at once with `closed`, for the caller to open the
// menu again, instead of waiting out the timeout.
export async function pressUntil(x, { app, her, look, aim, done, what, timeout = 120000, gone = 0 }) {
  const root = await rootWindow(x);
  // She may walk off, the capsule following her: it is looked for where it was last seen.
  let near = her;
  const seen = async () => {
    const c = capsuleNear(await look(), near);
    if (c) near = { ...near, cx: Math.round((c.left + c.right) / 2) };
    return c;
  };
  let pressed = 0;
  let seenAt = Date.now();
  // what each look found, told when the press times out: which step never came
  const tally = { looks: 0, noCapsule: 0, noAim: 0, pointerNotTaken: 0, presses: 0 };
  const out = await waitFor(async () => {
    ended(app);
    const now = await seen();
    tally.looks++;
    const result = await done(now);
    if (result) return { result };
    // a capsule seen only as a view this press does not aim at (another view, or hers grown
    // unlike the first look as she walked off with it) counts as gone too
    if (now && aim(now) !== null) seenAt = Date.now();
    else if (gone && Date.now() - seenAt > gone) return { closed: true };
    if (!now) { tally.noCapsule++; return null; }
    if (Date.now() - pressed <= 30000) return null;
    if (aim(now) === null) { tally.noAim++; return null; }
    let at = null;
    const still = await waitFor(async () => {
      const c = await seen();
      const ax = c && aim(c);
      if (ax === null || ax === undefined) return null;
      const aimed = [ax, rowY(c)];
      if (!at || Math.abs(at[0] - aimed[0]) > 2 || Math.abs(at[1] - aimed[1]) > 2) {
        at = aimed;
        await x.xdotool('mousemove', ...at);
        return null;
      }
      return (await windowUnderPointer(x)) !== root;
    }, { timeout: 10000, interval: 250 }).catch(() => false);
    if (!still) { tally.pointerNotTaken++; return null; }
    await x.xdotool('click', 1);
    pressed = Date.now();
    tally.presses++;
    return null;
  }, { timeout, interval: 250, what: () => `the press's outcome (${what}); ${JSON.stringify(tally)}` });
  if (out.closed) throw Object.assign(new Error(`the capsule closed without the press's outcome (${what}); ${JSON.stringify(tally)}`), { closed: true });
  return out.result;
}

export async function rootWindow(x) {
  return Number(/Window id: (0x[0-9a-f]+)/.exec(await x.run('xwininfo', ['-root']))[1]);
}

// The pop-up windows shown now (mapped, override-redirect, on the screen: a menu of the web
// engine's, the window manager's desktop menu), each { id, left, top, width, height, cls } with its
// WM_CLASS. (GTK keeps small ones mapped off the screen for its own use.)
export async function popupsShown(x) {
  const tree = await x.run('xwininfo', ['-root', '-children']);
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => m[1]);
  const out = [];
  for (const id of ids) {
    const info = await x.run('xwininfo', ['-id', id]).catch(() => '');
    if (!/Map State: IsViewable/.test(info) || !/Override Redirect State: yes/.test(info)) continue;
    const n = (key) => Number(new RegExp(`${key}:\\s+(-?\\d+)`).exec(info)[1]);
    if (n('Absolute upper-left X') + n('Width') <= 0 || n('Absolute upper-left Y') + n('Height') <= 0) continue;
    const cls = (await x.run('xprop', ['-id', id, 'WM_CLASS']).catch(() => '')).replace(/^WM_CLASS\(STRING\) = /, '').trim();
    out.push({ id, left: n('Absolute upper-left X'), top: n('Absolute upper-left Y'), width: n('Width'), height: n('Height'), cls });
  }
  return out;
}
