// Renders Dodozir whole and thinned side by side, to look at what thinning costs her:
//   node art/tools/thin-look.mjs <out folder> [ratio ...]
import fs from 'node:fs';
import path from 'node:path';
import { buildDodozir } from '../pets/cat-dodozir.mjs';
import { bakeLayout } from '../quadruped/paint.mjs';
import { paintAll } from '../quadruped/paint-all.mjs';
import { posed, picture } from '../pets/cat-dodozir-pictures.mjs';
import { encodePng } from '../lib/image.mjs';
import { thinMesh } from '../lib/thin.mjs';

const out = process.argv[2] || '/tmp/thin-look';
const ratios = process.argv.slice(3).map(Number);
fs.mkdirSync(out, { recursive: true });
const d = buildDodozir();
const [coat] = await paintAll(bakeLayout(d.mesh, 1024), [{ kind: 'coat', coat: 'tuxedo' }], d.params, d.mesh.charts);
const texture = { N: 1024, rgba: coat };
const keepFrom = d.mesh.triPart.findIndex((k) => k < 0);
const views = [['Idle_1', 0, 0.75, 0.1], ['Walk_F_IP', 0.3, 1.57, 0.05], ['Sit_loop_1', 0, -0.5, 0.1]];
for (const r of [1, ...ratios]) {
  const mesh = r === 1 ? d.mesh : await thinMesh(d.mesh, { keepFrom, ratio: r });
  const tris = mesh.idx.length / 3;
  const dd = { ...d, mesh };
  for (const [clip, t, yaw, tilt] of views) {
    for (const size of [130, 400]) {
      const shape = posed(dd, clip, t);
      const px = picture(dd, shape, texture, { width: size, height: size, view: { yaw, tilt }, frame: { center: [0, 0.3, 0], scale: size / 0.9 } });
      fs.writeFileSync(path.join(out, `${clip}-${size}-${r}.png`), encodePng(size, size, px));
    }
  }
  console.log(`ratio ${r}: ${tris} triangles, ${mesh.pos.length / 3} vertices`);
}
