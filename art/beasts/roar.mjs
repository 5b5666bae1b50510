// The lion's roar, made in code: a low growl that swells and falls (a falling fundamental with its
// harmonics through two broad formants, breath noise and a slow tremor), written as a WAV and
// encoded to AAC in an MP4 by Debian's ffmpeg, with nothing in the file that changes between runs.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';

const RATE = 44100;

// Seeded noise: the same samples every run.
function noise(seed) {
  let s = seed >>> 0;
  return () => { s = (Math.imul(s, 1664525) + 1013904223) >>> 0; return s / 2147483648 - 1; };
}

export function roarSamples(len = 1.8) {
  const n = Math.round(len * RATE);
  const out = new Float32Array(n);
  const rnd = noise(7);
  let ph = 0, lp = 0, bp1 = 0, bp2 = 0;
  for (let i = 0; i < n; i++) {
    const t = i / RATE;
    const u = t / len;
    const env = Math.min(1, t / 0.18) ** 1.5 * Math.pow(1 - u, 1.4) * (1 + 0.25 * Math.sin(2 * Math.PI * 5.5 * t) * u);
    const f0 = 150 - 70 * u + 8 * Math.sin(2 * Math.PI * 3 * t);
    ph += (2 * Math.PI * f0) / RATE;
    let voice = 0;
    for (let h = 1; h <= 14; h++) {
      const f = f0 * h;
      // two broad formants near 400 and 1000 Hz
      const g = Math.exp(-(((f - 420) / 260) ** 2)) + 0.6 * Math.exp(-(((f - 1000) / 380) ** 2)) + 0.15 / h;
      voice += (g * Math.sin(h * ph + h * h * 0.3)) / Math.sqrt(h);
    }
    const r = rnd();
    lp += 0.08 * (r - lp);
    bp1 += 0.35 * (lp - bp1);
    bp2 += 0.2 * (r - bp2);
    const breath = 0.9 * bp1 + 0.25 * (bp2 - bp1);
    out[i] = Math.tanh(1.6 * env * (0.55 * voice + 0.6 * breath * (0.4 + u)));
  }
  return out;
}

function wav(samples) {
  const b = Buffer.alloc(44 + samples.length * 2);
  b.write('RIFF', 0); b.writeUInt32LE(36 + samples.length * 2, 4); b.write('WAVE', 8);
  b.write('fmt ', 12); b.writeUInt32LE(16, 16); b.writeUInt16LE(1, 20); b.writeUInt16LE(1, 22);
  b.writeUInt32LE(RATE, 24); b.writeUInt32LE(RATE * 2, 28); b.writeUInt16LE(2, 32); b.writeUInt16LE(16, 34);
  b.write('data', 36); b.writeUInt32LE(samples.length * 2, 40);
  samples.forEach((x, i) => b.writeInt16LE(Math.round(Math.max(-1, Math.min(1, x)) * 32000), 44 + 2 * i));
  return b;
}

// Writes roar.m4a to `file`.
export function writeRoar(file) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'wf-roar-'));
  try {
    const src = path.join(tmp, 'roar.wav');
    fs.writeFileSync(src, wav(roarSamples()));
    execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', src, '-c:a', 'aac', '-b:a', '96k', '-map_metadata', '-1',
      '-fflags', '+bitexact', '-flags:a', '+bitexact', '-movflags', '+faststart', path.join(tmp, 'roar.m4a')]);
    fs.copyFileSync(path.join(tmp, 'roar.m4a'), file);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}
