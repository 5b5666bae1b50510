// The bat colony page: six bats hanging under window bottoms and the work area's top, dropping
// off, flying as a loose flock and landing again. The colony's logic is batcolony.js; this is
// loading, coats, poses and drawing.
import * as THREE from '../three.module.js';
import { GLTFLoader } from '../GLTFLoader.js';
import * as SkeletonUtils from '../SkeletonUtils.js';
import { createColony, designsOf, designSlot, firstCoat, lidsOnlyInBlink, SIZE_PT, ID, N, SH_SHOULDERS } from './batcolony.js';
import { randomSource, sizeWord, smoothstep as sm } from './flockmath.js';
import { makeFlockView, unionBox, runFrames, watchErrors } from './flockview.js';

const Y = new THREE.Vector3(0, 1, 0), X = new THREE.Vector3(1, 0, 0), Z = new THREE.Vector3(0, 0, 1);
const about = (axis, a) => new THREE.Quaternion().setFromAxisAngle(axis, a);
export const QFLY = about(Z, -Math.PI / 2);
export const QFLY_L = about(Y, Math.PI).multiply(QFLY.clone());
export const QHANG = about(Y, -Math.PI / 2).multiply(about(X, Math.PI));
const DEG = Math.PI / 180;

export async function startBatPage(win = window) {
  const doc = win.document;
  const q = new URLSearchParams(win.location.search);
  const S = SIZE_PT(sizeWord(win.location.search));
  const manual = q.has('manual');
  const atS = Number(q.get('at'));
  const coatSwitch = (q.get('coat') || '').replace(/[^A-Za-z0-9_-]/g, '');
  const seeded = q.has('seed');
  const rand = randomSource(seeded ? q.get('seed') : undefined);
  const blinkRand = randomSource(seeded ? Number(q.get('seed')) + 7919 : undefined);
  const post = (name, v) => { const h = win.__deskHost; if (h && typeof h.post === 'function') h.post(name, v); };
  const log = (line) => post('log', `bats: ${line}`);
  const store = () => { try { return win.localStorage; } catch { return null; } };
  const setKey = (k, v) => { try { store().setItem(k, v); } catch { /* storage refused */ } };
  const getKey = (k) => { try { return store().getItem(k); } catch { return null; } };
  watchErrors(win, 'SWARMERR', log);

  // ---- designs ----
  let designs;
  try {
    const r = await fetch('./designs.json');
    if (!r.ok) throw new Error(String(r.status));
    designs = designsOf(await r.json());
  } catch {
    log('designs.json unreadable');
    designs = designsOf(null);
  }
  setKey(`looks:${ID}`, JSON.stringify({ d: designs.map((d) => [d.id, d.name]) }));
  let worn = designs.some((d) => d.id === coatSwitch) ? coatSwitch : firstCoat(designs, getKey(`design:${ID}`));

  // ---- the model ----
  let gltf;
  try {
    const r = await fetch('./bat.glb');
    if (!r.ok) throw new Error(`HTTP ${r.status}`);
    const bytes = await r.arrayBuffer();
    gltf = await new Promise((res, rej) => new GLTFLoader().parse(bytes, './', res, rej));
  } catch (e) {
    log(`bat.glb would not load: model: ${e && e.message ? e.message : e}`);
    return;
  }
  const mats = [];
  gltf.scene.traverse((o) => { if (o.isMesh) for (const m of [].concat(o.material)) mats.push(m); });
  const isEye = (m) => /^eye/.test(m.name);
  const own = [...mats].reverse().find((m) => !isEye(m));
  const ownPicture = own ? own.map : null;

  const cache = new Map();
  async function picture(id) {
    const d = designs.find((x) => x.id === id);
    if (!d) return null;
    if (!d.coat) return ownPicture;
    if (!cache.has(id)) {
      cache.set(id, new THREE.TextureLoader().loadAsync(`./${d.coat}`).then((t) => {
        t.flipY = false; t.colorSpace = THREE.SRGBColorSpace; t.anisotropy = 8; t.needsUpdate = true;
        return t;
      }).catch(() => { log(`${d.coat} would not load`); cache.delete(id); return null; }));
    }
    return cache.get(id);
  }
  // A worn coat whose picture will not load: the model's own picture, under the plain design's
  // name when there is one.
  let first = await picture(worn);
  if (!first) {
    const plain = designs.find((d) => !d.coat);
    if (plain) worn = plain.id;
    first = ownPicture;
  }

  // ---- scene ----
  const canvas = doc.querySelector('canvas') || doc.body.appendChild(doc.createElement('canvas'));
  const view = makeFlockView(THREE, canvas, { post, log });
  const scene = new THREE.Scene();
  scene.add(new THREE.HemisphereLight(0xffffff, 0x707070, 2.0));
  const d1 = new THREE.DirectionalLight(0xffffff, 2.0); d1.position.set(2, 3, 3); scene.add(d1);
  const d2 = new THREE.DirectionalLight(0xffffff, 0.8); d2.position.set(-3, 2, -2); scene.add(d2);
  const env = eyeEnvironment(view.renderer);

  // the hanging pose, measured once on a spare rig
  let HANGTOP = 0.36, footH = null;
  const clips = new Map(lidsOnlyInBlink(gltf.animations).map((a) => [a.name, a]));
  try {
    const spare = SkeletonUtils.clone(gltf.scene);
    const holder = new THREE.Group(); holder.quaternion.copy(QHANG); holder.add(spare);
    const mx = new THREE.AnimationMixer(spare);
    if (clips.has('hang')) { mx.clipAction(clips.get('hang')).play(); mx.setTime(0); }
    holder.updateMatrixWorld(true);
    const box = new THREE.Box3().setFromObject(holder, true);
    HANGTOP = 0.97 * box.max.y;
    const feet = ['foot_L', 'foot_R'].map((n) => spare.getObjectByName(n)).filter(Boolean);
    if (feet.length === 2) {
      const m = feet[0].getWorldPosition(new THREE.Vector3()).add(feet[1].getWorldPosition(new THREE.Vector3())).multiplyScalar(0.5);
      footH = { x: m.x, y: -m.y };
    }
  } catch { /* the defaults stand */ }

  const size = () => ({ W: win.innerWidth, H: win.innerHeight });
  const parts = new Map();
  const colony = createColony({
    ...size(), S, rand, blinkRand,
    hooks: {
      play: (b, clip, once, fade = 0.18) => play(b, clip, once, fade),
      done: (b, clip) => { const p = parts.get(b); const a = p && p.actions.get(clip); return !a || (colony.now - b.clipAt) * b.rate >= a.getClip().duration - 0.02; },
      progress: (b) => (colony.now - b.clipAt) * b.rate,
      flyPhase: (b) => { const a = parts.get(b).actions.get('fly'); return a ? (a.time % a.getClip().duration) / a.getClip().duration : 0; },
      stepScale: (b) => shoulders(b).k,
      leftSide: (b) => shoulders(b).left,
      show: (b, on) => { b.shown = on; const p = parts.get(b); if (p) p.root.visible = on; },
      blink: (b) => { const a = parts.get(b).actions.get('blink'); if (a) { a.reset(); a.setLoop(THREE.LoopOnce, 1); a.clampWhenFinished = false; a.timeScale = b.rate; a.play(); } },
      feet: (b) => feetFrom(b),
    },
  });
  colony.HANGTOP = HANGTOP;
  colony.footH = footH;
  const v1 = new THREE.Vector3(), v2 = new THREE.Vector3();
  // The feet's mean from the bat's position, as posed now, in points (y down); null without feet.
  function feetFrom(b) {
    const p = parts.get(b);
    if (!p.feet) return null;
    orient(b);
    p.root.updateMatrixWorld(true);
    p.feet[0].getWorldPosition(v1); p.feet[1].getWorldPosition(v2);
    return { x: (v1.x + v2.x) / 2 - p.root.position.x, y: -((v1.y + v2.y) / 2 - p.root.position.y) };
  }
  function shoulders(b) {
    const p = parts.get(b);
    if (!p.arms[0] || !p.arms[1] || !p.actions.get('shuffle') || !p.actions.get('shuffle_r')) return { k: null, left: 1 };
    p.root.updateMatrixWorld(true);
    p.arms[0].getWorldPosition(v1); p.arms[1].getWorldPosition(v2);
    return { k: Math.hypot(v1.x - v2.x, v1.y - v2.y) / SH_SHOULDERS, left: v1.x >= v2.x ? 1 : -1 };
  }
  function play(b, clip, once, fade) {
    const p = parts.get(b);
    const a = p && p.actions.get(clip);
    if (!a || (b.clip === clip && a.isRunning())) return;
    const prev = b.clip ? p.actions.get(b.clip) : null;
    a.reset();
    a.timeScale = b.rate;
    a.setLoop(once ? THREE.LoopOnce : THREE.LoopRepeat, Infinity);
    a.clampWhenFinished = once;
    a.play();
    if (prev && prev !== a) { if (fade > 0) prev.crossFadeTo(a, fade, false); else prev.stop(); }
    b.clip = clip;
    b.clipAt = colony.now;
  }

  for (let i = 0; i < N; i++) {
    const b = colony.makeBat(i);
    const model = SkeletonUtils.clone(gltf.scene);
    const coats = [];
    model.traverse((o) => {
      o.frustumCulled = false;
      if (!o.isMesh) return;
      o.material = [].concat(o.material).map((m) => {
        const c = m.clone();
        c.side = THREE.DoubleSide;
        if (isEye(m)) { c.envMap = env; c.envMapIntensity = 1; } else { c.map = first; coats.push(c); }
        return c;
      });
      if (o.material.length === 1) o.material = o.material[0];
    });
    const root = new THREE.Group(), tilt = new THREE.Group(), yaw = new THREE.Group(), pitch = new THREE.Group(), orient = new THREE.Group();
    root.add(tilt); tilt.add(yaw); yaw.add(pitch); pitch.add(orient); orient.add(model);
    root.scale.setScalar(b.size);
    root.visible = false;
    orient.quaternion.copy(QFLY);
    const mixer = new THREE.AnimationMixer(model);
    const actions = new Map([...clips].map(([n, c]) => [n, mixer.clipAction(c)]));
    scene.add(root);
    const feet = ['foot_L', 'foot_R'].map((n) => model.getObjectByName(n));
    parts.set(b, {
      root, tilt, yaw, pitch, orient, mixer, actions, coats,
      arms: [model.getObjectByName('upperarm_L'), model.getObjectByName('upperarm_R')], feet: feet.every(Boolean) ? feet : null,
    });
  }

  // ---- coats ----
  let seq = 0;
  async function wear(id, save) {
    if (!designs.some((d) => d.id === id)) return;
    const mine = ++seq;
    const pic = await picture(id);
    if (mine !== seq || !pic) return;
    for (const p of parts.values()) for (const m of p.coats) { m.map = pic; m.needsUpdate = true; }
    worn = id;
    if (save) setKey(`design:${ID}`, id);
    status();
  }
  win.batCommand = (word) => {
    const n = designSlot(word);
    if (n && designs[n - 1]) wear(designs[n - 1].id, true);
  };

  // ---- the stage's calls ----
  const fedCheck = () => colony.windows !== null;
  win.batScreen = (rec) => { colony.setScreen(rec); if (fedCheck()) colony.desk(); };
  win.batWindows = (list) => { colony.windows = Array.isArray(list) ? list : []; colony.desk(); };
  win.addEventListener('resize', () => { const s = size(); colony.W = s.W; colony.H = s.H; if (fedCheck()) colony.desk(); });

  function status() { win.SWARM = colony.status({ coat: worn }); }
  status();

  // ---- poses ----
  const q1 = new THREE.Quaternion(), q2 = new THREE.Quaternion();
  function pose(b) {
    parts.get(b).root.position.set(b.p.x, -b.p.y, 0);
    orient(b);
  }
  function orient(b) {
    const p = parts.get(b);
    if (b.state === 'fly' || b.state === 'away') {
      p.orient.quaternion.copy(QFLY);
      p.tilt.rotation.x = b.tilt; p.yaw.rotation.y = b.yv; p.pitch.rotation.z = b.pitch;
    } else if (b.state === 'flip') {
      const u = b.u, sd = b.sd;
      if (!p.startQ) p.startQ = (sd > 0 ? QFLY : QFLY_L).clone();
      q1.copy(p.startQ).slerp(sd > 0 ? QFLY : QFLY_L, sm(u / 0.3));
      const pitchA = u < 0.3 ? sd * 35 * DEG * sm(u / 0.3) : sd * (35 - 125 * sm((u - 0.3) / 0.45)) * DEG;
      q2.setFromAxisAngle(Z, pitchA).multiply(q1);
      p.orient.quaternion.setFromAxisAngle(Y, sd * 90 * DEG * sm((u - 0.62) / 0.38)).multiply(q2);
      p.tilt.rotation.x = 0; p.yaw.rotation.y = 0; p.pitch.rotation.z = 0;
    } else if (b.state === 'fall') {
      const u = b.u, sd = b.sd;
      q1.setFromAxisAngle(Y, -sd * 90 * DEG * sm((u - 0.08) / 0.42)).multiply(QHANG);
      p.orient.quaternion.setFromAxisAngle(Z, sd * 90 * DEG * sm((u - 0.25) / 0.6)).multiply(q1);
      p.tilt.rotation.x = b.tilt; p.yaw.rotation.y = 0; p.pitch.rotation.z = 0;
    } else {
      p.orient.quaternion.copy(QHANG);
      p.tilt.rotation.x = 0; p.yaw.rotation.y = 0; p.pitch.rotation.z = b.sway;
    }
    if (b.state !== 'flip') p.startQ = null;
  }

  let statusAt = 0;
  // the clips move first, so a flipping bat's feet are measured as they are drawn
  function advance(dt) {
    for (const b of colony.bats) {
      const p = parts.get(b);
      if (b.clip === 'fly') p.actions.get('fly').timeScale = b.rate * (1 + 0.45 * Math.min(1, Math.hypot(b.v.x, b.v.y) / (3 * S)));
      p.mixer.update(dt);
    }
    colony.step(dt);
    for (const b of colony.bats) pose(b);
    if (colony.now >= statusAt) { statusAt = colony.now + 0.25; status(); }
  }
  const box = () => unionBox(colony.bats.filter((b) => b.shown).map((b) => [b.p.x - 0.7 * b.size, b.p.y - 0.7 * b.size, b.p.x + 0.7 * b.size, b.p.y + 0.7 * b.size]));
  const draw = () => view.draw(scene, box(), colony.W, colony.H);

  post('ready', 1);
  log(`${N} up, coat ${worn}`);
  win.READY = 1;
  win.DESK = (edges) => {
    if (!Array.isArray(edges)) return;
    colony.segs = edges.filter((e) => !e.top).map((e) => ({ x0: e.x0, x1: e.x1, y: e.y, top: false }));
    colony.tops = edges.filter((e) => e.top).map((e) => ({ x0: e.x0, x1: e.x1, y: e.y, top: true }));
    colony.fed = true;
  };
  win.TAKEOFF = () => { colony.takeOff(0); for (const b of colony.bats) if (b.state === 'drop') b.go = colony.now + 0.3; };
  if (manual || Number.isFinite(atS) && atS > 0) {
    win.STEP = (n = 1) => { for (let k = 0; k < n; k++) advance(1 / 30); status(); return win.SWARM; };
    win.SNAP = () => { view.draw(scene, box() || [0, 0, colony.W, colony.H], colony.W, colony.H); return canvas; };
    win.BATS = colony.bats;
    win.FEET = (i) => { const b = colony.bats[i]; const f = feetFrom(b); return f && { x: b.p.x + f.x, y: b.p.y + f.y }; };
    win.FOOTH = footH;
    win.TRACKS = () => Object.fromEntries([...clips].map(([n, c]) => [n, c.tracks.map((t) => t.name)]));
    win.FLOCK = colony.F;
    win.SEGS = () => colony.segs.concat(colony.tops);
    win.WEAR = (id) => wear(id, false);
    if (!manual) { win.STEP(Math.round(atS * 30)); win.SNAP(); }
    return;
  }
  runFrames(win, 0.05, advance, draw);
}

// A small studio prefiltered once for the eyes' reflections.
function eyeEnvironment(renderer) {
  const room = new THREE.Scene();
  const box = new THREE.Mesh(new THREE.BoxGeometry(10, 10, 10), new THREE.MeshBasicMaterial({ color: 0x2a2c34, side: THREE.BackSide }));
  room.add(box);
  for (const [w, h, pos, k] of [[2.2, 1.4, [2, 3, 4], 6], [1, 1, [-4, 1.5, 3], 2]]) {
    const m = new THREE.Mesh(new THREE.PlaneGeometry(w, h), new THREE.MeshBasicMaterial({ color: new THREE.Color(k, k, k) }));
    m.position.set(...pos);
    m.lookAt(0, 0, 0);
    room.add(m);
  }
  const pm = new THREE.PMREMGenerator(renderer);
  const tex = pm.fromScene(room, 0.02).texture;
  pm.dispose();
  return tex;
}
