// Right-clicks on Dodozir on a real desktop (the program on Xvfb with openbox and a compositor), as
// a new user makes them: on her middle and on the edges of her drawn body. The stage window takes
// each one (a point of her drawn body is in the box it takes the mouse over), and none maps a pop-up
// window: neither the web engine's own menu nor the desktop's.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, deadlineMs, scaled } from './lib/xenv.mjs';
import { pixelsOf, petIn, unlike, capsuleNear, windowUnderPointer, rootWindow, popupsShown } from './lib/pixels.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : `${program} is not built`;
const CLICKS = 20;

// A point of her drawn body: her middle, or a few pixels inside her outline at its top, left,
// right or bottom (each with her pixels all round it, so the point is hers, not a blended fringe).
function pointOn(pic, her, where) {
  if (where === 'middle') return [her.cx, her.cy];
  const mine = unlike(pic.at(0, 0));
  const solid = (px, py) => [-1, 0, 1].every((dx) => [-1, 0, 1].every((dy) => mine(pic.at(px + dx, py + dy))));
  const rows = [];
  for (let py = her.top + 1; py < her.bottom; py++) for (let px = her.left + 1; px < her.right; px++) if (solid(px, py)) rows.push([px, py]);
  if (!rows.length) return null;
  const key = { top: ([, py]) => py, bottom: ([, py]) => -py, left: ([px]) => px, right: ([px]) => -px }[where];
  const best = rows.reduce((a, p) => (key(p) < key(a) ? p : a));
  const inward = { top: [0, 2], bottom: [0, -2], left: [2, 0], right: [-2, 0] }[where];
  const p = [best[0] + inward[0], best[1] + inward[1]];
  return mine(pic.at(...p)) ? p : best;
}

// Her box without the capsule over her: the rows up from her bottom to the first with none of her.
function herBelowCapsule(pic, all) {
  if (!all) return null;
  const mine = unlike(pic.at(0, 0));
  let top = all.bottom;
  for (let py = all.bottom; py >= all.top; py--) {
    let any = false;
    for (let px = all.left; px <= all.right && !any; px++) any = mine(pic.at(px, py));
    if (!any) break;
    top = py;
  }
  return petIn(pic, { y0: top, y1: all.bottom });
}

// Her drawn box the same in two pictures, within a pixel at each edge.
const sameBox = (a, b) => !!a && !!b && ['left', 'right', 'top', 'bottom'].every((k) => Math.abs(a[k] - b[k]) <= 1);

test('right-clicks on her body and its edges are taken by the stage and open no pop-up window', { skip, timeout: scaled(900000) }, async (t) => {
  const x = await startX({ compositor: true });
  const logFile = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
  const log = () => (fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '');
  try {
    await x.run('xsetroot', ['-solid', '#3b6d8f']).catch(() => {});
    const app = x.spawn(program);
    await waitFor(() => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
      return /cat-dodozir: .*started: screen/.test(log());
    }, { timeout: 2 * deadlineMs, what: 'Dodozir started' });
    const root = await rootWindow(x);
    const look = async () => pixelsOf(await x.screenshot(), x.width, x.height);
    const toggles = () => (log().match(/^stage: menu cat-dodozir (open|not open)/gm) || []).length;
    const places = ['middle', 'top', 'left', 'right', 'bottom'];
    let made = 0;
    let tries = 0;
    while (made < CLICKS) {
      assert.ok(++tries < 6 * CLICKS, `only ${made} right-clicks made in ${tries} tries: she kept moving off the point`);
      // her own pixels, the open capsule left out: its glass lies above her, a clear row between
      const pic = await look();
      const her = herBelowCapsule(pic, petIn(pic, { y0: Math.round(x.height / 2) }));
      if (!her) continue;
      const where = places[tries % places.length];
      const at = pointOn(pic, her, where);
      if (!at) continue;
      // the open capsule stays put while the pointer is near it, and she may rise under it: a point
      // it covers is the capsule's, not hers
      const capsule = capsuleNear(pic, her);
      if (capsule && at[0] >= capsule.left - 4 && at[0] <= capsule.right + 4 && at[1] >= capsule.top - 4 && at[1] <= capsule.bottom + 4) continue;
      await x.xdotool('mousemove', ...at);
      const caught = await waitFor(async () => (await windowUnderPointer(x)) !== root, { timeout: scaled(3000) }).catch(() => false);
      // she may have moved off the point meanwhile: that point is no longer hers and is tried anew
      const clickPic = await look();
      const still = unlike(pic.at(0, 0))(clickPic.at(...at));
      if (!still) continue;
      assert.ok(caught, `right-click ${made + 1} (her ${where} at ${at}): the stage window does not take the mouse over her drawn body`);
      const before = toggles();
      await x.xdotool('click', 3);
      // what the screen showed of her just after the press, to tell a pet that stood still from one
      // caught in a move (a loaded machine shows her frames late, by more than the stage's reach)
      const pressPic = await look();
      made++;
      // the stage logs its answer to the press; by then a menu of the engine's would be asked for
      const answered = await waitFor(() => toggles() > before, { timeout: scaled(10000) }).catch(() => false);
      if (!answered) {
        // she may have moved off the point between the look and the click (a loaded machine shows
        // her picture late): a point no longer hers is tried anew; one still hers is the fault
        const gone = !unlike(pic.at(0, 0))((await look()).at(...at));
        const moved = !sameBox(herBelowCapsule(clickPic, petIn(clickPic, { y0: Math.round(x.height / 2) })),
          herBelowCapsule(pressPic, petIn(pressPic, { y0: Math.round(x.height / 2) })));
        if (!gone && moved) {
          t.diagnostic(`right-click ${made} (her ${where} at ${at}) unanswered: she was moving as it came`);
          made--;
          continue;
        }
        assert.ok(gone, `no answer from the stage to right-click ${made} (her ${where} at ${at}), the point still hers; the log ends:\n${log().split('\n').slice(-12).join('\n')}`);
        t.diagnostic(`right-click ${made} (her ${where} at ${at}) unanswered: she had moved off the point`);
        made--;
        continue;
      }
      await x.xdotool('mousemove', at[0] + 1, at[1]);
      assert.deepEqual(await popupsShown(x), [], `right-click ${made} (her ${where} at ${at})`);
    }
    t.diagnostic(`${made} right-clicks in ${tries} tries`);
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});
