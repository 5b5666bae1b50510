// By hand: a pet runs up a window's side and (a dog) down again, with a strip of frames.
// node tests/web/wallrun.shot.mjs [pet] (after scripts/build)
import path from 'node:path';
import { herArt, openPet, until, SCREEN } from './lib/petstage.mjs';

const petId = process.argv[2] || 'cat-dodozir';
const { server, browser, shots } = await herArt();
const pet = await openPet(browser, server, { pet: petId });
const frame = await pet.frameReady();
const logs = async () => (await pet.logs());
await pet.call('catScreen', SCREEN);
await pet.waitLog(/started: screen/, 30000);
const win = { id: 7, x0: 560, x1: 860, top: 330, bottom: 60, app: 'editor' };
await pet.call('catWindows', [win]);
await frame.evaluate(() => { window.__pet.S.pos.x = 200; });
await pet.call('catCommand', 'climb');
const t0 = Date.now();
let n = 0;
let last = '';
while (Date.now() - t0 < 25000) {
  const ph = await frame.evaluate(() => (window.__wallrun ? window.__wallrun.phase : null));
  if (ph && ph !== last) { last = ph; }
  if (ph && n < 40) { await pet.page.screenshot({ path: path.join(shots, `wallrun-${petId}-${String(n).padStart(2, '0')}-${ph}.png`) }); n++; }
  if (!ph && n > 0) break;
  await new Promise((r) => setTimeout(r, 120));
}
for (const l of (await logs()).filter((l) => /wall run|climb|guard|moves|error/.test(l))) console.log(l);
console.log(JSON.stringify(await frame.evaluate(() => ({ pos: window.__pet.S.pos, sup: window.__pet.S.support, pose: window.__pet.S.pose }))));
await pet.close(); await browser.close(); await server.close();
