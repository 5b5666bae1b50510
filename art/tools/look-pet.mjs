// Development aid: a pack pet's frames side by side from the software renderer, in its first
// design (or DESIGN=n), into one PNG.
//   node art/tools/look-pet.mjs dog-beagle [out.png] [Clip:t,...] [yaw]
import fs from 'node:fs';
import { buildPackPet, TEX } from '../quadruped/packpet.mjs';
import { bakeLayout } from '../quadruped/paint.mjs';
import { paintCoatSpec } from '../quadruped/coats.mjs';
import { posed, picture } from '../pets/cat-dodozir-pictures.mjs';
import { encodePng } from '../lib/image.mjs';

const [id, out = '/tmp/look-pet.png', list, yawArg] = process.argv.slice(2);
const pet = (await import(`../pets/${id}.mjs`)).default;
const d = buildPackPet(pet);
if (d.misses.length) console.log('misses', d.misses.join(', '));
const coat = paintCoatSpec(bakeLayout(d.mesh, TEX), pet.designs[Number(process.env.DESIGN ?? 0)].coat, d.params, d.mesh.charts);
const idle = pet.family === 'dog' ? 'Sitting_loop_1' : 'Sit_loop_1';
const spec = (list || `Idle_1:0,Walk_F_IP:0.2,${idle}:0,Run_F_IP:0.1`).split(',');
const yaw = Number(yawArg ?? 1.2);
const S = 240;
const img = new Uint8Array(S * spec.length * S * 4);
spec.forEach((s, i) => {
  const [clip, t] = s.split(':');
  const px = picture(d, posed(d, clip, Number(t)), { N: TEX, rgba: coat }, { width: S, height: S, view: { yaw, tilt: 0.14 }, frame: { center: [0, 0.25, -0.05], scale: S / 0.95 } });
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const a = px[4 * (y * S + x) + 3] / 255, o = 4 * (y * S * spec.length + i * S + x);
    for (let c = 0; c < 3; c++) img[o + c] = Math.round(px[4 * (y * S + x) + c] * a + 225 * (1 - a));
    img[o + 3] = 255;
  }
});
fs.writeFileSync(out, encodePng(S * spec.length, S, img));
console.log(out, 'scale', d.scale.toFixed(3));
