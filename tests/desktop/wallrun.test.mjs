// Dodozir's wall run on a real desktop: the program on Xvfb with openbox and a compositor, a tall
// client window beside her; asked from her menu to climb, she runs up its side onto its top (a top
// more than two of her heights above the floor: lower ones she leaps onto). The stage log shows
// the run's phases; screenshots are kept. The stage window is captured all the while from her
// menu to the end of the run: no capture may show pixels more than 2 px outside what her page
// drew (her silhouette within 33 ms that best explains it), nor less than half of her.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, scaled, startWithDodozir } from './lib/xenv.mjs';
import { pixelsOf, petIn, masked, frameOf, itemX, otherView, openMenu, pressUntil } from './lib/pixels.mjs';
import { captureWhile, copiesSaid, COPIES_KNOWN } from './lib/ghosts.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : `${program} is not built`;
const shots = path.join(buildDir, 'shots');

test('Dodozir runs up the side of a tall window onto its top', { skip, timeout: scaled(600000) }, async (t) => {
  const x = await startX({ compositor: true, bare: true });
  fs.mkdirSync(shots, { recursive: true });
  try {
    await x.run('xsetroot', ['-solid', '#3b6d8f']).catch(() => {});
    // tall, reaching down to the floor, its left side clear of the screen's edge, its top wide
    // enough to walk on (2.6 of her sizes: a narrower top is no way up)
    // (dark, so the menu's light glass is told from it; bare: no light title bar either)
    x.spawn('xlogo', ['-bg', '#1d262c', '-fg', '#9aa7b0', '-geometry', '400x470+740+320', '-title', 'Tall window']);
    const tall = await waitFor(() => frameOf(x, 'Tall window'), { what: 'the tall window' });
    const { app, logFile, log, started } = await startWithDodozir(x, program, { env: { WF_TRACE_BOXES: '1' } });
    const floor = Number(/ floor (\d+(\.\d+)?)/.exec(started)[1]);
    await waitFor(() => /cat-dodozir: .*wall run: measured catch/.test(log()), { what: 'her wall run measured' });
    // Her menu, then Climb (its third item). (Her own life may send her up the wall first: then
    // the run is hers and the word is not needed.)
    const running = () => /cat-dodozir: .*wall run: see$/m.test(log());
    const ranUp = () => Object.assign(new Error('she ran up by herself'), { fatal: true, ranUp: true });
    const look = async (name) => pixelsOf(await x.screenshot(path.join(shots, `desktop-wallrun-${name}.png`)), x.width, x.height);
    const onFloor = () => waitFor(async () => {
      if (running()) throw ranUp();
      const her = petIn(masked(await look('floor'), [tall]));
      return her && Math.abs(x.height - 1 - her.bottom - floor) <= 6 && her;
    }, { interval: 250, what: 'Dodozir on the floor line' });
    const toggles = () => log().match(/^stage: menu cat-dodozir (open|not open)/gm) || [];
    const stage = (await x.run('xdotool', ['search', '--name', '^Mossbright stage$'])).trim().split('\n')[0];
    // judged from once she is on the screen (her first frame reaches it some 50 ms after she drew it)
    await waitFor(async () => petIn(masked(await look('start'), [tall])), { interval: 250, what: 'her on the screen' });
    const captures = captureWhile(x, stage, path.dirname(logFile), { keep: path.join(shots, 'desktop-wallrun') });
    try {
      const { her, capsule } = await openMenu(x, { app, findHer: onFloor, toggles, look: () => look('menu'), t });
      await pressUntil(x, { app, her, look: () => look('menu'), aim: (c) => (otherView(capsule, c) ? null : itemX(c, 2)),
        done: () => /cat-dodozir: .*command: climb/.test(log()) || running(), what: 'the word climb' });
    } catch (e) {
      if (!e.ranUp) throw e;
      t.diagnostic(e.message);
    }
    const hers = () => log().split('\n').filter((l) => /^cat-dodozir: .*(climb|wall run|leap|command)/.test(l)).slice(-8).join('\n');
    await waitFor(() => /cat-dodozir: .*wall run: (wall|abort)/.test(log()), { what: () => `her on the wall; her last words:\n${hers()}` });
    await x.screenshot(path.join(shots, 'desktop-wallrun-wall.png'));
    await waitFor(() => /cat-dodozir: .*wall run: (done|abort)/.test(log()), { what: 'the end of the run' });
    const copies = await captures.stop();
    await x.screenshot(path.join(shots, 'desktop-wallrun-top.png'));
    const lines = log().split('\n').filter((l) => /cat-dodozir: .*wall run: /.test(l)).map((l) => l.replace(/^.*wall run: /, ''));
    t.diagnostic(lines.join(' | '));
    // the run that ended: her own life may have begun one that the word then replaced
    const end = lines.findIndex((l) => l === 'done' || l.startsWith('abort'));
    const run = lines.slice(lines.lastIndexOf('see', end), end + 1);
    assert.deepEqual(run.slice(0, 9), ['see', 'runup', 'plant', 'wall', 'catch', 'push', 'land', 'settle', 'done']);
    t.diagnostic(`${copies.judged.length} captures`);
    assert.ok(copies.judged.length >= 40, `${copies.judged.length} captures`);
    await t.test('no capture shows copies left behind, a frame late or her missing', { todo: COPIES_KNOWN }, () => {
      assert.equal(copies.strays.length + copies.lost.length, 0, copiesSaid(copies));
    });
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});
