// A pack pet from its parameter set: the model, its designs' coats, the shared surface map, the
// accessories and designs.json into the pet's pack folder (packs/<id>/, laid out as make_pack reads
// it: designs/<design>/ per design, ".designs" giving their order); pet.json and the bar's face
// into the web root, as the program builds them in.
import fs from 'node:fs';
import path from 'node:path';
import { catParams, catShapes } from './cat.mjs';
import { dogParams, dogShapes } from './dog.mjs';
import { catClips } from './clips.mjs';
import { buildQuadruped, measureWallrun, MOVERS } from './build.mjs';
import { measureSpeed } from './sample.mjs';
import { bakeLayout } from './paint.mjs';
import { paintAll } from './paint-all.mjs';
import { collar, bandana } from './accessories.mjs';
import { writeGlb, writeAccessoryGlb } from '../lib/gltf.mjs';
import { thinMesh } from '../lib/thin.mjs';
import { encodePng, encodeWebp } from '../lib/image.mjs';
import { posed, picture } from '../pets/cat-dodozir-pictures.mjs';
import { furSidecar, eyesMask } from './furdata.mjs';

// A pet is about 100 points tall on the screen: 512 texels over its coat is plenty.
export const TEX = 512;
const FITTED = '2026-12-14';
export const MODEL_FILE = 'body.glb';
export const FAMILY = {
  dog: { params: dogParams, shapes: dogShapes, clipOpts: { family: 'dog', crouchCycle: 1.375, crouchReach: 0.28, walkTail: [-0.12, 0, 0.0, 0, 0, 0], mealStep: 0.2, runReach: 1.05 }, crouchCycle: 1.375, sit: 'Sitting_loop_1', idle: 'Idle_1' },
  cat: { params: catParams, shapes: catShapes, clipOpts: { sleep: true, mealStep: 0.2 }, crouchCycle: 1.208, sit: 'Sit_loop_1', idle: 'Idle_1' },
};

export function buildPackPet(pet) {
  const fam = FAMILY[pet.family];
  const params = fam.params(pet);
  const shapes = fam.shapes(params);
  const q = buildQuadruped({ params, shapes: () => shapes, clips: catClips, speeds: pet.speed, height: pet.height ?? 0.49, clipOpts: fam.clipOpts });
  return { params, shapes, ...q };
}

const json = (v) => `${JSON.stringify(v, null, 2)}\n`;

export async function writePackPet(pet, out, { log = () => {} } = {}) {
  const t0 = Date.now();
  const fam = FAMILY[pet.family];
  const d = buildPackPet(pet);
  if (d.misses.length) log(`${pet.id}: paws short of their targets: ${d.misses.join(', ')}`);
  const pack = path.join(out, 'packs', pet.id);
  const web = path.join(out, 'web');
  fs.rmSync(pack, { recursive: true, force: true });
  fs.mkdirSync(pack, { recursive: true });
  fs.mkdirSync(path.join(web, '3d', pet.id), { recursive: true });

  const bake = bakeLayout(d.mesh, TEX);
  const jobs = [...pet.designs.map((x) => ({ kind: 'spec', spec: x.coat })), { kind: 'normal', opts: pet.normal ?? { strength: 0.6 } }];
  const painted = await paintAll(bake, jobs, d.params, d.mesh.charts);
  const normal = painted[pet.designs.length];
  for (const [i, x] of pet.designs.entries()) {
    fs.mkdirSync(path.join(pack, 'designs', x.id), { recursive: true });
    fs.writeFileSync(path.join(pack, 'designs', x.id, 'coat.webp'), encodeWebp(TEX, TEX, painted[i], { q: 90 }));
  }
  fs.writeFileSync(path.join(pack, 'normal.webp'), encodeWebp(TEX, TEX, normal, { q: 95 }));
  fs.writeFileSync(path.join(pack, '.designs'), pet.designs.map((x) => x.id).join('\n') + '\n');

  // The page wears the designs' pictures, never the model's own: a plain 4-texel stand-in keeps it small.
  const tiny = (c) => encodePng(2, 2, new Uint8Array(16).map((_, i) => (i % 4 === 3 ? 255 : c[i % 4])));
  // every pet is drawn thinned (a share of its own when it names one); its eyes and whisker cards are kept as they are
  const drawn = await thinMesh(d.mesh, pet.thin ? { ratio: pet.thin } : {});
  const glb = await writeGlb({ name: pet.name, bones: d.rig.bones, mesh: drawn,
    material: { name: 'coat', color: tiny([128, 128, 128]), normal: tiny([128, 128, 255]) }, clips: d.sampled });
  fs.writeFileSync(path.join(pack, MODEL_FILE), glb);

  const bone = (n) => d.rig.bones[d.rig.index.get(n)].pos.toArray();
  const accs = [];
  if (pet.accessories?.collar) {
    fs.writeFileSync(path.join(pack, 'collar.glb'), await writeAccessoryGlb(collar(d, d.shapes, d.scale, pet.accessories.collar.colour)));
    accs.push({ id: 'collar', file: 'collar.glb', label: 'Collar', tints: pet.accessories.collar.tints ?? {} });
  }
  if (pet.accessories?.bandana) {
    fs.writeFileSync(path.join(pack, 'bandana.glb'), await writeAccessoryGlb(bandana(d, d.shapes, d.scale, bone('spine_05'), pet.accessories.bandana.colour)));
    accs.push({ id: 'bandana', file: 'bandana.glb', label: 'Bandana', tints: pet.accessories.bandana.tints ?? {} });
  }
  // the fur's data files come with the pack, its sidecar is built into the pet's page folder
  const extra = {};
  if (pet.eyes) {
    fs.writeFileSync(path.join(pack, 'eyes.mask.png'), eyesMask());
    extra.eyes = { mask: 'eyes.mask.png', ...pet.eyes };
  }
  if (pet.fur) {
    const fur = furSidecar(drawn, d.rig, { body: MODEL_FILE, options: pet.fur, charted: d.mesh });
    for (const [name, bytes] of Object.entries(fur.files)) fs.writeFileSync(path.join(pack, name), bytes);
    fs.writeFileSync(path.join(web, '3d', pet.id, 'panther.fur.json'), json(fur.json));
    extra.fur = 'panther.fur.json';
  }
  const designs = {
    pet: pet.id, model: MODEL_FILE, default: pet.designs[0].id,
    ...extra,
    maps: { normal: 'normal.webp', normalScale: pet.normalScale ?? 0.7 },
    designs: pet.designs.map((x) => ({ id: x.id, name: x.name, coat: `designs/${x.id}/coat.webp`, material: { roughness: 0.62, sheen: 0.35, sheenRoughness: 0.5, ...(x.material || {}) } })),
    accessories: accs,
  };
  fs.writeFileSync(path.join(pack, 'designs.json'), json(designs));

  const wallrun = measureWallrun(d, { family: pet.family, fitted: FITTED, sitClip: fam.sit });
  // The movers plant their paws at exactly the breed's speeds; the measure is logged as a check.
  const moverName = (n) => (pet.family === 'dog' && n === 'Walk_R_IP' ? 'Walk_R_RM' : n);
  const measured = MOVERS.map((n) => { const s = d.sampled.find((c) => c.name === moverName(n)); return measureSpeed(d.rig, s, s.len).toFixed(3); });
  log(`${pet.id}: planted-paw speeds ${measured.join(', ')}`);
  const speed = Object.fromEntries(MOVERS.map((n) => [n, pet.speed[n]]));
  const petJson = {
    pet: pet.id,
    notes: 'Generated by art/generate.mjs. speed: each mover\'s clip plants its paws at exactly these; wallrun measured on the model as for Dodozir.',
    speed, crouchCycle: fam.crouchCycle, ears: { kind: pet.earKind }, wallrun, wallrunLive: true,
    ...(pet.plantHind ? { plantHind: pet.plantHind } : {}),
  };
  fs.writeFileSync(path.join(web, '3d', pet.id, 'pet.json'), json(petJson));

  // the bar's face, drawn from the model in the default design
  const face = posed(d, fam.idle, 0);
  const head = face.pose.worldPos('head');
  const k = d.scale;
  const bar = picture(d, face, { N: TEX, rgba: painted[0] }, { width: 108, height: 108, view: { yaw: 0.45, tilt: 0.12 },
    frame: { center: [head.x, head.y + 0.028 * k, head.z + 0.045 * k], scale: 108 / (0.25 * k) } });
  fs.writeFileSync(path.join(web, `bar-${pet.id}.webp`), encodeWebp(108, 108, bar, { q: 90 }));
  log(`${pet.id}: ${drawn.idx.length / 3} triangles drawn of ${d.mesh.idx.length / 3}, ${d.sampled.length} clips, ${glb.length} bytes, x${d.scale.toFixed(3)}, ${Date.now() - t0} ms`);
  return { d, painted };
}
