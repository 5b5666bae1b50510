// What one pet costs to draw, beside a light peer in the same run: the real program with Dodozir
// out and xpenguins (8 toons), on Xvfb 1600x900 with openbox and xcompmgr.
//
//   scripts/bench [seconds (60)]           a window at rest and one walking, then her first menu
//   scripts/bench soak [minutes (60)] [minutes a run (10)]   repeated runs, watching for a hang
//   scripts/bench pets [count (4)]         the cost of each further pet (pack pets, test-key build;
//                                          WF_BENCH_PETS=id,id... names them, WF_BENCH_SETTLE=s waits
//                                          that long, not 15 s, before each window)
//   scripts/bench threads [seconds (30)]   each thread's share of a core, at rest
//   scripts/bench memory [seconds (60)] [every (0)]   what each process holds, and its largest mappings, at rest
//   scripts/bench cast [seconds (60)] [minute (10)] [minute (30)]   the cast as scripts/run brings it out:
//                                          the build's packs placed, every pet that comes out; the tree at
//                                          rest, its memory at the two minutes, the last pet's start and
//                                          the pages' errors. WF_BENCH_AGAINST=<folder holding a
//                                          wendlefox and its packs> runs that program first, the same way
//   scripts/bench grow [count (5)] [minutes (5)]   what grows: Dodozir and count - 1 pack pets (as
//                                          `pets` brings them), the tree every half minute, the pets'
//                                          page process by kind of mapping and its mappings that grew
//                                          most (WF_BENCH_KEEP=<file> keeps the program's output and
//                                          stage log there, say with JSC_logGC=true)
//   scripts/bench ghosts [captures (200)] [gap ms (30)]   stray pixels in captures of the stage window
//                                          during a hoop jump, a leap, a wall run, a carry, her menu
//                                          opening and closing, with the whole cast out as scripts/run
//                                          brings it, seven pets falling together as the window under
//                                          them closes (pile) and her lifted off a narrow top and dropped
//                                          past it (drop) (WF_BENCH_MOVES=carry,cast picks some)
//   scripts/bench drag [seconds (20)] [busy loops (4)]   a hoop dragged by its ring with the whole cast out,
//                                          the program and the loops on cores 0-3: how long after each
//                                          pointer move the page drew the hoop there and the window showed it
//
// At rest the pointer stays at the top of the screen (nudged now and then: the user is present); to
// make her walk it sweeps along the floor line, which she follows. Per window: the program tree's
// CPU share, RSS/PSS, the frames that reach the stage window (X damage), the share of 100 quick
// captures of the stage window in which she is drawn and how many pixels are drawn (far more than
// her own are trails of earlier frames), her walking share (her own clip log), the peer's CPU and
// memory, and the X server's CPU (it serves both). WF_BENCH_NICE=-5 runs the program
// and the peer at that priority, for figures on a machine others are loading.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { treeCpu } from '../web/lib/proccpu.mjs';
import { startX, waitFor, buildDir } from './lib/xenv.mjs';
import { traceOf, judge, tally, captureRuns, judgeShapes, tallyShapes, readShapeTrace, latestShapes, pointOn } from './lib/ghosts.mjs';
import { pixelsOf, petIn, masked, frameOf, itemX, otherView, openMenu, pressUntil, windowUnderPointer } from './lib/pixels.mjs';
import { hoopBox, hoopPick } from './lib/hoop.mjs';
import { petMinutes, rateOf } from './lib/framelines.mjs';
import { addHoop, dragHoop, lags, lagFigures, ringsTraced, ringsCaptured, carryPet, carryLags } from './lib/drag.mjs';

const [mode, ...rest] = /^\d/.test(process.argv[2] || '') || !process.argv[2] ? ['windows', ...process.argv.slice(2)] : process.argv.slice(2);
const xwatch = path.join(buildDir, 'tools', 'xwatch');
const MOVERS = /clip (Walk_|Trot_|Run_|Crouch_F_IP)/;
const NICE = process.env.WF_BENCH_NICE;
const W = 1600;
const H = 900;
const say = (t) => console.log(t);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function childrenOf() {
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
  return kids;
}
function descendants(root) {
  const kids = childrenOf();
  const out = [root];
  for (let i = 0; i < out.length; i++) out.push(...(kids.get(out[i]) || []));
  return out;
}
const comm = (pid) => { try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return ''; } };

// RSS, PSS and private anonymous memory (what the tree itself allocated) of a process tree, MB.
// RSS counts the shared libraries once per process; PSS shares them out over every process that
// maps them, other copies of the program included.
function memory(root, pids = descendants(root)) {
  let rss = 0;
  let pss = 0;
  let anon = 0;
  for (const p of pids) {
    try {
      const s = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      rss += Number(/Rss:\s+(\d+)/.exec(s)[1]);
      pss += Number(/Pss:\s+(\d+)/.exec(s)[1]);
      anon += Number(/Anonymous:\s+(\d+)/.exec(s)[1]);
    } catch { /* gone */ }
  }
  return { rss: Math.round(rss / 1024), pss: Math.round(pss / 1024), anon: Math.round(anon / 1024) };
}

// CPU seconds of every thread of a process tree: Map "pid/tid name" -> seconds.
function threadCpu(root) {
  const out = new Map();
  for (const p of descendants(root)) {
    let tids = [];
    try { tids = fs.readdirSync(`/proc/${p}/task`); } catch { continue; }
    for (const t of tids) {
      try {
        const st = fs.readFileSync(`/proc/${p}/task/${t}/stat`, 'utf8');
        const f = st.slice(st.lastIndexOf(')') + 2).split(' ');
        const name = st.slice(st.indexOf('(') + 1, st.lastIndexOf(')'));
        out.set(`${p}/${t} ${name}`, (Number(f[11]) + Number(f[12])) / 100);
      } catch { /* gone */ }
    }
  }
  return out;
}

// The X server works for both; at the program's priority it answers the captures promptly.
async function startDesktop({ bare = false } = {}) {
  const x = await startX({ compositor: true, bare, width: W, height: H });
  if (NICE) await x.run('renice', ['-n', NICE, '-p', String(x.serverPid)]).catch(() => {});
  return x;
}

const watch = (x, args, timeoutS = 120) => new Promise((resolve, reject) => {
  execFile(xwatch, args, { env: x.env, timeout: timeoutS * 1000 }, (e, out) => (e ? reject(e) : resolve(out.trim())));
});
const numbers = (s) => s.split(' ').map(Number);

function spawnNice(x, cmd, args = []) {
  return NICE ? x.spawn('nice', ['-n', NICE, cmd, ...args]) : x.spawn(cmd, args);
}

// The program on a desktop, with its stage log, its stage window and her floor line.
async function startProgram(x, exe = 'wendlefox', pet = 'cat-dodozir') {
  const app = spawnNice(x, path.join(buildDir, exe));
  const log = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
  const read = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');
  const t0 = Date.now();
  const started = new RegExp(`${pet}: .*started: screen`);
  const line = await waitFor(() => {
    if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err.slice(-2000)}`), { fatal: true });
    return read().split('\n').find((l) => started.test(l));
  }, { timeout: 240000, what: `${pet} started` });
  const startS = (Date.now() - t0) / 1000;
  const floor = Number(/ floor (\d+(\.\d+)?)/.exec(line)[1]);
  const stage = (await x.run('xdotool', ['search', '--name', '^Mossbright stage$'])).trim().split('\n')[0];
  return { app, read, startS, floor, stage, t0 };
}

// The pointer: parked at the top (present, nudged), or circling a spot on her floor line some way
// ahead of her (the circling is travel, which she follows; the spot moves on as she comes).
function makePointer(x, floor, stage) {
  let timer = null;
  let dir = 1;
  let n = 0;
  let herX = W / 2;
  const move = (a, b) => x.xdotool('mousemove', Math.round(a), Math.round(b)).catch(() => {});
  return {
    rest() {
      clearInterval(timer);
      move(W / 2, 40);
      timer = setInterval(() => { n++; move(W / 2 + (n % 2), 40); }, 15000);
    },
    walk() {
      clearInterval(timer);
      const y = H - floor - 40;
      timer = setInterval(async () => {
        n++;
        if (n % 3 === 0) {
          const b = await watch(x, ['box', stage]).catch(() => 'none');
          if (b !== 'none') { const [x0, , x1] = numbers(b); herX = (x0 + x1) / 2; }
        }
        if (herX + dir * 300 > 0.92 * W || herX + dir * 300 < 0.08 * W) dir = -dir;
        const a = (n / 10) * 2 * Math.PI;
        move(herX + dir * 300 + 25 * Math.cos(a), y + 12 * Math.sin(a));
      }, 100);
    },
    stop() { clearInterval(timer); },
  };
}

// Her clip log, stamped with wall time as it is read: the share of a span she spent on a mover.
function clipWatch(read, pet = 'cat-dodozir') {
  let seen = read().length;
  const spans = [];
  const clip = new RegExp(`^${pet}: .* clip `);
  const timer = setInterval(() => {
    const text = read();
    const fresh = text.slice(seen);
    seen = text.length;
    for (const line of fresh.split('\n')) if (clip.test(line)) spans.push([Date.now(), MOVERS.test(line)]);
  }, 200);
  return {
    share(a, b) {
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
    },
    stop() { clearInterval(timer); },
  };
}

async function measureWindow(x, { app, peer, stage, read }, secs) {
  const c0 = treeCpu(app.pid);
  const p0 = peer ? treeCpu(peer.pid) : 0;
  const s0 = treeCpu(x.serverPid);
  const a = Date.now();
  const [frames, pixels] = numbers(await watch(x, ['damage', stage, String(secs)], secs + 120));
  const b = Date.now();
  const wall = (b - a) / 1000;
  const cpu = (treeCpu(app.pid) - c0) / wall;
  const peerCpu = peer ? (treeCpu(peer.pid) - p0) / wall : 0;
  const xCpu = (treeCpu(x.serverPid) - s0) / wall;
  const t = Date.now();
  const [drawn, shots, fewest, most] = numbers(await watch(x, ['shots', stage, '100', '20'], 600));
  const shotsS = (Date.now() - t) / 1000;
  // Spread over ~20 s: how many pixels the window shows against her own (the fewest); trails of
  // earlier frames add to the median and the 90th percentile.
  const [, , least, , median, p90] = numbers(await watch(x, ['shots', stage, '60', '300'], 600));
  const page = [...read().matchAll(/cat-dodozir: [\d.]+ frames: (\d+) in (\d+) s, ([\d.]+) ms each(?:, (\d+) drawn)?(?:, ([\d.]+) ms a render)?/g)].pop();
  return {
    a, b, cpu: +cpu.toFixed(3), ...memory(app.pid), framesPerS: +(frames / wall).toFixed(1), pxPerFrame: Math.round(pixels / Math.max(1, frames)),
    drawn: `${drawn}/${shots}`, shotsS: +shotsS.toFixed(1), drawnPx: `${fewest}-${most}`, spreadPx: `${least}/${median}/${p90}`,
    pageFramesPerS: page ? +(page[1] / page[2]).toFixed(1) : null, pageMs: page ? Number(page[3]) : null,
    pageDrawnPerS: page && page[4] !== undefined ? +(page[4] / page[2]).toFixed(1) : null,
    pageRenderMs: page && page[5] !== undefined ? Number(page[5]) : null,
    peerCpu: +peerCpu.toFixed(4), peer: peer ? memory(peer.pid) : null, xCpu: +xCpu.toFixed(3),
  };
}

// A screenshot of her, doubled, to look at.
async function herPicture(x, stage) {
  const b = await watch(x, ['box', stage]);
  if (b === 'none') return 'not drawn';
  const [x0, y0, x1, y1] = numbers(b);
  const file = path.join(buildDir, 'shots', 'bench-her.png');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const shot = await x.screenshot();
  await x.run('convert', [shot, '-crop', `${x1 - x0 + 21}x${y1 - y0 + 21}+${x0 - 10}+${y0 - 10}`, '+repage', '-scale', '200%', file]);
  return file;
}

// Right-click on her and time it until the capsule is drawn above her (the stage window's drawn box
// grows upward), and until the stage logs the menu open.
async function firstMenu(x, { stage, read }) {
  const box = async () => { const s = await watch(x, ['box', stage]); return s === 'none' ? null : numbers(s); };
  for (let attempt = 1; attempt <= 6; attempt++) {
    const her = await waitFor(box, { timeout: 30000, what: 'her drawn box' });
    await x.xdotool('mousemove', Math.round((her[0] + her[2]) / 2), Math.round(her[1] + 0.6 * (her[3] - her[1])));
    await sleep(1500);   // the stage takes the pointer once it is over her; a name label may show
    const base = await box();
    const toggles = () => (read().match(/^stage: menu cat-dodozir (open|not open)/gm) || []).length;
    const before = toggles();
    const t0 = Date.now();
    await x.xdotool('click', 3);
    let logged = null;
    let shown = null;
    while (Date.now() - t0 < 30000 && shown === null) {
      if (logged === null && toggles() > before) logged = Date.now() - t0;
      const now = await box();
      if (now && base && now[1] < base[1] - 14) shown = Date.now() - t0;
      if (logged === null && Date.now() - t0 > 6000) break;
    }
    const text = read().match(/^stage: menu cat-dodozir (open|not open)/gm) || [];
    if (shown !== null && /open$/.test(text.at(-1) || '') && !/not open$/.test(text.at(-1))) {
      await x.xdotool('key', 'Escape').catch(() => {});
      return { attempt, loggedMs: logged, shownMs: shown };
    }
    await x.xdotool('key', 'Escape').catch(() => {});
    await sleep(2000);
  }
  return null;
}

function table(rows, secs) {
  const line = (cells) => `| ${cells.join(' | ')} |`;
  const out = [
    line(['window', 'walking share', 'CPU (cores)', 'peer CPU', 'ratio', 'RSS / PSS / anon MB', 'peer RSS / PSS MB', 'frames/s at the window', 'CPU ms a frame', 'px per frame', 'page frames/s, ms each, drawn/s, ms a render', 'drawn', 'drawn px (fewest-most)', 'drawn px over 20 s (fewest/median/90th)', 'X server CPU']),
    line(Array(15).fill('---')),
  ];
  for (const r of rows) {
    out.push(line([`${r.kind} ${secs} s`, r.walkingShare, r.cpu, r.peerCpu, Math.round(r.cpu / Math.max(r.peerCpu, 1e-4)),
      `${r.rss} / ${r.pss} / ${r.anon}`, r.peer ? `${r.peer.rss} / ${r.peer.pss}` : '-', r.framesPerS, Math.round((1000 * r.cpu) / Math.max(0.1, r.framesPerS)), r.pxPerFrame,
      r.pageFramesPerS === null ? '-' : `${r.pageFramesPerS}, ${r.pageMs}${r.pageDrawnPerS === null ? '' : `, ${r.pageDrawnPerS}`}${r.pageRenderMs === null ? '' : `, ${r.pageRenderMs}`}`, r.drawn, r.drawnPx, r.spreadPx, r.xCpu]));
  }
  return out.join('\n');
}

const header = () => `cores ${os.cpus().length}, load ${os.loadavg().map((v) => v.toFixed(1)).join(' ')}${NICE ? `, program and peer at nice ${NICE}` : ''}`;

async function windows(secs = 60) {
  const x = await startDesktop();
  try {
    const peer = spawnNice(x, 'xpenguins', ['-n', '8', '-q']);
    const p = await startProgram(x);
    say(`${header()}; she started ${p.startS.toFixed(1)} s after launch`);
    const clips = clipWatch(p.read);
    const pointer = makePointer(x, p.floor, p.stage);
    const rows = [];
    for (const kind of ['rest', 'walking']) {
      if (kind === 'rest') pointer.rest(); else pointer.walk();
      await sleep(kind === 'rest' ? 15000 : 5000);   // settle: a walk under way ends, a follow begins
      const r = await measureWindow(x, { ...p, peer }, secs);
      r.kind = kind;
      r.walkingShare = +clips.share(r.a, r.b).toFixed(2);
      rows.push(r);
      say(JSON.stringify(r));
      if (kind === 'rest') say(`her picture: ${await herPicture(x, p.stage)}`);
    }
    pointer.stop();
    clips.stop();
    await sleep(4000);
    const menu = await firstMenu(x, p);
    say(`\n${table(rows, secs)}\n`);
    say(`first menu: ${menu ? `right-click ${menu.attempt}: drawn ${menu.shownMs} ms after the click (stage logged it open at ${menu.loggedMs} ms)` : 'not seen in 6 right-clicks'}`);
    if (p.app.exitCode !== null) say(`the program ended: ${p.app.err.slice(-2000)}`);
  } finally {
    await x.close();
  }
}

// Repeated long runs. A hang: the page's log silent for 150 s (it logs its frame count once a
// minute), or no frame reaching the window for 30 s, or one thread at >= 95 % of a core for 60 s.
async function soak(minutes = 60, runMinutes = 10) {
  const end = Date.now() + minutes * 60000;
  const found = [];
  say(header());
  for (let run = 1; Date.now() < end; run++) {
    const x = await startDesktop();
    try {
      const p = await startProgram(x);
      const pointer = makePointer(x, p.floor, p.stage);
      pointer.rest();
      const runEnd = Math.min(end, Date.now() + runMinutes * 60000);
      const rss = [];
      let lastLen = p.read().length;
      let lastGrowth = Date.now();
      let hot = new Map();
      let prevThreads = threadCpu(p.app.pid);
      let prevAt = Date.now();
      let hang = null;
      let minute = 0;
      while (Date.now() < runEnd && !hang) {
        // Half the time she is left alone, half she follows the pointer.
        if (++minute % 2) pointer.rest(); else pointer.walk();
        const [frames] = numbers(await watch(x, ['damage', p.stage, '30'], 200));
        const len = p.read().length;
        if (len !== lastLen) { lastLen = len; lastGrowth = Date.now(); }
        const threads = threadCpu(p.app.pid);
        const dt = (Date.now() - prevAt) / 1000;
        const next = new Map();
        for (const [k, v] of threads) {
          const share = (v - (prevThreads.get(k) ?? v)) / dt;
          if (share >= 0.95) next.set(k, (hot.get(k) || 0) + dt);
        }
        hot = next;
        prevThreads = threads;
        prevAt = Date.now();
        const m = memory(p.app.pid);
        rss.push(`${m.rss}/${m.anon}`);
        if (frames === 0) hang = 'no frame reached the window in 30 s';
        else if (Date.now() - lastGrowth > 150000) hang = 'the page log silent for 150 s';
        else if ([...hot].some(([, s]) => s >= 60)) hang = `a thread at 100 % for a minute: ${[...hot].filter(([, s]) => s >= 60).map(([k]) => k).join(', ')}`;
        if (p.app.exitCode !== null) hang = `the program ended: ${p.app.err.slice(-500)}`;
      }
      pointer.stop();
      const frameLines = [...p.read().matchAll(/cat-dodozir: [\d.]+ frames: (\d+) in (\d+) s, ([\d.]+) ms/g)].map((mm) => `${(mm[1] / mm[2]).toFixed(0)}`);
      const row = { run, minutes: +((Date.now() - (runEnd - runMinutes * 60000)) / 60000).toFixed(1), hang, rssMb: rss.filter((_, i) => i % 4 === 0), pageFps: frameLines.join(',') };
      say(JSON.stringify(row));
      if (hang) {
        found.push(row);
        fs.writeFileSync(path.join(os.tmpdir(), `wf-soak-${run}.log`), p.read());
        say(`stage log kept as ${path.join(os.tmpdir(), `wf-soak-${run}.log`)}`);
      }
    } finally {
      await x.close();
    }
  }
  say(`soak over: ${found.length} hang(s)`);
}

// Where the CPU goes: each thread's share of a core over a window at rest, busiest first.
async function threads(secs = 30) {
  const x = await startDesktop();
  let pointer = null;
  try {
    const p = await startProgram(x);
    pointer = makePointer(x, p.floor, p.stage);
    pointer.rest();
    await sleep(10000);
    const t0 = threadCpu(p.app.pid);
    const a = Date.now();
    await sleep(secs * 1000);
    const t1 = threadCpu(p.app.pid);
    const wall = (Date.now() - a) / 1000;
    const rows = [...t1].map(([k, v]) => [k, (v - (t0.get(k) ?? v)) / wall]).filter(([, v]) => v >= 0.005).sort((q, r) => r[1] - q[1]);
    say(header());
    for (const [k, v] of rows) say(`${v.toFixed(3)}  ${k.replace(/^\d+\//, `${comm(Number(k.split('/')[0]))}/`)}`);
    say(`total ${rows.reduce((t, [, v]) => t + v, 0).toFixed(3)}`);
  } finally {
    if (pointer) pointer.stop();
    await x.close();
  }
}

// Each further pet: the program with Dodozir alone, then with one, two and three pack pets out
// (signed with the tests' key, shown by the test-key build), a window at rest each.
// a flock flies in first: measured at once, it is measured in flight
const SETTLE_S = Number(process.env.WF_BENCH_SETTLE) || 15;
async function pets(count = 4, secs = 40) {
  const packs = path.join(buildDir, 'art', 'packs');
  const ids = process.env.WF_BENCH_PETS ? process.env.WF_BENCH_PETS.split(',') : ['dog-beagle', 'cat-sphynx', 'dog-pug', 'cat-mau', 'dog-boxer'];
  const more = ids.filter((id) => fs.existsSync(path.join(packs, id))).slice(0, count - 1);
  say(`${header()}; pack pets: ${more.join(', ')}`);
  const rows = [];
  for (let n = 0; n <= more.length; n++) {
    const x = await startDesktop();
    let pointer = null;
    try {
      const dir = path.join(x.dirs.home, 'pets');
      fs.mkdirSync(dir);
      for (const id of more.slice(0, n)) fs.cpSync(path.join(packs, id), path.join(dir, id), { recursive: true });
      if (n) await x.run(path.join(buildDir, 'make_pack'), ['--pets', dir, '--out', path.join(x.dirs.data, 'com.wendlefox.app', 'art'), '--key-seed', '5a'.repeat(32)]);
      const p = await startProgram(x, 'wendlefox_testkey');
      for (const id of more.slice(0, n)) {
        // a flock says how many of it are up
        await waitFor(() => new RegExp(`${id}: .*(started|ready|\\d+ up)`).test(p.read()), { timeout: 240000, what: `${id} started` });
      }
      pointer = makePointer(x, p.floor, p.stage);
      pointer.rest();
      await sleep(SETTLE_S * 1000);
      const r = await measureWindow(x, p, secs);
      rows.push({ pets: n + 1, cpu: r.cpu, rss: r.rss, pss: r.pss, anon: r.anon, framesPerS: r.framesPerS });
      say(JSON.stringify(rows.at(-1)));
    } finally {
      if (pointer) pointer.stop();
      await x.close();
    }
  }
  say('| pets out | CPU (cores) | added CPU | RSS / PSS / anon MB | added anon MB | frames/s at the window |');
  say('| --- | --- | --- | --- | --- | --- |');
  rows.forEach((r, i) => say(`| ${r.pets} | ${r.cpu} | ${i ? (r.cpu - rows[i - 1].cpu).toFixed(3) : '-'} | ${r.rss} / ${r.pss} / ${r.anon} | ${i ? r.anon - rows[i - 1].anon : '-'} | ${r.framesPerS} |`));
}

// What each process of the tree holds after a while at rest: RSS split into the files it maps
// (libraries, shared with every other program that maps them) and its own anonymous memory, and the
// mappings holding most.
async function memoryMode(secs = 60, every = 0) {
  const x = await startDesktop();
  try {
    const p = await startProgram(x);
    const pointer = makePointer(x, p.floor, p.stage);
    pointer.rest();
    const t0 = Date.now();
    let since = { at: Date.now(), threads: threadCpu(p.app.pid) };
    // the CPU over each span, its busiest threads, and her page's frame line
    const cpuLine = () => {
      const now = { at: Date.now(), threads: threadCpu(p.app.pid) };
      const wall = (now.at - since.at) / 1000;
      const rows = [...now.threads].map(([k, v]) => [k, (v - (since.threads.get(k) ?? 0)) / wall]).sort((q, r) => r[1] - q[1]);
      const total = rows.reduce((t, [, v]) => t + v, 0);
      const top = rows.slice(0, 6).map(([k, v]) => `${k.replace(/^(\d+)\/\d+ /, (m, pid) => `${comm(Number(pid))}/`)} ${v.toFixed(3)}`).join(', ');
      const page = [...p.read().matchAll(/cat-dodozir: [\d.]+ (frames: .*)/g)].pop();
      say(`CPU over ${wall.toFixed(0)} s: ${total.toFixed(3)} cores (${top}); ${page ? page[1] : 'no frame line yet'}`);
      since = now;
    };
    for (let t = every || secs; t < secs; t += every) {
      await sleep(t0 + t * 1000 - Date.now());
      memoryTable(p.app.pid, t);
      cpuLine();
    }
    await sleep(t0 + secs * 1000 - Date.now());
    pointer.stop();
    memoryTable(p.app.pid, secs);
    cpuLine();
  } finally {
    await x.close();
  }
}

function memoryTable(root, secs) {
  say(`${header()}; after ${secs} s`);
  say('| process | RSS MB | PSS MB | anonymous MB | file MB | largest mappings (RSS MB) |');
  say('| --- | --- | --- | --- | --- | --- |');
  for (const pid of descendants(root)) {
    let roll = '';
    let maps = '';
    try { roll = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'); maps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8'); } catch { continue; }
    const kb = (re) => Number((re.exec(roll) || [0, 0])[1]);
    const rss = kb(/Rss:\s+(\d+)/);
    const anon = kb(/Anonymous:\s+(\d+)/);
    const byName = new Map();
    let name = '';
    for (const line of maps.split('\n')) {
      const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (head) { name = path.basename(head[1] || '[anon]'); continue; }
      const r = /^Rss:\s+(\d+)/.exec(line);
      if (r) byName.set(name, (byName.get(name) || 0) + Number(r[1]));
    }
    const top = [...byName].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([n, v]) => `${n} ${(v / 1024).toFixed(0)}`).join(', ');
    const mb = (v) => (v / 1024).toFixed(0);
    say(`| ${comm(pid)} ${pid} | ${mb(rss)} | ${mb(kb(/Pss:\s+(\d+)/))} | ${mb(anon)} | ${mb(rss - anon)} | ${top} |`);
  }
  const m = memory(root);
  say(`tree: RSS ${m.rss} / PSS ${m.pss} / anonymous ${m.anon} MB`);
}

// The stage window's drawn part over time, side by side in one picture to look at: trails of
// earlier frames show as ghosts beside her. walking 1: she follows the pointer; else she rests.
async function look(count = 12, walking = 0) {
  const x = await startDesktop();
  try {
    const p = await startProgram(x);
    const pointer = makePointer(x, p.floor, p.stage);
    if (walking) pointer.walk(); else pointer.rest();
    await sleep(15000);
    const parts = [];
    for (let i = 0; i < count; i++) {
      const b = await watch(x, ['box', p.stage]);
      if (b !== 'none') {
        const [x0, y0, x1, y1] = numbers(b);
        const part = path.join(x.dirs.state, `look-${i}.png`);
        await x.run('convert', [await x.screenshot(), '-crop', `${x1 - x0 + 11}x${y1 - y0 + 11}+${x0 - 5}+${y0 - 5}`, '+repage', '-bordercolor', 'red', '-border', '1', part]);
        parts.push(part);
      }
      await sleep(700);
    }
    pointer.stop();
    const file = path.join(buildDir, 'shots', `bench-look-${walking ? 'walking' : 'rest'}.png`);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    await x.run('convert', [...parts, '+append', file]);
    say(`${header()}
${parts.length} of ${count} looks: ${file}`);
  } finally {
    await x.close();
  }
}

// The cast as a newcomer meets it: the build's packs placed in the pack store (as scripts/run
// does), the program started, every pet the stage brings out waited for; then the tree at rest
// beside xpenguins, and its memory minute by minute until the later of the two minutes (counted
// from the start). WF_BENCH_AGAINST names a folder with another program and the packs it trusts
// (say main's, copied before a change), measured first on a desktop of its own.
async function cast(secs = 60, minuteA = 10, minuteB = 30) {
  const runs = [];
  if (process.env.WF_BENCH_AGAINST) {
    const dir = path.resolve(process.env.WF_BENCH_AGAINST);
    runs.push({ name: dir, exe: path.join(dir, 'wendlefox'), packs: path.join(dir, 'packs') });
  }
  runs.push({ name: buildDir, exe: path.join(buildDir, 'wendlefox'), packs: path.join(buildDir, 'packs') });
  const rows = [];
  for (const r of runs) rows.push({ ...r, ...(await castRun(r, secs, minuteA, minuteB)) });
  say('');
  say('| program | cores, load | last pet ready (s) | pets | CPU at rest (cores) | RSS / PSS / anon MB | pages logged: frames/s, drawn/s (sums), ms a frame | RSS by minute MB | minute ' + minuteB + ' / minute ' + minuteA + ' | "error in a frame" lines | reloads | peer CPU | peer RSS MB |');
  say('| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |');
  for (const r of rows) {
    say(`| ${r.name} | ${r.header} | ${r.lastReady} | ${r.pets} | ${r.cpu} | ${r.rss} / ${r.pss} / ${r.anon} | ${r.lines}: ${r.framesPerS}, ${r.drawnPerS}, ${r.scriptMs} | ${r.byMinute.join(' ')} | ${r.growth} | ${r.errors} | ${r.reloads} | ${r.peerCpu} | ${r.peerRss} |`);
  }
  // Per pet, her drawn frames a second while moving and while resting (minutes with at least 5 s
  // in that state), beside the tree's cost at rest. The flocks log no minute line.
  for (const r of rows) {
    say('');
    say(`${r.name}: the tree at rest ${r.cpu} cores, ${r.msPerDrawn ?? '-'} ms CPU a drawn frame (${r.drawnPerS} drawn/s in all), RSS ${r.rss} MB`);
    say('| pet | minutes | moving: drawn/s median (lowest minute) | moving s | resting: drawn/s median (lowest minute) | resting s |');
    say('| --- | --- | --- | --- | --- | --- |');
    const rate = (q) => (q.median === null ? '-' : `${q.median} (${q.lowest})`);
    for (const p of r.perPet) say(`| ${p.id} | ${p.minutes} | ${rate(p.moving)} | ${p.moving.secs} | ${rate(p.resting)} | ${p.resting.secs} |`);
  }
}

// The two windows scripts/run puts on its virtual desktop, where pets go up and sit.
const RUN_WINDOWS = [['360x300+140+380', 'Sample one'], ['260x260+900+320', 'Sample two']];

// Opens [geometry, title] windows (xlogo) and waits until each is framed.
async function openWindows(x, wins, look = []) {
  for (const [geometry, title] of wins) {
    x.spawn('xlogo', [...look, '-geometry', geometry, '-title', title]);
    await waitFor(() => frameOf(x, title), { what: title });
  }
}

// What scripts/place-packs does, into this desktop's data folder.
function placePacks(x, packs) {
  const store = path.join(x.dirs.data, 'com.wendlefox.app', 'art');
  fs.mkdirSync(store, { recursive: true });
  fs.cpSync(path.join(packs, 'files'), path.join(store, 'files'), { recursive: true });
  fs.copyFileSync(path.join(packs, 'list'), path.join(store, 'list'));
}

// Waits until the stage has brought its cast out and every pet's life has begun: their ids.
async function castOut(app, read) {
  const added = () => [...read().matchAll(/^stage: (\S+) frame added/gm)].map((m) => m[1]);
  const started = (id) => new RegExp(`^${id}: .*(started: screen|\\d+ up)`, 'm').test(read());
  // the cast is told once the pack list is read
  await waitFor(() => {
    if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err.slice(-2000)}`), { fatal: true });
    return added().length > 0;
  }, { timeout: 240000, what: 'the stage bringing pets out' });
  await sleep(3000);   // the packs' pets join Dodozir in the same cast message or the next
  const ids = [...new Set(added())];
  await waitFor(() => ids.every(started),
    { timeout: 600000, interval: 250, what: () => `every pet started (waiting for ${ids.filter((id) => !started(id)).join(', ')})` });
  return ids;
}

async function castRun({ exe, packs }, secs, minuteA, minuteB) {
  const x = await startDesktop();
  let pointer = null;
  try {
    placePacks(x, packs);
    await openWindows(x, RUN_WINDOWS);
    const peer = spawnNice(x, 'xpenguins', ['-n', '8', '-q']);
    const t0 = Date.now();
    const app = spawnNice(x, exe);
    const log = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
    const read = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');
    const ids = await castOut(app, read);
    const outAt = read().length;
    const lastReady = (Date.now() - t0) / 1000;
    const head = header();
    say(`${exe}: ${head}; ${ids.length} pets out, the last ready ${lastReady.toFixed(1)} s after start`);
    const stage = (await x.run('xdotool', ['search', '--name', '^Mossbright stage$'])).trim().split('\n')[0];
    const floorLine = read().split('\n').find((l) => /started: screen .* floor/.test(l));
    pointer = makePointer(x, Number(/ floor (\d+(\.\d+)?)/.exec(floorLine)[1]), stage);
    pointer.rest();
    await sleep(SETTLE_S * 1000);
    const c0 = treeCpu(app.pid);
    const p0 = treeCpu(peer.pid);
    const a = Date.now();
    const logAt = read().length;
    await sleep(secs * 1000);
    const wall = (Date.now() - a) / 1000;
    const cpu = +((treeCpu(app.pid) - c0) / wall).toFixed(2);
    const peerCpu = +((treeCpu(peer.pid) - p0) / wall).toFixed(4);
    const m = memory(app.pid);
    // each page logs its frames once a minute; those logged from the window's start on
    const framesLogged = [...read().slice(logAt).matchAll(/^(\S+): [\d.]+ frames: (\d+) in (\d+) s, ([\d.]+) ms each, (\d+) drawn/gm)];
    // a second, summed over the pages: each page's lines (one a minute) taken together
    const sum = (count) => {
      const pages = new Map();
      for (const l of framesLogged) {
        const p = pages.get(l[1]) || { n: 0, s: 0 };
        pages.set(l[1], { n: p.n + count(l), s: p.s + Number(l[3]) });
      }
      return +[...pages.values()].reduce((t, p) => t + p.n / p.s, 0).toFixed(1);
    };
    const framesPerS = sum((l) => Number(l[2]));
    const drawnPerS = sum((l) => Number(l[5]));
    const scriptMs = +(framesLogged.reduce((t, l) => t + Number(l[4]), 0) / Math.max(1, framesLogged.length)).toFixed(1);
    say(`${exe}: ${header()}; at rest ${secs} s: ${cpu} cores, RSS/PSS/anon ${m.rss}/${m.pss}/${m.anon} MB, ${framesLogged.length} pages' frame lines: ${framesPerS} frames/s, ${drawnPerS} drawn/s, ${scriptMs} ms each; xpenguins ${peerCpu} cores`);
    // a reading each minute from here on, named by the minutes since the start
    const byMinute = [];
    for (let minute = Math.floor((Date.now() - t0) / 60000) + 1; minute <= Math.max(minuteA, minuteB); minute++) {
      const due = t0 + minute * 60000;
      if (due > Date.now()) await sleep(due - Date.now());
      if (app.exitCode !== null) break;
      const mm = memory(app.pid);
      byMinute.push([minute, mm.rss]);
      keepOutput(app, read);
      const each = descendants(app.pid).map((pid) => `${comm(pid)} ${memory(pid, [pid]).rss}`).filter((t) => !/ 0$/.test(t)).join(', ');
      say(`${exe}: minute ${minute}: RSS/PSS/anon ${mm.rss}/${mm.pss}/${mm.anon} MB (${each}; ${header()})`);
    }
    const text = read();
    const at = (mn) => (byMinute.find(([k]) => k >= mn) || [])[1];
    // each pet's drawn frames a second moving and resting, over her minutes since the cast was out
    const minutes = petMinutes(text.slice(outAt));
    const perPet = ids.map((id) => ({ id, minutes: (minutes.get(id) || []).length, moving: rateOf(minutes.get(id) || [], 'moving'), resting: rateOf(minutes.get(id) || [], 'resting') }));
    return {
      perPet, msPerDrawn: drawnPerS > 0 ? +((1000 * cpu) / drawnPerS).toFixed(1) : null,
      header: head, lastReady: +lastReady.toFixed(1), pets: ids.length, cpu, ...m, framesPerS, drawnPerS, scriptMs, lines: framesLogged.length,
      byMinute: byMinute.map(([k, v]) => `${k}:${v}`),
      growth: at(minuteA) && at(minuteB) && minuteB > minuteA ? (at(minuteB) / at(minuteA)).toFixed(3) : '-',
      errors: (text.match(/error in a frame/g) || []).length,
      reloads: (text.match(/its page is loaded again/g) || []).length,
      peerCpu, peerRss: memory(peer.pid).rss,
    };
  } finally {
    if (pointer) pointer.stop();
    await x.close();
  }
}

// The pack pets the pile brings out beside Dodozir (signed with the tests' key).
const PILE_PETS = ['dog-beagle', 'cat-sphynx', 'dog-pug', 'cat-mau', 'dog-boxer', 'cat-bombay'];

// Stray pixels. Each move on a desktop of its own, the program telling what its stage holds drawn
// (WF_TRACE_BOXES) and xpenguins beside it; `count` captures of the stage window from the move's
// start. Each is held against the silhouette each pet page reported within 33 ms of it that best
// explains her pixels, and the shapes the stage page drew: pixels farther than 2 px outside all of
// it are strays (copies left behind, a frame behind or more), and a pet showing less than half of
// hers is missing. Beside it, the old judge by the boxes the stage held: pixels farther than 4 px
// outside them, and captures with almost nothing drawn in the pets' boxes (blank).
const GHOST_MOVES = {
  // the hoop on the floor, then Jump through from her menu
  async hoop(x, p, t) {
    const look = async () => pixelsOf(await x.screenshot(), x.width, x.height);
    const ctx = { x, app: p.app, floor: p.floor, look, t, toggles: () => p.read().match(/^stage: menu cat-dodozir (open|not open)/gm) || [] };
    await waitFor(() => /cat-dodozir: .*hoop: installed/.test(p.read()), { timeout: 240000, what: 'her hoop installed' });
    await hoopPick(ctx, 'Add hoop', () => /^stage: hoop h1 placed$/m.test(p.read()), 'the hoop added');
    ctx.hoop = await waitFor(async () => hoopBox(await look(), p.floor), { interval: 250, what: 'the hoop drawn' });
    const from = p.read().length;
    await hoopPick(ctx, 'Jump through', () => /^stage: hoop menu cat-dodozir: jump$/m.test(p.read().slice(from)), 'Jump through picked');
    return { done: () => /cat-dodozir: .*hoop: end /.test(p.read().slice(from)) };
  },
  // two low windows, their tops under two of her heights: Climb from her menu takes her up onto one by a leap
  leap: climbMove([['420x100+140+720', 'Low one'], ['420x100+700+705', 'Low two']], /cat-dodozir: .*(leap|climb: )/),
  // a tall window: Climb from her menu takes her up its side
  wallrun: climbMove([['400x470+740+320', 'Tall window']], /cat-dodozir: .*wall run: see/),
  // pressed, lifted and swung round in circles
  async carry(x, p) {
    const her = await herOnScreen(x, p.stage);
    await x.xdotool('mousemove', her.cx, her.cy);
    await waitFor(async () => (await windowUnderPointer(x)) !== p.root, { timeout: 10000, what: 'the pointer taken over her' });
    await x.xdotool('mousedown', 1);
    let n = 0;
    const timer = setInterval(() => {
      n++;
      const a = n / 12;
      x.xdotool('mousemove', Math.round(her.cx + 220 * Math.sin(a)), Math.round(her.cy - 160 - 120 * Math.cos(a))).catch(() => {});
    }, 40);
    return { stop: async () => { clearInterval(timer); await x.xdotool('mouseup', 1).catch(() => {}); } };
  },
  // right-clicked, her menu left open a while, closed with Escape, again and again
  async menu(x, p) {
    let on = true;
    const loop = (async () => {
      while (on) {
        const her = await herOnScreen(x, p.stage).catch(() => null);
        if (her) {
          await x.xdotool('mousemove', her.cx, her.cy);
          await sleep(700);
          await x.xdotool('click', 3);
          await sleep(1500);
          await x.xdotool('key', 'Escape').catch(() => {});
        }
        await sleep(800);
      }
    })();
    return { stop: async () => { on = false; await loop; } };
  },
  // the cast as scripts/run brings it out (the build's packs, its two windows to sit on), each pet
  // about her own life, the pointer away at the top
  cast: Object.assign(async (x, p) => {
    await castOut(p.app, p.read);
    const pointer = makePointer(x, p.floor, p.stage);
    pointer.rest();
    await sleep(SETTLE_S * 1000);
    // a screen to look at every 5 s while the captures run
    const dir = path.join(buildDir, 'shots');
    fs.mkdirSync(dir, { recursive: true });
    let n = 0;
    const timer = setInterval(() => { n++; x.screenshot(path.join(dir, `bench-ghosts-cast-${n}.png`)).catch(() => {}); }, 5000);
    return { stop: async () => { clearInterval(timer); pointer.stop(); } };
  }, { packs: true, windows: RUN_WINDOWS }),
  // Dodozir and six pack pets carried one by one onto a wide top, close together, and the window
  // closed under them 0.7 s into the captures: they all fall at once
  pile: Object.assign(async (x, p) => {
    const ids = ['cat-dodozir', ...PILE_PETS];
    await waitFor(() => ids.every((id) => new RegExp(`^${id}: .*started: screen`, 'm').test(p.read())),
      { timeout: 300000, what: 'the pile\'s pets started' });
    await sleep(3000);
    const top = await frameOf(x, 'Pile top');
    const mid = Math.round((top.left + top.right) / 2);
    // each pet's last chill report says where she stands
    const onTop = () => ids.filter((id) => {
      const r = [...p.read().matchAll(new RegExp(`^${id}: [\\d.]+ chill report .* support (\\S+)`, 'gm'))].pop();
      return r && r[1].startsWith('win');
    });
    // a pet with no room on a full top may step off it again: carried up again, for two minutes at most
    const until = Date.now() + 120000;
    for (let k = 0; onTop().length < ids.length && Date.now() < until; k++) {
      const up = onTop();
      const id = ids.filter((i) => !up.includes(i))[k % (ids.length - up.length)];
      await carryTo(x, p, id, [mid + 60 * ((k % 5) - 2), top.top - 170]);
      await sleep(700);
    }
    await sleep(1500);
    const up = onTop();
    say(`pile: ${up.length} pets on the top before it closed (${up.join(', ')})`);
    const win = (await x.run('xdotool', ['search', '--name', '^Pile top$'])).trim().split('\n')[0];
    const from = p.read().length;
    const closing = sleep(700).then(() => x.run('xdotool', ['windowkill', win]).catch(() => {}));
    return {
      stop: async () => {
        await closing;
        say(`pile: ${(p.read().slice(from).match(/ fall: the window closed/g) || []).length} pets fell as the window closed`);
      },
    };
  }, { windows: [['1500x240+50+430', 'Pile top']], pets: PILE_PETS }),
  // Dodozir carried onto a narrow top, left there until she sits or lies down (a still pose is cut
  // along the top), then lifted off and let go beside it 0.7 s into the captures: she falls past it
  drop: Object.assign(async (x, p) => {
    const top = await frameOf(x, 'Narrow top');
    const mid = Math.round((top.left + top.right) / 2);
    for (let k = 0; k < 5; k++) {
      const r = await carryTo(x, p, 'cat-dodozir', [mid, top.top - 170]);
      if (r && r.on === 'window') break;
      await sleep(1000);
    }
    const from = p.read().length;
    const still = await waitFor(() => /^cat-dodozir: [\d.]+ clip (Sit_|Lie_|Trans_Sit|Trans_Lie)/m.test(p.read().slice(from)),
      { timeout: 60000, interval: 250, what: 'her sitting or lying on the top' }).then(() => true, () => false);
    say(`drop: ${still ? 'sitting or lying' : 'neither sitting nor lying'} on the top as she is lifted`);
    await sleep(1500);
    const dropping = sleep(700).then(() => carryTo(x, p, 'cat-dodozir', [top.right + 220, top.top - 120]));
    return {
      stop: async () => {
        const r = await dropping;
        say(`drop: ${r ? `${r.id} lifted, landed on ${r.on}` : 'nobody lifted'}`);
      },
    };
  }, { windows: [['400x440+600+400', 'Narrow top']] }),
};

// Pack pets from the build's art, packed and signed with the tests' key into this desktop's pack
// store, where the test-key build shows them.
async function testKeyPets(x, ids) {
  const dir = path.join(x.dirs.home, 'pets');
  fs.mkdirSync(dir, { recursive: true });
  for (const id of ids) fs.cpSync(path.join(buildDir, 'art', 'packs', id), path.join(dir, id), { recursive: true });
  await x.run(path.join(buildDir, 'make_pack'), ['--pets', dir, '--out', path.join(x.dirs.data, 'com.wendlefox.app', 'art'), '--key-seed', '5a'.repeat(32)]);
}

// Pressed on a pet where her page last drew her, carried to (tx, ty) (window pixels) and let go
// there: {id, on ('window' or 'the floor')} of the pet lifted, or null when none was.
async function carryTo(x, p, id, [tx, ty]) {
  const logs = path.join(x.dirs.state, 'com.wendlefox.app', 'logs');
  const sil = latestShapes(logs).get(id);
  const at = sil && pointOn(sil, x.height);
  if (!at) return null;
  await x.xdotool('mousemove', at.x, at.y);
  await waitFor(async () => (await windowUnderPointer(x)) === Number(p.stage), { timeout: 3000, what: 'the pointer taken over her' }).catch(() => {});
  const from = p.read().length;
  await x.xdotool('mousedown', 1);
  for (let i = 1; i <= 10; i++) {
    await x.xdotool('mousemove', Math.round(at.x + ((tx - at.x) * i) / 10), Math.round(at.y + ((ty - at.y) * i) / 10)).catch(() => {});
    await sleep(40);
  }
  const lifted = await waitFor(() => /^(\S+): [\d.]+ pick up: lifted/m.exec(p.read().slice(from)), { timeout: 5000, what: 'a pet lifted' }).catch(() => null);
  // hanging still under the hand a moment
  await sleep(500);
  await x.xdotool('mouseup', 1).catch(() => {});
  if (!lifted) return null;
  const who = lifted[1];
  const landed = await waitFor(() => new RegExp(`^${who}: [\\d.]+ pick up: landed on (window|the floor)`, 'm').exec(p.read().slice(from)),
    { timeout: 20000, what: `${who} landed` }).catch(() => null);
  return { id: who, on: landed ? landed[1] : null };
}

async function herOnScreen(x, stage) {
  const b = await waitFor(async () => { const v = await watch(x, ['box', stage]); return v !== 'none' && v; }, { timeout: 60000, what: 'her drawn' });
  const [x0, y0, x1, y1] = numbers(b);
  return { cx: Math.round((x0 + x1) / 2), cy: Math.round(y0 + 0.6 * (y1 - y0)) };
}

function climbMove(wins, began) {
  const move = async (x, p, t) => {
    const look = async () => pixelsOf(await x.screenshot(), x.width, x.height);
    const frames = await Promise.all(wins.map(([, title]) => frameOf(x, title)));
    const findHer = () => waitFor(async () => {
      const her = petIn(masked(await look(), frames));
      return her && Math.abs(x.height - 1 - her.bottom - p.floor) <= 6 && her;
    }, { interval: 250, what: 'Dodozir on the floor line' });
    const from = p.read().length;
    if (!began.test(p.read())) {
      const toggles = () => p.read().match(/^stage: menu cat-dodozir (open|not open)/gm) || [];
      const { her, capsule } = await openMenu(x, { app: p.app, findHer, toggles, look, t });
      await pressUntil(x, { app: p.app, her, look, aim: (c) => (otherView(capsule, c) ? null : itemX(c, 2)),
        done: () => /cat-dodozir: .*command: climb/.test(p.read().slice(from)) || began.test(p.read().slice(from)), what: 'the word climb' });
    }
    return {};
  };
  move.windows = wins;
  return move;
}

async function ghostsMode(count = 200, gap = 30) {
  process.env.WF_TRACE_BOXES = '1';
  const names = process.env.WF_BENCH_MOVES ? process.env.WF_BENCH_MOVES.split(',') : Object.keys(GHOST_MOVES);
  const rows = [];
  const diag = { diagnostic: (m) => { if (process.env.WF_BENCH_VERBOSE) say(m); } };
  for (const name of names) {
    const move = GHOST_MOVES[name];
    // windows without title bars, whose light would be taken for her menu's glass; the cast's
    // keep theirs, as scripts/run shows them (nothing there looks for her by her pixels)
    const x = await startDesktop({ bare: !!move.windows && !move.packs });
    try {
      await x.run('xsetroot', ['-solid', '#3b6d8f']).catch(() => {});
      await openWindows(x, move.windows || [], ['-bg', '#1d262c', '-fg', '#9aa7b0']);
      if (move.packs) placePacks(x, path.join(buildDir, 'packs'));
      if (move.pets) await testKeyPets(x, move.pets);
      const p = await startProgram(x, move.pets ? 'wendlefox_testkey' : 'wendlefox');
      p.root = Number(/Window id: (0x[0-9a-f]+)/.exec(await x.run('xwininfo', ['-root']))[1]);
      await sleep(5000);
      // The moves find her by her pixels on the screen, where penguins would be taken for her:
      // the peer comes out once the move is under way, and both are measured from there.
      const going = await move(x, p, diag);
      const peer = spawnNice(x, 'xpenguins', ['-n', '8', '-q']);
      const c0 = treeCpu(p.app.pid);
      const q0 = treeCpu(peer.pid);
      const a = Date.now();
      const caps = await captureRuns(x, p.stage, count, gap);
      if (going.stop) await going.stop();
      const wall = (Date.now() - a) / 1000;
      const judged = judge(caps, traceOf(p.read()));
      if (process.env.WF_BENCH_VERBOSE) for (const j of judged.filter((q, i) => i % 25 === 0 || q.hers < 40).slice(0, 12)) say(JSON.stringify(j));
      const r = tally(judged);
      const logs = path.join(x.dirs.state, 'com.wendlefox.app', 'logs');
      const shaped = judgeShapes(caps, readShapeTrace(logs));
      // what trace mode wrote since the program started, MB
      const traceMb = ['trace.log', 'trace.old.log'].reduce((t, f) => t + (fs.existsSync(path.join(logs, f)) ? fs.statSync(path.join(logs, f)).size : 0), 0) / 1048576;
      if (process.env.WF_BENCH_VERBOSE) {
        for (const j of shaped.filter((q) => q.stray > 0 || q.missing.length || q.cut.length).slice(0, 12)) say(JSON.stringify(j));
        // the captures and the trace, kept to look into
        const keep = path.join(buildDir, 'shots', `bench-ghosts-${name}`);
        fs.mkdirSync(path.dirname(keep), { recursive: true });
        fs.writeFileSync(`${keep}.captures.json`, JSON.stringify(caps));
        for (const f of ['trace.log', 'stage.log']) if (fs.existsSync(path.join(logs, f))) fs.copyFileSync(path.join(logs, f), `${keep}.${f}`);
        fs.writeFileSync(`${keep}.stderr`, p.app.err || '');
      }
      rows.push({ move: name, ...r, shapes: tallyShapes(shaped), traceMb: +traceMb.toFixed(1), runS: +((Date.now() - p.t0) / 1000).toFixed(0), spanS: +((caps.shots.at(-1).t - caps.shots[0].t) / 1000).toFixed(1),
        cpu: +((treeCpu(p.app.pid) - c0) / wall).toFixed(3), ...memory(p.app.pid), peerCpu: +((treeCpu(peer.pid) - q0) / wall).toFixed(4), peer: memory(peer.pid) });
      say(JSON.stringify(rows.at(-1)));
    } catch (e) {
      say(`${name}: ${e.message}`);
      rows.push({ move: name, failed: e.message });
    } finally {
      await x.close();
    }
  }
  say(header());
  // by the silhouettes the pages drew (strays more than 2 px outside); by the boxes the stage
  // held (more than 4 px outside, a copy inside her own box not counted) beside them
  // (a pet drawn cut: her page drew less than half of what it usually draws of her)
  say('| move | captures (over s) | with strays | with a pet missing | with a pet drawn cut | most stray px | by boxes: with strays | by boxes: blank | CPU (cores) | RSS MB | peer CPU | peer RSS MB |');
  say('| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |');
  for (const r of rows) {
    if (r.failed) { say(`| ${r.move} | not measured: ${r.failed.slice(0, 80)} | | | | | | | | | | |`); continue; }
    say(`| ${r.move} | ${r.captures} (${r.spanS}) | ${r.shapes.withStrays} | ${r.shapes.missing} | ${r.shapes.cut} | ${r.shapes.mostStray} | ${r.withStrays} | ${r.blank} | ${r.cpu} | ${r.rss} | ${r.peerCpu} | ${r.peer.rss} |`);
  }
}

// What grows: the program with Dodozir and count - 1 pack pets out (as `pets` brings them), its
// memory every half minute for `minutes`, the pets' page process split by kind of mapping (the
// C heap, the script engine's and the other anonymous mappings, shared buffers, files), and the
// stage log's lost contexts and frame errors.
async function grow(count = 5, minutes = 5) {
  const packs = path.join(buildDir, 'art', 'packs');
  const ids = process.env.WF_BENCH_PETS ? process.env.WF_BENCH_PETS.split(',') : ['dog-beagle', 'cat-sphynx', 'dog-pug', 'cat-mau', 'dog-boxer', 'dog-labrador', 'cat-bombay', 'dog-frenchie', 'cat-bobtail', 'dog-doberman', 'dog-dalmatian', 'cat-abyssinian', 'dog-pitbull', 'dog-rottweiler', 'cat-russianblue'];
  const more = ids.filter((id) => fs.existsSync(path.join(packs, id))).slice(0, count - 1);
  const x = await startDesktop();
  let pointer = null;
  try {
    const dir = path.join(x.dirs.home, 'pets');
    fs.mkdirSync(dir);
    for (const id of more) fs.cpSync(path.join(packs, id), path.join(dir, id), { recursive: true });
    if (more.length) await x.run(path.join(buildDir, 'make_pack'), ['--pets', dir, '--out', path.join(x.dirs.data, 'com.wendlefox.app', 'art'), '--key-seed', '5a'.repeat(32)]);
    const t0 = Date.now();
    const p = await startProgram(x, 'wendlefox_testkey');
    for (const id of more) await waitFor(() => new RegExp(`${id}: .*(started|ready|\\d+ up)`).test(p.read()), { timeout: 240000, what: `${id} started` });
    say(`${header()}; ${more.length + 1} pets out ${((Date.now() - t0) / 1000).toFixed(1)} s after start: cat-dodozir, ${more.join(', ')}`);
    pointer = makePointer(x, p.floor, p.stage);
    pointer.rest();
    let c0 = treeCpu(p.app.pid);
    let at = Date.now();
    let before = new Map();
    for (let k = Math.floor((Date.now() - t0) / 30000) + 1; k <= 2 * minutes; k++) {
      await sleep(t0 + k * 30000 - Date.now());
      const cpu = (treeCpu(p.app.pid) - c0) / ((Date.now() - at) / 1000);
      c0 = treeCpu(p.app.pid); at = Date.now();
      const m = memory(p.app.pid);
      const web = descendants(p.app.pid).filter((pid) => comm(pid) === 'WebKitWebProces').map((pid) => [pid, memory(pid, [pid]).rss]).sort((a, b) => b[1] - a[1])[0];
      const text = p.read();
      keepOutput(p.app, p.read);
      if (web) {
        const now = mappingRss(web[0]);
        const grew = [...now].map(([r, v]) => [r, v.rss - ((before.get(r) || {}).rss || 0), v]).filter(([, d]) => d >= 2048).sort((q, w) => w[1] - q[1]).slice(0, 6);
        if (before.size && grew.length) say(`  grew: ${grew.map(([r, d, v]) => `${r} ${v.name || 'anon'} ${v.sizeMb}M +${(d / 1024).toFixed(1)}`).join(', ')}; threads ${fs.readdirSync(`/proc/${web[0]}/task`).length}`);
        before = now;
      }
      say(`${(k / 2).toFixed(1)} min: tree ${cpu.toFixed(2)} cores, RSS/PSS/anon ${m.rss}/${m.pss}/${m.anon} MB; pets' page process ${web ? `${web[1]} MB (${footprint(web[0])} MB by the engine's measure): ${mappingKinds(web[0])}` : 'none'}; "error in a frame" ${(text.match(/error in a frame/g) || []).length}; ${header()}`);
    }
  } finally {
    if (pointer) pointer.stop();
    await x.close();
  }
}

// WF_BENCH_KEEP=<file>: the program's output and its stage log so far, kept there.
function keepOutput(app, read) {
  if (process.env.WF_BENCH_KEEP) fs.writeFileSync(process.env.WF_BENCH_KEEP, `${app.out}\n----- stderr\n${app.err}\n----- stage log\n${read()}`);
}

// One process's mappings: start address -> {name, sizeMb, rss kB}.
function mappingRss(pid) {
  const out = new Map();
  let maps = '';
  try { maps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8'); } catch { return out; }
  let cur = null;
  for (const line of maps.split('\n')) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      cur = { name: path.basename(head[4] || ''), sizeMb: +((parseInt(head[2], 16) - parseInt(head[1], 16)) / 1048576).toFixed(1), rss: 0 };
      out.set(head[1], cur);
      continue;
    }
    const r = /^Rss:\s+(\d+)/.exec(line);
    if (r && cur) cur.rss = Number(r[1]);
  }
  return out;
}

// What the web engine's memory policy reads as a process's footprint: the private dirty memory of
// its anonymous mappings, MB.
function footprint(pid) {
  let maps = '';
  try { maps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8'); } catch { return 0; }
  let anon = false;
  let kb = 0;
  for (const line of maps.split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) { anon = head[1] === '' || head[1] === '[heap]' || head[1].startsWith('[stack'); continue; }
    const d = anon && /^Private_Dirty:\s+(\d+)/.exec(line);
    if (d) kb += Number(d[1]);
  }
  return Math.round(kb / 1024);
}

// One process's resident memory by kind of mapping, MB.
function mappingKinds(pid) {
  let maps = '';
  try { maps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8'); } catch { return 'gone'; }
  const kinds = new Map();
  let kind = '';
  for (const line of maps.split('\n')) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      const name = head[4];
      const size = (parseInt(head[2], 16) - parseInt(head[1], 16)) / 1048576;
      if (name === '[heap]') kind = 'heap';
      else if (/^\/(memfd|dev\/shm|SYSV)|memfd:/.test(name)) kind = 'shared';
      else if (name.startsWith('/dev/dri')) kind = 'dri';
      else if (name.startsWith('/')) kind = 'files';
      else if (name === '') kind = size >= 60 ? `anon>=60M` : size >= 1 ? 'anon1-60M' : 'anon<1M';
      else kind = name;
      continue;
    }
    const r = /^Rss:\s+(\d+)/.exec(line);
    if (r) kinds.set(kind, (kinds.get(kind) || 0) + Number(r[1]));
  }
  return [...kinds].filter(([, v]) => v >= 1024).sort((a, b) => b[1] - a[1]).map(([k, v]) => `${k} ${(v / 1024).toFixed(0)}`).join(', ');
}

// Her first frame: from the program's start to the first of her pixels on the stage window, over
// `starts` starts on one desktop. The first start compiles her shaders; the later ones find them in
// the GL driver's cache (as every start after a user's first would), so both are given.
async function first(starts = 3) {
  const x = await startDesktop();
  try {
    const rows = [];
    for (let i = 0; i < starts; i++) {
      const log = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
      fs.rmSync(log, { force: true });
      const t0 = Date.now();
      const app = spawnNice(x, path.join(buildDir, 'wendlefox'));
      let stage = null;
      let windowS = NaN;
      // when each of the stage log's first lines came (the stage page, her frame, her page's steps)
      const seen = [];
      const found = await waitFor(async () => {
        if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err.slice(-2000)}`), { fatal: true });
        const lines = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').slice(0, -1) : [];
        for (const l of lines.slice(seen.length)) seen.push(`${((Date.now() - t0) / 1000).toFixed(2)} ${l.slice(0, process.env.WF_BENCH_VERBOSE ? 300 : 60)}`);
        if (!stage) {
          stage = (await x.run('xdotool', ['search', '--name', '^Mossbright stage$']).catch(() => '')).trim().split('\n')[0] || null;
          if (stage) windowS = (Date.now() - t0) / 1000;
          return false;
        }
        const b = await watch(x, ['box', stage]).catch(() => 'none');
        return b !== 'none' && b;
      }, { timeout: 240000, interval: 20, what: 'her first pixels' });
      const box = await watch(x, ['box', stage]).catch(() => 'none');
      await x.screenshot(path.join(buildDir, 'shots', `bench-first-${i + 1}.png`)).catch(() => {});
      const firstS = (Date.now() - t0) / 1000;
      await waitFor(() => fs.existsSync(log), { timeout: 30000, what: 'the stage log' }).catch(() => {});
      const text = fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
      const started = /cat-dodozir: ([\d.]+) started: screen/.exec(text);
      rows.push({ start: i + 1, cache: i ? 'warm' : 'cold', load: os.loadavg()[0].toFixed(1), windowS, firstS, pageStartedS: started ? Number(started[1]) : null,
        box: found.trim(), boxAfter: box.trim(), lines: process.env.WF_BENCH_VERBOSE ? seen : seen.filter((l) => / stage: | started: /.test(l)).slice(0, 4) });
      say(JSON.stringify(rows.at(-1)));
      app.kill();
      await waitFor(() => app.exitCode !== null || app.signalCode !== null, { timeout: 30000, what: 'the program to end' });
    }
    const warm = rows.slice(1).map((r) => r.firstS).sort((a, b) => a - b);
    say(`cores ${os.cpus().length}; first frame cold ${rows[0].firstS.toFixed(2)} s${warm.length ? `, warm median ${warm[warm.length >> 1].toFixed(2)} s` : ''}`);
  } finally {
    await x.close();
  }
}

// A hoop dragged with the whole cast out (as scripts/run brings it), the program and `loops` busy
// loops sharing cores 0-3: per pointer move, how long until the stage page drew the hoop there (its
// trace) and until the stage window showed it there (captures), median and 95th percentile.
// WF_BENCH_EXE names another build of the program (say main's, copied before a change).
async function dragMode(secs = 20, loops = 4) {
  const exe = process.env.WF_BENCH_EXE || path.join(buildDir, 'wendlefox');
  const x = await startDesktop();
  try {
    placePacks(x, path.join(buildDir, 'packs'));
    await openWindows(x, RUN_WINDOWS);
    const app = x.spawn('taskset', ['-c', '0-3', exe], { env: { WF_TRACE_BOXES: '1' } });
    const logs = path.join(x.dirs.state, 'com.wendlefox.app', 'logs');
    const read = () => { try { return fs.readFileSync(path.join(logs, 'stage.log'), 'utf8'); } catch { return ''; } };
    const ids = await castOut(app, read);
    await sleep(SETTLE_S * 1000);
    const ring = await addHoop(x, { read, logs, say: (m) => { if (process.env.WF_BENCH_VERBOSE) say(m); } });
    const stage = (await x.run('xdotool', ['search', '--name', '^Mossbright stage$'])).trim().split('\n')[0];
    for (let i = 0; i < loops; i++) x.spawn('taskset', ['-c', '0-3', 'sh', '-c', 'while :; do :; done']);
    await sleep(5000);
    const head = header();
    const from = read().length;
    const { moves, shots } = await dragHoop(x, stage, ring, { secs });
    const page = lagFigures(lags(moves, ringsTraced(read().slice(from), x.height)));
    const shown = lagFigures(lags(moves, ringsCaptured(shots, moves)));
    say(JSON.stringify({ exe, pets: ids.length, loops, head, captures: shots.length, page, shown }));
    say('| pets | busy loops on cores 0-3 | moves | drawn by the page: median / 95th / most ms (never) | shown in the window: median / 95th / most ms (never) | captures | load |');
    say('| --- | --- | --- | --- | --- | --- | --- |');
    const cell = (f) => `${f.median} / ${f.p95} / ${f.most} (${f.moves - f.drawn})`;
    say(`| ${ids.length} | ${loops} | ${moves.length} | ${cell(page)} | ${cell(shown)} | ${shots.length} | ${head} |`);
    // a pet carried the same way: how soon her page drew her where the pointer took her
    const carry = await carryPet(x, { read, logs }).catch((e) => ({ failed: e.message }));
    if (!carry || carry.failed) say(`carry: not measured${carry ? `: ${carry.failed}` : ''}`);
    else say(`carry (${carry.id}, ${carry.moves.length - 1} moves): drawn by her page ${cell(lagFigures(carryLags(logs, carry.id, carry.moves)))} ms; ${header()}`);
  } finally {
    await x.close();
  }
}

const modes = { grow, windows, soak, threads, pets, memory: memoryMode, look, cast, ghosts: ghostsMode, first, drag: dragMode };
const run = modes[mode];
if (!run) { say(`unknown mode ${mode}`); process.exit(2); }
await run(...rest.map(Number));
