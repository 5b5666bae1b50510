// Contact sheets of the flock pages: cells of snapped canvases (a label, the png, the canvas's box
// on the page and the edges they stand on or hang from), each cut to what is drawn and shown at
// desktop size beside an enlargement, in a grid of `columns`, drawn into one picture.
import fs from 'node:fs';

const PAD = 8, MARGIN = 10, LABEL = 18;

export async function composeSheet(browser, cells, file, { scales = [1, 3], columns = 2 } = {}) {
  const page = await (await browser.newContext({ viewport: { width: 800, height: 600 } })).newPage();
  await page.setContent('<body style="margin:0"></body>');
  const url = await page.evaluate(async ([cs, ks, cols, pad, margin, labelH]) => {
    const load = (src) => new Promise((res, rej) => { const i = new Image(); i.onload = () => res(i); i.onerror = rej; i.src = src; });
    // each cell cut to its drawn pixels plus a margin (the whole canvas when nothing is drawn)
    const parts = [];
    for (const c of cs) {
      const img = await load(c.png);
      const w = img.naturalWidth, h = img.naturalHeight;
      const cv = document.createElement('canvas'); cv.width = w; cv.height = h;
      const g = cv.getContext('2d'); g.drawImage(img, 0, 0);
      const a = g.getImageData(0, 0, w, h).data;
      let x0 = w, y0 = h, x1 = -1, y1 = -1;
      for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) if (a[4 * (y * w + x) + 3] > 8) { if (x < x0) x0 = x; if (x > x1) x1 = x; if (y < y0) y0 = y; if (y > y1) y1 = y; }
      if (x1 < 0) { x0 = 0; y0 = 0; x1 = w - 1; y1 = h - 1; }
      x0 = Math.max(0, x0 - margin); y0 = Math.max(0, y0 - margin); x1 = Math.min(w - 1, x1 + margin); y1 = Math.min(h - 1, y1 + margin);
      const sx = c.box[2] / w, sy = c.box[3] / h;
      parts.push({ c, img, cut: [x0, y0, x1 - x0 + 1, y1 - y0 + 1], sx, sy });
    }
    const cellW = (p) => ks.reduce((s, k) => s + p.cut[2] * p.sx * k + pad, pad);
    const cellH = (p) => labelH + Math.max(...ks.map((k) => p.cut[3] * p.sy * k)) + pad;
    const colW = [], rowH = [];
    parts.forEach((p, i) => {
      const col = i % cols, row = Math.floor(i / cols);
      colW[col] = Math.max(colW[col] || 0, cellW(p));
      rowH[row] = Math.max(rowH[row] || 0, cellH(p));
    });
    const W = Math.ceil(colW.reduce((s, v) => s + v, 0)), H = Math.ceil(rowH.reduce((s, v) => s + v, 0));
    const out = document.createElement('canvas'); out.width = W; out.height = H;
    const g = out.getContext('2d');
    g.fillStyle = '#6f8fa8'; g.fillRect(0, 0, W, H);
    parts.forEach((p, i) => {
      const col = i % cols, row = Math.floor(i / cols);
      let x = colW.slice(0, col).reduce((s, v) => s + v, 0) + pad;
      const y = rowH.slice(0, row).reduce((s, v) => s + v, 0);
      g.fillStyle = '#fff'; g.font = '13px sans-serif'; g.textBaseline = 'top';
      g.fillText(p.c.label, x, y + 3);
      for (const k of ks) {
        const [cx, cy, cw, ch] = p.cut;
        const dw = cw * p.sx * k, dh = ch * p.sy * k, top = y + labelH;
        g.fillStyle = '#7f9fb8'; g.fillRect(x, top, dw, dh);
        // the edges in the frame, as dark lines where they cross the cut
        g.fillStyle = '#1c242c';
        for (const [ex0, ex1, ey] of p.c.edges || []) {
          const ly = (ey - p.c.box[1]) / p.sy - cy;
          const lx0 = Math.max(0, (ex0 - p.c.box[0]) / p.sx - cx), lx1 = Math.min(cw, (ex1 - p.c.box[0]) / p.sx - cx);
          if (ly >= 0 && ly <= ch && lx1 > lx0) g.fillRect(x + lx0 * p.sx * k, top + ly * p.sy * k - Math.max(1, k / 2), (lx1 - lx0) * p.sx * k, Math.max(1, k));
        }
        g.imageSmoothingEnabled = k === 1;
        g.drawImage(p.img, cx, cy, cw, ch, x, top, dw, dh);
        x += dw + pad;
      }
    });
    return out.toDataURL('image/png');
  }, [cells, scales, columns, PAD, MARGIN, LABEL]);
  fs.writeFileSync(file, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
  await page.context().close();
}

// Snaps a flock page's canvas (its SNAP switch) into a cell; edges: [x0, x1, y] in the frame.
export async function snapCell(s, id, label, edges = []) {
  const png = await s.eval(id, () => window.SNAP().toDataURL('image/png'));
  const box = await s.eval(id, () => { const r = document.querySelector('canvas').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
  return { label: `${id} ${label}`, png, box, edges };
}
