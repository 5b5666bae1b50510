// What one pet costs to draw, beside a light peer in the same run: the real program with Dodozir
// out and xpenguins, on Xvfb 1600x900 with openbox and xcompmgr.   scripts/bench [windows] [seconds]
// Per window: the program tree's CPU share and RSS/PSS, the frames that reach the stage window
// (X damage), the share of 100 quick captures of the stage window in which she is drawn, the share
// of the window she spent walking (her own clip log), and the peer's CPU and memory beside it.
// Windows run until one at rest and one walking were seen, or the count is reached.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFile, execFileSync } from 'node:child_process';
import { treeCpu } from '../web/lib/proccpu.mjs';
import { startX, waitFor, buildDir } from './lib/xenv.mjs';

const maxWindows = Number(process.argv[2]) || 8;
const secs = Number(process.argv[3]) || 60;
const xwatch = path.join(buildDir, 'tools', 'xwatch');
const MOVERS = /clip (Walk_|Trot_|Run_|Crouch_F_IP)/;

function descendants(root) {
  const kids = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const st = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(st.slice(st.lastIndexOf(')') + 2).split(' ')[1]);
      if (!kids.has(ppid)) kids.set(ppid, []);
      kids.get(ppid).push(Number(d));
    } catch { /* gone */ }
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) out.push(...(kids.get(out[i]) || []));
  return out;
}

// RSS and PSS of a process tree, MB.
function memory(root) {
  let rss = 0;
  let pss = 0;
  for (const p of descendants(root)) {
    try {
      const s = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      rss += Number(/Rss:\s+(\d+)/.exec(s)[1]);
      pss += Number(/Pss:\s+(\d+)/.exec(s)[1]);
    } catch { /* gone */ }
  }
  return { rss: Math.round(rss / 1024), pss: Math.round(pss / 1024) };
}

const watch = (x, args) => new Promise((resolve, reject) => {
  execFile(xwatch, args, { env: x.env, timeout: (secs + 600) * 1000 }, (e, out) => (e ? reject(e) : resolve(out.trim().split(' ').map(Number))));
});

const x = await startX({ compositor: true, width: 1600, height: 900 });
try {
  const app = x.spawn(path.join(buildDir, 'wendlefox'));
  const peer = x.spawn('xpenguins', ['-n', '8', '-q']);
  const log = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
  const read = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');
  const t0 = Date.now();
  await waitFor(() => /cat-dodozir: .*started: screen/.test(read()), { timeout: 180000, what: 'Dodozir started' });
  const startS = (Date.now() - t0) / 1000;
  const stage = (await x.run('xdotool', ['search', '--name', '^Mossbright stage$'])).trim().split('\n')[0];
  console.log(`cores ${os.cpus().length}, load ${os.loadavg().map((v) => v.toFixed(1)).join(' ')}, she started ${startS.toFixed(1)} s after launch`);

  // Her clip log, stamped with wall time as it is read: which clip plays when.
  let seen = read().length;
  let moving = false;
  const spans = [];
  const tail = setInterval(() => {
    const text = read();
    const fresh = text.slice(seen);
    seen = text.length;
    for (const line of fresh.split('\n')) {
      if (!/^cat-dodozir: .* clip /.test(line)) continue;
      moving = MOVERS.test(line);
      spans.push([Date.now(), moving]);
    }
  }, 200);
  const movingShare = (a, b) => {
    let on = 0;
    let state = false;
    let at = a;
    for (const [t, m] of spans) {
      if (t <= a) { state = m; continue; }
      if (t >= b) break;
      if (state) on += t - at;
      state = m; at = t;
    }
    if (state) on += b - at;
    return on / (b - a);
  };
  // The user is present (a nudge of the pointer now and then), so she lives her ordinary life.
  const nudge = setInterval(() => { x.xdotool('mousemove_relative', '--', '1', '0').catch(() => {}); }, 20000);

  const rows = [];
  let rest = false;
  let walk = false;
  for (let i = 0; i < maxWindows && !(rest && walk); i++) {
    const c0 = treeCpu(app.pid);
    const p0 = treeCpu(peer.pid);
    const a = Date.now();
    const [frames] = await watch(x, ['damage', stage, String(secs)]);
    const b = Date.now();
    const wall = (b - a) / 1000;
    const cpu = (treeCpu(app.pid) - c0) / wall;
    const peerCpu = (treeCpu(peer.pid) - p0) / wall;
    const [drawn, shots] = await watch(x, ['shots', stage, '100', '30']);
    const share = movingShare(a, b);
    const pageFrames = [...read().matchAll(/cat-dodozir: [\d.]+ frames: (\d+) in (\d+) s/g)].pop();
    const row = {
      kind: share >= 0.5 ? 'walking' : share <= 0.1 ? 'rest' : 'mixed', walkingShare: +share.toFixed(2),
      cpu: +cpu.toFixed(3), ...memory(app.pid), framesPerS: +(frames / wall).toFixed(1), drawn: `${drawn}/${shots}`,
      pageFramesPerS: pageFrames ? +(pageFrames[1] / pageFrames[2]).toFixed(1) : null,
      peerCpu: +peerCpu.toFixed(4), peer: memory(peer.pid), cpuRatio: +(cpu / Math.max(peerCpu, 1e-4)).toFixed(0),
    };
    rows.push(row);
    rest ||= row.kind === 'rest';
    walk ||= row.kind === 'walking';
    console.log(JSON.stringify(row));
  }
  clearInterval(tail);
  clearInterval(nudge);
  for (const kind of ['rest', 'walking']) {
    const r = rows.filter((w) => w.kind === kind);
    if (!r.length) { console.log(`${kind}: no ${secs} s window of that kind was seen`); continue; }
    const mean = (k) => +(r.reduce((s, w) => s + w[k], 0) / r.length).toFixed(3);
    console.log(`${kind}: ${r.length} window(s), CPU ${mean('cpu')} of one core (peer ${mean('peerCpu')}), RSS ${mean('rss')} MB, PSS ${mean('pss')} MB, ` +
      `${mean('framesPerS')} frames/s reach the window, drawn in ${r.map((w) => w.drawn).join(', ')} captures`);
  }
  if (app.exitCode !== null) console.log(`the program ended: ${app.err.slice(-2000)}`);
} finally {
  await x.close();
}
