// The flock pages' cost: the browser's CPU share while a bird pack (the bat colony, a butterfly group) lives on a
// stage with one window, in headless Chromium (software WebGL) inside the fake stage, after the
// flock has come in. Compare with tests/bench/pet-page.bench.mjs (Dodozir walking).
//   node tests/bench/flock-page.bench.mjs [pet id] [seconds]
import os from 'node:os';
import { treeCpu } from '../web/lib/proccpu.mjs';
import { flockServer, openFlock, launch, SCREEN } from '../web/lib/flockstage.mjs';

const id = process.argv[2] || 'birds-europe';
const secs = Number(process.argv[3]) || 60;
const server = await flockServer();
const browser = await launch();
const s = await openFlock(browser, server, { pets: [id] });
const win = { id: 1, x0: 250, x1: 750, top: 350, bottom: 100, app: '' };
await s.eval(id, ([scr, w]) => { for (const k of ['bird', 'bat', 'bfly']) { window[`${k}Screen`]?.(scr); window[`${k}Windows`]?.(w); } }, [SCREEN, [win]]);
await new Promise((r) => setTimeout(r, 15000));
const c0 = treeCpu(process.pid, { self: false });
const t0 = Date.now();
const seen = { flying: 0, perched: 0, samples: 0 };
while (Date.now() - t0 < secs * 1000) {
  const st = await s.eval(id, () => window.FLOCK || window.SWARM);
  seen.samples += 1;
  seen.flying += st.flying ?? st.fly ?? 0;
  seen.perched += (st.shown ?? 0) - (st.flying ?? st.fly ?? 0);
  await new Promise((r) => setTimeout(r, 1000));
}
const wall = (Date.now() - t0) / 1000;
const cpu = treeCpu(process.pid, { self: false }) - c0;
console.log(JSON.stringify({
  pet: id, seconds: +wall.toFixed(1), browserCpuShareOfOneCore: +(cpu / wall).toFixed(3), cores: os.cpus().length,
  meanFlying: +(seen.flying / seen.samples).toFixed(2), meanPerched: +(seen.perched / seen.samples).toFixed(2), load: os.loadavg()[0],
}));
await browser.close();
await server.close();
