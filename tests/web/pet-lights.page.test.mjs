// The face mask in WebGL: a light from behind the pet never lights the face box; the same light from
// the front lights the face as it lights the body.
import test from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch } from './lib/pages.mjs';

// Two quads turned 75 degrees toward +x on one skeleton: the left one skinned to the head (the face
// box), the right one to the root. Each light comes from 60 degrees to the right.
const PAGE = `<!doctype html><html><head><meta charset="utf-8"></head><body><script type="module">
import * as THREE from '/3d/lib/three.module.js';
import { makePetLights } from '/3d/lib/looks/petlights.js';
window.shade = (back) => {
  const renderer = new THREE.WebGLRenderer();
  const scene = new THREE.Scene();
  const rig = makePetLights(scene, []);
  const pos = []; const nor = []; const si = []; const sw = []; const idx = [];
  const a = (75 * Math.PI) / 180;
  const t = [Math.cos(a), 0, -Math.sin(a)];
  const n = [Math.sin(a), 0, Math.cos(a)];
  for (const [cx, bone] of [[-1.5, 1], [1.5, 0]]) {
    const base = pos.length / 3;
    for (const [s, u] of [[-1, -1], [1, -1], [1, 1], [-1, 1]]) {
      pos.push(cx + s * t[0], u, s * t[2]); nor.push(...n); si.push(bone, 0, 0, 0); sw.push(1, 0, 0, 0);
    }
    idx.push(base, base + 1, base + 2, base, base + 2, base + 3);
  }
  const g = new THREE.BufferGeometry();
  g.setAttribute('position', new THREE.Float32BufferAttribute(pos, 3));
  g.setAttribute('normal', new THREE.Float32BufferAttribute(nor, 3));
  g.setAttribute('skinIndex', new THREE.Uint16BufferAttribute(si, 4));
  g.setAttribute('skinWeight', new THREE.Float32BufferAttribute(sw, 4));
  g.setIndex(idx);
  const mat = new THREE.MeshStandardMaterial({ color: 0xffffff, roughness: 1, metalness: 0 });
  rig.patch(mat);
  const mesh = new THREE.SkinnedMesh(g, mat);
  const root = new THREE.Bone(); root.name = 'root';
  const head = new THREE.Bone(); head.name = 'head';
  root.add(head);
  mesh.add(root);
  mesh.bind(new THREE.Skeleton([root, head]));
  scene.add(mesh);
  if (!rig.head(mesh)) return null;
  rig.set({ base: 3, lights: [{ color: 'ffffff', rel: 1, az: 60, el: 0, back }] }, back ? 'back' : 'front');
  const camera = new THREE.OrthographicCamera(-3, 3, 1.5, -1.5, 0.1, 100);
  camera.position.z = 10;
  scene.updateMatrixWorld(true);
  rig.update(camera, new THREE.Vector3());
  const rt = new THREE.WebGLRenderTarget(256, 128);
  renderer.setRenderTarget(rt);
  renderer.render(scene, camera);
  const px = (x) => { const b = new Uint8Array(4); renderer.readRenderTargetPixels(rt, x, 64, 1, 1, b); return b[0]; };
  return { face: px(64), body: px(192) };
};
window.ready = true;
</script></body></html>`;

test('a back light leaves the face box dark and lights the body; from the front it lights both alike', async () => {
  const server = await startServer({ overrides: { '/lights.html': { body: PAGE, type: 'text/html' } } });
  const browser = await launch();
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(`${server.origin}/lights.html`);
    await page.waitForFunction(() => window.ready === true);
    const back = await page.evaluate(() => window.shade(true));
    const front = await page.evaluate(() => window.shade(false));
    assert.deepEqual(errors, []);
    assert.ok(back.body > 40, `the back light reaches the body (${back.body})`);
    assert.ok(back.face <= 1, `no back light on the face (${back.face})`);
    assert.ok(front.face > 40 && Math.abs(front.face - front.body) <= 2, `the front light on face and body alike (${JSON.stringify(front)})`);
  } finally { await browser.close(); await server.close(); }
});
