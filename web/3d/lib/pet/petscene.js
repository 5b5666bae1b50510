// The scene and the renderer: one small canvas that follows the pet over a frame as large as the
// screen, an orthographic camera set to the patch it covers, the shared lights and the light rig.
import * as THREE from '../three.module.js';
import { GLTFLoader } from '../GLTFLoader.js';
import { MeshoptDecoder } from '../meshopt_decoder.mjs';
import { makeStillCheck } from './stillframe.js';
import { canvasView, REST_STEP_PX } from '../core/petcore.js';
import { silhouetteReader } from './silhouette.js';

export function installScene(P) {
  const canvas = document.querySelector('canvas');
  // Where WebGL draws in software every sample and texel is paid for on the CPU: there edges go
  // without multisampling and pictures without anisotropic filtering (each about doubles a frame).
  // The drawing buffer is kept, so a repaint between two frames shows the pet, not an empty patch.
  const softGL = softwareGL();
  const renderer = new THREE.WebGLRenderer({ canvas, alpha: true, antialias: !softGL, premultipliedAlpha: true, preserveDrawingBuffer: true, powerPreference: 'low-power' });
  P.softGL = softGL;
  P.aniso = softGL ? 1 : renderer.capabilities.getMaxAnisotropy();
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  renderer.setClearColor(0x000000, 0);
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  renderer.localClippingEnabled = true;
  const scene = new THREE.Scene();
  const camera = new THREE.OrthographicCamera(0, 1, 1, 0, -3000, 3000);
  camera.position.z = 1000;
  const hemi = new THREE.HemisphereLight(0xffffff, 0x302020, 0.3);
  const sun = new THREE.DirectionalLight(0xfff1e0, 4.2);
  sun.position.set(0.4, 1, 0.8);
  scene.add(hemi, sun);
  const rig = P.V.lights.makePetLights(scene, [hemi, sun]);
  Object.assign(P, { canvas, renderer, scene, camera, rig });
  // drawn after the scene each frame, with the renderer (the fur's passes)
  P.afterDraw = [];
  // called with the camera before each frame is checked and drawn (the coat's draw order)
  P.beforeDraw = [];

  const loader = new GLTFLoader();
  loader.setMeshoptDecoder(MeshoptDecoder);
  P.loader = loader;

  // A frame that would show what is already shown is not drawn (her life keeps its pace); the
  // fur's passes, where they run, are drawn every frame.
  const still = makeStillCheck(scene, {
    onError: (e) => P.log(`still frames: ${e && e.message}; every frame is drawn`),
    settings: () => [renderer.toneMapping, renderer.toneMappingExposure, renderer.outputColorSpace, renderer.localClippingEnabled, renderer.clippingPlanes],
  });
  canvas.addEventListener('webglcontextrestored', () => still.forget());
  const lost = lostWatch(renderer.getContext(), (t) => P.log(t), () => still.forget());
  P.drawn = 0;
  P.drawMs = 0;   // time spent in drawn frames' renders, for the frame log
  P.pxPerS = Infinity;
  P.resting = false;
  let shownAt = 0;
  // for the drawing benchmark's trace only: her silhouette with each frame drawn
  const silhouette = silhouetteReader(renderer);

  // The patch drawn: the body box with a margin, and the bowl while it is out. The canvas is moved
  // and resized only when the patch leaves it or it has long been far too large. Its guard is
  // small: every frame drawn is read back, painted and handed over at the canvas's size.
  P.draw = () => {
    const { S, CAT_PX } = P;
    const b = S.box;
    const patch = { x: b.x0 - 0.3 * CAT_PX, y: b.y0 - 0.15 * CAT_PX, w: b.x1 - b.x0 + 0.6 * CAT_PX, h: b.y1 - b.y0 + 0.4 * CAT_PX };
    const bp = P.bowl.patch();
    if (bp) {
      const x0 = Math.min(patch.x, bp.x - bp.r);
      const x1 = Math.max(patch.x + patch.w, bp.x + bp.r);
      const y0 = Math.min(patch.y, S.scr.floor - bp.below);
      const y1 = Math.max(patch.y + patch.h, S.scr.floor + bp.above);
      Object.assign(patch, { x: x0, y: y0, w: x1 - x0, h: y1 - y0 });
    }
    const vw = S.view;
    const fit = canvasView(vw, patch, S.scr, 0.15 * CAT_PX, S.tooBig);
    S.tooBig = fit.tooBig;
    if (fit.view !== vw) {
      const nv = fit.view;
      if (!vw || nv.w !== vw.w || nv.h !== vw.h) renderer.setSize(nv.w, nv.h, true);
      S.view = nv;
      canvas.style.transform = `translate(${nv.x}px, ${S.scr.h - nv.y - nv.h}px)`;
    }
    const v = S.view;
    camera.left = v.x; camera.right = v.x + v.w; camera.bottom = v.y; camera.top = v.y + v.h;
    camera.updateProjectionMatrix();
    rig.update(camera, P.holder.position);
    for (const f of P.beforeDraw) f(camera);
    const t = performance.now();
    const show = P.afterDraw.length > 0 || still.moved(camera, v, renderer.getPixelRatio(), P.resting ? REST_STEP_PX : undefined);
    P.pxPerS = P.afterDraw.length ? Infinity : still.shift() / Math.max(0.001, (t - shownAt) / 1000);
    if (!show || lost()) return;
    // the check has just brought every matrix in the scene up to date, and nothing moved since
    const auto = scene.matrixWorldAutoUpdate;
    if (!P.afterDraw.length && still.read()) scene.matrixWorldAutoUpdate = false;
    const r0 = performance.now();
    try { renderer.render(scene, camera); } finally { scene.matrixWorldAutoUpdate = auto; }
    P.drawMs += performance.now() - r0;
    P.post('drawn', [v.x, v.x + v.w, v.y, v.y + v.h]);
    still.drawn();
    shownAt = t;
    P.drawn++;
    for (const f of P.afterDraw) f(renderer);
    if (silhouette) { const sh = silhouette(v); if (sh) P.post('shape', sh); }
  };
}

// A context can be lost before the renderer hears of it (a page loaded again while the web process
// held as many contexts as it allows): the renderer would then compile its programs on the dead
// context every frame and fail. lost() is true while the context is lost, so nothing is drawn;
// the loss and the return are logged, and back() runs on the return.
export function lostWatch(gl, log, back = () => {}) {
  let since = null;
  return () => {
    if (!gl.isContextLost()) {
      if (since !== null) { log(`WebGL context back after ${((performance.now() - since) / 1000).toFixed(1)} s`); since = null; back(); }
      return false;
    }
    if (since === null) { since = performance.now(); log('WebGL context lost: nothing is drawn until it is back'); }
    return true;
  };
}

// True when WebGL is drawn by a software rasterizer (no graphics card): the shell knows; else the
// renderer's name tells (where the browser does not hide it).
export function softwareGL() {
  const shell = window.__shell;
  if (shell && shell.metadata && typeof shell.metadata.softwareGL === 'boolean') return shell.metadata.softwareGL;
  try {
    const gl = document.createElement('canvas').getContext('webgl');
    if (!gl) return true;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return /llvmpipe|softpipe|swiftshader|swrast|software/i.test(name);
  } catch {
    return false;
  }
}
