// The bird flock page: five small birds of one pack perching on window tops and the floor line,
// flying between perches. The flock's logic is birdflock.js; this is loading, moves and drawing.
import * as THREE from '../three.module.js';
import { GLTFLoader } from '../GLTFLoader.js';
import { createFlock, makeBird, SIZE_PT, packIds, MOVES, FLYING, LANDING, spotsOf } from './birdflock.js';
import { randomSource, sizeWord } from './flockmath.js';
import { makeFlockView, unionBox, runFrames, watchErrors } from './flockview.js';

export async function startBirdPage(win = window) {
  const doc = win.document;
  const q = new URLSearchParams(win.location.search);
  const B = SIZE_PT(sizeWord(win.location.search));
  const manual = q.has('manual');
  const norender = q.has('norender');
  const repeat = Math.min(10, Math.max(0, Math.floor(Number(q.get('n')) || 0)));
  const rand = randomSource(q.has('seed') ? q.get('seed') : undefined);
  const post = (name, v) => { const h = win.__deskHost; if (h && typeof h.post === 'function') h.post(name, v); };
  const log = (line) => post('log', `birds: ${line}`);
  const size = () => ({ W: win.innerWidth, H: win.innerHeight });

  watchErrors(win, 'FLOCKERR', log);

  const canvas = doc.querySelector('canvas') || doc.body.appendChild(doc.createElement('canvas'));
  const view = norender ? null : makeFlockView(THREE, canvas, { toneMapping: true, post, log });
  const scene = new THREE.Scene();
  scene.add(new THREE.HemisphereLight(0xffffff, 0x707070, 2.2));
  const sun = new THREE.DirectionalLight(0xffffff, 2.4); sun.position.set(2, 3, 3); scene.add(sun);
  const fill = new THREE.DirectionalLight(0xffffff, 1.0); fill.position.set(-3, 2, -2); scene.add(fill);

  const parts = new Map(); // bird -> {root, turn, mixer, actions, pelvis}
  const { W, H } = size();
  const flock = createFlock({
    W, H, B, rand, line: q.has('line'),
    others: () => othersSpots(win),
    play: (b, name, loop, fade) => play(b, name, loop, fade),
    next: (b, fade) => nextIdle(b, fade),
    show: (b, on) => { b.shown = on; const p = parts.get(b); if (p) p.root.visible = on; },
  });
  const v3 = new THREE.Vector3();
  let flyingWas = -1;
  let loaded = 0, failed = [];
  let fed = false;
  const status = () => { win.FLOCK = flock.status({ loaded, failed: failed.length }); };
  status();
  // Set before the birds load: a reset once they are in would hide this page's spots from the
  // other pages until its next frame.
  win.BIRDSPOTS = [];

  function play(b, name, loop, fade) {
    const p = parts.get(b);
    if (b.move === name) return;
    const prev = p && b.move ? p.actions.get(b.move) : null;
    b.move = name;
    if (!p) return;
    const a = p.actions.get(name);
    if (!a) return;
    a.reset();
    a.setLoop(loop ? THREE.LoopRepeat : THREE.LoopOnce, Infinity);
    a.clampWhenFinished = !loop;
    a.setEffectiveWeight(1);
    a.play();
    if (prev && prev !== a) {
      if (fade > 0) prev.crossFadeTo(a, fade, false);
      else prev.stop();
    }
  }
  function nextIdle(b, fade) {
    const p = parts.get(b);
    const have = MOVES.filter((m) => p && p.actions.has(m) && m !== b.last);
    if (!have.length) return;
    const m = have[Math.floor(rand() * have.length)];
    b.last = m;
    b.move = b.move === m ? '' : b.move;
    play(b, m, false, fade);
  }

  // ---- entry points ----
  win.birdScreen = (rec) => { flock.setScreen(rec); if (fed) rebuild(); };
  win.birdWindows = (list) => { flock.windows = Array.isArray(list) ? list : []; fed = true; rebuild(); };
  win.addEventListener('resize', () => { const s = size(); flock.W = s.W; flock.H = s.H; if (fed) rebuild(); });
  function rebuild() { flock.desk(); status(); debug(); }
  function debug() {
    win.DBG = flock.birds.map((b) => [b.id, b.state, b.mode, Math.round(b.x), Math.round(b.y), b.move, b.shown,
      b.G ? b.G.id : null, b.tgt ? `${b.tgt.wid}:${Math.round(b.tgt.ox)}` : null]);
  }

  // ---- loading ----
  let ids;
  try {
    const r = await fetch('./pack.json');
    if (!r.ok) throw new Error(String(r.status));
    ids = packIds(await r.json());
  } catch {
    log('pack.json unreadable');
    return;
  }
  const listed = ids.length;
  let bytes;
  try {
    const r = await fetch('./bird.glb');
    if (!r.ok) throw new Error(String(r.status));
    bytes = await r.arrayBuffer();
  } catch {
    log('bird.glb unreadable');
    return;
  }
  const order = [];
  if (repeat > 0) for (let i = 0; order.length < repeat && ids.length; i++) order.push(ids[i % ids.length]);
  else order.push(...ids);
  const shared = new Map(); // material name -> the first bird's normal picture
  let readySent = false;
  let running = false;
  for (const id of order) {
    try {
      const b = await buildBird(id, flock.birds.length);
      flock.birds.push(b);
      loaded += 1;
      if (!readySent) { readySent = true; post('ready', 1); }
      if (!running) { running = true; start(); }
    } catch (e) {
      failed.push(id);
      log(`${id} failed: ${e && e.message ? e.message : e}`);
    }
    status();
  }
  log(`${loaded} of ${repeat > 0 ? order.length : listed} up${failed.length ? `, failed ${failed.join(' ')}` : ''}`);

  async function buildBird(id, i) {
    const gltf = await new Promise((res, rej) => new GLTFLoader().parse(bytes.slice(0), './', res, rej));
    const model = gltf.scene;
    const mats = new Map();
    model.traverse((o) => {
      o.frustumCulled = false;
      if (o.isMesh) for (const m of [].concat(o.material)) mats.set(m.name, m);
    });
    const wings = mats.get('open_wings');
    const others = [...mats.values()].filter((m) => m !== wings);
    if (!wings || others.length !== 1 || !wings.map || !others[0].map) throw new Error('bird.glb: the two pictures are not where they were');
    const bodyMat = others[0];
    await Promise.all([[bodyMat, `./${id}-body.webp`], [wings, `./${id}-wings.webp`]].map(async ([m, url]) => {
      const old = m.map;
      const t = await new THREE.TextureLoader().loadAsync(url);
      t.flipY = old.flipY; t.colorSpace = old.colorSpace; t.wrapS = old.wrapS; t.wrapT = old.wrapT;
      t.magFilter = old.magFilter; t.minFilter = old.minFilter; t.channel = old.channel;
      t.needsUpdate = true;
      m.map = t;
      if (m.emissiveMap === old) m.emissiveMap = t;
      old.dispose();
      if (m.normalMap) {
        const keep = shared.get(m.name);
        if (keep) { m.normalMap.dispose(); m.normalMap = keep; } else shared.set(m.name, m.normalMap);
      }
      m.needsUpdate = true;
    }));

    const bones = new Map();
    model.traverse((o) => { if (o.isBone) bones.set(o.name, o); });
    const pelvis = bones.get('RigPelvis');
    const headBone = bones.get('RigHead');
    model.updateMatrixWorld(true);
    const box = new THREE.Box3().setFromObject(model, true);
    const s = box.getSize(new THREE.Vector3()), c = box.getCenter(new THREE.Vector3());
    const head = headBone ? headBone.getWorldPosition(new THREE.Vector3()) : new THREE.Vector3(0, 0, 1);
    const fwd = Math.atan2(head.x - c.x, head.z - c.z);
    model.position.set(-c.x, -box.min.y, -c.z);

    const root = new THREE.Group(), turn = new THREE.Group();
    root.add(turn); turn.add(model);
    const mixer = new THREE.AnimationMixer(model);
    const clips = new Map(gltf.animations.map((a) => [a.name, a]));
    const actions = new Map([...clips].map(([n, a]) => [n, mixer.clipAction(a)]));
    // the standing toes rest at 0: the median of the lowest toe in each idle's first pose
    const toes = [...bones.values()].filter((o) => /^Rig[LR]LegDigit.*\d$/.test(o.name));
    const lows = [];
    for (const m of MOVES) {
      const a = actions.get(m);
      if (!a || !toes.length) continue;
      mixer.stopAllAction();
      a.reset().play();
      mixer.setTime(0);
      model.updateMatrixWorld(true);
      lows.push(Math.min(...toes.map((t) => t.getWorldPosition(new THREE.Vector3()).y)));
    }
    mixer.stopAllAction();
    if (lows.length) { lows.sort((a, b2) => a - b2); model.position.y -= lows[Math.floor(lows.length / 2)]; }

    if (!FLYING.every((n) => clips.has(n)) || !pelvis) throw new Error('bird.glb: a flying move is missing');
    const la = actions.get('Trans_Landing');
    la.reset().play();
    la.setLoop(THREE.LoopOnce, 1); la.clampWhenFinished = true;
    mixer.setTime(LANDING);
    root.updateMatrixWorld(true);
    const landP = turn.worldToLocal(pelvis.getWorldPosition(new THREE.Vector3()));
    mixer.stopAllAction();
    const scale = B / s.y;
    const b = makeBird(id, i, B, { fwd, scale, land: { x: landP.x, y: landP.y, z: landP.z } });
    root.scale.setScalar(scale);
    root.visible = false;
    turn.rotation.y = b.R;
    scene.add(root);
    parts.set(b, { root, turn, mixer, actions, pelvis });
    mixer.addEventListener('finished', (e) => {
      if (b.state === 'perch' && e.action === actions.get(b.move)) nextIdle(b, 0.3);
    });
    nextIdle(b, 0);
    return b;
  }

  // ---- frames ----
  function advance(dt) {
    flock.tick(dt);
    for (const b of flock.birds) {
      const p = parts.get(b);
      p.mixer.update(dt);
      p.root.position.set(b.x, -b.y, b.z);
      p.turn.rotation.y = b.yaw;
      p.root.updateMatrixWorld(true);
      const pel = p.turn.worldToLocal(p.pelvis.getWorldPosition(v3));
      b.pel = { x: pel.x, y: pel.y, z: pel.z };
    }
    win.BIRDSPOTS = flock.spots();
    const flying = flock.birds.filter((b) => b.state === 'up' || b.state === 'land').length;
    if (flying !== flyingWas) { flyingWas = flying; status(); }
    debug();
  }
  function box() {
    const boxes = flock.birds.filter((b) => b.shown).map((b) => [b.x - 1.3 * B, b.y - 1.7 * B, b.x + 1.3 * B, b.y + 0.5 * B]);
    return unionBox(boxes);
  }
  function draw() {
    if (!view) return null;
    view.draw(scene, box(), flock.W, flock.H);
    return view.canvas;
  }
  function start() {
    win.READY = 1;
    if (manual) {
      win.STEP = (n = 1) => { for (let k = 0; k < n; k++) advance(1 / 30); return win.DBG; };
      win.SNAP = () => { if (view) { const bx = box() || [0, 0, flock.W, flock.H]; view.draw(scene, bx, flock.W, flock.H); } return canvas; };
      win.GROUP = () => flock.group();
      win.FLY = () => flock.fly();
      win.DESK = () => rebuild();
      win.FLOCK_OBJ = flock;
      return;
    }
    runFrames(win, 0.1, advance, draw);
  }
}

// Every other frame's BIRDSPOTS in the parent window; a frame that cannot be read is skipped.
function othersSpots(win) {
  const out = [];
  try {
    const par = win.parent;
    if (!par || par === win) return out;
    for (let i = 0; i < par.frames.length; i++) {
      try {
        const f = par.frames[i];
        if (f === win) continue;
        out.push(...spotsOf(f.BIRDSPOTS));
      } catch { /* another origin or going away */ }
    }
  } catch { /* no parent to read */ }
  return out;
}
