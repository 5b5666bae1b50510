// Benchmark (not a test): the stage page's cost per page post with 16 pets out, and per stage tick.
//   node tests/web/bench/stage.bench.mjs
import { startServer, launch, fakeShell, until } from '../lib/pages.mjs';

const ids = ['cat-dodozir', 'dog-doberman', 'dog-rottweiler', 'dog-dalmatian', 'dog-pitbull', 'dog-bullterrier',
  'dog-jrterrier', 'dog-boxer', 'dog-pug', 'dog-toyterrier', 'dog-beagle', 'dog-labrador', 'dog-frenchie',
  'cat-sphynx', 'cat-abyssinian', 'cat-mau'];
const stub = `<!doctype html><meta charset="utf-8"><script src="../host.js"></script>
<script>for (const n of ['catScreen','catWindows','catMouse','catIdle']) window[n] = () => {}; window.apartPeers = () => {}; __deskHost.post('ready', 1);</script>`;
const overrides = Object.fromEntries(ids.map((id) => [`/3d/${id}/index.html`, { body: stub }]));

const server = await startServer({ overrides });
const browser = await launch();
const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
await fakeShell(page);
await page.goto(`${server.origin}/stage.html`);
await page.evaluate((list) => { stageScreen({ w: 1280, h: 720, floor: 40, menu: 0, left: 0, right: 1280, seamL: 0, seamR: 0 }); stageCast(list); }, ids);
await until(() => page.evaluate(() => [...WendlefoxStage.live.pets.values()].every((p) => p.ready)), { timeout: 30000, what: '16 pets ready' });
const r = await page.evaluate((list) => {
  const N = 20000;
  const frames = list.map((id) => WendlefoxStage.live.pets.get(id).frame.contentWindow);
  let t0 = performance.now();
  for (let i = 0; i < N; i++) {
    const k = i % 16;
    frames[k].__deskHost.post('rect', [k * 70, k * 70 + 60 + (i & 1), 40, 140]);
  }
  const rect = (performance.now() - t0) / N * 1000;
  t0 = performance.now();
  for (let i = 0; i < N; i++) frames[i % 16].__deskHost.post('apart', { rect: [0, 10, 0, 10], goal: null, since: i, claimT: 0 });
  const apart = (performance.now() - t0) / N * 1000;
  t0 = performance.now();
  for (let i = 0; i < 2000; i++) stagePointer(i % 1280, 90, 0);
  const pointer = (performance.now() - t0) / 2000 * 1000;
  return { rect, apart, pointer };
}, ids);
console.log(`16 pets: rect post ${r.rect.toFixed(1)} µs, apart post ${r.apart.toFixed(1)} µs, stagePointer ${r.pointer.toFixed(1)} µs (each, mean)`);
await browser.close();
await server.close();
