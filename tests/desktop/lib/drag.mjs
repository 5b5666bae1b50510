// A hoop dragged by its ring with the whole cast out, for the benchmark: the hoop added from the
// menu of whichever four-legged pet is clicked (found by the silhouettes the trace holds, the menu's
// items by the capsule's box there), then carried up into the air and swept from side to side; how
// long after each pointer move the page drew the hoop there (the stage's trace) and the stage window
// showed it there (captures of the window).
//
// The program runs in trace mode (WF_TRACE_BOXES): its stage log holds "stage: drawn <ms> <pets>
// <others>" (the hoop's body box first among the others) and its trace.log "held <ms> {...}" with the
// shapes the stage page draws ({e: the ring's ellipse} first, {r: a capsule's rounded box}) and each
// pet's silhouettes.
import { execFile } from 'node:child_process';
import os from 'node:os';
import { waitFor, scaled } from './xenv.mjs';
import { traceOf, capturesOf, xwatch, readShapeTrace } from './ghosts.mjs';
import { windowUnderPointer, rootWindow } from './pixels.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// the ring's half width and its stroke; where a drag presses it (the near half's widest point)
export const RING_RX = 20;
// the pets whose menu offers the Hoop items (the flocks' menus do not)
const FOUR_LEGGED = /^(cat|dog|horse|lion)-/;
// the ring's body box from the stage's trace: [cx - 24, cx + 48, foot - 2, centre + 70], untilted
const ringOfBox = (b) => ({ x: b[0] + 24, y: b[3] - 70 });

// The tools that measure run off the program's cores when the machine has more.
export function offCores(cmd, args) {
  return os.cpus().length > 4 ? ['taskset', ['-c', `4-${os.cpus().length - 1}`, cmd, ...args]] : [cmd, args];
}

// The newest "held" line of the trace: {t, pets, shapes}, or null.
function held(logs) {
  const h = readShapeTrace(logs).held;
  return h.length ? h[h.length - 1] : null;
}

// The open capsule's box (page points, y up) in the trace: the rounded box with the capsule's own
// corner (its shadows' corners are larger, a name's none).
function capsuleOf(logs) {
  const h = held(logs);
  const c = h && h.shapes.find((s) => Array.isArray(s.r) && Math.abs(s.r[4] - 15) < 0.5);
  return c ? c.r.slice(0, 4) : null;
}

// Item i of a capsule (negative: from the end) in window pixels: 24 px buttons in a 2 px padded strip.
function itemAt(c, i, height) {
  const n = Math.max(1, Math.round((c[1] - c[0] - 4) / 24));
  const k = i < 0 ? n + i : i;
  return { x: Math.round((c[0] + c[1]) / 2 + (k - (n - 1) / 2) * 24), y: Math.round(height - (c[2] + c[3]) / 2), n };
}

// Where each pet's newest silhouette lies, window pixels: id -> {cx, cy, n}.
function petsNow(logs, height) {
  const out = new Map();
  for (const [id, list] of readShapeTrace(logs).sils) {
    const s = list[list.length - 1];
    let sx = 0;
    let sy = 0;
    let n = 0;
    s.runs.split(';').forEach((row, r) => {
      const v = row ? row.split(',').map(Number) : [];
      for (let i = 0; i + 1 < v.length; i += 2) {
        const len = v[i + 1] * s.scale;
        sx += (s.x + (v[i] + v[i + 1] / 2) * s.scale) * len;
        sy += (height - s.top + r * s.scale) * len;
        n += len;
      }
    });
    if (n > 0) out.set(id, { cx: Math.round(sx / n), cy: Math.round(sy / n), n, t: s.t });
  }
  return out;
}

// Presses item i of the capsule open now once the stage window takes the pointer there; true when
// `done` holds within a few seconds.
async function pressItem(x, logs, i, done) {
  const root = await rootWindow(x);
  for (let tries = 0; tries < 6; tries++) {
    const c = capsuleOf(logs);
    if (!c) return false;
    const at = itemAt(c, i, x.height);
    await x.xdotool('mousemove', at.x, at.y);
    // the capsule holds still once the pointer is near it; aim again where it stopped
    await sleep(400);
    const c2 = capsuleOf(logs);
    if (!c2) return false;
    const at2 = itemAt(c2, i, x.height);
    if (Math.abs(at2.x - at.x) > 4 || Math.abs(at2.y - at.y) > 4) continue;
    const taken = await waitFor(async () => (await windowUnderPointer(x)) !== root, { timeout: 5000 }).catch(() => false);
    if (!taken) continue;
    await x.xdotool('click', 1);
    if (await waitFor(done, { timeout: 10000, interval: 100 }).catch(() => false)) return true;
  }
  return false;
}

// A hoop added from a four-legged pet's menu (More, Hoop, Add hoop), the pet clicked where her
// silhouette lies; another pet is tried when a press misses.
export async function addHoop(x, { read, logs, say = () => {} }) {
  const root = await rootWindow(x);
  const placed = () => /^stage: hoop h1 placed$/m.test(read());
  for (let attempt = 1; attempt <= 20 && !placed(); attempt++) {
    await x.xdotool('key', 'Escape').catch(() => {});
    await sleep(500);
    const pets = [...petsNow(logs, x.height)].filter(([id, p]) => FOUR_LEGGED.test(id) && Date.now() - p.t < 5000);
    if (!pets.length) { say(`attempt ${attempt}: no four-legged pet in the trace`); await sleep(1000); continue; }
    const [id, her] = pets[attempt % pets.length];
    await x.xdotool('mousemove', her.cx, her.cy);
    if (!(await waitFor(async () => (await windowUnderPointer(x)) !== root, { timeout: 3000 }).catch(() => false))) {
      say(`attempt ${attempt}: the pointer at ${her.cx},${her.cy} (${id}) not taken`);
      continue;
    }
    const from = read().length;
    await x.xdotool('click', 3);
    const opened = await waitFor(() => /^stage: menu (\S+) open$/m.exec(read().slice(from)), { timeout: 8000, interval: 100 }).catch(() => null);
    if (!opened) { say(`attempt ${attempt}: no menu open after the click on ${id}`); continue; }
    say(`attempt ${attempt}: ${opened[1]}'s menu open (clicked ${id})`);
    if (!(await waitFor(() => capsuleOf(logs), { timeout: 8000, interval: 100 }).catch(() => null))) continue;
    const width = () => { const c = capsuleOf(logs); return c ? Math.round(c[1] - c[0]) : 0; };
    const w0 = width();
    // More, the main view's last item: the more view is wider
    if (!(await pressItem(x, logs, -1, () => width() > w0 + 12))) continue;
    const w1 = width();
    // Hoop, fourth from the end of the more view (then Play together, the bar, Put away)
    if (!(await pressItem(x, logs, -4, () => width() && width() < w1 - 12))) continue;
    // Add hoop, the Hoop view's second item
    await pressItem(x, logs, 1, placed);
  }
  if (!placed()) throw new Error('no hoop added from a pet menu');
  await x.xdotool('key', 'Escape').catch(() => {});
  await x.xdotool('mousemove', Math.round(x.width / 2), 40);
  await sleep(2000);
  const after = () => read().slice(read().search(/^stage: hoop h1 placed$/m));
  return waitFor(() => { const r = ringsTraced(after(), x.height).at(-1); return r && { x: r.x, y: x.height - r.y }; },
    { timeout: 30000, what: 'the hoop in the trace' });
}

// Each capture: whether the ring shows centred at (x, row): along the rows round its centre, where
// its two sides run nearly upright, both sides drawn and the air inside it not.
function ringAt(shot, cx, row) {
  const rows = new Map();
  for (const [y, x0, x1] of shot.runs) {
    if (y < row - 6 || y > row + 6) continue;
    if (!rows.has(y)) rows.set(y, []);
    rows.get(y).push([x0, x1]);
  }
  const drawn = (y, px) => (rows.get(y) || []).some(([a, b]) => px >= a && px <= b);
  let good = 0;
  for (let y = row - 6; y <= row + 6; y++) {
    if (drawn(y, cx - RING_RX) && drawn(y, cx + RING_RX) && !drawn(y, cx) && !drawn(y, cx - RING_RX - 8)) good++;
  }
  return good >= 10;
}

// A pointer for moves timed to the millisecond: one process (XTest through ctypes) that moves the
// pointer or presses a button at each line it reads ("m x y", "d", "u") and answers with the wall
// time once the server has it; spawning xdotool for each move took 100 to 200 ms on a loaded machine.
const POINTER_PY = `
import ctypes, sys, time
x11 = ctypes.CDLL('libX11.so.6'); xt = ctypes.CDLL('libXtst.so.6')
x11.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x11.XOpenDisplay(None))
for line in sys.stdin:
    w = line.split()
    if not w: continue
    if w[0] == 'm': xt.XTestFakeMotionEvent(d, -1, int(w[1]), int(w[2]), 0)
    elif w[0] == 'd': xt.XTestFakeButtonEvent(d, 1, 1, 0)
    elif w[0] == 'u': xt.XTestFakeButtonEvent(d, 1, 0, 0)
    x11.XSync(d, 0)
    sys.stdout.write('%d\\n' % int(time.time() * 1000)); sys.stdout.flush()
`;
function fastPointer(x) {
  const [cmd, args] = offCores('python3', ['-c', POINTER_PY]);
  const child = x.spawn(cmd, args);
  const waiting = [];
  let buf = '';
  child.stdout.on('data', (d) => {
    buf += d;
    let i;
    while ((i = buf.indexOf('\n')) >= 0) { const line = buf.slice(0, i); buf = buf.slice(i + 1); const w = waiting.shift(); if (w) w(Number(line)); }
  });
  const ask = (line) => new Promise((resolve) => { waiting.push(resolve); child.stdin.write(`${line}\n`); });
  return { move: (px, py) => ask(`m ${Math.round(px)} ${Math.round(py)}`), down: () => ask('d'), up: () => ask('u'), stop: () => child.kill() };
}

// The hoop carried up from its place into the air and swept from side to side for `secs`, a
// pointer move every `everyMs`; the window captured all the while (until `tailMs` after the last
// move). Returns {moves: [{t, x, y}], shots}: where the ring's centre should be after each move
// (window pixels), and when the move was made.
export async function dragHoop(x, stage, ring, { secs = 20, everyMs = 40, step = 12, top = 140, tailMs = 3000 } = {}) {
  const root = await rootWindow(x);
  const H = x.height;
  const W = x.width;
  const pointer = fastPointer(x);
  const row0 = Math.round(H - ring.y);
  const px0 = Math.round(ring.x + RING_RX);
  await pointer.move(px0, row0);
  await waitFor(async () => (await windowUnderPointer(x)) !== root, { timeout: 15000, what: 'the stage window taking the pointer over the hoop' });
  // the captures, batch after batch, off the program's cores
  const shots = [];
  let on = true;
  const capturing = (async () => {
    while (on) {
      const [cmd, args] = offCores(xwatch, ['runs', stage, '40', '0']);
      const out = await new Promise((resolve) => execFile(cmd, args, { env: x.env, timeout: scaled(600000), maxBuffer: 1 << 30 }, (e, o) => resolve(e ? '' : o)));
      if (out) shots.push(...capturesOf(out).shots);
    }
  })();
  const moves = [];
  const move = async (px, py) => {
    const t = await pointer.move(px, py);
    moves.push({ t, x: Math.round(px) - RING_RX, y: Math.round(py) });
  };
  await pointer.down();
  let next = Date.now();
  const pace = async () => { next += everyMs; const wait = next - Date.now(); if (wait > 0) await sleep(wait); else next = Date.now(); };
  // up into the air, then from side to side within the screen's middle
  let px = px0;
  let py = row0;
  while (py > top) { py = Math.max(top, py - step); await move(px, py); await pace(); }
  const lo = Math.round(0.2 * W);
  const hi = Math.round(0.8 * W);
  let dir = px < W / 2 ? 1 : -1;
  const end = Date.now() + secs * 1000;
  while (Date.now() < end) {
    if (px + dir * step > hi || px + dir * step < lo) dir = -dir;
    px += dir * step;
    await move(px, py);
    await pace();
  }
  await sleep(tailMs);
  await pointer.up();
  await sleep(500);
  pointer.stop();
  on = false;
  await capturing;
  return { moves, shots };
}

// For each move, how long until the ring was drawn where it or a later move put it: from `seen`, a
// list of {t, x, y} (where the ring's centre was drawn, and when), matched to the newest move made
// by then at that place (within a pixel). Moves never drawn so are counted apart.
export function lags(moves, seen) {
  const out = [];
  let k = 0;
  let reached = -1;
  const sorted = seen.slice().sort((a, b) => a.t - b.t);
  const firstAt = new Array(moves.length).fill(null);
  for (const s of sorted) {
    while (k < moves.length && moves[k].t <= s.t) k++;
    // the newest move made by then that put the ring there
    let j = k - 1;
    while (j > reached && !(Math.abs(moves[j].x - s.x) <= 1 && Math.abs(moves[j].y - s.y) <= 1)) j--;
    if (j <= reached) continue;
    for (let i = reached + 1; i <= j; i++) firstAt[i] = s.t;
    reached = j;
  }
  for (let i = 0; i < moves.length; i++) out.push(firstAt[i] === null ? null : firstAt[i] - moves[i].t);
  return out;
}

// Where the stage's trace says the page drew the ring, window pixels: the hoop's body box is the
// one of the others 72 points wide (an open menu's box is another).
export function ringsTraced(logText, height) {
  const out = [];
  for (const e of traceOf(logText)) {
    const b = e.others.find((o) => Math.abs(o[1] - o[0] - 72) < 0.5);
    if (!b) continue;
    const r = ringOfBox(b);
    out.push({ t: e.t, x: Math.round(r.x), y: Math.round(height - r.y) });
  }
  return out;
}

// Where the captures show the ring, of the places the moves put it (the newest first).
export function ringsCaptured(shots, moves) {
  const out = [];
  for (const s of shots) {
    const made = moves.filter((m) => m.t <= s.t + 50);
    const places = [];
    for (let i = made.length - 1; i >= 0 && places.length < 200; i--) {
      if (!places.some((p) => p.x === made[i].x && p.y === made[i].y)) places.push(made[i]);
    }
    const at = places.find((p) => ringAt(s, p.x, p.y));
    if (at) out.push({ t: s.t, x: at.x, y: at.y });
  }
  return out;
}

// Median, 95th percentile and the largest of the lags drawn, and how many were never drawn.
export function lagFigures(list) {
  const got = list.filter((v) => v !== null).sort((a, b) => a - b);
  const q = (p) => (got.length ? got[Math.min(got.length - 1, Math.floor(p * got.length))] : null);
  return { moves: list.length, drawn: got.length, median: q(0.5), p95: q(0.95), most: got.length ? got[got.length - 1] : null };
}

// A four-legged pet on the floor picked up where her silhouette lies, lifted, held still a moment
// and swept from side to side in the air for `secs`: the moves (pointer x, when made) and who she
// is, or null when no press picked anyone up.
export async function carryPet(x, { read, logs, secs = 15, everyMs = 40, step = 12, lift = 220 }) {
  const root = await rootWindow(x);
  const W = x.width;
  const pointer = fastPointer(x);
  try {
    const missed = [];
    for (let attempt = 0; attempt < 8; attempt++) {
      const pets = [...petsNow(logs, x.height)].filter(([id, p]) => FOUR_LEGGED.test(id) && Date.now() - p.t < 15000
        && p.cx > 0.25 * W && p.cx < 0.75 * W);
      if (!pets.length) { missed.push('none'); await sleep(1000); continue; }
      const [id, her] = pets[attempt % pets.length];
      await pointer.move(her.cx, her.cy);
      if (!(await waitFor(async () => (await windowUnderPointer(x)) !== root, { timeout: 3000 }).catch(() => false))) { missed.push(`${id} not taken`); continue; }
      const from = read().length;
      await pointer.down();
      let px = her.cx;
      let py = her.cy;
      for (let k = 0; k < lift / step; k++) { py -= step; await pointer.move(px, py); await sleep(everyMs); }
      const picked = /^(\S+): [\d.]+ pick up: moved/m.exec(read().slice(from));
      if (!picked) { missed.push(`${id} not picked up`); await pointer.up(); await sleep(1500); continue; }
      // held still while she rises into the hand and her swing settles
      await sleep(1500);
      const moves = [{ t: Date.now(), x: px }];
      let dir = px < W / 2 ? 1 : -1;
      let next = Date.now();
      const end = Date.now() + secs * 1000;
      while (Date.now() < end) {
        if (px + dir * step > 0.8 * W || px + dir * step < 0.2 * W) dir = -dir;
        px += dir * step;
        moves.push({ t: await pointer.move(px, py), x: px, dir });
        next += everyMs;
        if (next > Date.now()) await sleep(next - Date.now()); else next = Date.now();
      }
      await sleep(2000);
      await pointer.up();
      return { id: picked[1], moves };
    }
    throw new Error(missed.join(', '));
  } finally {
    pointer.stop();
  }
}

// For each move of a carry, how long until her page drew her there: her silhouettes' middles (the
// trace), against the pointer's place plus where she hung from it while held still before the
// sweep; drawn there once her middle reached it, within `slack` px, in the move's direction.
export function carryLags(logs, id, moves, slack = 8) {
  const sils = (readShapeTrace(logs).sils.get(id) || []).map((s) => {
    let sx = 0;
    let n = 0;
    s.runs.split(';').forEach((row) => {
      const v = row ? row.split(',').map(Number) : [];
      for (let i = 0; i + 1 < v.length; i += 2) { sx += (s.x + (v[i] + v[i + 1] / 2) * s.scale) * v[i + 1] * s.scale; n += v[i + 1] * s.scale; }
    });
    return n > 0 ? { t: s.t, x: sx / n } : null;
  }).filter(Boolean);
  // her frames while she was held still (at least the last one before the sweep)
  const before = sils.filter((s) => s.t <= moves[0].t);
  const still = before.filter((s) => s.t > moves[0].t - 1200);
  if (!still.length && before.length) still.push(before[before.length - 1]);
  if (!still.length) return moves.slice(1).map(() => null);
  const off = still.reduce((a, s) => a + s.x, 0) / still.length - moves[0].x;
  return moves.slice(1).map((m) => {
    const want = m.x + off;
    const s = sils.find((q) => q.t >= m.t && m.dir * (q.x - want) >= -slack);
    return s ? s.t - m.t : null;
  });
}
