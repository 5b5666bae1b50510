// Where a pet page's frames go: its script time per frame and what it allocates, at rest or
// walking, in headless Chromium (software WebGL) inside the fake stage. Two windows one after the
// other: the CPU profiler (self time summed by function and line, the page's whole main thread),
// then the sampling heap profiler (every allocation counted whether collected or not, summed by
// the line that made it). Chromium boxes numbers that WebKit's engine keeps unboxed (a number
// pushed into a mixed array, a double in an object's field), so lines that only store numbers
// weigh more here than in the program; objects, arrays and closures weigh alike.
// cat-dodozir runs on her generated art when the build staged it; other ids on the build's packs.
//   node tests/bench/pet-profile.bench.mjs [pet id (cat-dodozir)] [rest|walk (rest)] [seconds (20)] [lines (25)]
import os from 'node:os';
import path from 'node:path';
import { fixtureOverrides, openPet, launch, herServer, herArtStaged, SCREEN } from '../web/lib/petstage.mjs';
import { startServer, buildDir } from '../web/lib/pages.mjs';

const id = process.argv[2] || 'cat-dodozir';
const walk = process.argv[3] === 'walk';
const secs = Number(process.argv[4]) || 20;
const lines = Number(process.argv[5]) || 25;
const server = await (id === 'cat-dodozir' && herArtStaged() ? herServer()
  : startServer({ packs: path.join(buildDir, 'art', 'packs'), overrides: fixtureOverrides() }));
const browser = await launch();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const where = (f) => `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}`;
const top = (by, per, unit) => [...by].sort((p, q) => q[1] - p[1]).slice(0, lines)
  .map(([w, v]) => `${String((v / per).toFixed(unit === 'B' ? 0 : 3)).padStart(8)} ${unit}  ${w}`).join('\n');

try {
  const pet = await openPet(browser, server, { pet: id });
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started:/, 120000);
  const frame = await pet.frameReady();
  // walking: she comes in at one side and again at the other as each walk ends
  let side = 'left';
  let arrived = 0;
  const keepWalking = async () => {
    if (!walk) return;
    // counted in the stage page: the whole log fetched each time would weigh in the profiles
    const n = await pet.page.evaluate(() => window.__posts.filter((p) => p.name === 'log' && /enter: arrived/.test(p.v)).length);
    if (n < arrived) return;
    arrived = n + 1;
    await pet.call('catCommand', `enter ${side} walk`);
    side = side === 'left' ? 'right' : 'left';
  };
  const during = async (ms) => { const t0 = Date.now(); while (Date.now() - t0 < ms) { await keepWalking(); await sleep(300); } };
  if (walk) await keepWalking();
  await during(8000);   // her start is over; she rests, or walks
  const cdp = await pet.page.context().newCDPSession(pet.page);
  const count = () => frame.evaluate(() => ({ frames: window.__pet.stats.frames, ms: window.__pet.stats.ms, drawn: window.__pet.drawn }));
  const head = `${id} ${walk ? 'walking' : 'resting'}: cores ${os.cpus().length}, load ${os.loadavg().map((v) => v.toFixed(1)).join(' ')}`;

  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  let a = await count();
  await cdp.send('Profiler.start');
  await during(secs * 1000);
  const { profile: cpu } = await cdp.send('Profiler.stop');
  let b = await count();
  let frames = Math.max(1, b.frames - a.frames);
  const ms = new Map();
  const dt = new Map(cpu.timeDeltas.map((d, i) => [i, d]));
  const self = new Map();
  cpu.samples.forEach((s, i) => self.set(s, (self.get(s) || 0) + (dt.get(i + 1) || 0) / 1000));
  // self time by line, and time within (each function counted once a sample however deep it recurs)
  const up = new Map();
  for (const n of cpu.nodes) for (const c of n.children || []) up.set(c, n);
  const within = new Map();
  let busy = 0;
  for (const n of cpu.nodes) {
    const t = self.get(n.id) || 0;
    if (n.callFrame.functionName === '(idle)' || n.callFrame.functionName === '(program)' || !t) continue;
    const w = where(n.callFrame);
    ms.set(w, (ms.get(w) || 0) + t);
    busy += t;
    const seen = new Set();
    for (let p = n; p && p.callFrame.functionName !== '(root)'; p = up.get(p.id)) seen.add(where(p.callFrame));
    for (const s of seen) within.set(s, (within.get(s) || 0) + t);
  }
  console.log(`${head}; cpu: ${frames} frames (${b.drawn - a.drawn} drawn) in ${secs} s, frame loop ${((b.ms - a.ms) / frames).toFixed(2)} ms a frame, main thread's JS and GC ${(busy / frames).toFixed(2)} ms a frame`);
  console.log('self time a frame\n' + top(ms, frames, 'ms'));
  console.log('time within a frame\n' + top(within, frames, 'ms'));

  await cdp.send('HeapProfiler.enable');
  a = await count();
  await cdp.send('HeapProfiler.startSampling', { samplingInterval: 512, includeObjectsCollectedByMajorGC: true, includeObjectsCollectedByMinorGC: true });
  await during(secs * 1000);
  const { profile } = await cdp.send('HeapProfiler.stopSampling');
  b = await count();
  frames = Math.max(1, b.frames - a.frames);
  const by = new Map();
  let total = 0;
  (function walkNodes(n) {
    if (n.selfSize) { const w = where(n.callFrame); by.set(w, (by.get(w) || 0) + n.selfSize); total += n.selfSize; }
    for (const c of n.children || []) walkNodes(c);
  })(profile.head);
  console.log(`${head}; heap: ${frames} frames (${b.drawn - a.drawn} drawn) in ${secs} s; ${(total / 1024).toFixed(0)} KB allocated, ${(total / frames / 1024).toFixed(1)} KB a frame`);
  console.log(top(by, frames, 'B'));
  await pet.close();
} finally {
  await browser.close();
  await server.close();
}
