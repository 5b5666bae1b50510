// The Hoop worked from Dodozir's menu as a user does: More, Hoop, then an item of the Hoop's view.
import { waitFor, deadlineMs } from './xenv.mjs';
import { petIn, boxWhere, masked, itemsIn, itemX, otherView, openMenu, pressUntil, describeCapsule } from './pixels.mjs';

// The hoop's red ring near the floor, with its knob, stand and foot: where she is not looked for.
export const ringRed = ([r, g, b]) => r > 140 && g < 80 && b < 80;
export function hoopBox(pic, floor) {
  const ring = boxWhere(pic, ringRed, { y0: pic.h - floor - 260, y1: pic.h - 1 });
  return ring && { left: ring.left - 30, right: ring.right + 44, top: ring.top - 12, bottom: pic.h - 1 };
}

// Her on the floor line (the hoop, once out, painted over so it is not taken for her). clear: for
// a minute at most she is waited on to stand clear of the hoop, since the capsule opens over her,
// and over the ring its glass may not be read as glass (a press there once went unanswered).
// ctx: { x, app, floor, look() -> pixels, toggles() -> her menu's log lines, t, hoop (once out) }
export function herOnFloor(ctx, clear = false) {
  const { x, floor } = ctx;
  const t0 = Date.now();
  return waitFor(async () => {
    const pic = await ctx.look();
    const her = petIn(ctx.hoop ? masked(pic, [ctx.hoop]) : pic);
    if (!her || Math.abs(x.height - 1 - her.bottom - floor) > 6) return null;
    const hoop = ctx.hoop;
    if (clear && hoop && Date.now() - t0 < 60000 && her.cx > hoop.left - 130 && her.cx < hoop.right + 130) return null;
    return her;
  }, { timeout: deadlineMs, interval: 250, what: 'Dodozir on the floor line' });
}

// Her menu, More (the main view's last item), Hoop (the more view's fifth: it has seven or eight
// items, the main view six) and then `item` of the Hoop's view (six items, icons unlike the main
// view's). Each press aims at the view it is meant for, found settled under the pointer, and is
// made again only while that view still shows.
async function pick(ctx, item, done, what) {
  const { x, app, t } = ctx;
  const { her, capsule: first } = await openMenu(x, { app, findHer: () => herOnFloor(ctx, true), toggles: ctx.toggles, look: ctx.look, t });
  const press = (name, aim, until) => pressUntil(x, { app, her, look: ctx.look, aim, done: until, what: `${what}: ${name}`, gone: 15000 });
  const main = (c) => itemsIn(c) === 6 && !otherView(first, c);
  const more = (c) => itemsIn(c) >= 7;
  const hoopView = (c) => itemsIn(c) === 6 && otherView(first, c);
  const seen = await press('More', (c) => (main(c) ? itemX(c, -1) : null), (c) => !!c && (more(c) || hoopView(c)) && c);
  t?.diagnostic(`${what}: ${describeCapsule(first)}, then ${describeCapsule(seen)}`);
  await press('Hoop', (c) => (more(c) ? itemX(c, 4) : null), (c) => done() || (!!c && hoopView(c) && c));
  await press(item, (c) => (hoopView(c) ? itemX(c, item === 'Add hoop' ? 1 : 2) : null), done);
}

// A press that misses closes her menu (or lands on another item): her menu is opened again until
// the item's outcome (`done`) is logged.
export function hoopPick(ctx, item, done, what) {
  return waitFor(async () => {
    try {
      await pick(ctx, item, done, what);
      return true;
    } catch (e) {
      if (e.fatal) throw e;
      ctx.t?.diagnostic(`${e.message}; her menu again`);
      await ctx.x.xdotool('key', 'Escape').catch(() => {});
      return null;
    }
  }, { timeout: 360000, interval: 500, what });
}
