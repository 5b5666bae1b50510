// The pet pages' minute lines in a stage log: "<id>: <s> frames: N in S s, ... ms a render, moving
// <n> drawn in <s> s, resting <n> in <s> s", and each pet's drawn frames a second moving and resting.

// Each pet's minutes, oldest first: Map id -> [{moving: [drawn, s], resting: [drawn, s]}].
export function petMinutes(logText) {
  const out = new Map();
  const re = /^(\S+): [\d.]+ frames: \d+ in \d+ s, .*, moving (\d+) drawn in ([\d.]+) s, resting (\d+) in ([\d.]+) s$/gm;
  for (const m of logText.matchAll(re)) {
    if (!out.has(m[1])) out.set(m[1], []);
    out.get(m[1]).push({ moving: [Number(m[2]), Number(m[3])], resting: [Number(m[4]), Number(m[5])] });
  }
  return out;
}

// Drawn frames a second in one state over a pet's minutes, the median and the lowest minute, of
// the minutes that spent at least `least` s in it (null: none did), and the seconds in it in all.
export function rateOf(minutes, state, least = 5) {
  const rates = minutes.filter((m) => m[state][1] >= least).map((m) => m[state][0] / m[state][1]).sort((a, b) => a - b);
  const secs = minutes.reduce((t, m) => t + m[state][1], 0);
  if (!rates.length) return { median: null, lowest: null, minutes: 0, secs };
  const mid = rates.length >> 1;
  const median = rates.length % 2 ? rates[mid] : (rates[mid - 1] + rates[mid]) / 2;
  return { median: +median.toFixed(1), lowest: +rates[0].toFixed(1), minutes: rates.length, secs: +secs.toFixed(1) };
}
