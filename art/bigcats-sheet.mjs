#!/usr/bin/env node
// The big cats' and the horse's contact sheet, drawn by their own pages in headless Chromium (so the
// panther wears its fur, as on the desktop): standing, walking and sitting at desktop size, and 2.2
// times that; the panther once with its fur and once without. Writes build/art-sheet/bigcats.png
// and bigcats-large.png.
//
//   node art/bigcats-sheet.mjs [--build DIR]
import fs from 'node:fs';
import path from 'node:path';
import { openPet, launch, SCREEN, fixtureOverrides } from '../tests/web/lib/petstage.mjs';
import { startServer, repo } from '../tests/web/lib/pages.mjs';

const at = process.argv.indexOf('--build');
const build = path.resolve(at > 0 ? process.argv[at + 1] : path.join(repo, 'build'));
const packs = path.join(build, 'art', 'packs');
const outDir = path.join(build, 'art-sheet');
const PETS = ['cat-panther', 'lion-c2', 'horse-g10'].filter((id) => fs.existsSync(path.join(build, 'assets', '3d', id, 'index.html')));
const POSES = [['Idle_1', 0, 1.22], ['Walk_F_IP', 0.2, Math.PI / 2], ['Sit_loop_1', 0, 1.22]];
const ROWS = PETS.flatMap((id) => (id === 'cat-panther' ? [[id, true], [id, false]] : [[id, true]]));

fs.mkdirSync(outDir, { recursive: true });
const browser = await launch();
const server = await startServer({ root: path.join(build, 'assets'), packs, overrides: fixtureOverrides() });
const shots = new Map();
try {
  for (const id of PETS) {
    const pet = await openPet(browser, server, { pet: id });
    await pet.call('catScreen', SCREEN);
    await pet.waitLog(/started:/, 120000);
    const frame = await pet.frameReady();
    for (const scale of [1, 2.2]) {
      for (const fur of id === 'cat-panther' ? [true, false] : [true]) {
        const url = await frame.evaluate(async ({ POSES, scale, fur }) => {
          const THREE = await import('/3d/lib/three.module.js');
          const P = window.__pet;
          window.requestAnimationFrame = () => 0;  // the page's own frames stop; this sheet draws
          if (P.fur) P.fur.setVisible(fur);
          const px = P.CAT_PX, cw = Math.round(2.6 * px), ch = Math.round(1.2 * px);
          const sheet = document.createElement('canvas');
          sheet.width = Math.round(cw * scale) * POSES.length; sheet.height = Math.round(ch * scale);
          const g = sheet.getContext('2d');
          P.renderer.setPixelRatio(scale);
          P.renderer.setSize(cw, ch, false);
          for (const [i, [name, t, yaw]] of POSES.entries()) {
            P.poseAt(name, t);
            const floor = P.S.scr.floor;
            P.holder.position.set(0, floor, 0);
            P.holder.rotation.set(0, yaw, 0);
            P.holder.updateMatrixWorld(true);
            const box = new THREE.Box3().setFromObject(P.model);
            const cx = (box.min.x + box.max.x) / 2;
            Object.assign(P.camera, { left: cx - cw / 2, right: cx + cw / 2, bottom: floor - 0.1 * px, top: floor + ch - 0.1 * px });
            P.camera.updateProjectionMatrix();
            P.rig.update(P.camera, P.holder.position);
            P.renderer.render(P.scene, P.camera);
            for (const f of P.afterDraw) f(P.renderer);
            g.fillStyle = i % 2 ? '#e4e7df' : '#d9dcd4';
            g.fillRect(i * sheet.width / POSES.length, 0, sheet.width / POSES.length, sheet.height);
            g.drawImage(P.canvas, i * sheet.width / POSES.length, 0);
          }
          return sheet.toDataURL('image/png');
        }, { POSES, scale, fur });
        shots.set(`${id}|${fur}|${scale}`, url);
      }
    }
    await pet.close();
  }
  // the rows stacked with their labels, in a page of its own
  const page = await browser.newPage();
  for (const scale of [1, 2.2]) {
    const rows = ROWS.map(([id, fur]) => [id === 'cat-panther' ? `${id} (fur ${fur ? 'on' : 'off'})` : id, shots.get(`${id}|${fur}|${scale}`)]);
    const png = await page.evaluate(async (rows) => {
      const imgs = await Promise.all(rows.map(([, u]) => new Promise((ok) => { const i = new Image(); i.onload = () => ok(i); i.src = u; })));
      const LW = 190;
      const c = document.createElement('canvas');
      c.width = LW + Math.max(...imgs.map((i) => i.width)); c.height = imgs.reduce((s, i) => s + i.height, 0);
      const g = c.getContext('2d');
      g.fillStyle = '#f2f3ef'; g.fillRect(0, 0, c.width, c.height);
      g.fillStyle = '#222'; g.font = '14px sans-serif';
      let y = 0;
      imgs.forEach((img, k) => { g.drawImage(img, LW, y); g.fillText(rows[k][0], 8, y + img.height / 2); y += img.height; });
      return c.toDataURL('image/png');
    }, rows);
    const file = path.join(outDir, scale === 1 ? 'bigcats.png' : 'bigcats-large.png');
    fs.writeFileSync(file, Buffer.from(png.split(',')[1], 'base64'));
    console.log(`bigcats sheet: ${file}`);
  }
} finally {
  await browser.close();
  await server.close();
}
