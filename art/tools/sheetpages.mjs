// Runs contact-sheet pages in headless Chromium: each page draws its sheet and leaves it as a PNG
// data URL in window.__sheet, which is written to outDir under the page's file name.
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch } from '../../tests/web/lib/pages.mjs';

// pages: {file name: page HTML}; what: the sheet's name in messages. Each cell in which a model is
// cut off by its cell's edges is told, and the process ends with status 1.
export async function drawSheets({ root, packs, outDir, pages, what }) {
  const overrides = Object.fromEntries(Object.entries(pages).map(([name, body]) => [`/${name}.html`, { body, type: 'text/html' }]));
  const server = await startServer({ root, packs, overrides });
  const browser = await launch();
  try {
    fs.mkdirSync(outDir, { recursive: true });
    for (const name of Object.keys(pages)) {
      const tab = await browser.newPage({ viewport: { width: 1600, height: 1200 } });
      const errors = [];
      tab.on('pageerror', (e) => errors.push(String(e)));
      tab.on('console', (m) => { if (m.type() === 'error' && !/^Failed to load resource/.test(m.text())) errors.push(m.text()); });
      await tab.goto(`${server.origin}/${name}.html`);
      await tab.waitForFunction(() => window.__sheet, null, { timeout: 300000 }).catch(() => {
        throw new Error(`${what}: the page did not finish: ${errors.join('; ')}`);
      });
      const data = await tab.evaluate(() => window.__sheet);
      fs.writeFileSync(path.join(outDir, name), Buffer.from(data.split(',')[1], 'base64'));
      console.log(`${what}: ${path.join(outDir, name)}${errors.length ? ` (page errors: ${errors.join('; ')})` : ''}`);
      const cut = await tab.evaluate(() => window.__cut || []);
      if (cut.length) {
        console.error(`${what}: ${name}: cut off at its cell's edge: ${cut.join('; ')}`);
        process.exitCode = 1;
      }
      await tab.close();
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

// A contact sheet's page: a grid of `rows` pets by `cols` poses, each cell cw x ch model heights
// (PX points each) after a label column lw points wide. In the page: THREE, GLTFLoader, `loader`,
// `tex(url, srgb)`, the lit `scene`, `label(text, row)` and `cell(model, box, row, col, yaw)` (the
// posed model put on the floor of its cell by its unposed box, and drawn); `body` loads and poses the pets, `consts` are
// handed in as JSON, `imports` are more module imports.
export const sheetPage = ({ scale, cw, ch, lw, cols, rows, consts = {}, imports = '', body }) => `<!doctype html><html><head><meta charset="utf-8"><style nonce="__SHELL_NONCE__">
body{margin:0;background:#d9dcd4}canvas{display:block}</style></head><body><canvas id="c"></canvas>
<script type="module">
import * as THREE from '/3d/lib/three.module.js';
import { GLTFLoader } from '/3d/lib/GLTFLoader.js';
${imports}
${Object.entries(consts).map(([k, v]) => `const ${k} = ${JSON.stringify(v)};`).join('\n')}
const PX = ${100 * scale}; // points per model height
const CW = Math.round(${cw} * PX), CH = Math.round(${ch} * PX), LW = ${lw};
const canvas = document.getElementById('c');
const W = LW + CW * ${cols}, H = CH * ${rows};
const renderer = new THREE.WebGLRenderer({ canvas, antialias: true, alpha: true, preserveDrawingBuffer: true });
renderer.setSize(W, H);
renderer.setScissorTest(true);
renderer.outputColorSpace = THREE.SRGBColorSpace;
const tl = new THREE.TextureLoader();
const tex = async (url, srgb) => { const t = await tl.loadAsync(url); t.flipY = false; t.colorSpace = srgb ? THREE.SRGBColorSpace : THREE.NoColorSpace; t.wrapS = t.wrapT = THREE.RepeatWrapping; return t; };
const scene = new THREE.Scene();
const key = new THREE.DirectionalLight(0xfff4ec, 3.9); key.position.set(-4, 6, 6); scene.add(key);
const fill = new THREE.DirectionalLight(0xeef2ff, 1.2); fill.position.set(3, 1, 8); scene.add(fill);
scene.add(new THREE.HemisphereLight(0xf4f6ff, 0x6a4a50, 1.6));
const labels = document.createElement('canvas'); labels.width = W; labels.height = H;
const g2 = labels.getContext('2d'); g2.font = '13px sans-serif'; g2.fillStyle = '#222';
const names = [];
const label = (text, row) => { names[row] = text; g2.fillText(text, 8, row * CH + CH / 2); };
// The cells whose posed model reaches past the cell's edges, where it is cut off.
const cut = [];
const loader = new GLTFLoader();
function cell(model, box, row, col, yaw) {
  model.traverse((o) => { if (o.isMesh) o.frustumCulled = false; });
  const centre = box.getCenter(new THREE.Vector3());
  const holder = new THREE.Group();
  model.position.set(-centre.x, -box.min.y, -centre.z);
  holder.add(model);
  holder.rotation.set(8 * Math.PI / 180, yaw, 0, 'XYZ');
  holder.scale.setScalar(PX / (box.max.y - box.min.y));
  scene.add(holder);
  holder.updateMatrixWorld(true);
  const posed = new THREE.Box3().setFromObject(holder, true);
  if (posed.min.x < -CW / 2 || posed.max.x > CW / 2 || posed.min.y < -CH * 0.15 || posed.max.y > CH * 0.85) {
    cut.push((names[row] ?? 'row ' + (row + 1)) + ', column ' + (col + 1));
  }
  const cam = new THREE.OrthographicCamera(-CW / 2, CW / 2, CH * 0.85, -CH * 0.15, -3000, 3000);
  cam.position.set(0, 0, 1000);
  const x = LW + col * CW, y = H - (row + 1) * CH;
  renderer.setViewport(x, y, CW, CH); renderer.setScissor(x, y, CW, CH);
  renderer.setClearColor((row + col) % 2 ? 0xe4e6df : 0xeceee8, 1);
  renderer.render(scene, cam);
  scene.remove(holder);
}
${body}
renderer.setViewport(0, 0, LW, H); renderer.setScissor(0, 0, LW, H); renderer.setClearColor(0xf4f4f0, 1); renderer.clear();
const out = document.createElement('canvas'); out.width = W; out.height = H;
const o = out.getContext('2d'); o.drawImage(canvas, 0, 0); o.drawImage(labels, 0, 0);
window.__cut = cut;
window.__sheet = out.toDataURL('image/png');
</script></body></html>`;
