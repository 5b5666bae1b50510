// The page's cost with a pet walking: frame time in the page and the browser's CPU share over
// 60 s, in headless Chromium (software WebGL) inside the fake stage. With no pet named it is the
// fixture Dodozir; named pets (cat-dodozir on her generated art, pack pets such as horse-g10 and
// lion-c2 on their packs as the pack store serves them) are measured one after the other, a line
// each, with the machine's load.
//   node tests/bench/pet-page.bench.mjs [seconds] [pet id ...]
import os from 'node:os';
import path from 'node:path';
import { treeCpu } from '../web/lib/proccpu.mjs';
import { petServer, herServer, herArtStaged, fixtureOverrides, openPet, launch, SCREEN } from '../web/lib/petstage.mjs';
import { startServer, buildDir } from '../web/lib/pages.mjs';

const secs = Number(process.argv[2]) || 60;
const named = process.argv.slice(3);

function serve(id) {
  if (!id) return petServer();
  if (id === 'cat-dodozir') return herArtStaged() ? herServer() : petServer();
  return startServer({ packs: path.join(buildDir, 'art', 'packs'), overrides: fixtureOverrides() });
}

async function measure(browser, id) {
  const server = await serve(id);
  const pet = await openPet(browser, server, id ? { pet: id } : {});
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started:/, 120000);
  const frame = await pet.frameReady();
  let side = 'left';
  const walkAgain = async () => { await pet.call('catCommand', `enter ${side} walk`); side = side === 'left' ? 'right' : 'left'; };
  await walkAgain();
  await frame.evaluate(() => { const s = window.__pet.stats; s.frames = 0; s.ms = 0; s.max = 0; });
  const c0 = treeCpu(process.pid, { self: false });
  const t0 = Date.now();
  const load0 = os.loadavg()[0];
  let arrived = 0;
  while (Date.now() - t0 < secs * 1000) {
    const n = (await pet.logs()).filter((l) => /enter: arrived/.test(l)).length;
    if (n > arrived) { arrived = n; await walkAgain(); }
    await new Promise((r) => setTimeout(r, 500));
  }
  const wall = (Date.now() - t0) / 1000;
  const cpu = treeCpu(process.pid, { self: false }) - c0;
  const st = await frame.evaluate(() => window.__pet.stats);
  const walking = (await pet.logs()).filter((l) => /clip Walk_F_IP/.test(l)).length;
  console.log(JSON.stringify({
    pet: id || 'fixture cat-dodozir', seconds: +wall.toFixed(1), frames: st.frames, fps: +(st.frames / wall).toFixed(1),
    frameMsMean: +(st.ms / st.frames).toFixed(2), frameMsMax: +st.max.toFixed(1),
    browserCpuShareOfOneCore: +(cpu / wall).toFixed(3), cores: os.cpus().length, load: [+load0.toFixed(1), +os.loadavg()[0].toFixed(1)],
    walks: walking, slow: st.slow,
  }));
  await pet.close();
  await server.close();
}

const browser = await launch();
for (const id of named.length ? named : [null]) await measure(browser, id);
await browser.close();
