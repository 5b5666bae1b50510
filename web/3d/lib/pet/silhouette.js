// For the drawing benchmark's trace: what a pet's canvas holds drawn, so captures of the stage
// window can be judged against her very shape, not her box. Only where the shell asks for a trace.

// The rows' runs of pixels with any alpha, top row first: "x0,n,x0,n;..." (columns from the
// canvas's left, n pixels each); rgba is bottom row first, as WebGL reads a drawing buffer.
export function silhouetteRuns(rgba, w, h) {
  const rows = [];
  for (let r = 0; r < h; r++) {
    const base = (h - 1 - r) * w * 4 + 3;
    const runs = [];
    let start = -1;
    for (let x = 0; x <= w; x++) {
      const on = x < w && rgba[base + 4 * x] !== 0;
      if (on && start < 0) start = x;
      else if (!on && start >= 0) { runs.push(start, x - start); start = -1; }
    }
    rows.push(runs.join(','));
  }
  return rows.join(';');
}

// A reader of the renderer's drawing buffer, to be called right after a frame is drawn (before
// the page hands the frame over, so nothing need be kept); null where no trace is asked for.
// Each call gives {x, top, scale, w, h, runs}: the canvas's left and top in page points (y up)
// from the view drawn, points per canvas pixel, and the runs; null when it cannot be read.
export function silhouetteReader(renderer, win = globalThis.window) {
  const shell = win && win.__shell;
  if (!(shell && shell.metadata && shell.metadata.trace === true)) return null;
  let buf = new Uint8Array(0);
  return (view) => {
    const gl = renderer.getContext();
    if (renderer.getRenderTarget() !== null || gl.isContextLost()) return null;
    const w = gl.drawingBufferWidth;
    const h = gl.drawingBufferHeight;
    if (buf.length !== w * h * 4) buf = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, buf);
    return { x: view.x, top: view.y + view.h, scale: view.w / w, w, h, runs: silhouetteRuns(buf, w, h) };
  };
}
