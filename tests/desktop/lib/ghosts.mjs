// Stray pixels: captures of the stage window held against what the stage said it drew. The program
// is started with WF_TRACE_BOXES set, so its stage logs "stage: drawn <ms> <pets' boxes> <others>"
// (page points, y up: the pets' canvases; the open menu's and the directors' boxes) at each
// change; `xwatch runs` gives each capture's drawn pixels with the wall time it was taken.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { buildDir, scaled } from './xenv.mjs';

export const SLACK_PX = 4;
export const NEAR_MS = 33;
// fewer drawn pixels than this inside the pets' boxes: she is not drawn
export const SEEN_PX = 40;

export const xwatch = path.join(buildDir, 'tools', 'xwatch');

// The trace lines of a stage log, oldest first.
export function traceOf(logText) {
  const out = [];
  for (const m of logText.matchAll(/^stage: drawn (\d+) (\[.*?\]) (\[.*\])$/gm)) {
    try {
      out.push({ t: Number(m[1]), pets: JSON.parse(m[2]), others: JSON.parse(m[3]) });
    } catch { /* a line cut by the log's turn */ }
  }
  return out;
}

// `xwatch runs` output: the window's size and each capture's time, runs and drawn pixel count.
export function capturesOf(text) {
  const lines = text.trim().split('\n');
  const [width, height] = lines[0].split(' ').map(Number);
  const shots = [];
  for (const line of lines.slice(1)) {
    const [head, tail] = line.split(';');
    const v = head.trim().split(' ').map(Number);
    const runs = [];
    for (let i = 1; i + 2 < v.length; i += 3) runs.push([v[i], v[i + 1], v[i + 2]]);
    shots.push({ t: v[0], runs, drawn: Number(tail) });
  }
  return { width, height, shots };
}

// What the stage held drawn near time t: the last change before the span and every one inside it.
function heldNear(trace, t, near) {
  const pets = [];
  const others = [];
  let before = null;
  for (const e of trace) {
    if (e.t < t - near) { before = e; continue; }
    if (e.t > t + near) break;
    pets.push(...e.pets);
    others.push(...e.others);
  }
  if (before) { pets.push(...before.pets); others.push(...before.others); }
  return { pets, others };
}

// y-up page boxes to window rows, widened by the slack
const rowsBox = (b, h, slack) => [b[0] - slack, b[1] + slack, h - b[3] - slack, h - b[2] + slack];
const inside = (r, x, y) => x >= r[0] && x <= r[1] && y >= r[2] && y <= r[3];

// For each capture: stray pixels (drawn farther than the slack outside everything held drawn) and
// the pixels drawn inside the pets' boxes.
export function judge(caps, trace, { slack = SLACK_PX, near = NEAR_MS } = {}) {
  return caps.shots.map((s) => {
    const held = heldNear(trace, s.t, near);
    const all = [...held.pets, ...held.others].map((b) => rowsBox(b, caps.height, slack));
    const pets = held.pets.map((b) => rowsBox(b, caps.height, 0));
    let stray = 0;
    let hers = 0;
    let where = null;  // the strays' bounding box, window rows
    for (const [y, x0, x1] of s.runs) {
      for (let x = x0; x <= x1; x++) {
        if (!all.some((r) => inside(r, x, y))) {
          stray++;
          where = where ? [Math.min(where[0], x), Math.min(where[1], y), Math.max(where[2], x), Math.max(where[3], y)] : [x, y, x, y];
        }
        if (pets.some((r) => inside(r, x, y))) hers++;
      }
    }
    return { t: s.t, stray, hers, drawn: s.drawn, traced: held.pets.length + held.others.length > 0, ...(where ? { where } : {}) };
  });
}

// The figures of one move: captures with strays, blank ones (she is not drawn), the most strays.
export function tally(judged) {
  return {
    captures: judged.length,
    withStrays: judged.filter((j) => j.stray > 0).length,
    blank: judged.filter((j) => j.hers < SEEN_PX).length,
    mostStray: judged.reduce((m, j) => Math.max(m, j.stray), 0),
  };
}

// count captures of the stage window, gap ms apart
export function captureRuns(x, stage, count, gap) {
  return new Promise((resolve, reject) => {
    execFile(xwatch, ['runs', stage, String(count), String(gap)], { env: x.env, timeout: scaled(600000), maxBuffer: 1 << 30 },
      (e, out) => (e ? reject(e) : resolve(capturesOf(out))));
  });
}

// ---- the judge by what the pages drew ----
// With WF_TRACE_BOXES set the stage also writes "trace.log" beside its log: "held <ms> <json>" at
// each change of whose canvas is where ({pets: {id: box}}) and of the shapes the stage page draws
// itself (the hoops, the menus, the words: {e: ellipse}, {s: stroke}, {r: rounded box}, page points,
// y up), and "shape <ms> <id> <x> <top> <scale> <w> <h> <runs>" with each frame a pet page draws
// (her canvas's pixels with alpha, run-length coded per row). A capture's pixels are held against
// the one silhouette of each pet, of those within 33 ms, that best explains them.
export const SHAPE_SLACK_PX = 2;

// The held lines and each pet's silhouettes (oldest first) of a trace, lines of further stage
// windows left out.
export function shapeTraceOf(text) {
  const held = [];
  const sils = new Map();
  for (const line of text.split('\n')) {
    const h = /^held (\d+) (\{.*\})$/.exec(line);
    if (h) {
      try {
        const o = JSON.parse(h[2]);
        held.push({ t: Number(h[1]), pets: o.pets || {}, shapes: o.shapes || [] });
      } catch { /* a line cut short */ }
      continue;
    }
    const s = /^shape (\d+) (\S+) (\S+) (\S+) (\S+) (\d+) (\d+) ([\d,;]*)$/.exec(line);
    if (!s) continue;
    const [x, top, scale] = [s[3], s[4], s[5]].map(Number);
    if (![x, top, scale].every(Number.isFinite)) continue;
    if (!sils.has(s[2])) sils.set(s[2], []);
    sils.get(s[2]).push({ t: Number(s[1]), id: s[2], x, top, scale, w: Number(s[6]), h: Number(s[7]), runs: s[8] });
  }
  return { held, sils };
}

// Sorted, merged intervals [a, b] (both ends in).
function merged(list) {
  list.sort((p, q) => p[0] - q[0]);
  const out = [];
  for (const [a, b] of list) {
    const last = out[out.length - 1];
    if (last && a <= last[1] + 1) last[1] = Math.max(last[1], b);
    else out.push([a, b]);
  }
  return out;
}

// A silhouette in window pixels: row -> merged intervals, its area, and the same widened by the slack.
function silRows(sil, height, slack) {
  const key = `rows${slack}`;
  if (sil[key]) return sil[key];
  const rows = new Map();
  let area = 0;
  sil.runs.split(';').forEach((row, r) => {
    if (!row) return;
    const v = row.split(',').map(Number);
    const y = Math.floor(height - sil.top + r * sil.scale);
    for (let i = 0; i + 1 < v.length; i += 2) {
      const a = Math.floor(sil.x + v[i] * sil.scale);
      const b = Math.ceil(sil.x + (v[i] + v[i + 1]) * sil.scale) - 1;
      if (!rows.has(y)) rows.set(y, []);
      rows.get(y).push([a, b]);
    }
  });
  for (const [y, list] of rows) {
    const m = merged(list);
    rows.set(y, m);
    for (const [a, b] of m) area += b - a + 1;
  }
  const wide = new Map();
  for (const [y, list] of rows) {
    for (let dy = -slack; dy <= slack; dy++) {
      if (!wide.has(y + dy)) wide.set(y + dy, []);
      for (const [a, b] of list) wide.get(y + dy).push([a - slack, b + slack]);
    }
  }
  for (const [y, list] of wide) wide.set(y, merged(list));
  sil[key] = { rows, wide, area };
  return sil[key];
}

// Pixels of the runs [a, b] of a row that fall in the intervals.
function overlap(runs, intervals) {
  let n = 0;
  if (!runs || !intervals) return 0;
  for (const [a, b] of runs) {
    for (const [c, d] of intervals) {
      if (d < a) continue;
      if (c > b) break;
      n += Math.min(b, d) - Math.max(a, c) + 1;
    }
  }
  return n;
}

// The parts of the run [a, b] outside the intervals.
function outside(a, b, intervals) {
  const out = [];
  let at = a;
  for (const [c, d] of intervals || []) {
    if (d < at) continue;
    if (c > b) break;
    if (c > at) out.push([at, c - 1]);
    at = d + 1;
    if (at > b) break;
  }
  if (at <= b) out.push([at, b]);
  return out;
}

// Whether a page point (y up) lies within reach of a shape the stage page drew.
function nearShape(sh, x, y, slack) {
  if (sh.r) {
    const [x0, x1, y0, y1, rad] = sh.r;
    const r = Math.max(0, Math.min(rad, (x1 - x0) / 2, (y1 - y0) / 2));
    const dx = Math.max(x0 + r - x, 0, x - (x1 - r));
    const dy = Math.max(y0 + r - y, 0, y - (y1 - r));
    return Math.hypot(dx, dy) <= r + slack;
  }
  if (sh.s) {
    const [ax, ay, bx, by, reach] = sh.s;
    const len2 = (bx - ax) ** 2 + (by - ay) ** 2;
    const u = len2 ? Math.max(0, Math.min(1, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / len2)) : 0;
    return Math.hypot(x - ax - u * (bx - ax), y - ay - u * (by - ay)) <= reach + slack;
  }
  if (sh.e) {
    const [cx, cy, rx, ry, turn, reach, filled] = sh.e;
    const far = Math.max(rx, ry) + reach + slack;
    if (Math.abs(x - cx) > far || Math.abs(y - cy) > far) return false;
    const a = (-turn * Math.PI) / 180;
    const px = (x - cx) * Math.cos(a) - (y - cy) * Math.sin(a);
    const py = (x - cx) * Math.sin(a) + (y - cy) * Math.cos(a);
    const k = Math.hypot(px / rx, py / ry);
    if (filled && k <= 1) return true;
    // the nearest point of the outline: the best of a few dozen, then narrowed down round it
    const d = (th) => Math.hypot(px - rx * Math.cos(th), py - ry * Math.sin(th));
    const N = 48;
    let best = 0;
    for (let i = 1; i < N; i++) if (d((i / N) * 2 * Math.PI) < d((best / N) * 2 * Math.PI)) best = i;
    let lo = ((best - 1) / N) * 2 * Math.PI;
    let hi = ((best + 1) / N) * 2 * Math.PI;
    for (let i = 0; i < 20; i++) {
      const u = lo + (hi - lo) / 3, v = hi - (hi - lo) / 3;
      if (d(u) < d(v)) hi = v; else lo = u;
    }
    return d((lo + hi) / 2) <= reach + slack;
  }
  return false;
}

// What the trace held near time t: the pets' canvas boxes by id and the stage page's shapes (the
// last change before the span and every one inside it), and each pet's silhouettes of the span.
function shapesNear(trace, t, near) {
  const pets = new Map();
  const shapes = [];
  let before = null;
  const take = (e) => {
    for (const [id, b] of Object.entries(e.pets)) { if (!pets.has(id)) pets.set(id, []); pets.get(id).push(b); }
    shapes.push(...e.shapes);
  };
  for (const e of trace.held) {
    if (e.t < t - near) { before = e; continue; }
    if (e.t > t + near) break;
    take(e);
  }
  if (before) take(before);
  const sils = new Map();
  for (const id of pets.keys()) {
    const all = trace.sils.get(id) || [];
    let last = null;
    const span = [];
    for (const s of all) {
      if (s.t < t - near) { last = s; continue; }
      if (s.t > t + near) break;
      span.push(s);
    }
    if (last) span.unshift(last);
    if (span.length) sils.set(id, span);
  }
  return { pets, shapes, sils };
}

// A silhouette's drawn area in page points.
const sheerArea = (sil) => {
  let n = 0;
  for (const row of sil.runs.split(';')) {
    if (!row) continue;
    const v = row.split(',');
    for (let i = 1; i < v.length; i += 2) n += Number(v[i]);
  }
  return n * sil.scale * sil.scale;
};
// Whether a silhouette lies whole on the screen (w x h): none of her pixels reaches a side of her
// canvas that lies at the screen's edge, where the screen may cut her.
function onScreen(sil, w, h) {
  const rows = sil.runs.split(';');
  const first = rows.findIndex((r) => r);
  if (first < 0) return true;
  let last = first;
  let lo = Infinity;
  let hi = -Infinity;
  rows.forEach((row, r) => {
    if (!row) return;
    last = r;
    const v = row.split(',').map(Number);
    for (let i = 0; i + 1 < v.length; i += 2) { lo = Math.min(lo, v[i]); hi = Math.max(hi, v[i] + v[i + 1]); }
  });
  return !((sil.x <= 0 && lo === 0) || (sil.x + sil.w * sil.scale >= w && hi === sil.w) ||
    (sil.top >= h && first === 0) || (sil.top - sil.h * sil.scale <= 0 && last === sil.h - 1));
}

// Each pet's usual drawn area: the median of her silhouettes the screen does not cut (kept on the
// trace).
function usualAreas(trace, w, h) {
  if (trace.usual) return trace.usual;
  trace.usual = new Map();
  for (const [id, list] of trace.sils) {
    const a = list.filter((s) => onScreen(s, w, h)).map(sheerArea).sort((p, q) => p - q);
    if (a.length) trace.usual.set(id, a[a.length >> 1]);
  }
  return trace.usual;
}

// For each capture: strays (drawn pixels more than the slack outside the silhouette chosen for
// each pet, the boxes of pets without one and every shape the stage page drew), where they lie,
// the pets showing less than half of their chosen silhouette, and the pets whose chosen silhouette
// is itself less than half of what she usually draws (her page drew her cut: a collar and a tail
// with no body). Pets whose page reports no silhouette (the flocks) are judged by their canvas
// boxes.
export function judgeShapes(caps, trace, { slack = SHAPE_SLACK_PX, near = NEAR_MS } = {}) {
  const H = caps.height;
  const usual = usualAreas(trace, caps.width, H);
  return caps.shots.map((shot) => {
    const byRow = new Map();
    for (const [y, a, b] of shot.runs) {
      if (!byRow.has(y)) byRow.set(y, []);
      byRow.get(y).push([a, b]);
    }
    const held = shapesNear(trace, shot.t, near);
    const chosen = [];
    const missing = [];
    const cut = [];
    const pets = {};
    const boxes = [];
    for (const [id, list] of held.pets) {
      const cands = held.sils.get(id);
      if (!cands) { boxes.push(...list.map((b) => rowsBox(b, H, slack))); continue; }
      let best = null;
      for (const s of cands) {
        const r = silRows(s, H, slack);
        let explained = 0;
        let shown = 0;
        for (const [y, iv] of r.wide) explained += overlap(byRow.get(y), iv);
        for (const [y, iv] of r.rows) shown += overlap(byRow.get(y), iv);
        // ties go to the later frame
        if (!best || explained > best.explained || (explained === best.explained && shown >= best.shown)) best = { s, r, explained, shown };
      }
      chosen.push(best.r);
      pets[id] = { t: best.s.t, shown: best.shown, area: best.r.area };
      if (best.r.area > 0 && best.shown < best.r.area / 2) missing.push(id);
      if (usual.has(id) && onScreen(best.s, caps.width, H) && sheerArea(best.s) < usual.get(id) / 2) cut.push(id);
    }
    let stray = 0;
    let where = null;
    for (const [y, runs] of byRow) {
      const allowed = merged([
        ...chosen.flatMap((r) => (r.wide.get(y) || []).map((iv) => iv.slice())),
        ...boxes.filter((b) => y >= b[2] && y <= b[3]).map((b) => [Math.floor(b[0]), Math.ceil(b[1])]),
      ]);
      for (const [a, b] of runs) {
        for (const [p, q] of outside(a, b, allowed)) {
          for (let x = p; x <= q; x++) {
            // a pixel's centre, in page points
            if (held.shapes.some((sh) => nearShape(sh, x + 0.5, H - y - 0.5, slack))) continue;
            stray++;
            where = where ? [Math.min(where[0], x), Math.min(where[1], y), Math.max(where[2], x), Math.max(where[3], y)] : [x, y, x, y];
          }
        }
      }
    }
    return { t: shot.t, stray, missing, cut, pets, drawn: shot.drawn, ...(where ? { where } : {}) };
  });
}

// The figures of one move by the silhouettes: captures with strays, captures with a pet missing,
// captures with a pet her page drew cut, the most strays.
export function tallyShapes(judged) {
  return {
    captures: judged.length,
    withStrays: judged.filter((j) => j.stray > 0).length,
    missing: judged.filter((j) => j.missing.length > 0).length,
    cut: judged.filter((j) => j.cut.length > 0).length,
    mostStray: judged.reduce((m, j) => Math.max(m, j.stray), 0),
  };
}

// Each pet's latest silhouette in the last `bytes` of the trace beside a stage log: id -> silhouette.
export function latestShapes(logDir, bytes = 4 << 20) {
  const file = path.join(logDir, 'trace.log');
  let text = '';
  try {
    const fd = fs.openSync(file, 'r');
    const size = fs.fstatSync(fd).size;
    const buf = Buffer.alloc(Math.min(size, bytes));
    fs.readSync(fd, buf, 0, buf.length, size - buf.length);
    fs.closeSync(fd);
    text = buf.toString('utf8');
  } catch { return new Map(); }
  return new Map([...shapeTraceOf(text).sils].map(([id, list]) => [id, list.at(-1)]));
}

// A point on a silhouette, in window pixels (y down in a window h high): the middle of the longest
// run of its middle drawn row.
export function pointOn(sil, h) {
  const rows = sil.runs.split(';').map((row, r) => [r, row]).filter(([, row]) => row);
  if (!rows.length) return null;
  const [r, row] = rows[rows.length >> 1];
  const v = row.split(',').map(Number);
  let best = 0;
  for (let i = 2; i + 1 < v.length; i += 2) if (v[i + 1] > v[best + 1]) best = i;
  return { x: Math.round(sil.x + (v[best] + v[best + 1] / 2) * sil.scale), y: Math.round(h - sil.top + (r + 0.5) * sil.scale) };
}

// The trace's text beside a stage log (the older file first).
function traceText(logDir) {
  const read = (f) => { try { return fs.readFileSync(path.join(logDir, f), 'utf8'); } catch { return ''; } };
  return `${read('trace.old.log')}\n${read('trace.log')}`;
}

// The trace beside a stage log.
export const readShapeTrace = (logDir) => shapeTraceOf(traceText(logDir));

// Captures of the stage window taken batch after batch (`count` captures `gap` ms apart) until
// stop(), which resolves with them judged by the silhouettes the trace in `logDir` holds then:
// {judged, strays, lost, batches} (the captures with strays, with a pet missing, and the captures
// themselves). Where any went wrong
// the captures and the trace are kept at `keep` (.captures.json, .trace.log) to look into.
export function captureWhile(x, stage, logDir, { count = 40, gap = 30, keep = null } = {}) {
  const batches = [];
  let on = true;
  const running = (async () => {
    while (on) {
      const b = await captureRuns(x, stage, count, gap).catch((e) => { if (on) throw e; return null; });
      if (b) batches.push(b);
    }
  })();
  running.catch(() => {});
  return {
    async stop() {
      on = false;
      await running;
      const text = traceText(logDir);
      const trace = shapeTraceOf(text);
      const judged = batches.flatMap((b) => judgeShapes(b, trace));
      const out = { judged, strays: judged.filter((j) => j.stray > 0), lost: judged.filter((j) => j.missing.length > 0), batches };
      if (keep && (out.strays.length || out.lost.length)) {
        fs.writeFileSync(`${keep}.captures.json`, JSON.stringify({ ...batches[0], shots: batches.flatMap((b) => b.shots) }));
        fs.writeFileSync(`${keep}.trace.log`, text);
      }
      return out;
    },
  };
}

// What still shows on the painted path now and then: a frame shown a frame or two late (its
// pixels lie outside the silhouettes of the 33 ms round the capture) and, rarely, a capture with
// nothing of her. Tests report these as known, not yet failing the run.
export const COPIES_KNOWN = process.env.WF_DRAW_PATH === 'composited' ? false : 'now and then a frame shown late, or none';

// What a test says of captures with strays or a pet missing.
export const copiesSaid = ({ judged, strays, lost }) =>
  `${strays.length} of ${judged.length} captures show pixels outside what the pages drew (${strays.slice(0, 5).map((j) => `${j.stray} px at ${j.where}, ${j.t - judged[0].t} ms`).join('; ')}), ${lost.length} show less than half of a pet`;
