// Stray pixels: captures of the stage window held against what the stage said it drew. The program
// is started with WF_TRACE_BOXES set, so its stage logs "stage: drawn <ms> <pets' boxes> <others>"
// (page points, y up: the pets' canvases; the open menu's and the directors' boxes) at each
// change; `xwatch runs` gives each capture's drawn pixels with the wall time it was taken.
import { execFile } from 'node:child_process';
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
