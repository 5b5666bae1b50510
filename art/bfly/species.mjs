// The twenty butterflies' pictures: each species' wing shape (forewing and hindwing outlines,
// tails) and its pattern, painted from above in the layout of model.mjs (x along the body, head
// forward; z across the span, the picture mirrored about the body).
import { split } from './model.mjs';
import { mulberry32 } from '../flock/rig.mjs';

const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const mix = (a, b, t) => a.map((k, i) => k + (b[i] - k) * t);
const sstep = (a, b, x) => { const t = Math.min(1, Math.max(0, (x - a) / (b - a))); return t * t * (3 - 2 * t); };

// Hindwings reach further back than the numbers below say (they were laid out for a steeper split).
export const deep = (x) => 1.15 * x - 0.05;

// Signed distance from p to a polygon (negative inside).
function sdPoly(P, x, z) {
  let d = Infinity, s = 1;
  for (let i = 0, j = P.length - 1; i < P.length; j = i++) {
    const [ax, az] = P[j], [bx, bz] = P[i];
    const ex = bx - ax, ez = bz - az, wx = x - ax, wz = z - az;
    const t = Math.max(0, Math.min(1, (wx * ex + wz * ez) / (ex * ex + ez * ez)));
    d = Math.min(d, Math.hypot(wx - ex * t, wz - ez * t));
    const c1 = az <= z, c2 = bz > z;
    if (c1 === c2 && ((c1 && ex * wz - ez * wx > 0) || (!c1 && ex * wz - ez * wx < 0))) s = -s;
  }
  return s * d;
}
const sdSeg = (x, z, [ax, az], [bx, bz]) => {
  const ex = bx - ax, ez = bz - az, wx = x - ax, wz = z - az;
  const t = Math.max(0, Math.min(1, (wx * ex + wz * ez) / (ex * ex + ez * ez)));
  return Math.hypot(wx - ex * t, wz - ez * t);
};

// A shape: the forewing's tip and rear corner, the hindwing's outer and rear points, its tail.
const SHAPE = {
  fore: { tip: [0.3, 0.95], torn: 0.72, round: 0.06 },
  hind: { out: [-0.28, 0.66], rear: [-0.62, 0.36], inner: -0.56, round: 0.08, scallop: 0, tail: null },
};
const shapeOf = (o = {}) => ({ fore: { ...SHAPE.fore, ...o.fore }, hind: { ...SHAPE.hind, ...o.hind }, scale: o.scale || 1 });

function outlines(sh) {
  const f = sh.fore, h = sh.hind, r = f.round;
  const t = f.torn;
  const fore = [[0.07, 0.03], [0.45 * f.tip[0] + 0.06, 0.45 * f.tip[1]], [f.tip[0] + 0.06, f.tip[1]], [split(t) + 0.02, t], [split(0.03), 0.03]];
  const hind = [[split(0.03) + 0.03, 0.03], [deep(h.out[0]) + 0.1, h.out[1] + 0.02], [deep(h.out[0]), h.out[1] + 0.04], [deep(h.rear[0]), h.rear[1] + 0.02], [deep(h.inner), 0.06]];
  return { fore, hind, rf: r, rh: h.round };
}

// The species' picture: size x size RGBA; pattern(ctx) -> colour [r, g, b] for a wing pixel.
export function paintSpecies(sp, size = 256) {
  const px = new Uint8Array(size * size * 4);
  const sh = shapeOf(sp.shape);
  const o = outlines(sh);
  const rand = mulberry32([...sp.id].reduce((a, ch) => (a * 31 + ch.charCodeAt(0)) >>> 0, 7));
  const grain = new Float32Array(size * size).map(() => rand());
  const bodyC = hex(sp.body || '#1d1712');
  for (let y = 0; y < size; y++) {
    for (let xpx = 0; xpx < size; xpx++) {
      const u = (xpx + 0.5) / size, v = (y + 0.5) / size;
      const X = 1 - 2 * v, Z = Math.abs(2 * u - 1);
      const x = X / sh.scale, z = Z / sh.scale;
      const i = 4 * (y * size + xpx);
      let c = null, a = 0;
      // the body strip: always solid
      if (Z < 0.04 && X > -0.6 && X < 0.2) {
        const band = sp.bodyBand ? (Math.sin(X * 60) > 0.4 ? hex(sp.bodyBand) : bodyC) : bodyC;
        c = mix(band, [255, 255, 255], 0.08 * grain[y * size + xpx]);
        a = 255;
      } else {
        const front = X > split(Z);
        const df = sdPoly(o.fore, x, z) - o.rf, dh = sdPoly(o.hind, x, z) - o.rh + (sh.hind.scallop ? sh.hind.scallop * Math.max(0, Math.sin(Math.atan2(z, -x) * 14)) : 0);
        let dt = Infinity;
        const T = sh.hind.tail;
        if (T) for (const tl of [].concat(T)) dt = Math.min(dt, sdSeg(x, z, [deep(tl.from[0]), tl.from[1]], [tl.to[0] * 1.05 - 0.05, tl.to[1]]) - (tl.w || 0.035));
        const inFore = front && df < 0;
        const inHind = !front && (dh < 0 || dt < 0);
        if (inFore || inHind) {
          const ctx = { x, z, fore: inFore, edge: inFore ? -df : Math.min(-dh, dt < 0 ? -dt : Infinity), tail: !inFore && dt < 0 && !(dh < 0), g: grain[y * size + xpx], o };
          ctx.r = inFore ? Math.hypot(x - 0.04, z) : Math.hypot(x + 0.06, z);
          ctx.ang = Math.atan2(inFore ? x - 0.04 : x + 0.06, z);
          c = sp.paint(ctx);
          a = 255;
          if (c.length === 4) { a = c[3]; c = c.slice(0, 3); }
        }
      }
      if (c) { px[i] = clamp8(c[0]); px[i + 1] = clamp8(c[1]); px[i + 2] = clamp8(c[2]); px[i + 3] = a; }
      else { px.set(c0(), i); }
    }
  }
  return px;
}
const clamp8 = (k) => Math.max(0, Math.min(255, Math.round(k)));
const c0 = () => [0, 0, 0, 0];

// ---- pattern helpers ----
// veins: thin dark lines fanning from the wing root
const vein = (ctx, n = 7, w = 0.012) => {
  const a = ctx.ang * n / 1.6;
  return Math.abs(a - Math.round(a)) * ctx.r * 1.6 / n < w && ctx.r > 0.12;
};
const spot = (ctx, x, z, r) => Math.hypot(ctx.x - x, ctx.z - z) < r;
const ring = (ctx, x, z) => Math.hypot(ctx.x - x, ctx.z - z);
const shade = (c, ctx, k = 0.1) => c.map((q) => q * (1 - k / 2 + k * ctx.g));
const H = hex;

// Border spots along the edge at depth d.
const edgeDots = (ctx, d0, d1, n) => ctx.edge > d0 && ctx.edge < d1 && Math.abs(Math.sin(ctx.ang * n)) > 0.55;

export const GROUPS = [
  { pack: 'bfly-garden', name: 'Garden Classics', species: [
    ['monarch', 'Monarch', { shape: { fore: { tip: [0.32, 0.96] } }, paint: (c) => {
      if (c.edge < 0.09) return shade(edgeDots(c, 0.025, 0.06, 22) ? H('#fff8e8') : H('#15110d'), c);
      if (c.fore && c.x > 0.08 && c.z > 0.62 && c.edge < 0.22) return Math.sin(c.z * 40) > 0.3 && c.edge > 0.1 ? H('#ffc46b') : H('#15110d');
      if (vein(c, 8, 0.014)) return H('#15110d');
      return shade(mix(H('#ff8a1c'), H('#e25d05'), c.r), c);
    } }],
    ['swallowtail', 'Eastern Tiger Swallowtail', { shape: { fore: { tip: [0.34, 0.98], torn: 0.68 }, hind: { rear: [-0.66, 0.3], scallop: 0.02, tail: { from: [-0.58, 0.32], to: [-0.86, 0.36], w: 0.03 } } }, paint: (c) => {
      if (c.tail) return H('#15110d');
      if (c.edge < 0.08) return edgeDots(c, 0.02, 0.05, 18) ? H('#ffe14a') : H('#15110d');
      if (!c.fore && c.edge < 0.14 && Math.abs(Math.sin(c.ang * 9)) > 0.6) return c.x < -0.5 ? H('#ff8a3a') : H('#4a7bff');
      const s = c.x + 0.3 * c.z;
      if ([0.28, 0.15, 0.02, -0.12].some((k) => Math.abs(s - k) < 0.028 + 0.01 * (k > 0.2)) && c.z < 0.85) return H('#15110d');
      if (vein(c, 8, 0.008)) return H('#3a2a10');
      return shade(H('#ffd83a'), c);
    } }],
    ['redadmiral', 'Red Admiral', { shape: { fore: { tip: [0.3, 0.93], torn: 0.7 }, hind: { scallop: 0.015 } }, paint: (c) => {
      if (c.edge < 0.02) return H('#e8e4dc');
      if (c.fore) {
        if (c.z > 0.6 && c.x > 0.05 && [[0.18, 0.78], [0.1, 0.86], [0.22, 0.88], [0.05, 0.7]].some(([x, z]) => spot(c, x, z, 0.035))) return H('#ffffff');
        const band = Math.abs((c.x - 0.02) * 0.9 + (c.z - 0.45) * -0.55) < 0.06 && c.z > 0.2 && c.z < 0.72;
        if (band) return shade(H('#ff3a22'), c);
        return shade(H('#1a1512'), c);
      }
      if (c.edge < 0.07) return edgeDots(c, 0.025, 0.05, 16) ? H('#1a1512') : shade(H('#ff3a22'), c);
      return shade(H('#2a221c'), c);
    } }],
    ['peacock', 'European Peacock', { shape: { fore: { tip: [0.3, 0.94] }, hind: { scallop: 0.02, out: [-0.26, 0.64] } }, paint: (c) => {
      const eye = (x, z, r) => {
        const d = ring(c, x, z) / r;
        if (d > 1) return null;
        if (d < 0.28) return H('#12204a');
        if (d < 0.55) return mix(H('#3a7fff'), H('#9fd8ff'), c.g);
        if (d < 0.75) return H('#1a1412');
        return H('#ffe07a');
      };
      const e = c.fore ? eye(0.16, 0.74, 0.17) : eye(-0.38, 0.46, 0.17);
      if (e) return e;
      if (c.edge < 0.05) return H('#4a342a');
      if (c.fore && c.z > 0.3 && c.z < 0.55 && c.x > 0.12 && c.x < 0.3 && Math.sin(c.z * 50) > 0.2) return H('#15110d');
      return shade(mix(H('#c8301e'), H('#8a1f16'), c.r * 0.6), c);
    } }],
    ['commonblue', 'Common Blue', { shape: { scale: 0.78, fore: { tip: [0.3, 0.92], torn: 0.7 }, hind: { out: [-0.27, 0.6], rear: [-0.56, 0.38] } }, paint: (c) => {
      if (c.edge < 0.035) return H('#ffffff');
      if (c.edge < 0.055) return H('#2a2a3a');
      if (!c.fore && c.edge < 0.11 && edgeDots(c, 0.06, 0.1, 14)) return H('#2a2a3a');
      return shade(mix(H('#7a8cff'), H('#9fb0ff'), c.r), c, 0.14);
    } }],
  ] },
  { pack: 'bfly-electric', name: 'Electric Blues & Reds', species: [
    ['ulysses', 'Ulysses Swallowtail', { shape: { fore: { tip: [0.34, 0.98], torn: 0.72 }, hind: { scallop: 0.025, tail: { from: [-0.56, 0.34], to: [-0.78, 0.38], w: 0.035 } } }, paint: (c) => {
      if (c.tail) return H('#0d0f14');
      const blue = c.fore ? c.r > 0.16 && c.r < 0.62 && c.edge > 0.12 : c.r > 0.08 && c.r < 0.5 && c.edge > 0.1;
      if (blue) return shade(mix(H('#1fa8ff'), H('#0a5fd8'), Math.min(1, c.r * 1.6)), c, 0.2);
      return shade(H('#0d0f14'), c);
    } }],
    ['malachite', 'Malachite', { shape: { fore: { tip: [0.36, 0.95], torn: 0.68 }, hind: { rear: [-0.66, 0.34], scallop: 0.02, tail: { from: [-0.58, 0.36], to: [-0.7, 0.4], w: 0.03 } } }, paint: (c) => {
      if (c.edge < 0.06 || c.tail) return shade(H('#3a2616'), c);
      if (c.fore && c.z > 0.55 && c.x > 0.08 && Math.sin(c.x * 30 + c.z * 12) > 0.55) return H('#7dffa0');
      if (c.fore ? c.z < 0.55 && Math.abs(c.x - 0.02 - 0.1 * c.z) < 0.12 : c.r < 0.42) return shade(mix(H('#5dff8a'), H('#3ac870'), c.g), c);
      if (vein(c, 8, 0.01)) return H('#3a2616');
      return shade(H('#4a3220'), c);
    } }],
    ['bluepansy', 'Blue Pansy', { shape: { fore: { tip: [0.3, 0.94] }, hind: { out: [-0.26, 0.66], rear: [-0.6, 0.4] } }, paint: (c) => {
      if (!c.fore) {
        const d = ring(c, -0.3, 0.3);
        if (d < 0.05) return H('#15110d');
        if (d < 0.08) return H('#ff8a3a');
        if (c.edge > 0.06 && c.r < 0.55) return shade(mix(H('#3a7bff'), H('#1a3fbf'), c.r), c, 0.2);
      } else {
        if (spot(c, 0.12, 0.7, 0.05)) return H('#ff8a3a');
        if (c.z > 0.5 && c.x > 0.15 && Math.sin(c.z * 35) > 0.6) return H('#ffffff');
      }
      if (c.edge < 0.03) return H('#7a6a5a');
      return shade(H('#15130f'), c);
    } }],
    ['clipper', 'Clipper', { shape: { fore: { tip: [0.32, 0.96], torn: 0.74 }, hind: { out: [-0.28, 0.7], rear: [-0.6, 0.42], scallop: 0.02 } }, paint: (c) => {
      if (c.fore && c.z > 0.35 && [[0.2, 0.5], [0.12, 0.62], [0.04, 0.72], [0.22, 0.75], [0.15, 0.86], [0.0, 0.48]].some(([x, z]) => spot(c, x, z, 0.06))) return H('#ffffff');
      if (!c.fore && c.edge > 0.12 && c.edge < 0.17) return H('#ffffff');
      if (vein(c, 9, 0.008)) return H('#0f1a16');
      if (c.edge < 0.1) return shade(H('#1a2a26'), c);
      return shade(mix(H('#3fc8a0'), H('#2a8fb0'), c.r), c, 0.2);
    } }],
    ['crimsonrose', 'Crimson Rose', { shape: { fore: { tip: [0.34, 0.92], torn: 0.62 }, hind: { rear: [-0.66, 0.3], tail: { from: [-0.56, 0.3], to: [-0.84, 0.28], w: 0.04 } } }, paint: (c) => {
      if (c.tail) return c.x < -0.76 ? H('#ff2b4a') : H('#121014');
      if (c.fore) return c.x > 0.02 && c.x < 0.2 && c.z > 0.25 && c.z < 0.6 ? H('#ffffff') : shade(H('#121014'), c);
      if (c.edge < 0.16 && c.edge > 0.04 && Math.abs(Math.sin(c.ang * 7)) > 0.45) return H('#ff2b4a');
      if (c.r < 0.45 && c.x > -0.36 && c.z < 0.5) return H('#ffffff');
      return shade(H('#121014'), c);
    } }],
  ] },
  { pack: 'bfly-rainforest', name: 'Rainforest Jewels', species: [
    ['bluemorpho', 'Blue Morpho', { shape: { fore: { tip: [0.3, 0.98], torn: 0.76 }, hind: { out: [-0.3, 0.72], rear: [-0.66, 0.4], scallop: 0.015 } }, paint: (c) => {
      if (c.edge < 0.08) return edgeDots(c, 0.03, 0.06, 16) ? H('#ffffff') : H('#0c0d14');
      if (c.fore && c.x > 0.12 && c.z > 0.7) return H('#0c0d14');
      return shade(mix(H('#2ab0ff'), H('#1050e0'), Math.min(1, c.r * 1.5)), c, 0.16);
    } }],
    ['rajah', 'Rajah Brooke\'s Birdwing', { body: '#15110d', shape: { fore: { tip: [0.42, 1.0], torn: 0.6, round: 0.03 }, hind: { out: [-0.24, 0.6], rear: [-0.52, 0.36] } }, paint: (c) => {
      if (c.fore && c.z > 0.18 && c.z < 0.9 && Math.abs(c.x - 0.08 + 0.12 * c.z) < 0.07 && Math.sin(c.z * 34) > -0.3) return shade(H('#3dff7a'), c, 0.25);
      if (!c.fore && c.edge > 0.03 && c.edge < 0.12 && Math.sin(c.ang * 12) > -0.2 && c.z > 0.2) return shade(H('#3dff7a'), c, 0.25);
      return shade(H('#0f0d0c'), c);
    } }],
    ['cairns', 'Cairns Birdwing', { bodyBand: '#ffe23a', shape: { fore: { tip: [0.4, 0.98], torn: 0.6, round: 0.04 }, hind: { out: [-0.24, 0.6], rear: [-0.5, 0.38] } }, paint: (c) => {
      if (c.fore) return c.x > 0.1 + 0.12 * c.z && c.z < 0.85 || (c.x < 0.02 && c.z < 0.5 && c.z > 0.1) ? shade(H('#3aff5a'), c, 0.2) : shade(H('#0f0d0c'), c);
      if (c.edge < 0.04) return H('#0f0d0c');
      if (c.edge < 0.14 && Math.abs(Math.sin(c.ang * 6)) > 0.7) return H('#0f0d0c');
      return shade(mix(H('#5aff5a'), H('#c8ff3a'), c.r), c, 0.2);
    } }],
    ['sunsetmoth', 'Madagascan Sunset Moth', { body: '#101410', shape: { fore: { tip: [0.36, 0.92], torn: 0.62 }, hind: { out: [-0.22, 0.6], rear: [-0.58, 0.34], scallop: 0.03, tail: [{ from: [-0.52, 0.3], to: [-0.8, 0.3], w: 0.025 }, { from: [-0.5, 0.4], to: [-0.72, 0.5], w: 0.02 }] } }, paint: (c) => {
      if (c.tail) return c.x < -0.7 ? H('#ffffff') : H('#101410');
      if (c.fore) return Math.sin(c.z * 26 + c.x * 8) > 0.45 ? shade(H('#3dffb0'), c, 0.3) : shade(H('#101410'), c);
      if (c.edge < 0.04) return H('#ffffff');
      const k = c.r;
      if (k < 0.22) return shade(H('#3dffb0'), c);
      if (k < 0.34) return shade(H('#ff7a1a'), c);
      if (k < 0.44) return shade(H('#ff3ad0'), c);
      if (k < 0.52) return H('#3a7bff');
      return shade(H('#101410'), c);
    } }],
    ['postman', 'Postman', { shape: { fore: { tip: [0.26, 0.96], torn: 0.5, round: 0.04 }, hind: { out: [-0.16, 0.62], rear: [-0.42, 0.36], inner: -0.42 } }, paint: (c) => {
      if (c.fore && c.z > 0.32 && c.z < 0.78 && Math.abs(c.x - 0.1 + 0.1 * c.z) < 0.08) return shade(H('#ff2a2a'), c, 0.2);
      if (!c.fore && c.x > -0.18 && c.x < -0.1 && c.z > 0.1 && c.edge > 0.03) return H('#ffe68a');
      if (c.edge < 0.02) return H('#ffffff');
      return shade(H('#141012'), c);
    } }],
  ] },
  { pack: 'bfly-tails', name: 'Tails & Tricks', species: [
    ['zebraswallow', 'Zebra Swallowtail', { shape: { fore: { tip: [0.38, 0.96], torn: 0.64, round: 0.04 }, hind: { out: [-0.26, 0.56], rear: [-0.62, 0.26], tail: { from: [-0.58, 0.25], to: [-0.98, 0.3], w: 0.028 } } }, paint: (c) => {
      if (c.tail) return c.x < -0.9 ? H('#ffffff') : H('#15110d');
      if (!c.fore && spot(c, -0.56, 0.16, 0.04)) return H('#ff3a2a');
      const s = c.x + 0.36 * c.z;
      if (c.fore && [0.34, 0.24, 0.14, 0.04, -0.06].some((k) => Math.abs(s - k) < 0.025)) return H('#15110d');
      if (!c.fore && Math.abs(c.x + 0.2 - 0.35 * c.z) < 0.03) return H('#15110d');
      if (c.edge < 0.05) return H('#15110d');
      return shade(H('#f2f8f0'), c, 0.06);
    } }],
    ['emeraldswallow', 'Emerald Swallowtail', { shape: { fore: { tip: [0.34, 0.96], torn: 0.72 }, hind: { scallop: 0.03, tail: { from: [-0.56, 0.34], to: [-0.82, 0.36], w: 0.04 } } }, paint: (c) => {
      if (c.tail) return H('#0d120f');
      if (c.fore ? c.z > 0.3 && c.z < 0.68 && Math.abs(c.x - 0.06) < 0.14 : c.z > 0.22 && c.z < 0.56 && c.x > -0.5) return shade(H('#2dff9a'), c, 0.3);
      if (!c.fore && c.edge < 0.1 && c.edge > 0.05 && Math.sin(c.ang * 9) > 0.5) return H('#7fbfff');
      return shade(mix(H('#14201a'), H('#1e3a2a'), c.g), c);
    } }],
    ['glasswing', 'Glasswing', { body: '#2a1a12', shape: { fore: { tip: [0.36, 0.98], torn: 0.66, round: 0.04 }, hind: { out: [-0.24, 0.62], rear: [-0.56, 0.36] } }, paint: (c) => {
      if (c.edge < 0.04) return H('#3a2214');
      if (c.fore && c.x > 0.1 && c.x < 0.26 && c.z > 0.62 && c.z < 0.82) return H('#ffffff');
      if (vein(c, 7, 0.009)) return H('#4a2a18');
      // the clear panels: flat grey, no colour (the page turns these see-through)
      return [120, 120, 120];
    } }],
    ['oakleaf', 'Orange Oakleaf', { shape: { fore: { tip: [0.44, 0.95], torn: 0.66, round: 0.02 }, hind: { out: [-0.24, 0.6], rear: [-0.6, 0.28], tail: { from: [-0.5, 0.22], to: [-0.74, 0.14], w: 0.03 } } }, paint: (c) => {
      if (c.tail) return H('#2a3a8a');
      if (c.fore && c.x + 0.2 * c.z > 0.2 && c.z > 0.45) return c.z > 0.6 && c.z < 0.68 ? H('#ffffff') : shade(H('#111013'), c);
      if (c.fore && c.z > 0.32 && c.x + 0.2 * c.z > 0.05) return shade(H('#ff8a1a'), c, 0.2);
      if (c.edge < 0.03) return H('#111013');
      return shade(mix(H('#2a5aff'), H('#1a2a7a'), c.r * 1.4), c, 0.2);
    } }],
    ['dragontail', 'Green Dragontail', { shape: { scale: 0.82, fore: { tip: [0.4, 0.9], torn: 0.56, round: 0.03 }, hind: { out: [-0.2, 0.42], rear: [-0.42, 0.2], inner: -0.38, tail: { from: [-0.38, 0.16], to: [-1.05, 0.22], w: 0.03 } } }, paint: (c) => {
      if (c.tail) return c.x < -0.9 ? H('#ffffff') : H('#15130f');
      const clear = c.fore ? Math.abs(c.x + 0.05 * c.z - 0.12) < 0.07 && c.z > 0.2 : c.x > -0.3 && c.x < -0.16;
      if (clear && c.edge > 0.03) return [210, 235, 220, 150];
      if (c.fore && Math.abs(c.x - 0.02 - 0.05 * c.z) < 0.03 && c.z > 0.15) return H('#7dffc8');
      return shade(H('#15130f'), c);
    } }],
  ] },
];

// id -> {id, name, pack, paint, shape, body, bodyBand}
export const SPECIES = new Map(GROUPS.flatMap((g) => g.species.map(([id, name, o]) => [id, { id, name, pack: g.pack, ...o }])));
