// A small software renderer for the pictures made from a model (menu and bar faces): orthographic,
// z-buffered, textured, lit by a key, a fill and a sky light, supersampled. Pure arithmetic, so the
// same model gives the same pixels on every machine.

const toLin = (c) => { const x = c / 255; return x <= 0.04045 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4); };
const toSrgb = (x) => { const v = x <= 0.0031308 ? x * 12.92 : 1.055 * Math.pow(x, 1 / 2.4) - 0.055; return Math.max(0, Math.min(255, Math.round(v * 255))); };
const LIN = new Float32Array(256).map((_, i) => toLin(i));

// view: {yaw, tilt} turns the model (yaw about up, then tilt about the screen's x); frame: the
// model-space point at the picture's centre and the pixels per model unit.
export function render({ width, height, ss = 3, pos, nrm, uv, idx, triKind, texture, view, frame, light = {} }) {
  const W = width * ss, H = height * ss;
  const cy = Math.cos(view.yaw), sy = Math.sin(view.yaw), ct = Math.cos(view.tilt), st = Math.sin(view.tilt);
  const V = pos.length / 3;
  const sx = new Float32Array(V), syy = new Float32Array(V), sz = new Float32Array(V), cn = new Float32Array(V * 3);
  const tf = (x, y, z) => {
    const x1 = x * cy + z * sy, z1 = -x * sy + z * cy;
    return [x1, y * ct - z1 * st, y * st + z1 * ct];
  };
  const c0 = tf(frame.center[0], frame.center[1], frame.center[2]);
  for (let i = 0; i < V; i++) {
    const p = tf(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]);
    sx[i] = (p[0] - c0[0]) * frame.scale * ss + W / 2;
    syy[i] = H / 2 - (p[1] - c0[1]) * frame.scale * ss;
    sz[i] = p[2];
    const n = tf(nrm[3 * i], nrm[3 * i + 1], nrm[3 * i + 2]);
    const l = Math.hypot(n[0], n[1], n[2]) || 1;
    cn.set([n[0] / l, n[1] / l, n[2] / l], 3 * i);
  }
  const zbuf = new Float32Array(W * H).fill(-Infinity);
  const col = new Float32Array(W * H * 3);
  const cov = new Float32Array(W * H);
  const key = norm(light.key ?? [-0.55, 0.6, 0.6]), fill = norm(light.fill ?? [0.6, 0.1, 0.8]);
  const T = texture;
  const tex = (u, v) => {
    const x = Math.min(T.N - 1, Math.max(0, Math.floor(u * T.N))), y = Math.min(T.N - 1, Math.max(0, Math.floor(v * T.N)));
    const k = 4 * (y * T.N + x);
    return [LIN[T.rgba[k]], LIN[T.rgba[k + 1]], LIN[T.rgba[k + 2]], T.rgba[k + 3] / 255];
  };
  for (let t = 0; t < idx.length / 3; t++) {
    const kind = triKind[t];
    const a = idx[3 * t], b = idx[3 * t + 1], c = idx[3 * t + 2];
    const ax = sx[a], ay = syy[a], bx = sx[b], by = syy[b], cx = sx[c], cyy = syy[c];
    const den = (by - cyy) * (ax - cx) + (cx - bx) * (ay - cyy);
    if (Math.abs(den) < 1e-9) continue;
    const x0 = Math.max(0, Math.floor(Math.min(ax, bx, cx))), x1 = Math.min(W - 1, Math.ceil(Math.max(ax, bx, cx)));
    const y0 = Math.max(0, Math.floor(Math.min(ay, by, cyy))), y1 = Math.min(H - 1, Math.ceil(Math.max(ay, by, cyy)));
    for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) {
      const px = x + 0.5, py = y + 0.5;
      const l0 = ((by - cyy) * (px - cx) + (cx - bx) * (py - cyy)) / den;
      const l1 = ((cyy - ay) * (px - cx) + (ax - cx) * (py - cyy)) / den;
      const l2 = 1 - l0 - l1;
      if (l0 < 0 || l1 < 0 || l2 < 0) continue;
      const z = l0 * sz[a] + l1 * sz[b] + l2 * sz[c];
      const k = y * W + x;
      if (z <= zbuf[k]) continue;
      if (kind === -2) { // whisker: a light line over what is drawn
        col[3 * k] = col[3 * k] * 0.45 + 0.75 * 0.55; col[3 * k + 1] = col[3 * k + 1] * 0.45 + 0.75 * 0.55; col[3 * k + 2] = col[3 * k + 2] * 0.45 + 0.74 * 0.55;
        cov[k] = Math.max(cov[k], 0.55);
        continue;
      }
      const u = l0 * uv[2 * a] + l1 * uv[2 * b] + l2 * uv[2 * c], v = l0 * uv[2 * a + 1] + l1 * uv[2 * b + 1] + l2 * uv[2 * c + 1];
      let nx = l0 * cn[3 * a] + l1 * cn[3 * b] + l2 * cn[3 * c], ny = l0 * cn[3 * a + 1] + l1 * cn[3 * b + 1] + l2 * cn[3 * c + 1], nz = l0 * cn[3 * a + 2] + l1 * cn[3 * b + 2] + l2 * cn[3 * c + 2];
      const nl = Math.hypot(nx, ny, nz) || 1; nx /= nl; ny /= nl; nz /= nl;
      if (nz < 0) { nx = -nx; ny = -ny; nz = -nz; } // double-sided coat
      const [r, g, bb] = tex(u, v);
      const dk = Math.max(0, nx * key[0] + ny * key[1] + nz * key[2]);
      const df = Math.max(0, nx * fill[0] + ny * fill[1] + nz * fill[2]);
      const sky = 0.5 + 0.5 * ny;
      let lit = 1.15 * dk + 0.35 * df + 0.32 * sky + 0.08;
      let spec = 0;
      if (kind === -1) { // the eye: a glossy highlight
        const hx = key[0], hy = key[1], hz = key[2] + 1, hl = Math.hypot(hx, hy, hz);
        spec = Math.pow(Math.max(0, (nx * hx + ny * hy + nz * hz) / hl), 60) * 1.4;
        lit = 0.9 * dk + 0.5 + 0.2 * df;
      }
      const rim = Math.pow(1 - nz, 3) * 0.25;
      zbuf[k] = z;
      col[3 * k] = r * lit + spec + rim * r; col[3 * k + 1] = g * lit + spec + rim * g; col[3 * k + 2] = bb * lit + spec + rim * bb;
      cov[k] = 1;
    }
  }
  const out = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) {
    let r = 0, g = 0, b = 0, a = 0;
    for (let j = 0; j < ss; j++) for (let i = 0; i < ss; i++) {
      const k = (y * ss + j) * W + x * ss + i;
      r += col[3 * k]; g += col[3 * k + 1]; b += col[3 * k + 2]; a += cov[k];
    }
    const o = 4 * (y * width + x);
    if (a > 0) { out[o] = toSrgb(r / a); out[o + 1] = toSrgb(g / a); out[o + 2] = toSrgb(b / a); }
    out[o + 3] = Math.round((a / (ss * ss)) * 255);
  }
  return out;
}

function norm(v) { const l = Math.hypot(...v); return v.map((x) => x / l); }
