// The flock pages' cost: the browser's CPU share while a bird pack (the bat colony, a butterfly group) lives on a
// stage with one window, in headless Chromium (software WebGL) inside the fake stage, after the
// flock has come in. Compare with tests/bench/pet-page.bench.mjs (Dodozir walking).
//   node tests/bench/flock-page.bench.mjs [pet id] [seconds] [page switches, e.g. dust=0]
import os from 'node:os';
import { treeCpu } from '../web/lib/proccpu.mjs';
import { flockServer, openFlock, launch, SCREEN } from '../web/lib/flockstage.mjs';

const id = process.argv[2] || 'birds-europe';
const secs = Number(process.argv[3]) || 60;
const query = process.argv[4] || '';
const server = await flockServer();
const browser = await launch();
const s = await openFlock(browser, server, { pets: [id], query });
const win = { id: 1, x0: 250, x1: 750, top: 350, bottom: 100, app: '' };
await s.eval(id, ([scr, w]) => { for (const k of ['bird', 'bat', 'bfly']) { window[`${k}Screen`]?.(scr); window[`${k}Windows`]?.(w); } }, [SCREEN, [win]]);
await new Promise((r) => setTimeout(r, 15000));
// CPU per frame by what the flock is doing: each second counts as flying when at least three fly
// at both its ends, as resting when none does (the share alone depends on how much flew).
const frames = () => s.eval(id, () => window.FRAMES ?? 0);
const flyingNow = async () => { const st = await s.eval(id, () => window.FLOCK || window.SWARM); return { fly: st.flying ?? st.fly ?? 0, shown: st.shown ?? 0 }; };
const by = { flying: { ms: 0, frames: 0 }, resting: { ms: 0, frames: 0 } };
const seen = { flying: 0, perched: 0, samples: 0 };
let f = await frames(), c = treeCpu(process.pid, { self: false }), st = await flyingNow();
const f0 = f, c0 = c, t0 = Date.now();
while (Date.now() - t0 < secs * 1000) {
  await new Promise((r) => setTimeout(r, 1000));
  const f1 = await frames(), c1 = treeCpu(process.pid, { self: false }), st1 = await flyingNow();
  const kind = st.fly >= 3 && st1.fly >= 3 ? 'flying' : st.fly === 0 && st1.fly === 0 && st1.shown > 0 ? 'resting' : null;
  if (kind) { by[kind].ms += 1000 * (c1 - c); by[kind].frames += f1 - f; }
  seen.samples += 1; seen.flying += st1.fly; seen.perched += st1.shown - st1.fly;
  f = f1; c = c1; st = st1;
}
const wall = (Date.now() - t0) / 1000;
const cpu = c - c0, n = f - f0;
const per = (k) => (by[k].frames ? +(by[k].ms / by[k].frames).toFixed(1) : null);
console.log(JSON.stringify({
  pet: id, query, seconds: +wall.toFixed(1), browserCpuShareOfOneCore: +(cpu / wall).toFixed(3), fps: +(n / wall).toFixed(1),
  cpuMsPerFrame: n ? +((1000 * cpu) / n).toFixed(1) : null, flyingMsPerFrame: per('flying'), restingMsPerFrame: per('resting'),
  cores: os.cpus().length, meanFlying: +(seen.flying / seen.samples).toFixed(2), meanPerched: +(seen.perched / seen.samples).toFixed(2), load: os.loadavg()[0],
}));
await browser.close();
await server.close();
