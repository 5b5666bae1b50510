// Benchmark (not a test): the seating director's cost per stage tick, the worst case a stage can
// hand it: 16 pets, each reporting 64 ways, over 200 windows, with TimeOut on and off.
//   node tests/web/bench/chill.bench.mjs
import { load, memoryStore } from '../lib/load.mjs';

const g = load(['settings3d.js', 'stage-chill.js', 'stage-together.js', 'stage-wiggle.js']);
const C = g.WendlefoxChill;
const windows = Array.from({ length: 200 }, (_, i) => ({ id: i + 1, x0: (i * 37) % 1000, x1: ((i * 37) % 1000) + 260, top: 300 + (i % 7) * 40, bottom: 100, app: '' }));
const ids = Array.from({ length: 16 }, (_, i) => `p${i}`);
const report = (i) => C.sanitizeReport({
  w: 100 + (i % 4) * 20,
  ways: Array.from({ length: 64 }, (_, k) => { const w = windows[(i * 13 + k * 3) % 200]; return [w.id, w.x0, w.x1]; }),
  at: i % 3 ? null : [windows[i].id, windows[i].x0 + 130],
  busy: false,
});
const pets = new Map(ids.map((id, i) => [id, { id, kind: 'dog', ready: true, chill: report(i), rect: [i * 70, i * 70 + 100, 40, 140], grab: false, lastChill: '', homeOff: false, frame: { style: {} } }]));
const store = memoryStore();
let now = 1e6;
const live = {
  pets, input: { screen: { w: 1280, h: 720, floor: 40, menu: 0, left: 0, right: 1280 }, windows, idle: 1, keys: 30, keysAt: now },
  prefs: { overFullscreen: false }, order: () => ids, readyIds: () => ids, log: () => {}, call: () => {}, store: () => store,
};
const d = C.onStage(live, { clock: () => now, hour: () => 12 });

function time(label, n, fn) {
  for (let i = 0; i < 50; i++) fn();
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < n; i++) fn();
  const us = Number(process.hrtime.bigint() - t0) / 1000 / n;
  console.log(`${label}: ${us.toFixed(1)} µs`);
}

const members = ids.map((id) => ({ id, ...pets.get(id).chill }));
time('plan, 16 pets x 64 ways, 200 windows', 2000, () => C.plan(members, windows));
time('chill tick, TimeOut off (homes)', 2000, () => { now += 250; d.tick(now); });
g.WendlefoxSettings3d.startChill(store, 0, now);
time('chill tick, TimeOut on (seats)', 2000, () => { now += 250; d.tick(now); });
