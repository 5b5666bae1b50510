#!/usr/bin/env node
// Development aid: the colony in flight as its page draws it from the built pack, every coat at
// four moments of the wing beat, one bat cut out at desktop size and twice over, on a light
// and on a dark desktop, into one PNG (a row per coat and desktop).
//   node art/tools/look-bats.mjs [out.png] [--size s|m|l]
import fs from 'node:fs';
import { flockServer, openFlock, launch, haveFlockArt, SCREEN } from '../../tests/web/lib/flockstage.mjs';

const args = process.argv.slice(2);
const out = args.find((a) => a.endsWith('.png')) || '/tmp/look-bats.png';
const size = args.includes('--size') ? args[args.indexOf('--size') + 1] : 'm';
if (!haveFlockArt('bats-colony')) { console.error('look-bats: no bats-colony pack (run scripts/build)'); process.exit(1); }
const id = 'bats-colony';
const PAPERS = ['#dfe3e6', '#23272e'];
const browser = await launch();
const server = await flockServer();
try {
  const s = await openFlock(browser, server, { pets: [id], query: `manual&seed=3&size=${size}` });
  const win = { id: 1, x0: 200, x1: 800, top: 600, bottom: 300, app: '' };
  await s.eval(id, ([scr, w]) => { window.batScreen(scr); window.batWindows(w); }, [{ ...SCREEN, menu: 0 }, [win]]);
  for (let k = 0; k < 200 && (await s.eval(id, () => window.SWARM.flock)) !== 'rest'; k++) await s.eval(id, () => window.STEP(30));
  await s.eval(id, () => window.TAKEOFF());
  await s.eval(id, () => window.STEP(120));
  const designs = JSON.parse(fs.readFileSync(new URL('../../build/art/packs/bats-colony/designs.json', import.meta.url))).designs.map((d) => d.id);
  const rows = [];
  for (const coat of designs) {
    await s.eval(id, (c) => window.WEAR(c), coat);
    const row = await s.eval(id, async ([papers, label]) => {
      // the first shown bat in flight, at four frames a quarter of a beat apart (a beat is 9 frames)
      const cuts = [];
      for (let f = 0; f < 4; f++) {
        window.STEP(2);
        const cv = window.SNAP();
        const r = cv.getBoundingClientRect(), sx = cv.width / r.width;
        const b = window.BATS.find((x) => x.shown && x.state === 'fly') || window.BATS.find((x) => x.shown);
        const h = 0.55 * b.size, x0 = (b.p.x - h - r.left) * sx, y0 = (b.p.y - h - r.top) * sx;
        const c = document.createElement('canvas'); c.width = c.height = Math.round(2 * h * sx);
        c.getContext('2d').drawImage(cv, x0, y0, c.width, c.height, 0, 0, c.width, c.height);
        cuts.push(c);
      }
      const n = cuts[0].width, pad = 6, L = 16;
      const W = cuts.length * (3 * n + 2 * pad) + pad, H = papers.length * (2 * n + pad) + L;
      const o = document.createElement('canvas'); o.width = W; o.height = H;
      const g = o.getContext('2d');
      g.fillStyle = '#555'; g.fillRect(0, 0, W, H);
      g.fillStyle = '#fff'; g.font = '13px sans-serif'; g.fillText(label, 4, 13);
      papers.forEach((paper, r) => {
        const y = L + r * (2 * n + pad);
        cuts.forEach((c, k) => {
          const x = pad + k * (3 * n + 2 * pad);
          g.fillStyle = paper; g.fillRect(x, y, n, n); g.fillRect(x + n + pad, y, 2 * n, 2 * n);
          g.imageSmoothingEnabled = true; g.drawImage(c, x, y);
          g.imageSmoothingEnabled = false; g.drawImage(c, 0, 0, n, n, x + n + pad, y, 2 * n, 2 * n);
        });
      });
      return o.toDataURL('image/png');
    }, [PAPERS, coat]);
    rows.push(Buffer.from(row.slice(row.indexOf(',') + 1), 'base64'));
  }
  await s.close();
  // stack the rows in a page of their own
  const page = await (await browser.newContext()).newPage();
  const url = await page.evaluate(async (srcs) => {
    const imgs = await Promise.all(srcs.map((src) => new Promise((res) => { const i = new Image(); i.onload = () => res(i); i.src = src; })));
    const o = document.createElement('canvas');
    o.width = Math.max(...imgs.map((i) => i.width)); o.height = imgs.reduce((a, i) => a + i.height, 0);
    let y = 0;
    for (const i of imgs) { o.getContext('2d').drawImage(i, 0, y); y += i.height; }
    return o.toDataURL('image/png');
  }, rows.map((b) => `data:image/png;base64,${b.toString('base64')}`));
  fs.writeFileSync(out, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
  console.log(`look-bats: ${out}`);
} finally {
  await browser.close();
  await server.close();
}
