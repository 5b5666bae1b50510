// Pictures: a plain RGBA8 PNG encoder (deterministic: fixed filter and deflate level) and WebP
// through Debian's cwebp with fixed settings.
import zlib from 'node:zlib';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';

const CRC = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (let i = 0; i < buf.length; i++) c = CRC[(c ^ buf[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4); crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}

// rgba: Uint8Array of w*h*4.
export function encodePng(w, h, rgba) {
  const raw = Buffer.alloc((w * 4 + 1) * h);
  for (let y = 0; y < h; y++) {
    raw[y * (w * 4 + 1)] = 0;
    Buffer.from(rgba.buffer, rgba.byteOffset + y * w * 4, w * 4).copy(raw, y * (w * 4 + 1) + 1);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0); ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8; ihdr[9] = 6; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw, { level: 6 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

let tmpDir;
// WebP from RGBA pixels; `lossless` for maps whose values matter (normal maps), else quality q.
export function encodeWebp(w, h, rgba, { q = 90, lossless = false } = {}) {
  return webpFromPng(encodePng(w, h, rgba), { q, lossless });
}

export function webpFromPng(png, { q = 90, lossless = false } = {}) {
  tmpDir ??= fs.mkdtempSync(path.join(os.tmpdir(), 'wf-art-'));
  const src = path.join(tmpDir, `in-${process.pid}.png`), dst = path.join(tmpDir, `out-${process.pid}.webp`);
  fs.writeFileSync(src, png);
  const args = lossless ? ['-lossless', '-z', '6', '-exact'] : ['-q', String(q), '-m', '4', '-alpha_q', '100', '-sharp_yuv'];
  execFileSync('cwebp', ['-quiet', ...args, src, '-o', dst]);
  const out = fs.readFileSync(dst);
  fs.rmSync(src); fs.rmSync(dst);
  return out;
}

// Half the size in each direction, each pixel the mean of the four it covers (w and h even).
export function halve(w, h, rgba) {
  const out = new Uint8Array((w / 2) * (h / 2) * 4);
  for (let y = 0; y < h / 2; y++) {
    for (let x = 0; x < w / 2; x++) {
      for (let c = 0; c < 4; c++) {
        const at = (yy, xx) => rgba[4 * ((2 * y + yy) * w + 2 * x + xx) + c];
        out[4 * (y * (w / 2) + x) + c] = (at(0, 0) + at(0, 1) + at(1, 0) + at(1, 1) + 2) >> 2;
      }
    }
  }
  return out;
}
