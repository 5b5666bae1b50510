// The Hoop on a real desktop: the program on Xvfb with openbox and a compositor; from Dodozir's
// menu a hoop is added (More, Hoop, Add hoop) and she is asked to jump through it (Jump through);
// then a right-click on the hoop opens its own menu, which puts it away. The stage log shows the
// hoop placed, the order and her page's jump; screenshots are kept. Where the drawing path is
// expected to leave nothing behind: no capture may show pixels more than 2 px outside what her page and the stage drew (her
// silhouette within 33 ms that best explains it, the hoop's and the menu's shapes), nor show less
// than half of her. The stage window is captured all the while.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, deadlineMs, scaled, startWithDodozir } from './lib/xenv.mjs';
import { pixelsOf, boxWhere, itemsIn, itemX, pressUntil, describeCapsule, capsuleNear, rootWindow, windowUnderPointer } from './lib/pixels.mjs';
import { hoopBox, hoopPick, ringRed } from './lib/hoop.mjs';
import { traceOf, judge, SEEN_PX, captureWhile, COPIES_KNOWN, copiesSaid } from './lib/ghosts.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : `${program} is not built`;
const shots = path.join(buildDir, 'shots');

test('from her menu a hoop is added and Dodozir jumps through it', { skip, timeout: scaled(900000) }, async (t) => {
  const x = await startX({ compositor: true });
  fs.mkdirSync(shots, { recursive: true });
  const shot = (name) => x.screenshot(path.join(shots, `desktop-hoop-${name}.png`));
  try {
    await x.run('xsetroot', ['-solid', '#3b6d8f']).catch(() => {});
    const { app, logFile, log, started } = await startWithDodozir(x, program, { env: { WF_TRACE_BOXES: '1' }, timeout: 2 * deadlineMs });
    const floor = Number(/ floor (\d+(\.\d+)?)/.exec(started)[1]);
    await waitFor(() => /cat-dodozir: .*hoop: installed/.test(log()), { what: 'her hoop installed' });
    const toggles = () => log().match(/^stage: menu cat-dodozir (open|not open)/gm) || [];

    // the stage window captured in the background, batch after batch, until the jump is over
    const stage = (await x.run('xdotool', ['search', '--name', '^Mossbright stage$'])).trim().split('\n')[0];
    const captures = captureWhile(x, stage, path.dirname(logFile), { count: 40, gap: 60 });

    const look = async (name) => pixelsOf(await shot(name), x.width, x.height);
    const ctx = { x, app, floor, look: () => look('menu'), toggles, t, hoop: null };
    const pickAgain = (item, done, what) => hoopPick(ctx, item, done, what);
    await pickAgain('Add hoop', () => /^stage: hoop h1 placed$/m.test(log()), 'the hoop added');
    // placed is logged before the stage has drawn it: a loaded machine shows it a few frames later
    ctx.hoop = await waitFor(async () => hoopBox(await look('added'), floor), { interval: 250, what: 'the hoop drawn on the floor' });
    t.diagnostic(`the hoop at ${JSON.stringify(ctx.hoop)}`);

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
    // judged by the silhouettes her page drew and the shapes the stage drew; the boxes' judge beside
    const { judged, strays, lost, batches } = await captures.stop();
    const older = path.join(path.dirname(logFile), 'stage.old.log');
    const held = traceOf((fs.existsSync(older) ? fs.readFileSync(older, 'utf8') : '') + log());
    const boxes = batches.flatMap((b) => judge(b, held));
    t.diagnostic(`by the boxes: ${boxes.filter((j) => j.stray > 0).length} of ${boxes.length} with strays, ${boxes.filter((j) => j.hers < SEEN_PX).length} blank`);
    // kept beside the screenshots: which captures went wrong, against the stage's own log
    if (strays.length || lost.length) {
      fs.writeFileSync(path.join(shots, 'desktop-hoop-strays.txt'),
        `${[...strays, ...lost].map((j) => JSON.stringify(j)).join('\n')}\n----- stage log\n${log()}`);
    }
    t.diagnostic(`${judged.length} captures`);
    await t.test('no capture shows copies left behind, a frame late or her missing', { todo: COPIES_KNOWN }, () => {
      assert.equal(strays.length + lost.length, 0, copiesSaid({ judged, strays, lost }));
    });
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
