// The bar's face pictures for pets whose faces are not rendered from a model: a plain silhouette of
// the pet's kind on a soft disc, drawn in code and encoded with cwebp. A face that already exists in
// the output (rendered from a model) is left alone, so rendered faces always win.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';

export const FACE_SIZE = 108;
const SS = 4; // samples per pixel side

export const FACE_IDS = [
  'cat-dodozir', 'dog-doberman', 'dog-rottweiler', 'dog-dalmatian', 'dog-pitbull', 'dog-bullterrier',
  'dog-jrterrier', 'dog-boxer', 'dog-pug', 'dog-toyterrier', 'dog-beagle', 'dog-labrador', 'dog-frenchie',
  'cat-sphynx', 'cat-abyssinian', 'cat-mau', 'cat-bombay', 'cat-russianblue', 'cat-bobtail', 'cat-panther',
  'cat-donskoy', 'horse-g10', 'lion-c2', 'birds-bluebirds', 'birds-backyard', 'birds-bright', 'birds-europe',
  'bats-colony', 'bfly-garden', 'bfly-rainforest', 'bfly-tails', 'bfly-electric',
];
// Dodozir's coat faces beside her own.
const DODOZIR_COATS = ['bw', 'orange', 'white', 'black'];

// ---- Shapes: each answers whether a point lies inside ----

const ellipse = (cx, cy, rx, ry, rot = 0) => {
  const c = Math.cos(rot), s = Math.sin(rot);
  return (x, y) => {
    const dx = x - cx, dy = y - cy;
    const u = (dx * c + dy * s) / rx, v = (-dx * s + dy * c) / ry;
    return u * u + v * v <= 1;
  };
};
const circle = (cx, cy, r) => ellipse(cx, cy, r, r);
const polygon = (pts) => (x, y) => {
  let inside = false;
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) {
    const [xi, yi] = pts[i], [xj, yj] = pts[j];
    if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
};
const union = (...shapes) => (x, y) => shapes.some((s) => s(x, y));
const minus = (a, b) => (x, y) => a(x, y) && !b(x, y);

function catHead() {
  return union(
    ellipse(54, 64, 31, 27),
    polygon([[26, 54], [30, 16], [54, 42]]),
    polygon([[82, 54], [78, 16], [54, 42]]),
  );
}

function dogHead() {
  return union(
    ellipse(54, 56, 25, 27),
    ellipse(54, 78, 17, 13),
    ellipse(29, 56, 10, 23, 0.35),
    ellipse(79, 56, 10, 23, -0.35),
  );
}

function horseHead() {
  return union(
    ellipse(56, 58, 17, 36, 0.32),
    ellipse(44, 88, 14, 11, 0.2),
    polygon([[58, 20], [64, 6], [68, 24]]),
    polygon([[66, 24], [76, 10], [76, 30]]),
    polygon([[66, 30], [92, 52], [92, 104], [70, 104], [62, 70]]),
  );
}

function lionHead() {
  const mane = [];
  for (let i = 0; i < 14; i++) {
    const a = (i / 14) * Math.PI * 2;
    mane.push(circle(54 + Math.cos(a) * 32, 58 + Math.sin(a) * 32, 11));
  }
  return union(circle(54, 58, 34), ...mane);
}

// The lion's face inside its mane, drawn in a lighter tone.
function lionFace() {
  return union(
    ellipse(54, 62, 20, 23),
    circle(38, 40, 7),
    circle(70, 40, 7),
  );
}

function bird() {
  return union(
    ellipse(52, 62, 26, 20, -0.2),
    circle(74, 44, 13),
    polygon([[85, 40], [98, 45], [85, 49]]),
    polygon([[30, 64], [8, 80], [14, 86], [36, 72]]),
    ellipse(46, 56, 20, 10, -0.6),
  );
}

function bat() {
  const wing = (side) => {
    const s = (x) => 54 + side * x;
    return polygon([[s(6), 50], [s(22), 30], [s(44), 28], [s(50), 44], [s(42), 50], [s(36), 62],
      [s(28), 56], [s(20), 66], [s(12), 58]]);
  };
  return union(
    ellipse(54, 58, 10, 18),
    circle(54, 38, 9),
    polygon([[46, 34], [47, 22], [52, 31]]),
    polygon([[62, 34], [61, 22], [56, 31]]),
    wing(1), wing(-1),
  );
}

function butterfly() {
  return union(
    ellipse(34, 42, 21, 17, -0.5),
    ellipse(74, 42, 21, 17, 0.5),
    ellipse(39, 72, 14, 12, 0.5),
    ellipse(69, 72, 14, 12, -0.5),
    ellipse(54, 58, 4, 24),
    polygon([[53, 36], [42, 18], [44, 17], [55, 34]]),
    polygon([[55, 36], [66, 18], [64, 17], [53, 34]]),
  );
}

// Kind of silhouette and the disc's colours (inner, outer, figure) for each id.
function look(id) {
  if (id.startsWith('cat-')) return { shape: catHead, colours: [[255, 214, 170], [226, 150, 102], [58, 40, 44]] };
  if (id.startsWith('dog-')) return { shape: dogHead, colours: [[190, 226, 255], [108, 160, 220], [34, 48, 74]] };
  if (id.startsWith('horse-')) return { shape: horseHead, colours: [[214, 238, 196], [132, 182, 120], [44, 56, 40]] };
  if (id.startsWith('lion-')) return { shape: lionHead, inner: lionFace, colours: [[255, 232, 160], [232, 172, 70], [86, 52, 22]] };
  if (id.startsWith('birds-')) return { shape: bird, colours: [[196, 240, 240], [94, 180, 196], [24, 58, 72]] };
  if (id.startsWith('bats-')) return { shape: bat, colours: [[214, 200, 252], [128, 106, 206], [34, 26, 60]] };
  return { shape: butterfly, colours: [[255, 204, 228], [222, 120, 170], [70, 28, 58]] };
}

const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t);

// RGBA pixels of one face, 108 x 108.
export function drawFace(id) {
  const { shape, inner: innerShape, colours } = look(id);
  const inside = shape();
  const within = innerShape ? innerShape() : () => false;
  const [inner, outer, figure] = colours;
  const n = FACE_SIZE;
  const px = Buffer.alloc(n * n * 4);
  for (let y = 0; y < n; y++) {
    for (let x = 0; x < n; x++) {
      let hit = 0;
      for (let sy = 0; sy < SS; sy++) {
        for (let sx = 0; sx < SS; sx++) {
          const u = x + (sx + 0.5) / SS, v = y + (sy + 0.5) / SS;
          if (within(u, v)) hit += 0.55;
          else if (inside(u, v)) hit += 1;
        }
      }
      const t = Math.min(1, Math.hypot(x + 0.5 - n * 0.4, y + 0.5 - n * 0.3) / (n * 0.8));
      const back = mix(inner, outer, t);
      const c = mix(back, figure, hit / (SS * SS));
      const o = (y * n + x) * 4;
      px[o] = Math.round(c[0]);
      px[o + 1] = Math.round(c[1]);
      px[o + 2] = Math.round(c[2]);
      px[o + 3] = 255;
    }
  }
  return px;
}

function pam(pixels, n) {
  const head = `P7\nWIDTH ${n}\nHEIGHT ${n}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n`;
  return Buffer.concat([Buffer.from(head, 'ascii'), pixels]);
}

function encode(pixels, file) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'faces-'));
  try {
    const src = path.join(tmp, 'face.pam');
    fs.writeFileSync(src, pam(pixels, FACE_SIZE));
    execFileSync('cwebp', ['-quiet', '-q', '90', '-m', '6', '-metadata', 'none', src, '-o', file]);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

// Writes "bar-<id>.webp" (and Dodozir's coat faces) into the web output folder for every face
// that is not there yet; returns the names written.
export function writeFaces(webOut) {
  fs.mkdirSync(webOut, { recursive: true });
  const names = FACE_IDS.map((id) => [id, `bar-${id}.webp`]);
  for (const coat of DODOZIR_COATS) names.push(['cat-dodozir', `bar-cat-dodozir-${coat}.webp`]);
  const written = [];
  for (const [id, name] of names) {
    const file = path.join(webOut, name);
    if (fs.existsSync(file)) continue;
    encode(drawFace(id), file);
    written.push(name);
  }
  return written;
}
