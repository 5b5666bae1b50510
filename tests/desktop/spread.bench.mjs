// Whether the whole cast, left alone, spreads out or traps itself: the cast as scripts/run brings it
// out (its two windows, the build's packs), nobody touching anything for `settle` minutes, then a
// sample every `every` seconds for `secs` seconds. Each pet's place is her latest silhouette on the
// drawing trace (WF_TRACE_BOXES): her lowest drawn row is her feet, the middle of her columns her x.
//
//   node tests/desktop/spread.bench.mjs [settle minutes (8)] [seconds (60)] [every (5)] [timeout 0|1]
//
// A knot is more than 3 pets at one height (feet within 12 pt), each within 30 pt of the next; the
// bench names the knots that last the whole sampled minute, the pets on a window top all minute, and
// the pets whose log in that minute holds nothing but waits to make room. With `timeout` 1 the
// program starts with TimeOut on until it is stopped. WF_BENCH_AGAINST=<folder holding a wendlefox and its packs> runs that program first.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { startX, waitFor, buildDir } from './lib/xenv.mjs';
import { shapeTraceOf } from './lib/ghosts.mjs';

const [settleMin = 8, secs = 60, every = 5, withTimeout = 0] = process.argv.slice(2).map(Number);
const W = 1600;
const H = 900;
const FEET_PT = 12;
const NEAR_PT = 30;
const KNOT = 4;
const ROOM = /apart: .* makes room/;
const say = (t) => console.log(t);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The windows scripts/run opens.
const WINDOWS = [['xlogo', ['-geometry', '360x300+140+380']], ['xclock', ['-update', '1', '-geometry', '260x260+900+320']]];

// Her place from one silhouette line: middle x and feet height, page points with y up.
function placeOf(sil) {
  let lo = Infinity;
  let hi = -Infinity;
  let last = -1;
  sil.runs.split(';').forEach((row, r) => {
    const v = row ? row.split(',').map(Number) : [];
    for (let i = 0; i + 1 < v.length; i += 2) {
      lo = Math.min(lo, v[i]);
      hi = Math.max(hi, v[i] + v[i + 1]);
      last = r;
    }
  });
  if (last < 0) return null;
  return { x: sil.x + ((lo + hi) / 2) * sil.scale, feet: sil.top - (last + 1) * sil.scale };
}

// Every pet's latest place at or before t.
function placesAt(sils, t) {
  const out = new Map();
  for (const [id, list] of sils) {
    let best = null;
    for (const s of list) if (s.t <= t && (!best || s.t > best.t)) best = s;
    const p = best && placeOf(best);
    if (p) out.set(id, p);
  }
  return out;
}

// Chains of more than 3 pets at one height, each within NEAR_PT of the next: lists of ids.
export function knotsOf(places) {
  const rows = [...places].map(([id, p]) => ({ id, ...p })).sort((a, b) => a.feet - b.feet);
  const heights = [];
  for (const r of rows) {
    const h = heights.find((g) => Math.abs(g[0].feet - r.feet) <= FEET_PT);
    if (h) h.push(r); else heights.push([r]);
  }
  const knots = [];
  for (const h of heights) {
    h.sort((a, b) => a.x - b.x);
    let run = [h[0]];
    for (let i = 1; i <= h.length; i++) {
      if (i < h.length && h[i].x - run[run.length - 1].x <= NEAR_PT) { run.push(h[i]); continue; }
      if (run.length >= KNOT) knots.push(run.map((r) => r.id));
      if (i < h.length) run = [h[i]];
    }
  }
  return knots;
}

// TimeOut on until it is stopped, as the bar's TimeOut choice "Until I stop" stores it: the web view's
// local storage of the program's origin, made before the program starts.
function timeoutOn(x) {
  const dir = path.join(x.dirs.data, 'com.wendlefox.app', 'webview', 'localstorage');
  fs.mkdirSync(dir, { recursive: true });
  const value = JSON.stringify({ powers: true, chill: true, chillUntil: 0, chillMin: 0, together: 'sometimes', battery: 'auto',
    screens: 'main', stayOff: { overFullscreen: false, hideWhileSharing: true, apps: [] } });
  execFileSync('python3', ['-c', `import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute('CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL)')
c.execute('INSERT INTO ItemTable VALUES (?, ?)', ('wendlefox.settings.3d', sys.argv[2].encode('utf-16-le')))
c.commit()`, path.join(dir, 'wendlefox_app_0.localstorage'), value]);
}

async function run(exe, packs) {
  const x = await startX({ compositor: true, width: W, height: H });
  try {
    const store = path.join(x.dirs.data, 'com.wendlefox.app', 'art');
    fs.mkdirSync(store, { recursive: true });
    fs.cpSync(path.join(packs, 'files'), path.join(store, 'files'), { recursive: true });
    fs.copyFileSync(path.join(packs, 'list'), path.join(store, 'list'));
    if (withTimeout) timeoutOn(x);
    for (const [cmd, args] of WINDOWS) x.spawn(cmd, args);
    const t0 = Date.now();
    const app = x.spawn(exe, [], { env: { WF_TRACE_BOXES: '1' } });
    const logs = path.join(x.dirs.state, 'com.wendlefox.app', 'logs');
    const read = (name) => { try { return fs.readFileSync(path.join(logs, name), 'utf8'); } catch { return ''; } };
    const added = () => [...new Set([...read('stage.log').matchAll(/^stage: (\S+) frame added/gm)].map((m) => m[1]))];
    const started = (id) => new RegExp(`^${id}: .*(started: screen|\\d+ up)`, 'm').test(read('stage.log'));
    await waitFor(() => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err.slice(-2000)}`), { fatal: true });
      return added().length > 0;
    }, { timeout: 240000, what: 'the stage bringing pets out' });
    await sleep(3000);
    const ids = added();
    await waitFor(() => ids.every(started), { timeout: 600000, interval: 500, what: 'every pet started' });
    const ready = (Date.now() - t0) / 1000;
    const rest = settleMin * 60000;
    await sleep(rest);
    const from = read('stage.log').length;
    const samples = [];
    for (let s = 0; s * every <= secs; s++) {
      const due = t0 + ready * 1000 + rest + s * every * 1000;
      if (due > Date.now()) await sleep(due - Date.now());
      samples.push(Date.now());
    }
    const trace = shapeTraceOf(read('trace.old.log') + read('trace.log'));
    const log = read('stage.log');
    const minute = log.slice(from);
    const perSample = samples.map((t) => placesAt(trace.sils, t));
    const knots = perSample.map(knotsOf);
    // a knot that lasts: its members in a knot at every sample
    const inKnot = (id, k) => k.some((g) => g.includes(id));
    const lasting = ids.filter((id) => knots.every((k) => inKnot(id, k)));
    const floorFeet = Math.min(...perSample.flatMap((m) => [...m.values()].map((p) => p.feet)));
    const onTop = ids.filter((id) => perSample.every((m) => m.get(id) && m.get(id).feet > floorFeet + 40));
    const only = ids.filter((id) => {
      const own = minute.split('\n').filter((l) => l.startsWith(`${id}: `));
      return own.length > 0 && own.every((l) => ROOM.test(l));
    });
    const rooms = (text) => text.split('\n').filter((l) => ROOM.test(l)).length;
    say(`${exe}: ${ids.length} pets out, ready ${ready.toFixed(0)} s after start; sampled ${samples.length} times from ${settleMin} min after`);
    knots.forEach((k, i) => say(`  sample ${i}: ${k.length ? k.map((g) => `${g.length} [${g.map((id) => {
      const p = perSample[i].get(id);
      return `${id}@${p.x.toFixed(0)},${p.feet.toFixed(0)}`;
    }).join(' ')}]`).join('; ') : 'no knot'}`));
    const biggest = Math.max(0, ...knots.map((k) => Math.max(0, ...k.map((g) => g.length))));
    say(`  largest knot in a sample: ${biggest}; pets in a knot at every sample: ${lasting.length} (${lasting.join(' ')})`);
    say(`  pets on a window top all minute: ${onTop.length} (${onTop.join(' ')})`);
    say(`  pets whose minute holds only waits to make room: ${only.length} (${only.join(' ')})`);
    say(`  "makes room" lines: ${rooms(log)} since start, ${rooms(minute)} in the sampled minute`);
    return { ids: ids.length, biggest, lasting: lasting.length, onTop: onTop.length, only: only.length, rooms: rooms(log), roomsMinute: rooms(minute) };
  } finally {
    await x.close();
  }
}

const runs = [];
if (process.env.WF_BENCH_AGAINST) {
  const dir = path.resolve(process.env.WF_BENCH_AGAINST);
  runs.push([path.join(dir, 'wendlefox'), path.join(dir, 'packs')]);
}
if (!process.env.WF_BENCH_AGAINST_ONLY) runs.push([path.join(buildDir, 'wendlefox'), path.join(buildDir, 'packs')]);
if (process.argv[1] && import.meta.url.endsWith(path.basename(process.argv[1]))) {
  for (const [exe, packs] of runs) await run(exe, packs);
}
