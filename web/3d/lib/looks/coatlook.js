// Dodozir's look: her built-in model, her five coats with their surface maps, her whiskers drawn
// as lines and the house light.
import * as THREE from '../three.module.js';
import { COATS, coatAtLoad, FALLBACK_COAT } from './looks.js';
import { splitEyes, makeNearFirst } from './meshes.js';
import { makeWhiskers } from './whiskers.js';
import { ownMipmaps } from './mipmaps.js';

export const HOUSE_RIG = {
  ev: 0.1, base: 3.9,
  lights: [
    { name: 'key', color: '#fff4ec', rel: 1.0, az: -40, el: 35 },
    { name: 'fill', color: '#eef2ff', rel: 0.3, az: 0, el: 5 },
  ],
  bounce: { sky: '#f4f6ff', ground: '#6a4a50', rel: 0.4 },
};

const store = {
  get: (k) => { try { return localStorage.getItem(k); } catch { return null; } },
  set: (k, v) => { try { localStorage.setItem(k, v); } catch { /* storage refused: defaults stand */ } },
  del: (k) => { try { localStorage.removeItem(k); } catch { /* as above */ } },
};

export function makeCoatLook() {
  const L = { coat: null, normalFile: null, coatMat: null, eyeMat: null, whiskers: null, ownMap: null, gen: 0,
    sd: false, noteText: '', loaded: new Map() };
  const texLoader = new THREE.TextureLoader();

  // Placed exactly as the model's own colour map is.
  const place = (tex, like, srgb, aniso) => {
    if (like) {
      tex.flipY = like.flipY; tex.wrapS = like.wrapS; tex.wrapT = like.wrapT; tex.channel = like.channel;
      tex.offset.copy(like.offset); tex.repeat.copy(like.repeat); tex.rotation = like.rotation; tex.center.copy(like.center);
    } else { tex.flipY = false; tex.wrapS = tex.wrapT = THREE.RepeatWrapping; }
    tex.colorSpace = srgb ? THREE.SRGBColorSpace : THREE.NoColorSpace;
    tex.anisotropy = aniso;
    tex.needsUpdate = true;
    return tex;
  };
  // Fetches start with the model; a picture is placed once the model's own map is known.
  const early = new Map();
  const fetchTex = (file) => {
    if (!early.has(file)) early.set(file, texLoader.loadAsync(file));
    const p = early.get(file);
    early.delete(file);
    return p;
  };
  const load = (P, file, srgb) => fetchTex(file).then((t) => {
    place(t, L.ownMap, srgb, P.aniso);
    ownMipmaps(t, P.renderer);
    return t;
  });

  L.loadModel = (P) => {
    const c = coatAtLoad(store.get('coat')).coat;
    if (store.get('sd') !== '1') for (const f of [COATS[c].file, COATS[c].normal]) early.set(f, texLoader.loadAsync(f));
    for (const p of early.values()) p.catch(() => {});
    return P.loader.loadAsync('catsimple_fur.glb');
  };

  const wear = (P, coat, map, normal, normalFile) => {
    const old = L.coatMat.map;
    for (const m of [L.coatMat, L.eyeMat]) { m.map = map; m.needsUpdate = true; }
    if (L.whiskers) L.whiskers.setMap(map);
    if (normal) { L.coatMat.normalMap = normal; L.coatMat.needsUpdate = true; L.normalFile = normalFile; }
    if (old && old !== map && old !== L.ownMap) old.dispose();
    L.coat = coat;
  };

  L.dress = async (P) => {
    const mesh = P.skinned.find((m) => [].concat(m.material).some((x) => x.map)) || P.skinned[0];
    const own = [].concat(mesh.material).find((x) => x.map) || [].concat(mesh.material)[0];
    L.ownMap = own.map || null;
    const coat = new THREE.MeshPhysicalMaterial({
      map: own.map || null, normalMap: own.normalMap || null, alphaTest: own.alphaTest, side: own.side,
      roughness: 0.6, metalness: 0, sheen: 0.4, sheenRoughness: 0.45, sheenColor: new THREE.Color(0x161616),
      specularIntensity: 0.5, specularColor: new THREE.Color(0x909090),
    });
    // the loader has already turned y for a mesh without tangents
    coat.normalScale.copy(own.normalScale || new THREE.Vector2(1, 1)).multiplyScalar(0.8);
    const eye = new THREE.MeshPhysicalMaterial({ map: own.map || null, roughness: 0.12, metalness: 0, clearcoat: 1,
      clearcoatRoughness: 0.08, side: THREE.FrontSide });
    L.coatMat = coat; L.eyeMat = eye;
    L.whiskers = makeWhiskers(mesh, coat.map);
    splitEyes(mesh, coat, eye);
    P.beforeDraw.push(makeNearFirst(mesh).update);
    own.dispose();
    P.rig.set(HOUSE_RIG, 'house');
    P.renderer.toneMapping = THREE.NoToneMapping;
    P.renderer.toneMappingExposure = 1;
    const aniso = P.aniso;
    const dpr = window.devicePixelRatio || 1;
    const fur = ` fur: edges off rim 0 shell tris 0`;
    const { coat: want, reset, note } = coatAtLoad(store.get('coat'));
    if (reset) { store.set('coat', 'tuxedo'); P.note(note); }
    L.sd = store.get('sd') === '1';
    if (L.sd) {
      if (L.ownMap) { L.ownMap.anisotropy = 1; L.ownMap.needsUpdate = true; }
      L.coat = want;
      L.noteText = 'hd: OFF (glb 512 coat, no normal map, anisotropy 1)';
      return;
    }
    let c = want;
    let [map, normal] = await Promise.allSettled([load(P, COATS[c].file, true), load(P, COATS[c].normal, false)]);
    if (map.status !== 'fulfilled' && c !== FALLBACK_COAT) {
      // worn for this run only: the stored choice stays the user's
      P.note(`coat: ${COATS[c].file} would not load, Orange`);
      const again = COATS[FALLBACK_COAT].normal !== COATS[c].normal;
      c = FALLBACK_COAT;
      const next = await Promise.allSettled([load(P, COATS[c].file, true), again ? load(P, COATS[c].normal, false) : Promise.resolve(null)]);
      map = next[0];
      if (again) normal = next[1];
    }
    const mapOk = map.status === 'fulfilled';
    const normOk = normal.status === 'fulfilled' && normal.value;
    if (mapOk) wear(P, c, map.value, normOk ? normal.value : null, COATS[c].normal);
    else L.coat = want;
    if (normOk && !mapOk) { L.coatMat.normalMap = normal.value; L.normalFile = COATS[c].normal; }
    const w = (t) => (t && t.image ? t.image.width : 0);
    const sc = L.coatMat.normalScale;
    L.noteText = `hd: coat ${mapOk ? `${COATS[c].file} ${w(map.value)}` : 'glb 512 (load failed)'} normal ${normOk ? `${COATS[c].normal} ${w(normal.value)}` : 'none'} ` +
      `scale ${sc.x.toFixed(2)},${sc.y.toFixed(2)} aniso ${aniso} dpr ${dpr}${fur}`;
  };

  L.note = () => L.noteText;

  // coat <name>, and the diagnostic hd word; design and acc mean nothing to her.
  L.command = (P, word, args) => {
    if (word === 'design' || word === 'acc') return true;
    if (word === 'coat') { setCoat(P, args[0]); return true; }
    if (word === 'hd') {
      if (args[0] === 'off') store.set('sd', '1'); else store.del('sd');
      P.log(`hd ${args[0] ?? ''}: reloading`);
      setTimeout(() => location.reload(), 50);
      return true;
    }
    return false;
  };

  async function setCoat(P, name) {
    const gen = ++L.gen;
    if (name === L.coat) {
      P.log(`coat: already ${name}`);
      if (P.free()) P.run(P.deadEnd('coat'), 'cmd coat');
      return;
    }
    if (!name || !Object.hasOwn(COATS, name)) { P.log(`coat: no skin ${name ?? ''}`); return; }
    const want = COATS[name];
    const needNormal = !L.sd && want.normal !== L.normalFile;
    const [map, normal] = await Promise.allSettled([load(P, want.file, true), needNormal ? load(P, want.normal, false) : Promise.resolve(null)]);
    if (gen !== L.gen) { if (map.value) map.value.dispose(); if (normal.value) normal.value.dispose(); return; }
    if (map.status !== 'fulfilled' || normal.status !== 'fulfilled') {
      P.log(`coat: could not load ${map.status !== 'fulfilled' ? want.file : want.normal}`);
      if (map.value) map.value.dispose();
      return;
    }
    wear(P, name, map.value, normal.value, want.normal);
    store.set('coat', name);
    P.log(`coat: ${want.file}${needNormal ? ` surface ${want.normal}` : ''}`);
  }
  return L;
}
