// Development aid: a pack pet (or the lion, mane and all) standing, with its collar and bandana on, from the side, three
// quarters and the front, and its head close up from the front and three quarters, into one PNG.
//   node art/tools/look-dog.mjs dog-beagle [out.png] [Clip:t]
import fs from 'node:fs';
import * as THREE from 'three';
import { buildPackPet, TEX } from '../quadruped/packpet.mjs';
import { buildBeast } from '../beasts/beast.mjs';
import { bakeLayout } from '../quadruped/paint.mjs';
import { paintCoatSpec } from '../quadruped/coats.mjs';
import { posed } from '../pets/cat-dodozir-pictures.mjs';
import { render } from '../lib/raster.mjs';
import { collar, bandana } from '../quadruped/accessories.mjs';
import { encodePng } from '../lib/image.mjs';

const [id, out = '/tmp/look-dog.png', at = 'Idle_1:0'] = process.argv.slice(2);
const pet = (await import(`../pets/${id}.mjs`)).default;
const d = pet.family === 'lion' || pet.family === 'horse' ? buildBeast(pet) : buildPackPet(pet);
const coat = paintCoatSpec(bakeLayout(d.mesh, TEX), pet.designs[Number(process.env.DESIGN ?? 0)].coat, d.params, d.mesh.charts);
// the accessories' colours in the picture's last texel row
const tex = coat.slice();
const paint = (x, rgb) => { for (let k = 0; k < 4; k++) tex.set([...rgb, 255], 4 * ((TEX - 1) * TEX + x + k)); };
paint(TEX - 4, [200, 40, 40]); paint(TEX - 8, [40, 90, 200]); paint(TEX - 12, [110, 70, 35]); paint(TEX - 16, [180, 130, 70]);
const [clip, t] = at.split(':');
const shape = posed(d, clip, Number(t));
const bone = (n) => d.rig.bones[d.rig.index.get(n)].pos.toArray();
const pos = [...shape.pos], nrm = [...shape.nrm], uv = [...d.mesh.uv], idx = [...d.mesh.idx], kind = [...d.mesh.triPart];
const v = new THREE.Vector3();
const place = (p, bones, weights) => {
  const acc = new THREE.Vector3();
  bones.forEach(([name, rest], k) => {
    const j = d.rig.index.get(name);
    v.set(...p).sub(new THREE.Vector3(...rest)).applyQuaternion(shape.pose.wq[j]).add(shape.pose.wp[j]);
    acc.addScaledVector(v, weights[k]);
  });
  return acc.toArray();
};
const addPart = (part, u) => {
  const base = pos.length / 3;
  for (let i = 0; i < part.pos.length / 3; i++) {
    const p = part.pos.slice(3 * i, 3 * i + 3);
    if (part.skin) {
      const js = part.skin.joints, ji = part.skin.jointIdx.slice(4 * i, 4 * i + 4), w = part.skin.weights.slice(4 * i, 4 * i + 4);
      pos.push(...place(p, ji.map((j) => [js[j].name, js[j].pos]), w));
    } else {
      const b = bone(part.bone);
      pos.push(...place([p[0] + b[0], p[1] + b[1], p[2] + b[2]], [[part.bone, b]], [1]));
    }
    nrm.push(...part.nrm.slice(3 * i, 3 * i + 3));
    uv.push(u, 1 - 0.5 / TEX);
  }
  for (let k = 0; k < part.idx.length; k += 3) { idx.push(base + part.idx[k], base + part.idx[k + 1], base + part.idx[k + 2]); kind.push(0); }
};
// the beasts' hair cards, skinned as the body
for (const [m, u] of [[d.parts?.hair, (TEX - 11) / TEX], [d.parts?.tail, (TEX - 15) / TEX]]) {
  if (!m) continue;
  const base = pos.length / 3;
  for (let i = 0; i < m.pos.length / 3; i++) {
    const js = [0, 1, 2, 3].map((c) => m.joints[4 * i + c]), w = [0, 1, 2, 3].map((c) => m.weights[4 * i + c]);
    pos.push(...place(m.pos.slice(3 * i, 3 * i + 3), js.map((j) => [d.rig.bones[j].name, d.rig.bones[j].pos.toArray()]), w));
    nrm.push(...m.nrm.slice(3 * i, 3 * i + 3)); uv.push(u, 1 - 0.5 / TEX);
  }
  for (const x of m.idx) idx.push(base + x);
  for (let k = 0; k < m.idx.length / 3; k++) kind.push(0);
}
if (pet.accessories?.collar) for (const p of collar(d, d.shapes, d.scale, bone('neck')).parts) addPart(p, (TEX - 3) / TEX);
if (pet.accessories?.bandana) for (const p of bandana(d, d.shapes, d.scale, bone('neck'), bone('spine_05')).parts) addPart(p, (TEX - 7) / TEX);
const head = shape.pose.worldPos('head');
const S = 260;
let top = 0;
for (let i = 1; i < pos.length; i += 3) top = Math.max(top, pos[i]);
const f = top / 0.5; // the views are framed for a pet half a unit tall
const views = [
  [Math.PI / 2, [0, 0.25 * f, -0.02 * f], S / (0.8 * f)], [1.0, [0, 0.25 * f, -0.02 * f], S / (0.8 * f)], [0.001, [0, 0.25 * f, 0], S / (0.8 * f)],
  [0.001, [head.x, head.y + 0.01 * f, head.z + 0.03 * f], S / (0.22 * f)], [0.7, [head.x, head.y + 0.01 * f, head.z + 0.03 * f], S / (0.22 * f)],
];
const img = new Uint8Array(S * views.length * S * 4);
views.forEach(([yaw, center, scale], i) => {
  const px = render({ width: S, height: S, ss: 2, pos, nrm, uv, idx, triKind: kind, texture: { N: TEX, rgba: tex }, view: { yaw, tilt: 0.1 }, frame: { center, scale } });
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const a = px[4 * (y * S + x) + 3] / 255, o = 4 * (y * S * views.length + i * S + x);
    for (let c = 0; c < 3; c++) img[o + c] = Math.round(px[4 * (y * S + x) + c] * a + 225 * (1 - a));
    img[o + 3] = 255;
  }
});
fs.writeFileSync(out, encodePng(S * views.length, S, img));
