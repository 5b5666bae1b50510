// The tray mask (a seated dog facing a seated cat, in silhouette) and the window icon, drawn from a
// few plain shapes. Both are raw RGBA, rows top to bottom, which the program reads from its embedded
// table as they are.
import fs from 'node:fs';
import path from 'node:path';

export const MASK_W = 84;
export const MASK_H = 72;
export const ICON_SIZE = 64;
const SUPER = 4;  // samples per pixel side

function ellipse(cx, cy, rx, ry, deg = 0) {
  const a = (deg * Math.PI) / 180, c = Math.cos(a), s = Math.sin(a);
  return (x, y) => {
    const dx = x - cx, dy = y - cy;
    const u = dx * c + dy * s, v = -dx * s + dy * c;
    return (u * u) / (rx * rx) + (v * v) / (ry * ry) <= 1;
  };
}

function capsule(x1, y1, x2, y2, r) {
  const ex = x2 - x1, ey = y2 - y1, len2 = ex * ex + ey * ey;
  return (x, y) => {
    const t = Math.max(0, Math.min(1, ((x - x1) * ex + (y - y1) * ey) / len2));
    const dx = x - (x1 + t * ex), dy = y - (y1 + t * ey);
    return dx * dx + dy * dy <= r * r;
  };
}

function triangle(ax, ay, bx, by, cx, cy) {
  const side = (px, py, qx, qy, x, y) => (qx - px) * (y - py) - (qy - py) * (x - px);
  return (x, y) => {
    const d1 = side(ax, ay, bx, by, x, y), d2 = side(bx, by, cx, cy, x, y), d3 = side(cx, cy, ax, ay, x, y);
    return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
  };
}

// In design units; fitted to the mask afterwards so the figures touch all four edges.
const DOG = [
  ellipse(15, 58, 12, 13),            // haunch
  ellipse(23, 45, 9.5, 17, 18),       // chest and back, leaning forward
  capsule(28, 50, 29.5, 70, 3.2),     // near front leg
  capsule(24.5, 52, 25.5, 70, 2.8),   // far front leg
  ellipse(31.5, 69.6, 4.6, 2.4),      // front paws
  ellipse(18, 69.6, 8, 2.4),          // hind foot
  capsule(25, 36, 30, 20, 6.2),       // neck
  ellipse(31, 13, 8.2, 7.4),          // skull
  capsule(33, 15.5, 43, 17.5, 3.9),   // muzzle
  ellipse(44, 16, 2.2, 2),            // nose
  ellipse(23.6, 17, 3.4, 8.4, 28),    // drooping ear
  capsule(7, 64, 1.5, 57, 2.6),       // tail on the floor
  capsule(1.5, 57, 0, 50, 2.2),
];

const CAT = [
  ellipse(71, 59, 10.5, 11.5),        // haunch
  ellipse(64, 49, 7.5, 14, -14),      // body, leaning forward
  capsule(58.5, 50, 57.5, 70, 2.4),   // near front leg
  capsule(61.5, 52, 61, 70, 2.2),     // far front leg
  ellipse(56.5, 69.6, 3.6, 2.2),      // front paws
  ellipse(68, 69.6, 6.5, 2.2),        // hind foot
  capsule(62.5, 42, 59.5, 33, 5.2),   // neck
  ellipse(57.5, 30, 8, 6.6),          // head
  ellipse(51, 32.5, 3.2, 2.8),        // muzzle
  triangle(50.2, 28.5, 51, 16.5, 57, 24.5),  // ear towards the dog
  triangle(59, 24, 64, 17, 65.2, 28),        // far ear
  capsule(79, 68, 85, 62, 2.2),       // tail curling up at the back
  capsule(85, 62, 85.5, 53, 2),
  capsule(85.5, 53, 83, 48, 1.8),
];

const SHAPES = [...DOG, ...CAT];

function inside(x, y) {
  for (const s of SHAPES) if (s(x, y)) return true;
  return false;
}

// The design's extent, found by sampling, so the fitted figures reach every edge of the picture.
function extent() {
  let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
  for (let y = -10; y <= 90; y += 0.05) {
    for (let x = -10; x <= 100; x += 0.25) {
      if (!inside(x, y)) continue;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
  }
  return { x0, x1, y0, y1 };
}

// Coverage of the figures, 0..1 per pixel, with the design extent mapped onto the rectangle
// [left, left + w) x [top, top + h) of a picture `width` x `height`.
function coverage(width, height, left, top, w, h) {
  const e = extent();
  const sx = (e.x1 - e.x0) / w, sy = (e.y1 - e.y0) / h;
  const out = new Float64Array(width * height);
  for (let py = 0; py < height; py++) {
    for (let px = 0; px < width; px++) {
      let hits = 0;
      for (let j = 0; j < SUPER; j++) {
        for (let i = 0; i < SUPER; i++) {
          const x = e.x0 + (px - left + (i + 0.5) / SUPER) * sx;
          const y = e.y0 + (py - top + (j + 0.5) / SUPER) * sy;
          if (inside(x, y)) hits++;
        }
      }
      out[py * width + px] = hits / (SUPER * SUPER);
    }
  }
  return out;
}

export function trayMask() {
  const cov = coverage(MASK_W, MASK_H, 0, 0, MASK_W, MASK_H);
  const px = Buffer.alloc(MASK_W * MASK_H * 4);
  for (let i = 0; i < cov.length; i++) px[i * 4 + 3] = Math.round(cov[i] * 255);
  return px;
}

// White figures on a moss-green rounded square.
export function windowIcon() {
  const n = ICON_SIZE, pad = 9, radius = 12;
  const figW = n - 2 * pad, figH = Math.round((figW * MASK_H) / MASK_W);
  const cov = coverage(n, n, pad, Math.round((n - figH) / 2) + 2, figW, figH);
  const px = Buffer.alloc(n * n * 4);
  for (let y = 0; y < n; y++) {
    for (let x = 0; x < n; x++) {
      const cx = Math.max(radius, Math.min(n - radius, x + 0.5));
      const cy = Math.max(radius, Math.min(n - radius, y + 0.5));
      const d = Math.hypot(x + 0.5 - cx, y + 0.5 - cy);
      const bg = Math.max(0, Math.min(1, radius + 0.5 - d));
      const f = cov[y * n + x];
      const i = (y * n + x) * 4;
      px[i] = Math.round(0x3f * (1 - f) + 255 * f);
      px[i + 1] = Math.round(0x6e * (1 - f) + 255 * f);
      px[i + 2] = Math.round(0x3a * (1 - f) + 255 * f);
      px[i + 3] = Math.round(bg * 255);
    }
  }
  return px;
}

export function generateTray(webOut) {
  const dir = path.join(webOut, 'icons');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'tray-mask.rgba'), trayMask());
  fs.writeFileSync(path.join(dir, `icon-${ICON_SIZE}.rgba`), windowIcon());
}
