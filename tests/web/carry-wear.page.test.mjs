// Pack pets carried in the hand, wearing their collar and bandana, on their built-in pages in
// headless Chromium (the fake stage of the pet-page tests, their packs served as the pack store
// serves them): what she wears stays on her neck and chest and never covers her muzzle.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openPet, launch, until, SCREEN, fixtureOverrides, pickUp } from './lib/petstage.mjs';
import { startServer, buildDir, assetRoot } from './lib/pages.mjs';

const packs = path.join(buildDir, 'art', 'packs');
// cats and dogs, long and short muzzles
const PETS = ['cat-mau', 'cat-abyssinian', 'dog-beagle', 'dog-pug', 'dog-frenchie', 'dog-bullterrier'];
const skip = PETS.every((id) => fs.existsSync(path.join(packs, id, 'designs.json')) && fs.existsSync(path.join(assetRoot, '3d', id, 'index.html')))
  ? false : 'no generated packs or staged pages (run scripts/build)';
const shots = path.join(buildDir, 'shots');
// the share of her muzzle that her accessories may hide (their edge under her chin)
const MOST = 0.1;
let browser;
let server;

test.before(async () => {
  if (skip) return;
  browser = await launch();
  server = await startServer({ packs, overrides: fixtureOverrides() });
  fs.mkdirSync(shots, { recursive: true });
});
test.after(async () => { await browser?.close(); await server?.close(); });

// Her picture drawn now with and without what she wears, in one task (no frame between): the
// share of her muzzle's points (the skin led by the head and the jaw in the front 40 % of the
// head, along its forward axis) at which the two differ, i.e. where an accessory lies in front.
const muzzleHidden = (frame) => frame.evaluate(async () => {
  const THREE = await import('/3d/lib/three.module.js');
  const P = window.__pet;
  const gl = P.renderer.getContext();
  const w = gl.drawingBufferWidth;
  const h = gl.drawingBufferHeight;
  const shot = () => {
    P.renderer.render(P.scene, P.camera);
    const a = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, a);
    return a;
  };
  const meshes = [];
  P.model.traverse((o) => { if (o.isSkinnedMesh) meshes.push(o); });
  const worn = meshes.filter((o) => /collar|bandana/.test(o.name) && o.visible);
  const body = meshes.find((o) => !/collar|bandana/.test(o.name));
  const withThem = shot();
  for (const o of worn) o.visible = false;
  const without = shot();
  for (const o of worn) o.visible = true;
  const head = P.model.getObjectByName('head');
  const at = head.getWorldPosition(new THREE.Vector3());
  const fwd = P.layers.look.headFwd.clone().applyQuaternion(head.getWorldQuaternion(new THREE.Quaternion())).normalize();
  const names = body.skeleton.bones.map((b) => b.name);
  const { skinIndex, skinWeight, position } = body.geometry.attributes;
  const led = [];
  for (let i = 0; i < position.count; i++) {
    let wt = 0;
    for (let k = 0; k < 4; k++) if (/^(head|mouth)$/.test(names[skinIndex.getComponent(i, k)])) wt += skinWeight.getComponent(i, k);
    if (wt < 0.5) continue;
    const v = body.getVertexPosition(i, new THREE.Vector3()).applyMatrix4(body.matrixWorld);
    led.push([v, v.clone().sub(at).dot(fwd)]);
  }
  const far = Math.max(...led.map((p) => p[1]));
  const muzzle = led.filter((p) => p[1] > 0.6 * far).map((p) => p[0]);
  let hidden = 0;
  for (const v of muzzle) {
    const n = v.clone().project(P.camera);
    const x = Math.round(((n.x + 1) / 2) * w);
    const y = Math.round(((n.y + 1) / 2) * h);
    if (x < 0 || y < 0 || x >= w || y >= h) continue;
    const i = (y * w + x) * 4;
    let d = 0;
    for (let k = 0; k < 4; k++) d += Math.abs(withThem[i + k] - without[i + k]);
    if (d > 24) hidden++;
  }
  return { worn: worn.map((o) => o.name), points: muzzle.length, share: hidden / Math.max(1, muzzle.length) };
});

for (const id of PETS) {
  test(`${id} carried: her collar and bandana stay on her neck, off her muzzle`, { skip, timeout: 180000 }, async () => {
    const pet = await openPet(browser, server, { pet: id });
    try {
      await pet.call('catScreen', SCREEN);
      await pet.waitLog(/started:/, 60000);
      const frame = await pet.frameReady();
      // her looks round held still: straight at the viewer, where her chin is nearest her throat
      await frame.evaluate(() => { window.__pet.rnd = () => 0.5; });
      const standing = await muzzleHidden(frame);
      assert.equal(standing.worn.length, 2, `she wears ${standing.worn}`);
      assert.ok(standing.points > 20, `${standing.points} points on her muzzle`);
      await pickUp(pet);
      await until(() => frame.evaluate(() => {
        const c = window.__pet.S.carry;
        return !!c && c.mode === 'held' && Math.abs(c.look.angle - c.look.target) < 0.02 && Math.abs(c.a) < 0.02;
      }), { what: 'her held still, looking straight out' });
      const held = await muzzleHidden(frame);
      await pet.page.screenshot({ path: path.join(shots, `${id}-carried.png`) });
      assert.ok(held.share <= MOST, `${(100 * held.share).toFixed(1)} % of her muzzle hidden (standing ${(100 * standing.share).toFixed(1)} %)`);
      await pet.page.mouse.up();
    } finally { await pet.close(); }
  });
}
