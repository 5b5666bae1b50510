// Benchmark (not a test): where one frame of her page's JavaScript goes, at rest and walking, in
// headless Chromium inside the page tests' fake stage, on her generated art.
//   node tests/web/bench/petframe.bench.mjs [seconds per window]
// Prints her frame's time per phase (each of her page's steps timed in place) and the functions
// with the most self time in the Chrome profiler's samples.
import { herServer, herArtStaged, openPet, launch, until, SCREEN } from '../lib/petstage.mjs';

const secs = Number(process.argv[2] || 15);
if (!herArtStaged()) { console.log('her art is not staged: run scripts/build first'); process.exit(1); }

// Wraps every step her frame calls on P (and P.layers, P.climb, P.bowl) with a timer.
function timePhases() {
  const P = window.__pet;
  const t = (window.__phases = {});
  const wrap = (obj, name, label) => {
    const f = obj[name];
    if (typeof f !== 'function' || f.__timed) return;
    const g = function (...a) {
      const b = performance.now();
      try { return f.apply(this, a); } finally {
        const e = t[label] || (t[label] = { ms: 0, n: 0 });
        e.ms += performance.now() - b; e.n++;
      }
    };
    g.__timed = true;
    obj[name] = g;
  };
  for (const k of ['frameOnce', 'draw', 'react', 'life', 'fades', 'carryPose', 'shakePose', 'unshake', 'chillPost', 'homeGiveUpCheck', 'chillPauseTick', 'pendingTick', 'post', 'moverPlaying', 'clipWeight', 'namedWeight', 'heldWeight', 'playingName']) wrap(P, k, k);
  wrap(P.mixer, 'update', 'mixer.update');
  for (const k of ['render', 'setSize']) wrap(P.renderer, k, `renderer.${k}`);
  for (const k of Object.keys(P.layers)) wrap(P.layers, k, `layers.${k}`);
  for (const k of ['afterFrame']) wrap(P.climb, k, `climb.${k}`);
  for (const k of ['frame', 'dipLift', 'dipOff', 'patch']) wrap(P.bowl, k, `bowl.${k}`);
}

async function window_(pet, cdp, label) {
  const frame = await pet.frameReady();
  await frame.evaluate(() => { for (const k of Object.keys(window.__phases)) delete window.__phases[k]; window.__drawn0 = window.__pet.drawn; });
  await cdp.send('Profiler.start');
  const t0 = Date.now();
  await until(async () => Date.now() - t0 >= secs * 1000, { timeout: secs * 1000 + 5000, what: 'the window' });
  const { profile } = await cdp.send('Profiler.stop');
  const ph = await frame.evaluate(() => ({ ph: window.__phases, drawn: window.__pet.drawn - window.__drawn0 }));
  const frames = ph.ph.draw ? ph.ph.draw.n : 0;
  console.log(`\n== ${label}: ${frames} frames in ${secs} s, ${ph.drawn} drawn`);
  const rows = Object.entries(ph.ph).sort((a, b) => b[1].ms - a[1].ms);
  for (const [k, v] of rows.slice(0, 22)) console.log(`  ${k.padEnd(28)} ${(v.ms / Math.max(1, frames)).toFixed(3)} ms a frame, ${v.ms.toFixed(0)} ms in all  (${v.n} calls)`);
  // self time per function, from the profile's samples
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const dts = profile.timeDeltas;
  let total = 0;
  profile.samples.forEach((id, i) => {
    const n = byId.get(id);
    const cf = n.callFrame;
    const k = `${cf.functionName || '(anon)'} ${cf.url.split('/').slice(-1)[0]}:${cf.lineNumber + 1}`;
    const d = dts[i] || 0;
    self.set(k, (self.get(k) || 0) + d);
    total += d;
  });
  const idle = [...self.entries()].filter(([k]) => /^\(idle\)|^\(program\)/.test(k)).reduce((s, [, v]) => s + v, 0);
  console.log(`  profile: ${(total / 1000).toFixed(0)} ms sampled, ${((total - idle) / 1000).toFixed(0)} ms busy`);
  // time with each function on the stack (once per sample however deep)
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const incl = new Map();
  profile.samples.forEach((id, i) => {
    const seen = new Set();
    for (let n = id; n !== undefined; n = parent.get(n)) {
      const cf = byId.get(n).callFrame;
      const k = `${cf.functionName || '(anon)'} ${cf.url.split('/').slice(-1)[0]}:${cf.lineNumber + 1}`;
      if (seen.has(k)) continue;
      seen.add(k);
      incl.set(k, (incl.get(k) || 0) + (dts[i] || 0));
    }
  });
  console.log('  with the function on the stack:');
  for (const [k, v] of [...incl.entries()].filter(([k]) => !/^\(/.test(k)).sort((a, b) => b[1] - a[1]).slice(0, 40)) console.log(`  ${(v / 1000).toFixed(1).padStart(8)} ms  ${(100 * v / Math.max(1, total - idle)).toFixed(1).padStart(5)} %  ${k}`);
  console.log('  self time:');
  for (const [k, v] of [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 30)) console.log(`  ${(v / 1000).toFixed(1).padStart(8)} ms  ${(100 * v / Math.max(1, total - idle)).toFixed(1).padStart(5)} %  ${k}`);
}

const browser = await launch();
const server = await herServer();
try {
  const pet = await openPet(browser, server);
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started: screen/, 30000);
  const frame = await pet.frameReady();
  await frame.evaluate(timePhases);
  const cdp = await pet.page.context().newCDPSession(pet.page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await window_(pet, cdp, 'rest');
  // the pointer circles a spot on her floor line 300 px ahead of her, as scripts/bench does
  await frame.evaluate(([W, floor]) => {
    let n = 0; let dir = 1;
    setInterval(() => {
      n++;
      const b = window.__pet.S.box; const herX = (b.x0 + b.x1) / 2;
      if (herX + dir * 300 > 0.92 * W || herX + dir * 300 < 0.08 * W) dir = -dir;
      const a = (n / 10) * 2 * Math.PI;
      window.catMouse(herX + dir * 300 + 25 * Math.cos(a), floor + 40 + 12 * Math.sin(a));
    }, 100);
  }, [SCREEN.w, SCREEN.floor]);
  await until(async () => (await pet.logs()).some((l) => /clip (Walk|Trot|Run)/.test(l)), { timeout: 20000, what: 'a walk' }).catch(() => console.log('(no walk clip logged)'));
  await window_(pet, cdp, 'walking');
  await pet.close();
} finally { await browser.close(); await server.close(); }
