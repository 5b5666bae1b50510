// Development aid: a pack pet (or the lion, mane and all) standing, with its collar and bandana on, from the side, three
// quarters and the front, and its head close up from the front and three quarters, into one PNG.
//   node art/tools/look-dog.mjs dog-beagle [out.png] [Clip:t]
import fs from 'node:fs';
import { TEX } from '../quadruped/packpet.mjs';
import { render } from '../lib/raster.mjs';
import { encodePng } from '../lib/image.mjs';
import { loadDog, dogScene } from './dogscene.mjs';

const [id, out = '/tmp/look-dog.png', at = 'Idle_1:0'] = process.argv.slice(2);
const dog = await loadDog(id, Number(process.env.DESIGN ?? 0));
const { tex } = dog;
const [clip, t] = at.split(':');
const { shape, pos, nrm, uv, idx, kind } = dogScene(dog, clip, Number(t));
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
