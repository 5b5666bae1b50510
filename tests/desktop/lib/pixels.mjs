// Reading the screen of a virtual display: a screenshot as raw pixels, the box of the pixels that
// pass a test, the pet menu's capsule above a pet, and the window the pointer is over.
import { execFileSync } from 'node:child_process';

// A screenshot as raw pixels: { w, h, at(x, y) -> [r, g, b] }.
export function pixelsOf(png, w, h) {
  const raw = execFileSync('convert', [png, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 28 });
  return { w, h, at: (px, py) => { const i = (py * w + px) * 3; return [raw[i], raw[i + 1], raw[i + 2]]; } };
}

// The box of pixels that pass `keep` inside a region; null when there are none.
export function boxWhere(pic, keep, { x0 = 0, y0 = 0, x1 = pic.w - 1, y1 = pic.h - 1 } = {}) {
  let box = null;
  for (let py = Math.max(0, y0); py <= Math.min(pic.h - 1, y1); py++) {
    for (let px = Math.max(0, x0); px <= Math.min(pic.w - 1, x1); px++) {
      if (!keep(pic.at(px, py))) continue;
      if (!box) box = { left: px, right: px, top: py, bottom: py, count: 0 };
      box.left = Math.min(box.left, px);
      box.right = Math.max(box.right, px);
      box.top = Math.min(box.top, py);
      box.bottom = Math.max(box.bottom, py);
      box.count++;
    }
  }
  return box;
}

// The window the X server gives the pointer to (the root when the stage lets it through).
export async function windowUnderPointer(x) {
  return Number(/WINDOW=(\d+)/.exec(await x.xdotool('getmouselocation', '--shell'))[1]);
}

// Pixels unlike the bare desktop's colour (its top-left corner's).
export const unlike = (bg) => ([r, g, b]) => Math.abs(r - bg[0]) + Math.abs(g - bg[1]) + Math.abs(b - bg[2]) > 30;
// The capsule's light glass: well brighter than the desktop below it.
export const glassOver = (bg) => ([r, g, b]) => r > bg[0] + 35 && g > bg[1] + 35 && b > bg[2] + 35;

// The capsule: rows of light glass above the pet's head, near her (its name label's few light text
// pixels above it are not glass rows); lastInk: the dark icon pixels of its last item, few for
// More's three dots and many for the second view's box, whatever part of a pixel it stands on.
export function capsuleAbove(pic, her) {
  const light = glassOver(pic.at(0, 0));
  let box = null;
  for (let py = 0; py <= her.top - 2; py++) {
    const row = boxWhere(pic, light, { x0: her.cx - 250, x1: her.cx + 250, y0: py, y1: py });
    if (!row || row.count < 60 || row.count < 0.7 * (row.right - row.left + 1)) continue;
    box = box ? { ...box, left: Math.min(box.left, row.left), right: Math.max(box.right, row.right), bottom: py }
      : { left: row.left, right: row.right, top: py, bottom: py };
  }
  if (!box || box.right - box.left < 40 || box.bottom - box.top < 14 || box.bottom - box.top > 40) return null;
  let lastInk = 0;
  for (let py = box.top; py <= box.bottom; py++) {
    for (let px = box.right - 2 - 24; px <= box.right - 2; px++) {
      const [r, g, b] = pic.at(px, py);
      if (r + g + b < 3 * 90) lastInk++;
    }
  }
  return { ...box, lastInk };
}
