// Benchmark (not a test): one invoke from a page to the native handler and back, in a real window
// of the shell's test program on a virtual desktop. Prints the median and the 99th percentile.
//
//   node tests/desktop/invoke.bench.mjs [count]
import { startX } from './lib/xenv.mjs';
import { startProbe } from './lib/probe.mjs';

const n = Number(process.argv[2] || 5000);
const x = await startX();
try {
  const probe = startProbe(x, { windows: [{ label: 'bench', page: `bench.html?n=${n}`, x: 0, y: 0, w: 200, h: 100 }] });
  const r = await probe.report('bench', (d) => d.bench, { timeout: 300000 });
  const b = r.bench;
  const f = (us) => `${us.toFixed(0)} µs`;
  console.log(`invoke round trip over ${b.n} calls: median ${f(b.medianUs)}, p99 ${f(b.p99Us)}, ` +
    `min ${f(b.minUs)}, max ${f(b.maxUs)}`);
} finally {
  await x.close();
}
