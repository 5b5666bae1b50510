// The butterfly packs' files: each species' "<id>_full.glb" (the shared rig and mesh with the
// species' own picture), the fairy dust's sprite sheet, and the designs.json every pack carries (a
// butterfly pack has no designs: its page reads the built-in pack.json).
import fs from 'node:fs';
import path from 'node:path';
import { rig, butterflyMesh } from './model.mjs';
import { GROUPS, SPECIES, paintSpecies } from './species.mjs';
import { writeRigged } from '../lib/gltf.mjs';
import { encodePng } from '../lib/image.mjs';

const PICTURE = 256;
export const SPRITES = 'sprinkle_sprites2.png';

export async function buildButterflyGlb(id) {
  const sp = SPECIES.get(id);
  return writeRigged({
    name: sp.name, bones: rig.bones, clips: [],
    parts: [{ name: 'butterfly', mesh: butterflyMesh(), material: { name: id, color: encodePng(PICTURE, PICTURE, paintSpecies(sp, PICTURE)), roughness: 0.6, alphaCutoff: 0.5, doubleSided: true } }],
  });
}

// The sprite sheet: 4 by 2 cells of 64 pixels; cells 0, 2, 3, 7 stars, 1, 4, 5, 6 soft motes.
export function paintSprites() {
  const C = 64, w = 4 * C, h = 2 * C, px = new Uint8Array(w * h * 4);
  const STARS = { 0: [4, 0.0], 2: [4, 0.4], 3: [6, 0.2], 7: [5, 0.1] };
  for (let cell = 0; cell < 8; cell++) {
    const cx = (cell % 4) * C, cy = Math.floor(cell / 4) * C;
    for (let y = 0; y < C; y++) for (let x = 0; x < C; x++) {
      const dx = (x + 0.5) / C * 2 - 1, dy = (y + 0.5) / C * 2 - 1, r = Math.hypot(dx, dy);
      let a;
      if (STARS[cell]) {
        const [n, rot] = STARS[cell];
        const th = Math.atan2(dy, dx) + rot;
        const arm = Math.pow(Math.abs(Math.cos(th * n / 2)), 6);
        const edge = 0.18 + 0.78 * arm;
        a = Math.max(0, 1 - r / edge) ** 1.5 + Math.max(0, 1 - r / 0.3) ** 2;
      } else {
        const soft = 0.55 + 0.1 * cell / 6;
        a = Math.max(0, 1 - r / soft) ** 2 + 0.6 * Math.max(0, 1 - r / 0.18);
      }
      a = Math.min(1, a);
      const i = 4 * ((cy + y) * w + cx + x);
      px.set([255, 255, 255, Math.round(255 * a)], i);
    }
  }
  return encodePng(w, h, px);
}

export async function writeButterflyPacks(packsRoot, { log = () => {} } = {}) {
  const t0 = Date.now();
  const sprites = paintSprites();
  let bytes = 0;
  for (const g of GROUPS) {
    const dir = path.join(packsRoot, g.pack);
    fs.mkdirSync(dir, { recursive: true });
    for (const [id] of g.species) {
      const glb = await buildButterflyGlb(id);
      bytes += glb.length;
      fs.writeFileSync(path.join(dir, `${id}_full.glb`), glb);
    }
    fs.writeFileSync(path.join(dir, SPRITES), sprites);
    fs.writeFileSync(path.join(dir, 'designs.json'), `${JSON.stringify({ designs: [] })}\n`);
  }
  log(`butterflies: ${bytes} bytes of models, ${Date.now() - t0} ms`);
}
