// The twenty birds of the four bird packs: each a painter's recipe of colours and markings laid
// onto the shared bird's body and wing pictures.
import { bodyPoint, bodyLine, ATLAS, EYE } from './model.mjs';
import { mulberry32 } from '../flock/rig.mjs';

export const PACKS = [
  { pack: 'birds-backyard', name: 'Backyard America', birds: [['americanrobin', 'American Robin'], ['americangoldfinch', 'American Goldfinch'], ['housefinch', 'House Finch'], ['blackcappedchickadee', 'Black-capped Chickadee'], ['yellowwarbler', 'Yellow Warbler']] },
  { pack: 'birds-bluebirds', name: 'Bluebirds & Buntings', birds: [['birdflat', 'Eastern Bluebird'], ['westernbluebird', 'Western Bluebird'], ['mountainbluebird', 'Mountain Bluebird'], ['indigobunting', 'Indigo Bunting'], ['paintedbunting', 'Painted Bunting']] },
  { pack: 'birds-bright', name: 'Bright Colours', birds: [['scarlettanager', 'Scarlet Tanager'], ['baltimoreoriole', 'Baltimore Oriole'], ['redwingedblackbird', 'Red-winged Blackbird'], ['rosebreastedgrosbeak', 'Rose-breasted Grosbeak'], ['westerntanager', 'Western Tanager']] },
  { pack: 'birds-europe', name: 'European Garden', birds: [['europeanrobin', 'European Robin'], ['bluetit', 'Blue Tit'], ['goldcrest', 'Goldcrest'], ['europeanstarling', 'European Starling'], ['songthrush', 'Song Thrush']] },
];

const HEX = new Map();
const hex = (h) => {
  if (!HEX.has(h)) HEX.set(h, [parseInt(h.slice(1, 3), 16), parseInt(h.slice(3, 5), 16), parseInt(h.slice(5, 7), 16)]);
  return HEX.get(h);
};
const clamp01 = (x) => Math.min(1, Math.max(0, x));
const edge = (x, a, w = 0.04) => clamp01((x - a) / w + 0.5);
const band = (x, a, b, w = 0.04) => edge(x, a, w) * (1 - edge(x, b, w));

// Where a point of the body lies: q.top (1 on the back, -1 on the belly), q.side, q.v (rump 0 to
// beak 1), q.p (the point), q.eye (distance to the nearer eye), q.head (1 on the head).
const belly = (q, from = -0.15) => edge(-q.top, -from, 0.25);
const back = (q, from = 0.1) => edge(q.top, from, 0.25);
const head = (q) => edge(q.v, 0.77, 0.04);
const crown = (q) => head(q) * edge(q.top, 0.45, 0.2);
const throat = (q) => band(q.v, 0.68, 0.92, 0.05) * belly(q, -0.35);
const breast = (q) => band(q.v, 0.5, 0.74, 0.06) * belly(q, -0.05);
const lowBelly = (q) => band(q.v, 0.12, 0.52, 0.08) * belly(q, 0.0);
const rump = (q) => band(q.v, 0.02, 0.22, 0.06) * back(q, 0.2);
const undertail = (q) => (1 - edge(q.v, 0.18, 0.06)) * belly(q, 0.1);
const eyeRing = (q, r = 0.034, w = 0.012) => band(q.eye, r - w, r + w, 0.008);
const eyeLine = (q, w = 0.025) => head(q) * (1 - edge(Math.abs(q.p[1] - EYE[1] - (q.p[2] - EYE[2]) * 0.15), w, 0.012));

// Recipes: body: [[colour, where(q)], ...] painted in order over base; wing: colours of the
// wing's parts; tail; beak; legs.
const R = {
  americanrobin: { base: '#5c5650', body: [['#c2582a', (q) => belly(q, 0.05) * band(q.v, 0.25, 0.74, 0.08)], ['#ebe4d8', undertail], ['#2b2826', head], ['#f2eee6', (q) => throat(q) * 0.8], ['#f2eee6', (q) => eyeRing(q, 0.036, 0.008) * (q.p[1] > EYE[1] + 0.01 || q.p[1] < EYE[1] - 0.01 ? 1 : 0)]], wing: { coverts: '#59534d', secondaries: '#4f4a45', primaries: '#3c3835', edge: '#6e6862' }, tail: { base: '#2e2a28', outer: '#2e2a28' }, beak: '#d9a21e', legs: '#4b3b31' },
  americangoldfinch: { base: '#f1cf1a', body: [['#f6f0da', undertail], ['#161616', (q) => crown(q) * edge(q.v, 0.86, 0.04)]], wing: { coverts: '#1b1b1b', secondaries: '#1b1b1b', primaries: '#141414', bars: ['#f2efe6'], edge: '#e8e4da' }, tail: { base: '#1b1b1b', outer: '#f0eee8' }, beak: '#e99f6b', legs: '#c59a80' },
  housefinch: { base: '#7b6551', streak: ['#5d4a3a', 0.5], body: [['#dccfc0', belly], ['#c52a3a', (q) => head(q) * (1 - edge(q.top, 0.6, 0.3) * 0.4)], ['#c52a3a', (q) => band(q.v, 0.6, 0.8, 0.06) * belly(q, -0.2)], ['#c63745', rump]], streakWhere: (q) => lowBelly(q) + back(q) * 0.6, wing: { coverts: '#6c5747', secondaries: '#5f4c3e', primaries: '#4e3e33', bars: ['#cdbca8'], edge: '#b7a58f' }, tail: { base: '#5d4a3c', outer: '#5d4a3c' }, beak: '#a39890', legs: '#8b6f61' },
  blackcappedchickadee: { base: '#8b8d8f', body: [['#eeeae2', belly], ['#d8c19a', (q) => band(q.top, -0.55, 0.05, 0.25) * band(q.v, 0.1, 0.6, 0.1)], ['#f5f3ef', (q) => head(q) * band(q.top, -0.6, 0.2, 0.15)], ['#151515', (q) => crown(q) * (1 - band(q.top, 0.45, 0.46)) + head(q) * edge(q.top, 0.2, 0.15)], ['#151515', (q) => throat(q) * edge(q.v, 0.74, 0.03)]], wing: { coverts: '#6b6f72', secondaries: '#5f6366', primaries: '#54585b', edge: '#dadada' }, tail: { base: '#5e6265', outer: '#9a9da0' }, beak: '#222222', legs: '#5c6470' },
  yellowwarbler: { base: '#c8bf2c', body: [['#f1d428', (q) => belly(q, 0.3)], ['#f1d428', head]], streak: ['#c35a2c', 0.55], streakWhere: (q) => breast(q) + lowBelly(q) * 0.6, wing: { coverts: '#b3aa2a', secondaries: '#a39b2a', primaries: '#8f8a2a', edge: '#f0d630', bars: ['#e8d23a'] }, tail: { base: '#b8ae2c', outer: '#e8d840' }, beak: '#3c352a', legs: '#b9935c' },
  birdflat: { base: '#2f62c2', body: [['#c9682d', (q) => belly(q, -0.25) * band(q.v, 0.3, 0.9, 0.08)], ['#efebe6', (q) => lowBelly(q) * belly(q, 0.4) + undertail(q)]], wing: { coverts: '#3467c4', secondaries: '#2f5fb8', primaries: '#25488c', edge: '#4a7ad0' }, tail: { base: '#2c5bb4', outer: '#2c5bb4' }, beak: '#1c1c1c', legs: '#222222' },
  westernbluebird: { base: '#2c4fb8', body: [['#c66a33', (q) => belly(q, -0.25) * band(q.v, 0.4, 0.74, 0.08)], ['#a15b31', (q) => back(q, 0.3) * band(q.v, 0.45, 0.68, 0.06)], ['#c8ccd2', (q) => lowBelly(q) * belly(q, 0.3) + undertail(q)]], wing: { coverts: '#2f55bc', secondaries: '#2a4ba8', primaries: '#223c84', edge: '#4468c8' }, tail: { base: '#2a4ba8', outer: '#2a4ba8' }, beak: '#1c1c1c', legs: '#222222' },
  mountainbluebird: { base: '#5a98dc', body: [['#a9cbea', (q) => belly(q, -0.2)], ['#e2edf5', undertail], ['#4b88d6', back]], wing: { coverts: '#5c9ae0', secondaries: '#4a84cc', primaries: '#3a6aa8', edge: '#7eb2ea' }, tail: { base: '#4a84cc', outer: '#4a84cc' }, beak: '#1c1c1c', legs: '#222222' },
  indigobunting: { base: '#2342ac', body: [['#1e3a9a', back], ['#2f52c2', head]], wing: { coverts: '#203690', secondaries: '#1e2f78', primaries: '#1a2864', edge: '#3a58bc' }, tail: { base: '#1e2f78', outer: '#1e2f78' }, beak: '#8d97a1', legs: '#2a2a2a' },
  paintedbunting: { base: '#d4262e', body: [['#7cc23b', (q) => back(q, 0.25) * band(q.v, 0.2, 0.76, 0.06)], ['#3547c9', head], ['#d4262e', (q) => throat(q)], ['#d4262e', (q) => eyeRing(q, 0.034, 0.01)]], wing: { coverts: '#6fb236', secondaries: '#3e6c2c', primaries: '#2e4a26', edge: '#86c24a' }, tail: { base: '#4a3a34', outer: '#6a3030' }, beak: '#7a7e86', legs: '#6a5a55' },
  scarlettanager: { base: '#d81f25', body: [], wing: { coverts: '#151515', secondaries: '#151515', primaries: '#111111', edge: '#222222' }, tail: { base: '#141414', outer: '#141414' }, beak: '#bab29c', legs: '#6e6e72' },
  baltimoreoriole: { base: '#f0861c', body: [['#161616', (q) => head(q) + throat(q) * 1.2 + back(q, 0.2) * edge(q.v, 0.3, 0.08)]], wing: { coverts: '#161616', secondaries: '#161616', primaries: '#121212', bars: ['#f2efe8'], shoulder: '#f0861c', edge: '#e8e2d8' }, tail: { base: '#161616', outer: '#f08a20' }, beak: '#7c8490', legs: '#5c626a' },
  redwingedblackbird: { base: '#141414', sheen: '#1a2030', body: [], wing: { coverts: '#141414', secondaries: '#121212', primaries: '#101010', shoulder: '#d21f1f', shoulderEdge: '#e9c94a', edge: '#1c1c1c' }, tail: { base: '#121212', outer: '#121212' }, beak: '#151515', legs: '#1c1c1c' },
  rosebreastedgrosbeak: { base: '#161616', body: [['#f0eee9', (q) => belly(q, 0.1) * edge(0.74 - q.v, 0, 0.04) + rump(q)], ['#d42852', (q) => belly(q, -0.2) * band(q.v, 0.5, 0.76, 0.05) * (1 - edge(Math.abs(q.side) - (q.v - 0.5) * 2.4, 0.2, 0.15))]], wing: { coverts: '#161616', secondaries: '#161616', primaries: '#121212', bars: ['#f2f0ea', '#f2f0ea'], patch: '#f2f0ea', edge: '#f0eee8' }, tail: { base: '#161616', outer: '#efefef' }, beak: '#ebe3cc', legs: '#6e6e72' },
  westerntanager: { base: '#f2d432', body: [['#1a1a1a', (q) => back(q, 0.35) * band(q.v, 0.25, 0.72, 0.06)], ['#e04e29', (q) => head(q) * (0.6 + 0.4 * edge(q.v, 0.86, 0.06))]], wing: { coverts: '#1a1a1a', secondaries: '#1a1a1a', primaries: '#141414', bars: ['#f2d838', '#f4f0dc'], edge: '#e8e0b0' }, tail: { base: '#1a1a1a', outer: '#1a1a1a' }, beak: '#c4b47a', legs: '#6e6e72' },
  europeanrobin: { base: '#7b6a4d', body: [['#eeeae1', belly], ['#9aa5ae', (q) => band(q.v, 0.55, 0.95, 0.06) * band(q.top, -1.1, 0.15, 0.3)], ['#e0692c', (q) => band(q.v, 0.58, 0.98, 0.05) * band(q.top, -1.1, 0.0, 0.25) * (q.v > 0.8 ? edge(-q.p[1] + EYE[1] + 0.03, 0, 0.02) : 1)]], wing: { coverts: '#776649', secondaries: '#6d5d42', primaries: '#5e503a', edge: '#8e7c5c' }, tail: { base: '#6d5d42', outer: '#6d5d42' }, beak: '#2a2420', legs: '#6b5040' },
  bluetit: { base: '#9ab141', body: [['#f2d63a', belly], ['#f4f2ec', (q) => head(q) * band(q.top, -0.5, 0.55, 0.12)], ['#1d2b4c', (q) => eyeLine(q, 0.018) * edge(q.p[2], EYE[2] - 0.06, 0.02)], ['#1d2b4c', (q) => band(q.v, 0.72, 0.8, 0.03) * (1 - edge(q.top, 0.3, 0.2)) + throat(q) * edge(q.v, 0.78, 0.03)], ['#3b7bd2', (q) => crown(q) * edge(q.top, 0.6, 0.2)], ['#2c3a50', (q) => belly(q, 0.75) * band(q.v, 0.3, 0.62, 0.05)]], wing: { coverts: '#3e6ab9', secondaries: '#3a62ac', primaries: '#2e4c88', bars: ['#f2f2ee'], edge: '#8cb0e0' }, tail: { base: '#3a62ac', outer: '#3a62ac' }, beak: '#222222', legs: '#5a6478' },
  goldcrest: { base: '#8a9a48', body: [['#d0d0a8', belly], ['#1a1a14', (q) => crown(q) * band(q.top, 0.5, 0.78, 0.08)], ['#f2c81f', (q) => crown(q) * edge(q.top, 0.78, 0.06)], ['#f0882a', (q) => crown(q) * edge(q.top, 0.93, 0.04)], ['#f4f2e0', (q) => eyeRing(q, 0.034, 0.01)]], wing: { coverts: '#7a8a40', secondaries: '#6a7838', primaries: '#4c5530', bars: ['#f2f2e0', '#1a1a14'], edge: '#a8b860' }, tail: { base: '#6a7838', outer: '#6a7838' }, beak: '#222222', legs: '#a08a5a' },
  europeanstarling: { base: '#1c1a24', sheen: '#2a3a30', spots: ['#e8e0c8', 0.45], spotWhere: (q) => 0.3 + 0.7 * belly(q, -0.2) * edge(0.7 - q.v, 0, 0.1), body: [['#262036', (q) => head(q) * 0.6]], wing: { coverts: '#1c1a22', secondaries: '#1a1820', primaries: '#18161c', edge: '#a08460' }, tail: { base: '#18161c', outer: '#18161c' }, beak: '#e8c41d', legs: '#b0615b' },
  songthrush: { base: '#8a6a45', body: [['#efe4c8', belly], ['#e6c88f', (q) => breast(q) * 0.8], ['#efe4c8', throat]], spots: ['#4a3423', 0.6], spotWhere: (q) => belly(q, 0.1) * band(q.v, 0.22, 0.78, 0.06), wing: { coverts: '#85663f', secondaries: '#79603d', primaries: '#664f33', bars: ['#d8b880'], edge: '#a88a60' }, tail: { base: '#79603d', outer: '#79603d' }, beak: '#3a3028', legs: '#c99a8b' },
};

export const BIRD_IDS = PACKS.flatMap((p) => p.birds.map((b) => b[0]));

function mixInto(c, col, a) {
  const k = clamp01(a);
  for (let i = 0; i < 3; i++) c[i] += (col[i] - c[i]) * k;
}
function put(px, w, x, y, c, a = 255) {
  const i = 4 * (y * w + x);
  px[i] = Math.round(clamp01(c[0] / 255) * 255); px[i + 1] = Math.round(clamp01(c[1] / 255) * 255); px[i + 2] = Math.round(clamp01(c[2] / 255) * 255); px[i + 3] = a;
}
function hash2(x, y, s) {
  let h = (x * 374761393 + y * 668265263 + s * 982451653) >>> 0;
  h = Math.imul(h ^ (h >>> 13), 1274126177) >>> 0;
  return ((h ^ (h >>> 16)) >>> 0) / 4294967296;
}

// The body picture of one bird (size x size RGBA).
export function paintBody(id, size = 256) {
  const r = R[id];
  const px = new Uint8Array(size * size * 4);
  const base = hex(r.base).slice();
  const seed = [...id].reduce((a, ch) => (a * 31 + ch.charCodeAt(0)) >>> 0, 7);
  const rand = mulberry32(seed);
  // the spots, drawn once into a mask of the picture
  const spotMask = new Uint8Array(size * size);
  if (r.spots) {
    for (let k = 0; k < 160; k++) {
      const su = rand(), sv = rand() * 0.75, sr = 0.006 + rand() * 0.006;
      const ry = Math.ceil((sr / 1.2) * size) + 1, rx = Math.ceil((sr / 0.9) * size) + 1;
      const cx = Math.floor(su * size), cy = Math.floor(sv * size);
      for (let y = cy - ry; y <= cy + ry; y++) {
        if (y < 0 || y >= size) continue;
        for (let x = cx - rx; x <= cx + rx; x++) {
          const xx = (x + size) % size;
          const tu = (xx + 0.5) / size, tv = (y + 0.5) / size;
          const du = Math.min(Math.abs(tu - su), 1 - Math.abs(tu - su)) * 0.9, dv = (tv - sv) * 1.2;
          if (du * du + dv * dv < sr * sr) spotMask[y * size + xx] = 1;
        }
      }
    }
  }
  for (let y = 0; y < size; y++) {
    const tv = (y + 0.5) / size;
    const line = tv < ATLAS.body + 0.005 ? bodyLine(Math.min(1, tv / ATLAS.body)) : null;
    for (let x = 0; x < size; x++) {
      const tu = (x + 0.5) / size;
      let c;
      if (tv < ATLAS.body + 0.005) {
        const v = Math.min(1, tv / ATLAS.body);
        const b = bodyPoint(tu, v, line);
        const eye = Math.min(Math.hypot(b.p[0] - EYE[0], b.p[1] - EYE[1], b.p[2] - EYE[2]), Math.hypot(b.p[0] + EYE[0], b.p[1] - EYE[1], b.p[2] - EYE[2]));
        const q = { top: b.top, side: b.side, v, p: b.p, eye };
        c = base.slice();
        if (r.sheen) mixInto(c, hex(r.sheen), 0.5 * (0.5 + 0.5 * Math.sin(tu * 40 + v * 23)));
        for (const [col, where] of r.body) mixInto(c, hex(col), where(q));
        if (r.streak) {
          const s = 0.5 + 0.5 * Math.sin(tu * 2 * Math.PI * 22 + Math.sin(v * 60) * 0.8);
          const len = 0.5 + 0.5 * Math.sin(v * 90 + tu * 13);
          mixInto(c, hex(r.streak[0]), r.streak[1] * clamp01(r.streakWhere(q)) * (s > 0.8 ? 1 : 0) * (len > 0.3 ? 1 : 0));
        }
        if (spotMask[y * size + x]) mixInto(c, hex(r.spots[0]), r.spots[1] * clamp01(r.spotWhere(q)) * 1.5);
        // feather shading: a soft scallop in every feather row
        const row = (v * 46) % 1, col = ((tu * 40 + Math.floor(v * 46) * 0.5) % 1);
        const sc = 0.93 + 0.07 * Math.min(1, (row + Math.abs(col - 0.5)) * 1.2);
        c = c.map((k) => k * sc);
        // the eye's dark rim
        mixInto(c, [20, 18, 16], band(eye, 0, 0.033, 0.008));
      } else if (tv >= ATLAS.tail[0] - 0.005 && tv <= ATLAS.tail[1] + 0.005) {
        const along = clamp01((tv - ATLAS.tail[0]) / (ATLAS.tail[1] - ATLAS.tail[0]));
        c = hex(r.tail.base).slice();
        mixInto(c, hex(r.tail.outer), edge(Math.abs(tu - 0.5), 0.36, 0.05));
        const feather = Math.abs(((tu * 10) % 1) - 0.5);
        c = c.map((k) => k * (0.88 + 0.24 * feather * along));
        if (r.tail.tip) mixInto(c, hex(r.tail.tip), edge(along, 0.85, 0.05));
      } else if (tv >= ATLAS.beak[0] - 0.005 && tv <= ATLAS.beak[1] + 0.005) {
        c = (tu < 0.5 ? hex(r.beak) : hex(r.legs)).slice();
        if (tu < 0.5) c = c.map((k) => k * (0.8 + 0.2 * ((tv - ATLAS.beak[0]) / 0.05)));
      } else if (tv >= ATLAS.eye[0] - 0.01) {
        c = [14, 12, 12];
        if (tu < 0.1 && tv < 0.96) c = [230, 230, 236];
      } else c = base.slice();
      c = c.map((k) => k * (0.97 + 0.06 * hash2(x, y, seed)));
      put(px, size, x, y, c);
    }
  }
  return px;
}

// The wing picture of one bird: opaque feathers, clear notches between the flight feathers' tips.
export function paintWings(id, size = 256) {
  const w = R[id].wing;
  const px = new Uint8Array(size * size * 4);
  const seed = [...id].reduce((a, ch) => (a * 17 + ch.charCodeAt(0)) >>> 0, 3);
  for (let y = 0; y < size; y++) {
    const c0 = (y + 0.5) / size; // across the wing, 0 leading edge
    for (let x = 0; x < size; x++) {
      const s = (x + 0.5) / size; // along the span
      let c = hex(w.coverts).slice();
      const primary = edge(s, 0.55, 0.04);
      const covertLine = 0.42 + 0.1 * s;
      mixInto(c, hex(w.secondaries), edge(c0, covertLine, 0.04));
      mixInto(c, hex(w.primaries), primary * edge(c0, 0.25 - 0.15 * s, 0.05));
      if (w.shoulder) mixInto(c, hex(w.shoulder), (1 - edge(s, 0.3, 0.05)) * (1 - edge(c0, 0.36, 0.04)));
      if (w.shoulderEdge) mixInto(c, hex(w.shoulderEdge), (1 - edge(s, 0.3, 0.05)) * band(c0, 0.36, 0.44, 0.02));
      (w.bars || []).forEach((bar, k) => mixInto(c, hex(bar), (1 - primary) * band(c0, covertLine - 0.12 - 0.13 * k, covertLine - 0.06 - 0.13 * k, 0.02)));
      if (w.patch) mixInto(c, hex(w.patch), band(s, 0.58, 0.7, 0.02) * band(c0, 0.15, 0.55, 0.03));
      // feathers: each flight feather edged paler, with a dark shaft
      const n = primary > 0.5 ? 9 : 8;
      const f = primary > 0.5 ? ((s - 0.55) / 0.45) * n : (s / 0.55) * n;
      const fr = f - Math.floor(f);
      const inFlight = edge(c0, covertLine, 0.04);
      mixInto(c, hex(w.edge), inFlight * (fr < 0.14 ? 0.7 : 0));
      mixInto(c, [16, 14, 12], inFlight * (Math.abs(fr - 0.55) < 0.04 ? 0.35 : 0));
      c = c.map((k) => k * (0.96 + 0.08 * hash2(x, y, seed)));
      // rounded feather tips along the trailing edge and the wing tip
      let alpha = 255;
      const tipDepth = primary > 0.5 ? 0.16 : 0.07;
      const tip = 1 - tipDepth * (1 - Math.sin(Math.PI * fr));
      if (c0 > tip) alpha = 0;
      if (s > 0.97 && c0 < 0.2) alpha = 0;
      put(px, size, x, y, c, alpha);
    }
  }
  return px;
}

// A surface map of small feather scallops (tangent-space normals), shared by every bird.
export function paintNormal(size, rows, cols) {
  const px = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const v = ((y + 0.5) / size) * rows, u = ((x + 0.5) / size) * cols + Math.floor(v) * 0.5;
      const fv = v - Math.floor(v), fu = u - Math.floor(u);
      const nx = (fu - 0.5) * 0.5 * fv, ny = (fv - 0.5) * 0.7;
      const l = Math.hypot(nx, ny, 1);
      put(px, size, x, y, [(nx / l * 0.5 + 0.5) * 255, (ny / l * 0.5 + 0.5) * 255, (1 / l * 0.5 + 0.5) * 255]);
    }
  }
  return px;
}
