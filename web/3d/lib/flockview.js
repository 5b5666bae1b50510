// The flock pages' drawing: one transparent canvas only as large as the box round what is shown,
// moved over the frame, at one pixel per point; an orthographic camera in the flock frame
// (x right, y down; world y is minus the frame's y).
import { softwareGL } from './petscene.js';
import { placeCanvas } from './flockmath.js';

// Where WebGL draws in software, edges go without multisampling: every sample is paid on the CPU.
export function makeFlockView(THREE, canvas, { toneMapping = false, softGL = softwareGL() } = {}) {
  const renderer = new THREE.WebGLRenderer({ canvas, antialias: !softGL, alpha: true, premultipliedAlpha: true, powerPreference: 'low-power' });
  renderer.setPixelRatio(1);
  renderer.setClearColor(0x000000, 0);
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  if (toneMapping) renderer.toneMapping = THREE.ACESFilmicToneMapping;
  const camera = new THREE.OrthographicCamera(0, 1, 0, -1, -5000, 5000);
  camera.position.set(0, 0, 1000);
  let cur = null;
  let drawn = false;
  canvas.style.position = 'fixed';
  canvas.style.left = '0px';
  canvas.style.top = '0px';
  canvas.style.pointerEvents = 'none';

  // box: [x0, y0, x1, y1] in the frame
  function place(box, W, H) {
    const next = placeCanvas(cur, box, W, H);
    if (!cur || next.w !== cur.w || next.h !== cur.h) {
      renderer.setSize(next.w, next.h, false);
      canvas.style.width = `${next.w}px`;
      canvas.style.height = `${next.h}px`;
    }
    if (!cur || next.x !== cur.x || next.y !== cur.y) canvas.style.transform = `translate(${next.x}px, ${next.y}px)`;
    cur = next;
    camera.left = cur.x; camera.right = cur.x + cur.w;
    camera.top = -cur.y; camera.bottom = -(cur.y + cur.h);
    camera.updateProjectionMatrix();
  }

  return {
    renderer, camera, canvas, softGL,
    // Draws the scene over the box; null box: one clear frame, then nothing.
    draw(scene, box, W, H) {
      if (!box) {
        if (drawn) { renderer.clear(); drawn = false; }
        return false;
      }
      place(box, W, H);
      renderer.render(scene, camera);
      drawn = true;
      return true;
    },
    size: () => (cur ? { x: cur.x, y: cur.y, w: cur.w, h: cur.h } : { x: 0, y: 0, w: 0, h: 0 }),
  };
}

// The union of boxes, or null.
export function unionBox(boxes) {
  let b = null;
  for (const q of boxes) {
    if (!q) continue;
    b = b ? [Math.min(b[0], q[0]), Math.min(b[1], q[1]), Math.max(b[2], q[2]), Math.max(b[3], q[3])] : q.slice();
  }
  return b;
}

// The flock pages' frame timer: 30 frames a second at most, stepped by the time elapsed (capped;
// nothing when no time passed). Named frame so the page bridge paces it while Battery saver is on.
// FRAMES counts the frames stepped (for the benches' cost per frame).
export function runFrames(win, cap, advance, draw) {
  let last = win.performance.now();
  win.FRAMES = 0;
  win.setTimeout(function frame() {
    win.setTimeout(frame, 1000 / 30);
    const now = win.performance.now();
    const dt = Math.min(cap, (now - last) / 1000);
    last = now;
    if (!(dt > 0)) return;
    win.FRAMES += 1;
    advance(dt);
    draw();
  }, 1000 / 30);
}

// Uncaught page errors: kept in the global `key` and logged.
export function watchErrors(win, key, log) {
  win[key] = '';
  const note = (text) => { win[key] = String(text); log(`page error ${win[key]}`); };
  win.addEventListener('error', (e) => note(e.message || e.error || 'error'));
  win.addEventListener('unhandledrejection', (e) => note((e.reason && e.reason.message) || e.reason));
}
