// The whole program's CPU share with Dodozir out on the virtual display, over 60 s after she
// started (her own life: walks, sits, grooms).   node tests/desktop/pet.bench.mjs [seconds]
import fs from 'node:fs';
import { treeCpu } from '../web/lib/proccpu.mjs';
import path from 'node:path';
import { startX, waitFor, buildDir } from './lib/xenv.mjs';

const secs = Number(process.argv[2]) || 60;

const x = await startX({ compositor: true });
try {
  const app = x.spawn(path.join(buildDir, 'wendlefox'));
  const log = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
  const read = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');
  await waitFor(() => /cat-dodozir: .*started: screen/.test(read()), { timeout: 120000, what: 'Dodozir started' });
  const c0 = treeCpu(app.pid);
  const t0 = Date.now();
  await waitFor(() => Date.now() - t0 >= secs * 1000, { timeout: secs * 1000 + 5000, interval: 500, what: 'the span' });
  const wall = (Date.now() - t0) / 1000;
  const cpu = treeCpu(app.pid) - c0;
  const clips = read().split('\n').filter((l) => /cat-dodozir: .* clip /.test(l)).length;
  console.log(JSON.stringify({ seconds: +wall.toFixed(1), programCpuShareOfOneCore: +(cpu / wall).toFixed(3), clipsPlayed: clips }));
} finally { await x.close(); }
