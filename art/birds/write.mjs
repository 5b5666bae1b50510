// The bird packs' files: one shared bird.glb and each bird's body and wing pictures, laid out as
// the pack store serves them (OUT/<pack id>/...), and the designs.json every pack must carry (a bird
// pack has no designs to choose: its page reads the built-in pack.json instead).
import fs from 'node:fs';
import path from 'node:path';
import { rig, bodyMesh, wingMesh, sampledClips } from './model.mjs';
import { PACKS, paintBody, paintWings, paintNormal } from './species.mjs';
import { writeRigged } from '../lib/gltf.mjs';
import { encodePng, encodeWebp } from '../lib/image.mjs';

const PICTURE = 256;

export async function buildBirdGlb() {
  const plain = (n) => { const px = new Uint8Array(n * n * 4); for (let i = 0; i < px.length; i += 4) px.set([128, 120, 110, 255], i); return px; };
  return writeRigged({
    name: 'Bird', bones: rig.bones, clips: sampledClips(),
    parts: [
      { name: 'body', mesh: bodyMesh(), material: { name: 'body', color: encodePng(8, 8, plain(8)), normal: encodePng(128, 128, paintNormal(128, 46, 40)), roughness: 0.8 } },
      { name: 'wings', mesh: wingMesh(), material: { name: 'open_wings', color: encodePng(8, 8, plain(8)), normal: encodePng(128, 128, paintNormal(128, 10, 14)), roughness: 0.8, alphaCutoff: 0.5, doubleSided: true } },
    ],
  });
}

export async function writeBirdPacks(packsRoot, { log = () => {} } = {}) {
  const t0 = Date.now();
  const glb = await buildBirdGlb();
  let pictures = 0;
  for (const p of PACKS) {
    const dir = path.join(packsRoot, p.pack);
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'bird.glb'), glb);
    fs.writeFileSync(path.join(dir, 'designs.json'), `${JSON.stringify({ designs: [] })}\n`);
    for (const [id] of p.birds) {
      fs.writeFileSync(path.join(dir, `${id}-body.webp`), encodeWebp(PICTURE, PICTURE, paintBody(id, PICTURE), { q: 90 }));
      fs.writeFileSync(path.join(dir, `${id}-wings.webp`), encodeWebp(PICTURE, PICTURE, paintWings(id, PICTURE), { q: 90 }));
      pictures += 2;
    }
  }
  log(`birds: ${glb.length} bytes of model, ${pictures} pictures, ${Date.now() - t0} ms`);
}
