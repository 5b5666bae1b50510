// Dodozir's climbing page tests' common part: her own page against a fake stage with windows fed
// in page points, with her generated model and clips or the small fixture, and her ways asked and
// followed. A test file importing this module gets the browser and servers for its tests; the tests
// are spread over two files to run side by side.
import test from 'node:test';
import path from 'node:path';
import { petSuite, startedPet, herArtStaged, until } from './petstage.mjs';
import { assetRoot } from './pages.mjs';

export const { TOP_LEAST } = await import(path.join(assetRoot, '3d/lib', 'core/petcore.js'));

// the fixture (small) and her generated art
const suite = petSuite(test, { her: true });
export const skip = herArtStaged() ? false : 'no staged art (run scripts/build)';
export const { shots } = suite;

// Two tops on the right, the lower 1.6 pet heights over the floor, the higher 2.5.
export const LOW = { id: 1, x0: 430, x1: 700, top: 200, bottom: 60, app: 'low' };
export const HIGH = { id: 2, x0: 740, x1: 1000, top: 290, bottom: 120, app: 'high' };

// She starts at x, her own choices held still (every random draw 0.999: no way taken by herself).
// steady: the page's clock steps with her frames (petstage.mjs), so her timers count her own time.
export async function started({ x = 250, wins = [LOW, HIGH], small = false, steady = false } = {}) {
  const pet = await startedPet(suite.browser, small ? suite.server : suite.her, { query: `x=${x}`, steady }, 40000);
  const frame = await pet.frameReady();
  await frame.evaluate(() => {
    const P = window.__pet;
    P.rnd = () => 0.999;
    // where she is as a climb ends, kept on its end event: her life goes on at once, and on a
    // loaded machine she may sit or lie down before a test has read the end
    const end = P.climb.end;
    P.climb.end = (why) => { end(why); P.climb.events.at(-1).at = { support: { ...P.S.support }, x: P.S.pos.x, y: P.S.pos.y, pose: P.S.pose }; };
  });
  await pet.call('catWindows', wins);
  return { pet, frame };
}
export const state = (frame) => frame.evaluate(() => {
  const P = window.__pet;
  return { support: { ...P.S.support }, x: P.S.pos.x, y: P.S.pos.y, pose: P.S.pose, climb: P.climb.state, locked: P.S.locked };
});
export const events = (frame) => frame.evaluate(() => window.__pet.climb.events.map((e) => ({ ...e })));
// Runs one of the library's ways as the task `climb`: kind "up" from a planner's list, or "down".
export const take = (frame, pick, how = 'up') => frame.evaluate(([src, h]) => {
  const P = window.__pet;
  const way = (0, eval)(src)(P.climb);
  if (!way) return null;
  P.run(h === 'up' ? P.climb.up(way) : P.climb.down(way), 'climb');
  return { kind: way.kind, id: way.id, ox: way.ox, lx: way.lx, top: way.top ?? way.ly, front: !!way.front };
}, [pick.toString(), how]);
// The climb's end number n, with `at`, her state in that moment.
export const ended = (frame, n, timeout = 40000) => until(async () => {
  const e = (await events(frame)).filter((v) => v.k === 'end');
  return e.length >= n ? e[n - 1] : null;
}, { timeout, what: `the climb's end number ${n}` });
