// The flock pages' drawing: one transparent canvas only as large as the box round what is shown,
// moved over the frame, at the screen's pixels per point up to two (sharp on a HiDPI screen, while
// a denser one would pay four times the pixels again for little); an orthographic camera in the
// flock frame (x right, y down; world y is minus the frame's y).
import { softwareGL, lostWatch } from '../pet/petscene.js';

const CELL = 64;

// Where WebGL draws in software, edges go without multisampling: every sample is paid on the CPU.
// post('drawn', ...) tells the stage the box drawn with each frame, so its window shows only round
// it (page points, y up, as the cats post theirs); null when the flock is cleared away.
export function makeFlockView(THREE, canvas, { toneMapping = false, softGL = softwareGL(), post = () => {}, log = () => {} } = {}) {
  const renderer = new THREE.WebGLRenderer({ canvas, antialias: !softGL, alpha: true, premultipliedAlpha: true, powerPreference: 'low-power' });
  const lost = lostWatch(renderer.getContext(), log);
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
  renderer.setClearColor(0x000000, 0);
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  if (toneMapping) renderer.toneMapping = THREE.ACESFilmicToneMapping;
  const camera = new THREE.OrthographicCamera(0, 1, 0, -1, -5000, 5000);
  camera.position.set(0, 0, 1000);
  let cur = { x: 0, y: 0, w: 0, h: 0 };
  let drawn = false;
  canvas.style.position = 'fixed';
  canvas.style.left = '0px';
  canvas.style.top = '0px';
  canvas.style.pointerEvents = 'none';

  // box: [x0, y0, x1, y1] in the frame; the canvas grows at once and shrinks when it is more than
  // twice the size it needs, so a moving flock does not reallocate it every frame.
  function place(box, W, H) {
    const x0 = Math.max(0, Math.floor(box[0] / CELL) * CELL), y0 = Math.max(0, Math.floor(box[1] / CELL) * CELL);
    const x1 = Math.min(Math.ceil(W), Math.ceil(box[2] / CELL) * CELL), y1 = Math.min(Math.ceil(H), Math.ceil(box[3] / CELL) * CELL);
    const w = Math.max(1, x1 - x0), h = Math.max(1, y1 - y0);
    const inside = x0 >= cur.x && y0 >= cur.y && x1 <= cur.x + cur.w && y1 <= cur.y + cur.h;
    if (!inside || cur.w * cur.h > 2 * w * h + CELL * CELL) {
      if (w !== cur.w || h !== cur.h) {
        renderer.setSize(w, h, false);
        canvas.style.width = `${w}px`;
        canvas.style.height = `${h}px`;
      }
      cur = { x: x0, y: y0, w, h };
      canvas.style.transform = `translate(${x0}px, ${y0}px)`;
    }
    camera.left = cur.x; camera.right = cur.x + cur.w;
    camera.top = -cur.y; camera.bottom = -(cur.y + cur.h);
    camera.updateProjectionMatrix();
  }

  return {
    renderer, camera, canvas, softGL,
    // Draws the scene over the box; null box: one clear frame, then nothing.
    draw(scene, box, W, H) {
      if (!box) {
        if (drawn) { renderer.clear(); drawn = false; post('drawn', null); }
        return false;
      }
      if (lost()) return false;
      place(box, W, H);
      renderer.render(scene, camera);
      drawn = true;
      post('drawn', [cur.x, cur.x + cur.w, H - (cur.y + cur.h), H - cur.y]);
      return true;
    },
    size: () => ({ ...cur }),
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
