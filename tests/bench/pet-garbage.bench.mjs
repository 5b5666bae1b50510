// What a resting pet page allocates each frame, and where: the sampling heap profiler of headless
// Chromium over a window, every allocation counted whether collected or not, summed by the line
// that made it. Chromium boxes numbers that WebKit's engine keeps unboxed (a number pushed into a
// mixed array, a double in an object's field), so lines that only store numbers weigh more here
// than in the program; objects, arrays and closures weigh alike.
//   node tests/bench/pet-garbage.bench.mjs [pet id (dog-beagle)] [seconds (20)] [lines (30)]
import os from 'node:os';
import path from 'node:path';
import { fixtureOverrides, openPet, launch, SCREEN } from '../web/lib/petstage.mjs';
import { startServer, buildDir } from '../web/lib/pages.mjs';

const id = process.argv[2] || 'dog-beagle';
const secs = Number(process.argv[3]) || 20;
const lines = Number(process.argv[4]) || 30;
const server = await startServer({ packs: path.join(buildDir, 'art', 'packs'), overrides: fixtureOverrides() });
const browser = await launch();
try {
  const pet = await openPet(browser, server, { pet: id });
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started:/, 120000);
  const frame = await pet.frameReady();
  await new Promise((r) => setTimeout(r, 8000));   // her start is over; she rests
  const cdp = await pet.page.context().newCDPSession(pet.page);
  await cdp.send('HeapProfiler.enable');
  const count = () => frame.evaluate(() => ({ frames: window.__pet.stats.frames, drawn: window.__pet.drawn }));
  const a = await count();
  await cdp.send('HeapProfiler.startSampling', { samplingInterval: 512, includeObjectsCollectedByMajorGC: true, includeObjectsCollectedByMinorGC: true });
  await new Promise((r) => setTimeout(r, secs * 1000));
  const { profile } = await cdp.send('HeapProfiler.stopSampling');
  const b = await count();
  const frames = Math.max(1, b.frames - a.frames);
  const by = new Map();
  let total = 0;
  (function walk(n) {
    const f = n.callFrame;
    const where = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}`;
    if (n.selfSize) { by.set(where, (by.get(where) || 0) + n.selfSize); total += n.selfSize; }
    for (const c of n.children || []) walk(c);
  })(profile.head);
  console.log(`${id}: cores ${os.cpus().length}, load ${os.loadavg().map((v) => v.toFixed(1)).join(' ')}; ${frames} frames (${b.drawn - a.drawn} drawn) in ${secs} s; ${(total / 1024).toFixed(0)} KB allocated, ${(total / frames / 1024).toFixed(1)} KB a frame`);
  for (const [where, v] of [...by].sort((p, q) => q[1] - p[1]).slice(0, lines)) console.log(`${String(Math.round(v / frames)).padStart(7)} B a frame  ${where}`);
  await pet.close();
} finally {
  await browser.close();
  await server.close();
}
