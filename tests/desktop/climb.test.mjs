// Dodozir leaves the floor on a real desktop: the program on Xvfb with openbox and a compositor and
// two low client windows. Asked up from her menu, she is on a window top (the stage log and a
// screenshot), and Come down from her menu brings her back to the floor line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, deadlineMs, scaled, startWithDodozir } from './lib/xenv.mjs';
import { pixelsOf, petIn, boxWhere, unlike, masked, frameOf, itemX, otherView, openMenu, pressUntil } from './lib/pixels.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : `${program} is not built`;
const shots = path.join(buildDir, 'shots');

test('asked up from her menu she is seen on a window top, and Come down brings her to the floor', { skip, timeout: scaled(600000) }, async (t) => {
  const x = await startX({ compositor: true, bare: true });
  fs.mkdirSync(shots, { recursive: true });
  const shot = (name) => x.screenshot(path.join(shots, `desktop-climb-${name}.png`));
  try {
    await x.run('xsetroot', ['-solid', '#3b6d8f']).catch(() => {});
    // two low windows (tall enough to be perches): their tops under two of her heights over the
    // floor, so she leaps onto one, and well over the least height of a top she walks on (a lower
    // top can be reached by her wall run's jump but not walked on: she is stuck there); dark and
    // bare, so the menu's light glass is told from them
    const dark = ['-bg', '#1d262c', '-fg', '#9aa7b0'];
    x.spawn('xmessage', [...dark, '-geometry', '420x100+140+620', '-title', 'Low one', 'A low window']);
    x.spawn('xmessage', [...dark, '-geometry', '420x100+700+605', '-title', 'Low two', 'Another low window']);
    const windows = await waitFor(async () => {
      const both = [await frameOf(x, 'Low one'), await frameOf(x, 'Low two')];
      return both.every(Boolean) && both;
    }, { what: 'the two low windows' });
    const started = Date.now();
    const { app, log, started: line } = await startWithDodozir(x, program, { timeout: 2 * deadlineMs });
    const lines = () => log().split('\n');
    const floor = Number(/ floor (\d+(\.\d+)?)/.exec(line)[1]);
    const since = () => `${((Date.now() - started) / 1000).toFixed(1)} s after start`;
    const toggles = () => lines().filter((l) => /^stage: menu cat-dodozir (open|not open)/.test(l));
    const words = (word) => lines().filter((l) => new RegExp(`cat-dodozir: .*command: ${word}$`).test(l)).length;
    // Where she stands by her own log (her last clip line, out of the air): on the floor line or on
    // one of the windows' tops (page points, y up from the screen's bottom).
    const place = () => {
      const m = lines().map((l) => /^cat-dodozir: .* pose (\w+) at (-?\d+),(-?\d+)$/.exec(l)).filter(Boolean).at(-1);
      if (!m || m[1] === 'air') return null;
      const [px, py] = [Number(m[2]), Number(m[3])];
      const on = windows.find((w) => Math.abs(py - (x.height - w.top)) <= 2 && px >= w.left && px <= w.right);
      return { x: px, y: py, top: !!on, floor: Math.abs(py - floor) <= 1 };
    };
    const ways = () => lines().filter((l) => /cat-dodozir: .*(command|climb: |leap|wall run: |down: )/.test(l)).slice(-8).join(' | ');

    const look = async (name) => pixelsOf(await shot(name), x.width, x.height);
    // her on the floor line, the windows painted over so their pixels are not taken for hers
    const upByHerself = () => Object.assign(new Error('she went up by herself'), { fatal: true, byHerself: true });
    const onFloor = (name) => waitFor(async () => {
      if (place()?.top) throw upByHerself();
      const her = petIn(masked(await look(name), windows));
      return her && Math.abs(x.height - 1 - her.bottom - floor) <= 6 && her;
    }, { timeout: deadlineMs, interval: 250, what: 'Dodozir on the floor line' });

    // She may come down again on her own before Come down reaches her: then she is asked up again.
    const byHerself = () => Object.assign(new Error('she came down on her own'), { fatal: true, byHerself: true });
    for (let round = 1; ; round++) {
      // Her menu, then Climb (its third item): she goes up onto a window top. (Her own life may
      // have taken her up already; then she is up and the word is not needed.)
      if (!place()?.top) {
        try {
          const { her, capsule } = await openMenu(x, { app, findHer: () => onFloor('1-floor'), toggles, look: () => look('2-menu'), t });
          const before = words('climb');
          await pressUntil(x, { app, her, look: () => look('2-menu'), aim: (c) => (otherView(capsule, c) ? null : itemX(c, 2)),
            done: () => words('climb') > before || place()?.top, what: 'the word climb' });
          t.diagnostic(`the word climb taken ${since()}`);
        } catch (e) {
          if (!e.byHerself) throw e;
          t.diagnostic(`${e.message} ${since()}`);
        }
      }
      const onTop = await waitFor(() => {
        if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
        const now = place();
        return now?.top && now;
      }, { timeout: deadlineMs, interval: 250, what: () => `her on a window top: ${ways()}` });
      t.diagnostic(`on a window top at ${onTop.x},${onTop.y} ${since()}: ${ways()}`);

      // the screen shows her standing there: her lowest pixels on the window's top line
      const findHer = (name) => waitFor(async () => {
        const at = place();
        if (at?.floor) throw byHerself();
        if (!at?.top) return null;
        const topY = x.height - at.y;
        const her = petIn(masked(await look(name), windows), { x0: at.x - 130, x1: at.x + 130, y0: topY - 170, y1: topY - 1 });
        return her && her.count >= 400 && topY - 1 - her.bottom <= 8 && her;
      }, { timeout: 60000, interval: 500, what: 'her drawn on the window top' });
      try {
        const her = await findHer('3-on-top');
        t.diagnostic(`her pixels ${JSON.stringify(her)} over the top line at ${x.height - onTop.y}`);
        // Her menu up there, then Come down (its fourth item).
        const up = await openMenu(x, { app, findHer: () => findHer('4-menu'), toggles, look: () => look('4-menu'), t });
        const before = words('down');
        await pressUntil(x, { app, her: up.her, look: () => look('4-menu'), aim: (c) => (otherView(up.capsule, c) ? null : itemX(c, 3)),
          done: () => { if (words('down') > before) return true; if (place()?.floor) throw byHerself(); return false; }, what: 'the word down', gone: 15000 });
        t.diagnostic(`Come down taken ${since()}`);
        break;
      } catch (e) {
        // her menu gone before Come down: she may have leapt on to the other top with it
        if (!(e.byHerself || e.closed) || round >= 3) throw e;
        t.diagnostic(`${e.message} ${since()}; asked up again`);
      }
    }

    await waitFor(() => place()?.floor, { timeout: deadlineMs, what: () => `her landing on the floor: ${ways()}` });
    t.diagnostic(ways());
    // her paws back on the floor line
    await waitFor(async () => {
      const pic = masked(await look('5-floor'), windows);
      const low = boxWhere(pic, unlike(pic.at(0, 0)), { y0: x.height - floor - 90, y1: x.height - 1 });
      return low && Math.abs(x.height - 1 - low.bottom - floor) <= 6 ? low : null;
    }, { timeout: 30000, interval: 500, what: 'her paws on the floor line' });
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});
