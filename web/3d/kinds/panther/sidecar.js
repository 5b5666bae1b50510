// The fur sidecar: a small JSON file naming the per-vertex data and pictures the fur is made from
// and carrying its settings. Loads it, checks the data against the body and hands it to the kit.
import * as THREE from '../lib/three.module.js';
import { installFur3 } from './furkit.js';

const folderOf = (url) => url.slice(0, url.lastIndexOf('/') + 1);

// The parsed sidecar with its folder, or null when it cannot be fetched (throws when it is not JSON).
export async function loadFurSidecar(url) {
  let res;
  try { res = await fetch(url, { cache: 'no-store' }); } catch { return null; }
  if (!res.ok) return null;
  let sc;
  try { sc = await res.json(); } catch { throw new Error(`${url.slice(url.lastIndexOf('/') + 1)} is not JSON`); }
  return { ...sc, folder: folderOf(url) };
}

async function fetchFile(sc, name) {
  let res = null;
  try { res = await fetch(sc.folder + name, { cache: 'no-store' }); } catch { res = null; }
  if (!res || !res.ok) throw new Error(`fur sidecar file missing: ${name}`);
  return res;
}
// 32-bit floats, or null when the file is not a whole number of them
async function floats(sc, name) {
  const b = await (await fetchFile(sc, name)).arrayBuffer();
  return b.byteLength % 4 ? null : new Float32Array(b);
}

async function picture(sc, name, filter) {
  const blob = await (await fetchFile(sc, name)).blob();
  const bmp = await createImageBitmap(blob, { imageOrientation: 'none', premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
  const t = new THREE.Texture(bmp);
  t.flipY = false;
  t.colorSpace = THREE.NoColorSpace;
  t.magFilter = filter;
  t.minFilter = filter;
  t.generateMipmaps = false;
  t.needsUpdate = true;
  return t;
}

// Checks the sidecar's data against the body and answers it as arrays (throws with a text when
// anything does not fit).
export async function readFurData(sc, mesh) {
  if (!mesh || !mesh.isSkinnedMesh) throw new Error('fur: no painted skinned mesh in the build');
  const m = mesh.geometry.attributes.position.count;
  if (sc.verts !== m) throw new Error(`fur sidecar is for ${sc.verts} vertices, the build has ${m}`);
  const [len, tb, w] = await Promise.all([floats(sc, sc.len), floats(sc, sc.tb), sc.w ? floats(sc, sc.w) : null]);
  if (!len || !tb || (sc.w && !w) || len.length !== m || tb.length !== 6 * m || (w && w.length !== m)) throw new Error('fur sidecar data has the wrong size');
  for (let i = 0; i < m; i++) if (!Number.isFinite(len[i]) || len[i] < 0) throw new Error(`len not finite at vertex ${i}`);
  return { len, tb, w };
}

// Sets the fur up on the body; answers {info, added, mesh, setVisible, passes, reach}.
export async function applyFurSidecar(model, sc, renderer, scene, mesh, coatMat, { dress, scale } = {}) {
  const data = await readFurData(sc, mesh);
  const o = sc.options || {};
  const flow = sc.uvflow ? await picture(sc, sc.uvflow, o.angBlend ? THREE.LinearFilter : THREE.NearestFilter) : null;
  const tip = sc.tipmap ? await picture(sc, sc.tipmap, THREE.LinearFilter) : null;
  return installFur3({ mesh, model, renderer, coatMat, data, flow, tip, options: o, dress, scale });
}
