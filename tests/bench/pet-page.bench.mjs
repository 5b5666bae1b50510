// The page's cost with Dodozir walking: frame time in the page and the browser's CPU share over
// 60 s, in headless Chromium (software WebGL) inside the fake stage.
//   node tests/bench/pet-page.bench.mjs [seconds]
import os from 'node:os';
import { treeCpu } from '../web/lib/proccpu.mjs';
import { petServer, openPet, launch, until, SCREEN } from '../web/lib/petstage.mjs';

const secs = Number(process.argv[2]) || 60;

const server = await petServer();
const browser = await launch();
const pet = await openPet(browser, server);
await pet.call('catScreen', SCREEN);
await pet.waitLog(/started:/, 20000);
const frame = await pet.frameReady();
let side = 'left';
const walkAgain = async () => { await pet.call('catCommand', `enter ${side} walk`); side = side === 'left' ? 'right' : 'left'; };
await walkAgain();
await frame.evaluate(() => { const s = window.__pet.stats; s.frames = 0; s.ms = 0; s.max = 0; });
const c0 = treeCpu(process.pid, { self: false });
const t0 = Date.now();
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
  seconds: +wall.toFixed(1), frames: st.frames, fps: +(st.frames / wall).toFixed(1),
  frameMsMean: +(st.ms / st.frames).toFixed(2), frameMsMax: +st.max.toFixed(1),
  browserCpuShareOfOneCore: +(cpu / wall).toFixed(3), cores: os.cpus().length, walks: walking, slow: st.slow,
}));
await browser.close();
await server.close();
