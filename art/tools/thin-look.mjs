// Renders a pet whole and thinned side by side, to look at what thinning costs it:
//   node art/tools/thin-look.mjs <out folder> [--pet ID] [ratio ...]
// One picture per pose, size and ratio; Dodozir unless a pack pet is named.
import fs from 'node:fs';
import path from 'node:path';
import { buildDodozir } from '../pets/cat-dodozir.mjs';
import { buildPackPet, FAMILY } from '../quadruped/packpet.mjs';
import { bakeLayout } from '../quadruped/paint.mjs';
import { paintAll } from '../quadruped/paint-all.mjs';
import { posed, picture } from '../pets/cat-dodozir-pictures.mjs';
import { encodePng } from '../lib/image.mjs';
import { thinMesh } from '../lib/thin.mjs';

const args = process.argv.slice(2);
const at = args.indexOf('--pet');
const id = at >= 0 ? args.splice(at, 2)[1] : 'cat-dodozir';
const out = args[0] || '/tmp/thin-look';
const ratios = args.slice(1).map(Number);
fs.mkdirSync(out, { recursive: true });
const pet = id === 'cat-dodozir' ? null : (await import(`../pets/${id}.mjs`)).default;
const d = pet ? buildPackPet(pet) : buildDodozir();
const job = pet ? { kind: 'spec', spec: pet.designs[0].coat } : { kind: 'coat', coat: 'tuxedo' };
const [coat] = await paintAll(bakeLayout(d.mesh, 1024), [job], d.params, d.mesh.charts);
const texture = { N: 1024, rgba: coat };
const sit = pet ? FAMILY[pet.family].sit : 'Sit_loop_1';
const views = [['Idle_1', 0, 0.75, 0.1], ['Walk_F_IP', 0.3, 1.57, 0.05], [sit, 0, -0.5, 0.1]];
// the model's height over the floor, so every pet fills its pictures alike
const stand = posed(d, 'Idle_1', 0);
let top = 0;
for (let i = 1; i < stand.pos.length; i += 3) top = Math.max(top, stand.pos[i]);
for (const r of [1, ...ratios]) {
  const mesh = r === 1 ? d.mesh : await thinMesh(d.mesh, { ratio: r });
  const dd = { ...d, mesh };
  for (const [clip, t, yaw, tilt] of views) {
    for (const size of [130, 400]) {
      const shape = posed(dd, clip, t);
      const px = picture(dd, shape, texture, { width: size, height: size, view: { yaw, tilt }, frame: { center: [0, 0.55 * top, 0], scale: size / (1.5 * top) } });
      fs.writeFileSync(path.join(out, `${id}-${clip}-${size}-${r}.png`), encodePng(size, size, px));
    }
  }
  console.log(`${id} ratio ${r}: ${mesh.idx.length / 3} triangles, ${mesh.pos.length / 3} vertices`);
}
