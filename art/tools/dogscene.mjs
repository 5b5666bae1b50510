// Development aid shared by the look tools: a pack pet (or a beast) built once with its coat, and
// its mesh posed at a clip's moment with its collar and bandana skinned as the page skins them.
import * as THREE from 'three';
import { buildPackPet, TEX } from '../quadruped/packpet.mjs';
import { buildBeast } from '../beasts/beast.mjs';
import { bakeLayout } from '../quadruped/paint.mjs';
import { paintCoatSpec } from '../quadruped/coats.mjs';
import { posed } from '../pets/cat-dodozir-pictures.mjs';
import { collar, bandana } from '../quadruped/accessories.mjs';

export async function loadDog(id, design = 0) {
  const pet = (await import(`../pets/${id}.mjs`)).default;
  const d = pet.family === 'lion' || pet.family === 'horse' ? buildBeast(pet) : buildPackPet(pet);
  const coat = paintCoatSpec(bakeLayout(d.mesh, TEX), pet.designs[design].coat, d.params, d.mesh.charts);
  // the accessories' colours in the picture's last texel row
  const tex = coat.slice();
  const paint = (x, rgb) => { for (let k = 0; k < 4; k++) tex.set([...rgb, 255], 4 * ((TEX - 1) * TEX + x + k)); };
  paint(TEX - 4, [200, 40, 40]); paint(TEX - 8, [40, 90, 200]); paint(TEX - 12, [110, 70, 35]); paint(TEX - 16, [180, 130, 70]);
  const bone = (n) => d.rig.bones[d.rig.index.get(n)].pos.toArray();
  const acc = {};
  if (pet.accessories?.collar) acc.collar = collar(d, d.shapes, d.scale).parts;
  if (pet.accessories?.bandana) acc.bandana = bandana(d, d.shapes, d.scale, bone('spine_05')).parts;
  return { id, pet, d, tex, bone, acc };
}

// The mesh at clip:t, body first; ranges: each accessory's first vertex and count.
export function dogScene({ d, bone, acc }, clip, t) {
  const shape = posed(d, clip, t);
  const pos = [...shape.pos], nrm = [...shape.nrm], uv = [...d.mesh.uv], idx = [...d.mesh.idx], kind = [...d.mesh.triPart];
  const v = new THREE.Vector3();
  const place = (p, bones, weights) => {
    const out = new THREE.Vector3();
    bones.forEach(([name, rest], k) => {
      const j = d.rig.index.get(name);
      v.set(...p).sub(new THREE.Vector3(...rest)).applyQuaternion(shape.pose.wq[j]).add(shape.pose.wp[j]);
      out.addScaledVector(v, weights[k]);
    });
    return out.toArray();
  };
  const turn = (n, bones, weights) => {
    const out = new THREE.Vector3();
    bones.forEach(([name], k) => out.addScaledVector(v.set(...n).applyQuaternion(shape.pose.wq[d.rig.index.get(name)]), weights[k]));
    return out.normalize().toArray();
  };
  const ranges = {};
  const addPart = (part, u) => {
    const base = pos.length / 3;
    for (let i = 0; i < part.pos.length / 3; i++) {
      const p = part.pos.slice(3 * i, 3 * i + 3), n = part.nrm.slice(3 * i, 3 * i + 3);
      if (part.skin) {
        const js = part.skin.joints, ji = part.skin.jointIdx.slice(4 * i, 4 * i + 4), w = part.skin.weights.slice(4 * i, 4 * i + 4);
        const bs = ji.map((j) => [js[j].name, js[j].pos]);
        pos.push(...place(p, bs, w)); nrm.push(...turn(n, bs, w));
      } else {
        const b = bone(part.bone);
        pos.push(...place([p[0] + b[0], p[1] + b[1], p[2] + b[2]], [[part.bone, b]], [1])); nrm.push(...turn(n, [[part.bone]], [1]));
      }
      uv.push(u, 1 - 0.5 / TEX);
    }
    for (let k = 0; k < part.idx.length; k += 3) { idx.push(base + part.idx[k], base + part.idx[k + 1], base + part.idx[k + 2]); kind.push(0); }
    return [base, part.pos.length / 3];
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
  if (acc.collar) ranges.collar = addPart(acc.collar[0], (TEX - 3) / TEX);
  if (acc.bandana) ranges.bandana = addPart(acc.bandana[0], (TEX - 7) / TEX);
  return { shape, pos, nrm, uv, idx, kind, ranges, bodyVerts: shape.pos.length / 3 };
}
