// The pack pets' look: designs.json's designs and accessories, their pictures, and the look keys
// the pet menu and the bar read.
import * as THREE from '../three.module.js';
import * as LK from './looks.js';
import { splitEyes, maskTest, makeNearFirst } from './meshes.js';
import { addGlint } from './eyeglint.js';
import { renamesFor } from '../core/petcore.js';
import { ownMipmaps } from './mipmaps.js';

const store = {
  get: (k) => { try { return localStorage.getItem(k); } catch { return null; } },
  set: (k, v) => { try { localStorage.setItem(k, v); } catch { /* storage refused: defaults stand */ } },
};
const KINDS = ['albedo', 'metalRough', 'clearcoat', 'sheen', 'glow', 'normal'];
const SRGB = new Set(['albedo', 'sheen', 'glow']);

// An attribute's values as plain numbers (normalized and interleaved ones read out), or null.
function plain(attr) {
  if (!attr) return null;
  const out = new Float32Array(attr.count * attr.itemSize);
  for (let i = 0; i < attr.count; i++) for (let k = 0; k < attr.itemSize; k++) out[i * attr.itemSize + k] = attr.getComponent(i, k);
  return out;
}
function copyInto(attr, values) {
  if (!attr || !values || values.length !== attr.count * attr.itemSize) return;
  for (let i = 0; i < attr.count; i++) for (let k = 0; k < attr.itemSize; k++) attr.setComponent(i, k, values[i * attr.itemSize + k]);
  attr.needsUpdate = true;
}
// What a body must share with the loaded skeleton to be worn over it (see bodyFits).
function bodyRecord(mesh, boneNames, index) {
  const a = mesh.geometry.attributes;
  const binds = new Float32Array(mesh.skeleton.boneInverses.length * 16);
  mesh.skeleton.boneInverses.forEach((m, i) => binds.set(m.elements, i * 16));
  return { count: a.position.count, skinIndex: plain(a.skinIndex), skinWeight: plain(a.skinWeight), uv: plain(a.uv), index, bones: boneNames, inverseBinds: binds };
}
// A body ready to be worn: its record, the shape copied out of it and its normal map.
function bodySource(file, mesh, boneNames, index) {
  const a = mesh.geometry.attributes;
  return { file, record: bodyRecord(mesh, boneNames, index), position: plain(a.position), normal: plain(a.normal), tangent: plain(a.tangent),
    normalMap: [].concat(mesh.material)[0].normalMap || null };
}
// Releases a material and its pictures, all but the one kept.
function releaseMaterial(mat, keep = null) {
  for (const v of Object.values(mat)) if (v && v.isTexture && v !== keep) v.dispose();
  mat.dispose();
}

// A picture's pixels ({width, height, data}), or null when it does not load.
async function readPicture(file) {
  try {
    const res = await fetch(file);
    if (!res.ok) return null;
    const bmp = await createImageBitmap(await res.blob());
    const c = document.createElement('canvas');
    c.width = bmp.width; c.height = bmp.height;
    const g = c.getContext('2d', { willReadFrequently: true });
    g.drawImage(bmp, 0, 0);
    return g.getImageData(0, 0, bmp.width, bmp.height);
  } catch {
    return null;
  }
}

// The look object `L`, filled in by the steps below over `K`: the look itself, the picture loader,
// `byId` (a design by its id) and the steps' own functions, each step adding its own for the later
// ones (so the accessories come before the dress, which loads them).
export function makeDesignLook() {
  const L = { dj: null, worn: null, coatMat: null, eyeMat: null, accs: [], shown: [], cache: new Map(), normal: null, gen: 0 };
  const K = { L, texLoader: new THREE.TextureLoader(), byId: (id) => L.dj.designs.find((d) => d.id === id) };
  addPictures(K);
  addBodies(K);
  addAccessories(K);
  addDress(K);
  addCommands(K);
  return L;
}

// ---- the pictures ----
function addPictures(K) {
  const { L, texLoader } = K;
  // Each file loads once and is shared by every design naming it; a failure is dropped and logged.
  function loadTex(P, file, kind) {
    if (!file) return Promise.resolve(null);
    const key = `${file}|${SRGB.has(kind) ? 's' : 'l'}`;
    if (!L.cache.has(key)) {
      L.cache.set(key, texLoader.loadAsync(file).then((t) => {
        t.flipY = false; t.channel = 0; t.wrapS = t.wrapT = THREE.RepeatWrapping;
        t.anisotropy = P.aniso;
        t.colorSpace = SRGB.has(kind) ? THREE.SRGBColorSpace : THREE.NoColorSpace;
        ownMipmaps(t, P.renderer);
        return t;
      }).catch(() => { L.cache.delete(key); P.log(`design: could not load ${file}`); return null; }));
    }
    return L.cache.get(key);
  }
  async function loadDesign(P, d) {
    const files = KINDS.map((k) => LK.texFile(d, L.dj.maps, k));
    const texs = await Promise.all(files.map((f, i) => loadTex(P, f, KINDS[i])));
    return Object.fromEntries(KINDS.map((k, i) => [k, { file: files[i], tex: texs[i] }]));
  }
  function release(keep) {
    for (const [key, p] of L.cache) {
      const file = key.split('|')[0];
      if (keep.has(file)) continue;
      L.cache.delete(key);
      p.then((t) => t && t.dispose());
    }
  }
  Object.assign(K, { loadTex, loadDesign, release });
}

// ---- the body ----
function addBodies(K) {
  const { L, byId, loadDesign } = K;
  // The skeleton and clips always come from the default design's body: a saved design with a body
  // of its own is worn over it only when that body fits, so a stray body never breaks the pet.
  L.loadModel = async (P) => {
    L.dj = await (await fetch('designs.json')).json();
    const id = L.dj.pet;
    const def = LK.defaultDesignId(L.dj);
    const at = LK.wornAtLoad(L.dj, store.get(`design:${id}`));
    if (at.reset) { store.set(`design:${id}`, at.id); P.note(at.note); }
    let d = byId(at.id);
    let pics = await loadDesign(P, d);
    if (!pics.albedo.tex && d.id !== def) {
      P.note(`design: ${pics.albedo.file} would not load, ${byId(def).name ?? def}`);
      d = byId(def);
      pics = await loadDesign(P, d);
    }
    L.worn = d;
    L.pics = pics;
    L.baseFile = LK.bodyFile(byId(def), L.dj);
    L.bodyFile = L.baseFile;
    const own = LK.bodyFile(d, L.dj);
    L.startBody = own !== L.baseFile ? loadBody(P, own) : null;
    return P.loader.loadAsync(L.baseFile);
  };

  // Another body file, read into a body source; null when it does not load or has no skinned mesh.
  async function loadBody(P, file) {
    if (file === L.baseFile) return L.baseSrc;
    try { return readBody(file, await P.loader.loadAsync(file)); } catch { return null; }
  }
  function readBody(file, g) {
    let mesh = null;
    const names = [];
    g.scene.traverse((o) => { if (o.isSkinnedMesh && !mesh) mesh = o; if (o.isBone) names.push(o.name); });
    if (!mesh) return null;
    const to = new Map(renamesFor(names));
    const index = mesh.geometry.index ? Uint32Array.from(mesh.geometry.index.array) : null;
    const src = bodySource(file, mesh, mesh.skeleton.bones.map((b) => to.get(b.name) || b.name), index);
    const shared = L.dj.maps && L.dj.maps.normal;
    if (shared) src.normalMap = null;
    g.scene.traverse((o) => {
      if (!o.isMesh) return;
      o.geometry.dispose();
      for (const m of [].concat(o.material)) releaseMaterial(m, src.normalMap);
    });
    return src;
  }
  // A body source that is not worn gives back its normal map.
  function dropBody(src) {
    if (src && src !== L.baseSrc && src.normalMap && src.normalMap !== L.coatMat.normalMap) src.normalMap.dispose();
  }
  const fits = (src) => !!src && LK.bodyFits(L.baseSrc.record, src.record);
  // Puts a fitting body's shape (and, without a shared normal map, its normal map) on the loaded mesh.
  function wearBody(src) {
    const geo = L.mesh.geometry;
    copyInto(geo.attributes.position, src.position);
    copyInto(geo.attributes.normal, src.normal);
    copyInto(geo.attributes.tangent, src.tangent);
    geo.computeBoundingBox();
    geo.computeBoundingSphere();
    if (!(L.dj.maps && L.dj.maps.normal)) {
      const old = L.bodyNormal;
      L.bodyNormal = src.normalMap;
      if (!(L.pics && L.pics.normal && L.pics.normal.tex)) { L.coatMat.normalMap = src.normalMap; L.coatMat.needsUpdate = true; }
      if (old && old !== src.normalMap && old !== L.baseSrc.normalMap) old.dispose();
    }
    L.bodyFile = src.file;
  }
  Object.assign(K, { loadBody, dropBody, fits, wearBody });
}

// ---- dressing the pet and wearing a design ----
function addDress(K) {
  const { L, byId, loadTex, loadDesign, release, dropBody, fits, wearBody, loadAccessories, writeLooks } = K;
  L.dress = async (P) => {
    const mesh = P.skinned[0];
    const own = [].concat(mesh.material)[0];
    const normal = L.dj.maps && L.dj.maps.normal ? await loadTex(P, L.dj.maps.normal, 'normal') : own.normalMap || null;
    L.coatMat = new THREE.MeshPhysicalMaterial({ side: THREE.DoubleSide, normalMap: normal });
    L.bodyNormal = normal;
    L.eyeMat = new THREE.MeshPhysicalMaterial({ roughness: 0.12, metalness: 0, clearcoat: 1, clearcoatRoughness: 0.08, side: THREE.FrontSide });
    L.flipNormalY = !mesh.geometry.attributes.tangent;
    // the triangles as first built, before the eye split regroups them
    const index = mesh.geometry.index ? Uint32Array.from(mesh.geometry.index.array) : null;
    L.baseSrc = bodySource(L.baseFile, mesh, mesh.skeleton.bones.map((b) => b.name), index);
    if (normal !== own.normalMap) L.baseSrc.normalMap = null;
    const mask = L.dj.eyes && L.dj.eyes.mask ? await readPicture(L.dj.eyes.mask) : null;
    const split = splitEyes(mesh, L.coatMat, L.eyeMat, mask ? maskTest(mesh.geometry, mask) : null);
    P.beforeDraw.push(makeNearFirst(mesh).update);
    if (L.dj.eyes) L.eyeTris = split.eyes;
    L.mesh = mesh;
    releaseMaterial(own, normal);
    if (L.startBody) {
      const src = await L.startBody;
      L.startBody = null;
      if (fits(src)) wearBody(src);
      else {
        dropBody(src);
        const def = byId(LK.defaultDesignId(L.dj));
        P.note(`design: ${L.worn.id}'s body ${LK.bodyFile(L.worn, L.dj)} would not load or does not fit this skeleton, ${def.name ?? def.id}`);
        L.worn = def;
        L.pics = await loadDesign(P, def);
      }
    }
    wearDesign(P, L.worn, L.pics);
    await loadAccessories(P);
    writeLooks();
  };

  function wearDesign(P, d, pics) {
    const m = L.coatMat;
    const mat = d.material || {};
    for (const k of ['roughness', 'metalness', 'sheen', 'sheenRoughness', 'clearcoat', 'clearcoatRoughness', 'ior', 'specularIntensity', 'emissiveIntensity']) {
      if (typeof mat[k] === 'number') m[k] = mat[k];
    }
    if (typeof mat.sheen !== 'number') m.sheen = 1;
    if (Array.isArray(mat.sheenColor)) m.sheenColor.setRGB(...mat.sheenColor, THREE.LinearSRGBColorSpace);
    const ns = mat.normalScale ?? (L.dj.maps && L.dj.maps.normalScale) ?? 1;
    m.normalScale.set(ns, L.flipNormalY ? -ns : ns);
    m.map = pics.albedo.tex; L.eyeMat.map = pics.albedo.tex;
    m.metalnessMap = m.roughnessMap = pics.metalRough.tex;
    m.clearcoatMap = m.clearcoatRoughnessMap = pics.clearcoat.tex;
    m.sheenColorMap = pics.sheen.tex;
    // a design's own normal map while it is worn, else the shared one (or the body's)
    m.normalMap = (pics.normal && pics.normal.tex) || L.bodyNormal || null;
    for (const x of [m, L.eyeMat]) {
      x.emissiveMap = pics.glow.tex;
      if (pics.glow.tex) x.emissive.setRGB(...(mat.emissive || [1, 1, 1]), THREE.LinearSRGBColorSpace);
      else x.emissive.setRGB(0, 0, 0);
      x.emissiveIntensity = pics.glow.tex ? (mat.emissiveIntensity ?? 1) : 1;
    }
    // the horse's and the lion's coats glow with their own colour picture at the design's emissive
    // colour (black, so nothing to draw, unless a design says otherwise), and the horse's shines in
    // it too where a graphics card draws (one more picture read a pixel is too dear drawn in software)
    const own = L.ownCoat;
    if (own && !pics.glow.tex) {
      const e = Array.isArray(mat.emissive) ? mat.emissive : [0, 0, 0];
      m.emissive.setRGB(...e, THREE.LinearSRGBColorSpace);
      m.emissiveMap = e.some((x) => x > 0) ? pics.albedo.tex : null;
      m.emissiveIntensity = 1;
    }
    m.specularColorMap = own && own.specular && !P.softGL ? pics.albedo.tex : null;
    const off = [].concat(L.mesh.material).filter((x) => x !== m && x !== L.eyeMat);
    if (d.flat) {
      L.mesh.material = [new THREE.MeshBasicMaterial({ map: pics.albedo.tex, toneMapped: false, side: THREE.DoubleSide }),
        new THREE.MeshBasicMaterial({ map: pics.albedo.tex, toneMapped: false })];
    } else L.mesh.material = [m, L.eyeMat];
    // eyes that glow with their own colour picture where the design brings no glow picture
    const eyes = L.dj.eyes || {};
    if (typeof eyes.glow === 'number' && !pics.glow.tex) {
      L.eyeMat.emissiveMap = pics.albedo.tex;
      L.eyeMat.emissive.setScalar(eyes.glow);
      L.eyeMat.emissiveIntensity = 1;
    }
    for (const x of [m, L.eyeMat]) x.needsUpdate = true;
    for (const x of L.mesh.material) P.dressMaterial(x);
    if (typeof eyes.glint === 'number' && !d.flat) addGlint(L.eyeMat, L.mesh, { glint: eyes.glint, strength: eyes.glintStrength ?? 1.5 });
    // the flat pair shares its pictures with the cache: only the materials go
    for (const x of off) x.dispose();
    P.rig.set(d.lights || null, d.id);
    P.V.lights.filmCurve(P.renderer, d);
    L.worn = d;
    L.pics = pics;
    const keep = new Set([...KINDS.map((k) => LK.texFile(d, L.dj.maps, k)), ...Object.values(L.dj.maps || {})].filter((f) => typeof f === 'string'));
    release(keep);
  }
  Object.assign(K, { wearDesign });
}

// ---- the accessories ----
function addAccessories(K) {
  const { L } = K;
  // Puts one accessory file on the pet: skinned meshes bound to the pet's bones of the same names
  // (keeping their own inverse binds), else each top node naming a bone in its extras on that bone,
  // else the whole file on the accessory's bone. Answers the objects placed.
  function placeAccessory(P, a, id, root) {
    const byName = (n) => P.model.getObjectByName(n);
    const placed = [];
    const skinned = [];
    root.traverse((o) => { if (o.isSkinnedMesh) skinned.push(o); });
    if (skinned.length) {
      for (const m of skinned) {
        const names = m.skeleton.bones.map((b) => b.name);
        const to = new Map(renamesFor(names));
        const want = names.map((n) => to.get(n) || n);
        const missing = want.filter((n) => !byName(n) || !byName(n).isBone);
        if (missing.length) { P.log(`acc: ${id}: no bone ${missing.join(', ')}`); continue; }
        m.removeFromParent();
        m.bind(new THREE.Skeleton(want.map(byName), m.skeleton.boneInverses), new THREE.Matrix4());
        m.frustumCulled = false;
        P.model.add(m);
        placed.push(m);
      }
      return placed;
    }
    const tops = root.children.filter((o) => o.userData && typeof o.userData.bone === 'string');
    if (tops.length) {
      for (const o of tops) {
        const b = byName(o.userData.bone);
        if (!b) { P.log(`acc: ${id}: no bone ${o.userData.bone}`); continue; }
        b.add(o);
        placed.push(o);
      }
      return placed;
    }
    const bone = byName(a.bone || '');
    if (!bone) { P.log(`acc: ${id}: no bone ${a.bone}`); return placed; }
    root.position.fromArray(a.offset || [0, 0, 0]);
    root.rotation.fromArray([...(a.rotation || [0, 0, 0]), 'XYZ']);
    root.scale.setScalar(a.scale ?? 1);
    bone.add(root);
    placed.push(root);
    return placed;
  }

  async function loadAccessories(P) {
    const def = LK.defaultDesignId(L.dj);
    for (const a of L.dj.accessories || []) {
      const id = LK.accId(a, P.pet.acc);
      const files = a.byDesign ? [...new Set(Object.values(a.byDesign))] : [a.file];
      const parts = new Map();
      for (const file of files.filter(Boolean)) {
        let g;
        try { g = await P.loader.loadAsync(file); } catch { P.log(`acc: ${id}: ${file} would not load`); continue; }
        g.scene.traverse((o) => {
          if (!o.isMesh) return;
          o.material = o.material.clone();
          o.userData.built = o.material.color ? o.material.color.clone() : null;
          o.frustumCulled = false;
          P.rig.patch(o.material);
        });
        const placed = placeAccessory(P, a, id, g.scene);
        if (placed.length) parts.set(file, placed);
      }
      if (parts.size) L.accs.push({ ...a, id, parts });
    }
    const raw = store.get(`acc:${L.dj.pet}`);
    L.shown = LK.accWorn(raw, L.accs.map((a) => a.id));
    fitAccessories(def);
  }

  function fitAccessories(def = LK.defaultDesignId(L.dj)) {
    for (const a of L.accs) {
      const file = LK.accFileFor(a, L.worn.id, def);
      const tint = LK.accTint(a, L.worn);
      for (const [f, objects] of a.parts) {
        for (const obj of objects) {
          obj.visible = L.shown.includes(a.id) && f === file;
          obj.traverse((o) => {
            if (!o.isMesh || !o.material.color) return;
            if (tint == null) { if (o.userData.built) o.material.color.copy(o.userData.built); }
            else if (Array.isArray(tint)) o.material.color.setRGB(...tint, THREE.LinearSRGBColorSpace);
            else o.material.color.set(tint);
          });
        }
      }
    }
  }

  function writeLooks() {
    store.set(`looks:${L.dj.pet}`, JSON.stringify(LK.looksValue(L.dj, L.accs, L.worn.id)));
  }
  Object.assign(K, { fitAccessories, loadAccessories, writeLooks });
}

// ---- the note and the commands ----
function addCommands(K) {
  const { L, loadDesign, loadBody, dropBody, fits, wearBody, wearDesign, fitAccessories, writeLooks } = K;
  L.note = (P) => {
    const w = (t) => (t && t.image ? t.image.width : 'none');
    const acc = L.accs.filter((a) => L.shown.includes(a.id)).map((a) => a.id).join(',') || 'none';
    return `design: ${L.worn.id} (${L.worn.name ?? L.worn.id}) coat ${w(L.pics.albedo.tex)} normal ${w(L.coatMat.normalMap)} ` +
      `aniso ${P.aniso} dpr ${window.devicePixelRatio || 1} lights ${P.rig.id}${L.eyeTris != null ? ` eyes ${L.eyeTris}` : ''} acc ${acc}`;
  };

  L.command = (P, word, args) => {
    // `L.designing` settles once the change is worn or refused
    if (word === 'design') { L.designing = setDesign(P, args[0]); return true; }
    if (word === 'acc') { setAcc(P, args[0], args[1]); return true; }
    return false;
  };

  async function setDesign(P, arg) {
    const d = LK.designByWord(L.dj, arg);
    if (!d) { P.log(/^[1-9][0-9]?$/.test(arg || '') ? `design: no design ${arg}` : `design: no design ${arg ?? ''}`); return; }
    // the newest pick wins: a slower load of an earlier one is dropped when it comes in
    const gen = ++L.gen;
    if (d.id === L.worn.id) {
      P.log(`design: already ${d.id}`);
      if (P.free()) P.run(P.deadEnd('design'), 'cmd design');
      return;
    }
    const bodyWas = L.bodyFile;
    const file = LK.bodyFile(d, L.dj);
    const [pics, body] = await Promise.all([loadDesign(P, d), file === bodyWas ? null : loadBody(P, file)]);
    if (gen !== L.gen) { dropBody(body); return; }
    if (!pics.albedo.tex) { dropBody(body); P.log(`design: could not load ${pics.albedo.file}`); return; }
    if (L.bodyFile !== bodyWas) { dropBody(body); await setDesign(P, arg); return; }
    if (file !== bodyWas) {
      if (!fits(body)) {
        dropBody(body);
        P.log(`design: ${d.id}'s body ${file} would not load or does not fit this skeleton, ${L.worn.id} kept`);
        return;
      }
      wearBody(body);
      P.log(`design: body ${file}`);
    }
    wearDesign(P, d, pics);
    fitAccessories();
    writeLooks();
    store.set(`design:${L.dj.pet}`, d.id);
    P.log(`design: ${d.id} (${d.name ?? d.id}) lights ${P.rig.id}`);
  }

  function setAcc(P, arg, how) {
    const looks = LK.looksValue(L.dj, L.accs, L.worn.id).a;
    let a = L.accs.find((x) => x.id === arg);
    if (!a && /^[1-9]$/.test(arg || '')) {
      const row = looks[Number(arg) - 1];
      if (!row) { P.log(`acc: no accessory ${arg}`); return; }
      a = L.accs.find((x) => x.id === row[0]);
    }
    if (!a) { P.log(`acc: no accessory ${arg ?? ''}`); return; }
    const on = how === 'on' ? true : how === 'off' ? false : !L.shown.includes(a.id);
    L.shown = on ? [...new Set([...L.shown, a.id])] : L.shown.filter((x) => x !== a.id);
    store.set(`acc:${L.dj.pet}`, JSON.stringify(L.shown));
    fitAccessories();
    P.log(`acc: ${a.id} ${on ? 'on' : 'off'}`);
  }
}
