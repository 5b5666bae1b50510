// The butterfly page tests' common part: the pages in headless Chromium with a fake stage and the
// generated pack files, each test stepping the page's own clock (manual) on a fixed seed. A test file
// importing this module gets the browser and server for its tests; the tests are spread over two
// files to run side by side.
import test from 'node:test';
import { flockServer, launch, haveFlockArt } from './flockstage.mjs';

const PACKS = ['bfly-garden', 'bfly-electric', 'bfly-rainforest', 'bfly-tails'];
export const skip = PACKS.every(haveFlockArt) ? false : 'no generated butterfly packs (run scripts/build)';
export let browser, server;
test.before(async () => { if (skip) return; browser = await launch(); server = await flockServer({ overrides: { '/3d/bfly-tails/pack.json': { body: JSON.stringify({ pack: 'bfly-tails', butterflies: [{ id: 'nosuch' }] }), type: 'application/json' } } }); });
test.after(async () => { await browser?.close(); await server?.close(); });

export const H = 600;
export const win = (id, x, y, w, h) => ({ id, x0: x, x1: x + w, top: H - y, bottom: H - y - h, app: '' });
export const flies = (s, id) => s.eval(id, () => window.FLIES.map((b) => ({ state: b.state, spot: b.spot && { ...b.spot }, x: b.p.x, y: b.p.y, cur: b.cur, held: b.held, shown: b.shown, vx: b.v.x, vy: b.v.y })));
// Steps the page's clock (without drawing) until cond holds, within a number of frames.
export async function stepUntil(s, id, cond, what, limit = 30 * 180) {
  for (let k = 0; k < limit; k += 30) {
    await s.eval(id, () => window.STEP(30, true));
    const f = await flies(s, id);
    if (cond(f, await s.eval(id, () => ({ ...window.SWARM, state: window.FLOCK.state, flicks: window.FLOCK.flicks })))) return f;
  }
  throw new Error(`not within ${limit} frames: ${what}`);
}
