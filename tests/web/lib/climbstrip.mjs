// A contact strip of a climb move: the pet page keeps a copy of every frame it draws while a move
// runs, with where it drew it; the strip shows chosen frames side by side over the windows, each
// cell the same stretch of the screen, labelled with its moment.
import fs from 'node:fs';

// Starts keeping frames (in the pet's frame): each {img, view, t, pose, state, x, y, phase}.
export async function keepFrames(frame) {
  await frame.evaluate(() => {
    const P = window.__pet;
    if (P.__strip) { P.__strip.length = 0; return; }
    P.__strip = [];
    const draw = P.draw;
    P.draw = () => {
      draw();
      if (P.climb.state === 'none' && !P.__stripAll) return;
      const c = document.createElement('canvas');
      c.width = P.canvas.width; c.height = P.canvas.height;
      c.getContext('2d').drawImage(P.canvas, 0, 0);
      const jd = P.climb.jd;
      P.__strip.push({ img: c, view: { ...P.S.view }, t: P.S.clock, pose: P.S.pose, state: P.climb.state, pre: P.climb.preLaunch,
        x: P.S.pos.x, y: P.S.pos.y, phase: jd ? jd.phase : '', cling: P.climb.clinging, clip: P.S.curName });
      if (P.__strip.length > 900) P.__strip.shift();
    };
  });
}

// The moments of a flight: the last frame on the ground before it, the apex, the first frame down,
// and frames between, `n` in all; `pick` may choose its own (an array of indexes into the frames).
// `rings` ({x, y, r, rx}) are drawn as hoops: the far half behind the pet, the near half over her;
// `all` takes every kept frame, not only those of a climb move.
export async function writeStrip(frame, file, { region, wins = [], n = 8, pick = null, scr, rings = [], all = false }) {
  const url = await frame.evaluate(([reg, ws, count, pickSrc, sc, rs, every]) => {
    const P = window.__pet;
    const F = every ? P.__strip : P.__strip.filter((f) => f.state !== 'none');
    if (!F.length) return null;
    let idx;
    if (pickSrc) idx = (0, eval)(pickSrc)(F.map((f) => ({ t: f.t, pose: f.pose, pre: f.pre, x: f.x, y: f.y, phase: f.phase, cling: f.cling, clip: f.clip })));
    else {
      const air = F.map((f, i) => (f.pose === 'air' ? i : -1)).filter((i) => i >= 0);
      const a0 = air.length ? air[0] : 0;
      const a1 = air.length ? air.at(-1) : F.length - 1;
      let apex = a0;
      for (const i of air) if (F[i].y > F[apex].y) apex = i;
      const set = new Set([Math.max(0, a0 - 1), a0, apex, a1, Math.min(F.length - 1, a1 + 1), Math.min(F.length - 1, a1 + 6)]);
      for (let k = 1; set.size < count && k < count; k++) set.add(Math.round(a0 + ((a1 - a0) * k) / count));
      idx = [...set].sort((a, b) => a - b);
    }
    const scale = 1;
    const cw = Math.round((reg.x1 - reg.x0) * scale);
    const ch = Math.round((reg.y1 - reg.y0) * scale);
    const out = document.createElement('canvas');
    const cols = Math.min(idx.length, Math.max(1, Math.floor(1800 / cw)));
    const rows = Math.ceil(idx.length / cols);
    out.width = cw * cols; out.height = (ch + 18) * rows;
    const g = out.getContext('2d');
    g.fillStyle = '#fff'; g.fillRect(0, 0, out.width, out.height);
    idx.forEach((i, k) => {
      const f = F[i];
      const ox = (k % cols) * cw;
      const oy = Math.floor(k / cols) * (ch + 18);
      const toY = (y) => oy + ch - (y - reg.y0) * scale;
      g.save();
      g.beginPath(); g.rect(ox, oy, cw, ch); g.clip();
      g.fillStyle = '#3b6d8f'; g.fillRect(ox, oy, cw, ch);
      for (const w of ws) {
        g.fillStyle = 'rgba(225,225,232,0.9)';
        g.fillRect(ox + (w.x0 - reg.x0) * scale, toY(w.top), (w.x1 - w.x0) * scale, (w.top - w.bottom) * scale);
        g.fillStyle = '#6b7a99';
        g.fillRect(ox + (w.x0 - reg.x0) * scale, toY(w.top), (w.x1 - w.x0) * scale, 6);
      }
      g.fillStyle = '#2a3a2a'; g.fillRect(ox, toY(sc.floor), cw, oy + ch - toY(sc.floor));
      g.strokeStyle = 'rgba(255,255,255,0.25)';
      for (let yy = Math.ceil(reg.y0 / 50) * 50; yy < reg.y1; yy += 50) { g.beginPath(); g.moveTo(ox, toY(yy)); g.lineTo(ox + cw, toY(yy)); g.stroke(); }
      const half = (near) => {
        for (const r of rs) {
          g.strokeStyle = '#b8201a'; g.lineWidth = 5; g.beginPath();
          g.ellipse(ox + (r.x - reg.x0) * scale, toY(r.y), r.rx * scale, r.r * scale, 0, near ? -Math.PI / 2 : Math.PI / 2, near ? Math.PI / 2 : (3 * Math.PI) / 2);
          g.stroke(); g.lineWidth = 1;
        }
      };
      half(false);
      const v = f.view;
      g.drawImage(f.img, ox + (v.x - reg.x0) * scale, toY(v.y + v.h), v.w * scale, v.h * scale);
      half(true);
      g.strokeStyle = '#f33'; g.beginPath(); g.moveTo(ox + (f.x - reg.x0) * scale - 4, toY(f.y)); g.lineTo(ox + (f.x - reg.x0) * scale + 4, toY(f.y)); g.stroke();
      g.restore();
      g.fillStyle = '#000'; g.font = '11px sans-serif';
      g.fillText(`${k + 1} ${f.pose}${f.phase ? `/${f.phase}` : ''}${f.cling ? '/cling' : ''} ${f.clip || ''} y ${Math.round(f.y)}`.slice(0, Math.floor(cw / 6)), ox + 3, oy + ch + 13);
      g.fillStyle = '#888'; g.fillRect(ox + cw - 1, oy, 1, ch + 18);
    });
    return out.toDataURL('image/png');
  }, [region, wins, n, pick ? pick.toString() : null, scr, rings, all]);
  if (!url) return false;
  fs.writeFileSync(file, Buffer.from(url.split(',')[1], 'base64'));
  return true;
}
