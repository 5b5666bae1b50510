// The horse's and the lion's page work over the design look: the root brought to the pack dogs'
// height, the added mouth, the see-through meshes (hair, the lion's tail and tuft, eyes) wearing the
// design's parts with their own picture cache, design words in order, and the start-up note.
import * as THREE from '../three.module.js';
import * as LK from '../looks/looks.js';
import { tuftSplit } from './bigbeasts.js';
import { ownMipmaps } from '../looks/mipmaps.js';

export const TALL = 0.7;
const NUMBERS = ['roughness', 'metalness', 'specularIntensity', 'sheen', 'sheenRoughness'];
// the see-through settings a part's material keeps from the model's own
const SEE = ['alphaTest', 'vertexColors', 'transparent', 'depthWrite', 'alphaToCoverage', 'side'];

// The root scaled so the whole model is TALL model units tall: answers {factor, was}.
export function rescaleRoot(scene) {
  scene.updateMatrixWorld(true);
  const box = new THREE.Box3().setFromObject(scene);
  const was = Math.max(1e-6, box.max.y - box.min.y);
  const factor = TALL / was;
  const root = scene.children.find((o) => !o.isBone) || scene;
  root.scale.multiplyScalar(factor);
  scene.updateMatrixWorld(true);
  return { factor, was };
}

// A mouth bone under the head, at the head's skin vertex farthest from the top neck bone (in the
// pose as built): answers whether the head carries a vertex.
export function addMouth(body, head, neck) {
  if (!body || !head || !neck) return false;
  body.updateMatrixWorld(true);
  const bones = body.skeleton.bones;
  const hi = bones.indexOf(head);
  const si = body.geometry.attributes.skinIndex, sw = body.geometry.attributes.skinWeight;
  const n = body.geometry.attributes.position.count;
  const neckAt = neck.getWorldPosition(new THREE.Vector3());
  const v = new THREE.Vector3();
  let best = null, far = -1;
  for (let i = 0; i < n; i++) {
    let w = 0;
    for (let k = 0; k < 4; k++) if (si.getComponent(i, k) === hi) w += sw.getComponent(i, k);
    if (w < 0.5) continue;
    body.getVertexPosition(i, v).applyMatrix4(body.matrixWorld);
    const d = v.distanceTo(neckAt);
    if (d > far) { far = d; best = v.clone(); }
  }
  if (!best) return false;
  const mouth = new THREE.Bone();
  mouth.name = 'mouth';
  head.add(mouth);
  head.updateMatrixWorld(true);
  mouth.position.copy(head.worldToLocal(best));
  return true;
}

// The part pictures and materials of the horse or the lion, over a design look `L`.
export function makeBeastParts(kind, L) {
  const loader = new THREE.TextureLoader();
  const cache = new Map();  // file -> Promise<texture|null>
  const meshes = {};
  let tuftMat = null;
  const own = {};  // part -> the model's own material (its see-through settings)
  let order = 0;
  let wanted = null;
  let onParts = null;  // the design the parts wear

  const fileOf = (d, part) => {
    const spec = d && (part === 'tuft' ? d.tuft || d.tail || d.hair : part === 'tail' ? d.tail || d.hair : d.hair);
    return spec || null;
  };
  const picsOf = (d) => [...new Set([fileOf(d, 'hair'), ...(kind === 'lion' ? [fileOf(d, 'tail'), fileOf(d, 'tuft')] : [])]
    .flatMap((s) => (s ? [s.albedo, s.glow] : [])).filter((f) => typeof f === 'string'))];
  function load(P, file) {
    if (!cache.has(file)) {
      cache.set(file, loader.loadAsync(file).then((t) => {
        t.flipY = false; t.colorSpace = THREE.SRGBColorSpace; t.wrapS = t.wrapT = THREE.RepeatWrapping; t.anisotropy = P.aniso;
        ownMipmaps(t, P.renderer);
        return t;
      }).catch(() => { cache.delete(file); P.log(`design: could not load ${file}`); return null; }));
    }
    return cache.get(file);
  }
  const loadAll = (P, d) => Promise.all(picsOf(d).map((f) => load(P, f)));
  // pictures no longer named by the worn design or the newest asked one go
  function release(keep) {
    for (const [file, p] of cache) {
      if (keep.has(file) || file === (L.dj.maps && L.dj.maps.eye)) continue;
      cache.delete(file);
      p.then((t) => t && t.dispose());
    }
  }

  function material(P, from, spec, flat) {
    const see = Object.fromEntries(SEE.map((k) => [k, from[k]]));
    if (flat) return new THREE.MeshBasicMaterial({ ...see, map: spec.map, toneMapped: false });
    const m = new THREE.MeshPhysicalMaterial({ ...see, map: spec.map, emissiveMap: spec.glow || null });
    for (const k of NUMBERS) if (typeof spec[k] === 'number') m[k] = spec[k];
    if (Array.isArray(spec.sheenColor)) m.sheenColor.setRGB(...spec.sheenColor, THREE.LinearSRGBColorSpace);
    if (Array.isArray(spec.specularColor)) m.specularColor.setRGB(...spec.specularColor, THREE.LinearSRGBColorSpace);
    m.emissive.setRGB(...(spec.glow && Array.isArray(spec.emissive) ? spec.emissive : [0, 0, 0]), THREE.LinearSRGBColorSpace);
    return m;
  }
  async function specOf(P, d, part) {
    const s = fileOf(d, part);
    if (!s) return null;
    const [map, glow] = await Promise.all([s.albedo ? load(P, s.albedo) : null, s.glow ? load(P, s.glow) : null]);
    return { ...s, map, glow };
  }
  function put(P, mesh, mat) {
    const old = [].concat(mesh.material);
    if (parts.onWear) parts.onWear(mesh, mat);
    mesh.material = mat;
    for (const m of [].concat(mat)) P.dressMaterial(m);
    for (const m of old) if (!Object.values(own).includes(m)) m.dispose();
  }

  // Wears a design's parts on the see-through meshes (a missing picture is loaded again first).
  async function wear(P, d) {
    onParts = d;
    await loadAll(P, d);
    const flat = !!d.flat;
    if (meshes.hair) put(P, meshes.hair, material(P, own.hair, await specOf(P, d, 'hair'), flat));
    if (meshes.tail) {
      const tail = material(P, own.tail, await specOf(P, d, 'tail'), flat);
      tuftMat = material(P, own.tail, await specOf(P, d, 'tuft'), flat);
      put(P, meshes.tail, [tail, tuftMat]);
    }
    if (meshes.eye) {
      const map = L.dj.maps && L.dj.maps.eye ? await load(P, L.dj.maps.eye) : null;
      put(P, meshes.eye, material(P, own.eye, { ...(L.dj.eye || {}), map }, flat));
    }
    release(new Set([...picsOf(d), ...picsOf(wanted)]));
  }

  const parts = {
    meshes,
    // At load, after the coat: finds the meshes, splits the lion's tail, wears the worn design.
    async dress(P) {
      P.model.traverse((o) => {
        if (!o.isSkinnedMesh) return;
        if (o.name === 'Hair') meshes.hair = o;
        else if (o.name === 'Tail' && kind === 'lion') meshes.tail = o;
        else if (o.name === 'Eye') meshes.eye = o;
      });
      for (const k of ['hair', 'tail', 'eye']) if (meshes[k]) own[k] = [].concat(meshes[k].material)[0];
      if (meshes.tail) {
        const g = meshes.tail.geometry;
        const split = tuftSplit(g.attributes.position.count, g.index.array);
        parts.tuft = split;
        g.setIndex([...split.tail, ...split.tuft]);
        g.clearGroups();
        g.addGroup(0, split.tail.length, 0);
        g.addGroup(split.tail.length, split.tuft.length, 1);
      }
      wanted = L.worn;
      await wear(P, L.worn);
    },
    // A design word: counted, its parts' pictures loaded first, and only the newest goes on. The
    // parts follow once the page has worn the design: a change that fails leaves them as they are.
    command(P, word, args, base) {
      if (word !== 'design') return base(P, word, args);
      const n = ++order;
      const d = LK.designByWord(L.dj, args[0]);
      wanted = d || wanted;
      (d ? loadAll(P, d) : Promise.resolve()).then(async () => {
        if (n !== order) return;
        base(P, word, args);
        await L.designing;
        if (!onParts || onParts.id !== L.worn.id) wear(P, L.worn);
      });
      return true;
    },
    kindOf: (k) => (meshes[k] ? [].concat(meshes[k].material)[0].type : 'none'),
  };
  return parts;
}

// The start-up note's tail: "horse: <n> bones renamed, root x<f> (was <h> tall)" and the meshes.
export function beastNote(kind, { renamed, factor, was, body, parts, mouth, sway }) {
  let s = `${kind}: ${renamed} bones renamed, root x${factor.toFixed(4)} (was ${was.toFixed(3)} tall), body ${body}, hair ${parts.kindOf('hair')}`;
  if (kind === 'lion') {
    s += `, tail ${parts.kindOf('tail')}`;
    const t = parts.tuft;
    if (t) s += ` (tail ${t.tail.length / 3}, tuft ${t.tuft.length / 3} triangles${t.fits ? '' : ', TUFT_RUNS does not fit the Tail'})`;
  }
  s += `, eye ${parts.kindOf('eye')}, mouth ${mouth ? 'set' : 'not found'}`;
  if (sway) s += `, mane sway ${sway.mane} mane cards, ${sway.tuft} tuft cards`;
  return s;
}
