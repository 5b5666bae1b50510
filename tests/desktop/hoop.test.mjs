// The Hoop on a real desktop: the program on Xvfb with openbox and a compositor; from Dodozir's
// menu a hoop is added (More, Hoop, Add hoop) and she is asked to jump through it (Jump through);
// then a right-click on the hoop opens its own menu, which puts it away. The stage log shows the
// hoop placed, the order and her page's jump; screenshots are kept.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, deadlineMs } from './lib/xenv.mjs';
import { pixelsOf, petIn, boxWhere, masked, itemsIn, itemX, otherView, openMenu, pressUntil, describeCapsule, capsuleNear, rootWindow, windowUnderPointer } from './lib/pixels.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : `${program} is not built`;
const shots = path.join(buildDir, 'shots');

// The hoop's red ring near the floor, with its knob, stand and foot: where she is not looked for.
const ringRed = ([r, g, b]) => r > 140 && g < 80 && b < 80;
function hoopBox(pic, floor) {
  const ring = boxWhere(pic, ringRed, { y0: pic.h - floor - 260, y1: pic.h - 1 });
  return ring && { left: ring.left - 30, right: ring.right + 44, top: ring.top - 12, bottom: pic.h - 1 };
}

test('from her menu a hoop is added and Dodozir jumps through it', { skip, timeout: 900000 }, async (t) => {
  const x = await startX({ compositor: true });
  fs.mkdirSync(shots, { recursive: true });
  const shot = (name) => x.screenshot(path.join(shots, `desktop-hoop-${name}.png`));
  let app = null;
  const logFile = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
  const log = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '');
  try {
    await x.run('xsetroot', ['-solid', '#3b6d8f']).catch(() => {});
    app = x.spawn(program);
    const started = await waitFor(() => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
      return log().split('\n').find((l) => /cat-dodozir: .*started: screen/.test(l));
    }, { timeout: 2 * deadlineMs, what: 'Dodozir started' });
    const floor = Number(/ floor (\d+(\.\d+)?)/.exec(started)[1]);
    await waitFor(() => /cat-dodozir: .*hoop: installed/.test(log()), { what: 'her hoop installed' });
    const toggles = () => log().match(/^stage: menu cat-dodozir (open|not open)/gm) || [];

    // Her on the floor line (the hoop, once out, painted over so it is not taken for her).
    let hoop = null;
    const look = async (name) => pixelsOf(await shot(name), x.width, x.height);
    // For her menu, for a minute at most, she is waited on to stand clear of the hoop: the capsule
    // opens over her, and over the ring its glass may not be read as glass (a press there once went
    // unanswered).
    const findHer = (name, clear = false) => {
      const t0 = Date.now();
      return waitFor(async () => {
        const pic = await look(name);
        const her = petIn(hoop ? masked(pic, [hoop]) : pic);
        if (!her || Math.abs(x.height - 1 - her.bottom - floor) > 6) return null;
        if (clear && hoop && Date.now() - t0 < 60000 && her.cx > hoop.left - 130 && her.cx < hoop.right + 130) return null;
        return her;
      }, { timeout: deadlineMs, interval: 250, what: 'Dodozir on the floor line' });
    };

    // Her menu, More (the main view's last item), Hoop (the more view's fifth: it has seven or
    // eight items, the main view six) and then `item` of the Hoop's view (six items, icons unlike
    // the main view's). Each press aims at the view it is meant for, found settled under the
    // pointer, and is made again only while that view still shows.
    async function pick(item, done, what) {
      const { her, capsule: first } = await openMenu(x, { app, findHer: () => findHer('menu', true), toggles, look: () => look('menu'), t });
      const press = (name, aim, until) => pressUntil(x, { app, her, look: () => look('menu'), aim, done: until, what: `${what}: ${name}`, gone: 15000 });
      const main = (c) => itemsIn(c) === 6 && !otherView(first, c);
      const more = (c) => itemsIn(c) >= 7;
      const hoopView = (c) => itemsIn(c) === 6 && otherView(first, c);
      const seen = await press('More', (c) => (main(c) ? itemX(c, -1) : null), (c) => !!c && (more(c) || hoopView(c)) && c);
      t.diagnostic(`${what}: ${describeCapsule(first)}, then ${describeCapsule(seen)}`);
      await press('Hoop', (c) => (more(c) ? itemX(c, 4) : null), (c) => done() || (!!c && hoopView(c) && c));
      await press(item, (c) => (hoopView(c) ? itemX(c, item === 'Add hoop' ? 1 : 2) : null), done);
    }

    // A press that misses closes her menu (or lands on another item): her menu is opened again
    // until the item's outcome is logged.
    const pickAgain = (item, done, what) => waitFor(async () => {
      try {
        await pick(item, done, what);
        return true;
      } catch (e) {
        if (e.fatal) throw e;
        t.diagnostic(`${e.message}; her menu again`);
        await x.xdotool('key', 'Escape').catch(() => {});
        return null;
      }
    }, { timeout: 360000, interval: 500, what });
    await pickAgain('Add hoop', () => /^stage: hoop h1 placed$/m.test(log()), 'the hoop added');
    // placed is logged before the stage has drawn it: a loaded machine shows it a few frames later
    hoop = await waitFor(async () => hoopBox(await look('added'), floor), { interval: 250, what: 'the hoop drawn on the floor' });
    t.diagnostic(`the hoop at ${JSON.stringify(hoop)}`);

    // a play of her own may have begun meanwhile: Jump through takes its place
    const from = log().length;
    const after = () => log().slice(from);
    await pickAgain('Jump through', () => /^stage: hoop menu cat-dodozir: jump$/m.test(after()), 'Jump through picked');
    await waitFor(() => /^stage: hoop order \d+ to cat-dodozir/m.test(after()), { what: 'the order to her' });
    const jump = after().split('\n').filter((l) => /^stage: hoop order \d+ to cat-dodozir/.test(l)).at(-1);
    const id = Number(/order (\d+)/.exec(jump)[1]);
    const mine = () => after().split('\n').filter((l) => new RegExp(`cat-dodozir: .*hoop: \\w+ \\{"id":${id}[,}]`).test(l));
    await waitFor(() => mine().some((l) => /hoop: (takeoff|refuse)/.test(l)), { what: () => `her take-off: ${mine().join(' | ')}` });
    await shot('jump');
    await waitFor(() => mine().some((l) => /hoop: end /.test(l)), { what: () => `the end of her jump: ${mine().join(' | ')}` });
    await shot('after');
    const steps = mine().map((l) => l.replace(/^.*hoop: (\w+).*$/, '$1'));
    t.diagnostic(steps.join(' '));
    // the director asks a learner for a clip by chance: then one more clean try follows
    const jumpSteps = ['plan', 'run', 'takeoff', 'cross'];
    const clipped = steps.includes('clip') ? [...jumpSteps, 'clip'] : [];
    assert.deepEqual(steps.filter((k) => ['start', ...jumpSteps, 'clip', 'land', 'runout', 'end'].includes(k)),
      ['start', ...clipped, ...jumpSteps, 'land', 'runout', 'end']);

    // A right-click on the hoop, inside its ring as a user aims, opens the hoop's own menu, whose
    // Put away takes it off the screen.
    const ring = await waitFor(async () => boxWhere(await look('ring'), ringRed, { y0: x.height - floor - 260, y1: x.height - 1 }),
      { interval: 250, what: 'the ring' });
    const at = [Math.round((ring.left + ring.right) / 2), Math.round((ring.top + ring.bottom) / 2)];
    const hoopMenus = () => log().match(/^stage: menu hoop:h1 (open|not open)$/gm) || [];
    const root = await rootWindow(x);
    const capsule = await waitFor(async () => {
      await x.xdotool('mousemove', ...at);
      const caught = await waitFor(async () => (await windowUnderPointer(x)) !== root, { timeout: 3000 }).catch(() => false);
      if (!caught) return null;
      const before = hoopMenus().length;
      await x.xdotool('click', 3);
      const word = await waitFor(() => hoopMenus().length > before && hoopMenus().at(-1), { timeout: 5000 }).catch(() => null);
      t.diagnostic(`right-click on the ring at ${at}: ${word || 'nothing logged'}`);
      if (!word) return null;
      return waitFor(async () => capsuleNear(await look('hoop-menu'), { cx: at[0], bottom: ring.top }), { timeout: 20000, interval: 250 })
        .catch(() => null);
    }, { timeout: 180000, interval: 500, what: "the hoop's menu over it" });
    t.diagnostic(`its menu: ${describeCapsule(capsule)}`);
    await pressUntil(x, {
      app, her: { cx: at[0], bottom: ring.top }, look: () => look('hoop-menu'), aim: (c) => (itemsIn(c) === 4 ? itemX(c, 0) : null),
      done: () => /^stage: hoop menu hoop:h1: remove$/m.test(log()), what: 'Put away',
    });
    await waitFor(async () => !hoopBox(await look('removed'), floor), { interval: 250, what: 'the hoop gone from the screen' });
    assert.equal(app.exitCode, null, app.err);
  } catch (e) {
    // what the program and its pages said, for whoever reads the failure
    const logs = path.join(x.dirs.state, 'com.wendlefox.app', 'logs');
    for (const f of fs.existsSync(logs) ? fs.readdirSync(logs) : []) fs.copyFileSync(path.join(logs, f), path.join(shots, `desktop-hoop-${f}`));
    throw e;
  } finally {
    await x.close();
  }
});
