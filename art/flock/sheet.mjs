// Contact sheets of the flock pages: cells of snapped canvases (a label, the png and the canvas's
// box on the page), each shown at desktop size and enlarged, laid out in one screenshot.
export async function composeSheet(browser, cells, file, { scales = [1, 3], columns = 0, width = 1400 } = {}) {
  const page = await (await browser.newContext({ viewport: { width, height: 400 } })).newPage();
  const layout = columns ? `display:grid;grid-template-columns:repeat(${columns},max-content)` : 'display:flex;flex-wrap:wrap';
  await page.setContent(`<body style="margin:0;background:#6f8fa8;font:13px sans-serif;color:#fff"><div id="g" style="${layout};gap:8px;padding:8px"></div></body>`);
  await page.evaluate(([cs, ks]) => {
    const g = document.getElementById('g');
    for (const c of cs) {
      const d = document.createElement('div');
      d.innerHTML = `<div>${c.label}</div>`;
      for (const k of ks) {
        const img = new Image(); img.src = c.png;
        img.style.cssText = `display:block;width:${c.box[2] * k}px;height:${c.box[3] * k}px;image-rendering:${k > 1 ? 'pixelated' : 'auto'};background:#7f9fb8;margin-top:4px`;
        d.appendChild(img);
      }
      g.appendChild(d);
    }
  }, [cells, scales]);
  await page.waitForFunction(() => [...document.images].every((i) => i.complete));
  await page.screenshot({ path: file, fullPage: true });
}

// Snaps a flock page's canvas (its SNAP switch) into a cell.
export async function snapCell(s, id, label) {
  const png = await s.eval(id, () => window.SNAP().toDataURL('image/png'));
  const box = await s.eval(id, () => { const r = document.querySelector('canvas').getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
  return { label: `${id} ${label}`, png, box };
}
