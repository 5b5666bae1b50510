// By hand: strips of frames of the wall run, in slow motion so every phase is caught.
//   node tests/web/wallrun.shot.mjs [dodozir|dog|<pack pet id>] [landing|descend]   (after scripts/build; pictures in build/shots)
// With `landing`, the way down is also shot close up from its flight on, at full size; with
// `descend`, from going over the edge to the gather against the wall, frame by frame.
// Dodozir runs up a window side on her generated art; the fixture dog (or a pack pet: horse-g10,
// lion-c2) runs up, down and off the wall, and jumps onto a low top.
import path from 'node:path';
import fs from 'node:fs';
import { herArt, openPet, until, fixtureOverrides, wallDogServer, showWins, SCREEN } from './lib/petstage.mjs';
import { startServer, launch, buildDir } from './lib/pages.mjs';

const who = process.argv[2] || 'dodozir';
const SLOW = 6;
let server; let browser; let shots;
if (who === 'dodozir') ({ server, browser, shots } = await herArt());
else {
  shots = path.join(buildDir, 'shots');
  fs.mkdirSync(shots, { recursive: true });
  // 'dog': the fixture dog; a pack pet's id: its generated pack, as the pack store serves it
  const packs = path.join(buildDir, 'art', 'packs');
  server = who === 'dog' ? await wallDogServer('dog-beagle') : await startServer({ packs, overrides: fixtureOverrides() });
  browser = await launch();
}
const petId = who === 'dodozir' ? 'cat-dodozir' : who === 'dog' ? 'dog-beagle' : who;
const pet = await openPet(browser, server, { pet: petId });
// the pet's clock at 1/SLOW of real time
await pet.ctx.addInitScript((k) => {
  if (!location.pathname.includes('/3d/')) return;
  const now = performance.now.bind(performance);
  const t0 = now();
  performance.now = () => t0 + (now() - t0) / k;
}, SLOW);
await pet.page.evaluate(() => { window.__posts.length = 0; window.__frame.src = window.__frame.src; });
await until(async () => (await pet.posts('ready')).length > 0, { timeout: 30000, what: 'ready again' });
const frame = await pet.frameReady();
await pet.call('catScreen', SCREEN);
await pet.waitLog(/started: screen/, 60000);

const state = () => frame.evaluate(() => ({ ph: window.__wallrun.phase, n: window.__wallrun.events.length }));

// Frames of one move until it is released, at most `max`, every `gap` ms.
async function strip(name, word, clip, { max = 24, gap = 450, keep = null, scale = 0.5 } = {}) {
  const n0 = (await state()).n;
  await pet.call('catCommand', word);
  const cells = [];
  const t0 = Date.now();
  for (;;) {
    const s = await state();
    if (s.ph && keep && !keep.test(s.ph)) { /* not this part of the move */ } else if (s.ph) cells.push({ label: s.ph, png: (await pet.page.screenshot({ clip })).toString('base64') });
    else if (cells.length || Date.now() - t0 > 60000 || s.n > n0 + 2) break;
    await new Promise((r) => setTimeout(r, gap));
  }
  const pick = cells.length > max ? cells.filter((_, i) => i % Math.ceil(cells.length / max) === 0) : cells;
  const sheet = await browser.newPage({ viewport: { width: 6 * (clip.width * scale + 8), height: 400 } });
  await sheet.setContent(`<body style="margin:4px;background:#222;font:12px sans-serif;color:#eee;display:flex;flex-wrap:wrap;gap:8px">${
    pick.map((c) => `<div><img width="${clip.width * scale}" src="data:image/png;base64,${c.png}"><br>${c.label}</div>`).join('')}</body>`);
  const file = path.join(shots, `wallrun-strip-${name}.png`);
  await sheet.screenshot({ path: file, fullPage: true });
  await sheet.close();
  console.log(`${file}: ${pick.length} frames`);
}

const WIN = { id: 7, x0: 480, x1: 760, top: 330, bottom: 60, app: 'editor' };
await showWins(pet, [WIN]);
await frame.evaluate(() => { window.__pet.S.pos.x = 150; });
const clip = { x: 260, y: 120, width: 600, height: 440 };
await strip(`${who}-up`, 'climb', clip);
if (who !== 'dodozir') {
  if (process.argv[3] === 'landing') {
    await strip(`${who}-landing`, 'down', { x: 0, y: 390, width: 520, height: 190 }, { gap: 120, keep: /flight|touch|runout/, scale: 1 });
    await strip(`${who}-up-again`, 'climb', clip);
  }
  if (process.argv[3] === 'descend') {
    await strip(`${who}-descend`, 'down', { x: 300, y: 180, width: 500, height: 400 }, { gap: 40, keep: /over|descend|coil/, scale: 0.6 });
    await strip(`${who}-up-again`, 'climb', clip);
  }
  await strip(`${who}-down`, 'down', clip);
  const low = { id: 5, x0: 480, x1: 800, top: 215, bottom: 60, app: 'editor' };
  await showWins(pet, [low]);
  await frame.evaluate(() => { window.__pet.S.pos.x = 150; });
  await strip(`${who}-hop`, 'climb', clip);
}
for (const l of (await pet.logs()).filter((l) => /wall run|guard|error/.test(l))) console.log(l);
await pet.close(); await browser.close(); await server.close();
