// The bat pack's files: bat.glb, designs.json and one coat picture per design, laid out as
// make_pack reads a pet folder (designs/<id>/ holds a design's own files; .designs their order).
import fs from 'node:fs';
import path from 'node:path';
import { rig, coatMesh, eyeMesh, sampledClips, LID_REST, wingEdge, WRIST, TIPS } from './model.mjs';
import { writeRigged } from '../lib/gltf.mjs';
import { encodePng, encodeWebp } from '../lib/image.mjs';
import { mulberry32 } from '../flock/rig.mjs';

export const PET = 'bats-colony';
// id, name, fur, belly, membrane, finger bones: the membrane a shade off the fur and the bones
// darker, so the wing's fingers show and a dark coat still shows on a dark desktop
export const DESIGNS = [
  ['black', 'Black', '#26211f', '#3a322e', '#4a3b35', '#121010'],
  ['brown', 'Brown', '#6b4a31', '#8a6446', '#66493a', '#2a1d16'],
  ['grey', 'Silver Grey', '#8d8c8a', '#b3b0aa', '#5e5955', '#262423'],
  ['golden', 'Golden Fruit Bat', '#c98a2e', '#e0aa52', '#5e412b', '#22160e'],
  ['ghost', 'Ghost', '#e9e6e0', '#f5f3ef', '#c9a9a6', '#85676a'],
];
const SIZE = 256;
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

const span = (s) => 0.465 * s;
// distance from a point of the membrane to the finger from the wrist to a trailing point
const FINGERS = TIPS.slice(1, 3).map(([ts, ty]) => {
  const ax = span(WRIST[0]), ay = WRIST[1] - 0.01, bx = span(ts) - ax, by = ty - ay, len2 = bx * bx + by * by;
  return (s, y) => {
    const px = span(s) - ax, py = y - ay, k = Math.max(0, Math.min(1, (px * bx + py * by) / len2));
    return Math.hypot(px - k * bx, py - k * by);
  };
});

export function paintCoat([id, , fur, belly, skin, bone], size = SIZE) {
  const px = new Uint8Array(size * size * 4);
  const rand = mulberry32([...id].reduce((a, ch) => (a * 31 + ch.charCodeAt(0)) >>> 0, 11));
  const noise = new Float32Array(size * size).map(() => rand());
  const F = hex(fur), Bl = hex(belly), Sk = hex(skin), Bo = hex(bone);
  for (let y = 0; y < size; y++) {
    const v = (y + 0.5) / size;
    for (let x = 0; x < size; x++) {
      const u = (x + 0.5) / size;
      let c;
      if (v < 0.47) {
        const bellyK = Math.max(0, Math.cos(2 * Math.PI * u)) ** 2 * (v < 0.3 ? 1 : 0.4);
        c = F.map((k, i) => k + (Bl[i] - k) * bellyK);
        const n = noise[y * size + x] * 0.5 + noise[y * size + ((x + 1) % size)] * 0.5;
        c = c.map((k) => k * (0.82 + 0.36 * n));
        if (v >= 0.42 && v < 0.45) c = Sk.map((k) => k * 0.9);
      } else {
        const s = u, cc = (v - 0.5) / 0.5;
        c = Sk.slice();
        // the arm along the leading edge, and the fifth and fourth fingers from the wrist to the
        // trailing edge's points, in the membrane's own span and height
        const [lead, trail] = wingEdge(s);
        const wy = lead + (trail - lead) * cc;
        if (lead - wy < 0.012 || FINGERS.some((f) => f(s, wy) < 0.0065)) c = Bo.slice();
        const vein = Math.abs(Math.sin(s * 40 + cc * 7)) < 0.06 ? 0.9 : 1;
        c = c.map((k) => k * vein * (0.95 + 0.1 * noise[y * size + x]));
      }
      const i = 4 * (y * size + x);
      px[i] = Math.min(255, Math.round(c[0])); px[i + 1] = Math.min(255, Math.round(c[1])); px[i + 2] = Math.min(255, Math.round(c[2])); px[i + 3] = 255;
    }
  }
  return px;
}

function eyePicture() {
  const n = 16, px = new Uint8Array(n * n * 4);
  for (let i = 0; i < n * n; i++) px.set([14, 10, 10, 255], 4 * i);
  return px;
}

export async function buildBatGlb() {
  const bones = rig.bones.map((b) => (b.name.startsWith('lid_') ? { ...b, restScale: [LID_REST, LID_REST, LID_REST] } : b));
  return writeRigged({
    name: 'Bat', bones, clips: sampledClips(),
    parts: [
      { name: 'coat', mesh: coatMesh(), material: { name: 'fur', color: encodePng(SIZE, SIZE, paintCoat(DESIGNS[0])), roughness: 0.85, doubleSided: true } },
      { name: 'eyes', mesh: eyeMesh(), material: { name: 'eye', color: encodePng(16, 16, eyePicture()), roughness: 0.15 } },
    ],
  });
}

export async function writeBatPack(packsRoot, { log = () => {} } = {}) {
  const t0 = Date.now();
  const dir = path.join(packsRoot, PET);
  fs.mkdirSync(dir, { recursive: true });
  const glb = await buildBatGlb();
  fs.writeFileSync(path.join(dir, 'bat.glb'), glb);
  for (const d of DESIGNS) {
    fs.mkdirSync(path.join(dir, 'designs', d[0]), { recursive: true });
    fs.writeFileSync(path.join(dir, 'designs', d[0], 'coat.webp'), encodeWebp(SIZE, SIZE, paintCoat(d), { q: 90 }));
  }
  const designs = { designs: DESIGNS.map(([id, name]) => ({ id, name, coat: `designs/${id}/coat.webp` })) };
  fs.writeFileSync(path.join(dir, 'designs.json'), `${JSON.stringify(designs, null, 2)}\n`);
  fs.writeFileSync(path.join(dir, '.designs'), `${DESIGNS.map((d) => d[0]).join('\n')}\n`);
  log(`bats: ${glb.length} bytes of model, ${DESIGNS.length} coats, ${Date.now() - t0} ms`);
}
