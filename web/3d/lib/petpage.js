// The quadruped pet page: one engine for every four-legged pet, shaped per page by a variant
// description (what the pet wears, how clips are found, which habits it has). It draws the pet
// into a small canvas that follows it over a frame as large as the screen, decides what the pet
// does, and talks to the stage only through its entry points and the page bridge.
import * as THREE from './three.module.js';
import { GLTFLoader } from './GLTFLoader.js';
import { MeshoptDecoder } from './meshopt_decoder.mjs';
import * as C from './petcore.js';
import * as Pause from './chill-pause.js';
import { installClimb } from './climb.js';
import { makeLayers, addNoClip, patchNoClip } from './poselayers.js';
import { installBowl } from './bowl.js';
import { calmTurns, holdJaw } from './clipfix.js';

const { LIFE_YAW, TILT, G, clamp, smoothstep } = C;
const CLAWS = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'];
const LEG_BONES = ['fL', 'fR', 'bL', 'bR'].flatMap((l) => [`hip_${l}`, `leg_${l}`, `foot_${l}`, `claw_${l}`]);
const CARRY_BONES = [...LEG_BONES, 'spine_04', 'head', 'neck', 'tail_01', 'tail_02'];
const CARRY_MAYBE = ['tail_03', 'tail_04', 'tail_05', 'ear_1L', 'ear_1R'];
const PLANT = 1.5;
const PLANT_NEAR = 4;
const PLANT_BACK = 0.4;

export async function startPetPage(V) {
  const host = window.__deskHost;
  const post = (name, v) => { try { if (host) host.post(name, v); } catch { /* the stage is reloading */ } };
  const t0 = performance.now();
  const lines = [];
  const P = { V };
  const log = (text) => {
    const line = C.logLine((performance.now() - t0) / 1000, text);
    lines.push(line);
    if (lines.length > 2000) lines.shift();
    post('log', line);
  };
  P.log = log;
  window.__petLog = lines;
  window.addEventListener('error', (e) => log(`error: ${e.message} line ${e.lineno}`));
  if (window.apart) window.apart.name = V.spacingName;

  // ---- constants ----
  const query = location.search;
  const SIZE_K = C.sizeK(query);
  const CAT_PX = V.roundCatPx ? Math.round(100 * SIZE_K) : 100 * SIZE_K;
  const START_X = C.startX(query);
  const EDGE = 0.7 * CAT_PX;
  const LUNGE = 0.55 * CAT_PX;
  P.CAT_PX = CAT_PX;

  const pet = await (await fetch('pet.json')).json();
  const SPEED = V.speeds || pet.speed || {};
  const { rate: TURN_RATE, step: TURN_STEP } = C.turnConsts(pet);
  P.pet = pet;
  P.levelOn = true;
  P.lookOn = true;
  P.pawsOnLineOn = C.layerOn(pet, 'pawsOnLine');
  P.pawPinsOn = C.layerOn(pet, 'pawPins');
  P.stillOnLineOn = C.layerOn(pet, 'stillOnLine');
  P.plantHindClips = V.catReach && Array.isArray(pet.plantHind) ? pet.plantHind : [];

  // ---- renderer, scene, camera, shared lights ----
  const canvas = document.querySelector('canvas');
  const renderer = new THREE.WebGLRenderer({ canvas, alpha: true, antialias: true, premultipliedAlpha: true, powerPreference: 'low-power' });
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
  const rig = V.lights.makePetLights(scene, [hemi, sun]);
  P.renderer = renderer; P.scene = scene; P.rig = rig;

  const loader = new GLTFLoader();
  loader.setMeshoptDecoder(MeshoptDecoder);
  P.loader = loader;

  // ---- the look and the model (coats or designs) ----
  const notes = [];
  P.note = (n) => notes.push(n);
  const gltf = await V.look.loadModel(P);
  const model = gltf.scene;
  P.model = model;
  const renamed = renameBones(model, gltf.animations);
  if (renamed) notes.push(`bones: ${renamed} renamed to the page's names`);
  const skinned = [];
  model.traverse((o) => { if (o.isSkinnedMesh) skinned.push(o); if (o.isMesh) o.frustumCulled = false; });
  P.skinned = skinned;

  const holder = new THREE.Group();
  scene.add(holder);
  holder.add(model);
  P.holder = holder;
  model.updateMatrixWorld(true);
  const box0 = new THREE.Box3().setFromObject(model);
  const height = Math.max(1e-6, box0.max.y - box0.min.y);
  const U = CAT_PX / height;
  P.U = U;
  model.scale.multiplyScalar(U);
  model.position.set(-((box0.min.x + box0.max.x) / 2) * U, -box0.min.y * U, -((box0.min.z + box0.max.z) / 2) * U);
  for (const m of skinned) addNoClip(m);
  P.clipPlane = new THREE.Plane(new THREE.Vector3(0, 1, 0), 1e6);
  // Every material a look puts on the body: always clipped by the one plane (far below when off)
  // so no frame recompiles a shader, and lit through the rig.
  P.dressMaterial = (mat) => {
    patchNoClip(mat);
    mat.clippingPlanes = [P.clipPlane];
    rig.patch(mat);
  };
  await V.look.dress(P);
  for (const m of skinned) {
    for (const mat of [].concat(m.material)) P.dressMaterial(mat);
    rig.head(m);
  }

  // ---- clips ----
  const mixer = new THREE.AnimationMixer(model);
  const clips = new Map();
  for (const c of gltf.animations) {
    if (C.dropsEarTracks(c.name)) c.tracks = c.tracks.filter((t) => !C.EAR_TRACK_BONES.includes(t.name.split('.')[0]));
    clips.set(c.name, c);
  }
  if (!V.exactClips) { calmTurns(clips, pet); holdJaw(clips, pet); }
  const table = C.makeClipTable([...clips.keys()], V.exactClips ? {} : { alias: V.alias, chain: V.chain, turn: pet.turn && pet.turn.clips });
  const actions = new Map();
  const clipAction = (name) => {
    const c = table.clipOf(name);
    if (!c) return null;
    if (!actions.has(c)) {
      const a = mixer.clipAction(clips.get(c));
      const loop = V.looping.some((n) => table.clipOf(n) === c);
      a.setLoop(loop ? THREE.LoopRepeat : THREE.LoopOnce, Infinity);
      a.clampWhenFinished = true;
      a.userData = { loop, names: new Set() };
      actions.set(c, a);
    }
    const a = actions.get(c);
    a.userData.names.add(name);
    return a;
  };
  P.mixer = mixer; P.clipAction = clipAction; P.table = table;
  P.poseAt = (name, t) => {
    const a = clipAction(name);
    mixer.stopAllAction();
    if (!a) return;
    a.reset(); a.setEffectiveWeight(1); a.play(); a.time = t; mixer.update(0);
    holder.updateMatrixWorld(true);
  };

  // ---- state ----
  const S = {
    scr: C.defaultScreen(window.innerWidth, window.innerHeight), wins: [], pos: { x: 0, y: 0 }, face: 1, yaw: LIFE_YAW,
    pose: 'stand', lie: { belly: false, sleep: false }, support: { kind: 'floor' }, locked: false, clock: 0, dt: 0,
    idle: 0, away: false, started: false, turning: null, footHold: false, ride: { x: 0, y: 0 }, cur: null, curAt: 0,
    lastLeap: -60, ledgeSince: 0, lastPounce: -60, lastFollow: -60, toyStop: false, quiet: null, open: null,
    chill: C.chillClean(null), chillPauseEnd: Pause.NO_PAUSE, chillTries: 0, chillTriesWin: null, homeClock: 0,
    pending: null, glance: null, box: null, view: null, tooBig: 0, boxT: 0, frameN: 0,
    press: { down: false, drag: false, x: 0, y: 0, x0: 0, y0: 0, t0: 0 }, carry: null, lastChill: '', lastChillAt: -1,
    lastBusy: null, winCovered: false,
  };
  P.S = S;
  const ptr = C.makePointer();
  const tasks = C.makeTasks();
  const rnd = V.random || Math.random;
  const between = (a, b) => a + (b - a) * rnd();

  // ---- bounds ----
  const segs = () => C.topSegments(S.wins, S.scr, CAT_PX);
  const winById = (id) => S.wins.find((w) => w.id === id) || null;
  const openFor = () => (S.open && S.open.task === tasks.gen ? S.open : null);
  const hoopWall = () => (climb && climb.hoopWall ? (lo, hi, x) => climb.hoopWall(lo, hi, x) : null);
  const seg = () => C.curSeg(segs(), S.support, S.pos.x, CAT_PX);
  const floorBounds = () => C.floorBounds(S.scr, CAT_PX, { open: openFor(), wall: hoopWall(), x: S.pos.x });
  const moveBounds = () => C.moveBounds(S.scr, CAT_PX, EDGE, { support: S.support, seg: seg(), x: S.pos.x, open: openFor(), wall: hoopWall() });
  const rawBounds = () => C.targetBounds(S.scr, CAT_PX, { support: S.support, seg: seg(), x: S.pos.x, open: openFor(), wall: hoopWall() });
  const bounds = () => (climb && climb.bounds) || rawBounds();
  const groundY = () => (S.support.kind === 'win' ? S.support.top : S.scr.floor);
  const onFloor = () => S.support.kind === 'floor';
  Object.assign(P, { floorBounds, moveBounds, rawBounds, bounds, segs, winById });

  // ---- playing clips ----
  const moverLast = new Map();   // action -> page name that last played it
  const weightOf = (a) => (a && a.isScheduled() ? a.getEffectiveWeight() : 0);
  function play(name, fade = 0.3, ts = 1) {
    if (climb && !climb.guard(name)) return 0.3;
    const a = clipAction(name);
    if (!a) { log(`missing clip ${name}`); return 0.5; }
    const len = a.getClip().duration;
    if (S.cur === a && a.userData.loop && a.isScheduled() && !a.userData.fadeOut) { a.setEffectiveTimeScale(ts); return len; }
    let other = false;
    for (const b of actions.values()) {
      if (b === a) continue;
      const w = weightOf(b);
      if (w <= 0) continue;
      other = true;
      if (w < 0.002 || fade === 0) b.stop();
      else { b.userData.fadeFrom = w; b.userData.fadeT = 0; b.userData.fadeLen = fade; b.userData.fadeOut = true; }
    }
    const w0 = weightOf(a);
    const keepTime = a.userData.loop && a.userData.fadeOut && w0 > 0;
    a.userData.fadeOut = false;
    if (!keepTime) { a.reset(); }
    a.enabled = true;
    a.setEffectiveTimeScale(ts);
    a.play();
    if (other && fade > 0) { a.userData.fadeIn = { from: keepTime ? w0 : 0, t: 0, len: fade }; a.setEffectiveWeight(keepTime ? w0 : 0); }
    else { a.userData.fadeIn = null; a.setEffectiveWeight(1); }
    S.cur = a;
    S.curName = name;
    S.curAt = S.clock;
    if (C.MOVERS.includes(name)) moverLast.set(a, name);
    log(`clip ${name}  [${tasks.label}] climb ${climb ? climb.state : 'none'} pose ${S.pose} at ${Math.round(S.pos.x)},${Math.round(S.pos.y)}`);
    return len;
  }
  // Fades run on our own clock so a fade never restarts from full weight.
  function fades(dt) {
    for (const a of actions.values()) {
      const u = a.userData;
      if (u.fadeOut) {
        u.fadeT += dt;
        const w = u.fadeFrom * (1 - Math.min(1, u.fadeT / u.fadeLen));
        if (w <= 0.002) { a.stop(); u.fadeOut = false; } else a.setEffectiveWeight(w);
      } else if (u.fadeIn) {
        u.fadeIn.t += dt;
        const k = Math.min(1, u.fadeIn.t / u.fadeIn.len);
        a.setEffectiveWeight(u.fadeIn.from + (1 - u.fadeIn.from) * k);
        if (k >= 1) u.fadeIn = null;
      }
    }
  }
  const clipWeight = (name) => weightOf(clipAction(name));
  const playingName = () => S.curName || '';

  function* wait(t) { let e = 0; while (e < t) { yield; e += S.dt; } }
  function* once(name, fade = 0.3) {
    const ch = table.chainOf(name);
    if (ch) { for (const n of ch) yield* once(n, fade); return; }
    const len = play(name, fade);
    const a = clipAction(name);
    const ts = a ? Math.abs(a.getEffectiveTimeScale()) || 1 : 1;
    yield* wait(Math.max(0.05, len / ts - Math.min(fade, 0.25)));
  }
  const moverPlaying = () => C.MOVERS.some((n) => clipWeight(n) > 0.05);
  function* halt(name = 'Idle_1') {
    if (moverPlaying()) { play(name, 0.3); yield* wait(0.3); return; }
    if (S.pose === 'stand' && !(S.curName === name && S.cur && S.cur.isScheduled())) play(name, 0.3);
  }
  function* toStand() {
    const p = S.pose;
    if (p === 'stand' || p === 'air') { S.pose = p === 'air' ? p : 'stand'; return; }
    if (p === 'lie' && S.lie.sleep) { yield* once('Lie_Sleep_end'); S.lie.sleep = false; }
    if ((p === 'sit' || (p === 'lie' && !S.lie.belly)) && S.clock - S.poseAt < 0.2) { play('Idle_1', 0.2); yield* wait(0.2); }
    else if (p === 'lie' && S.lie.belly) { yield* once('Trans_LieBelly_Sit'); S.pose = 'sit'; yield* once('Sit_end'); }
    else if (p === 'lie') yield* once('Lie_side_end');
    else if (p === 'sit') yield* once('Sit_end');
    else if (p === 'crouch') yield* once('CrouchIdle_end');
    setPose('stand');
  }
  const setPose = (p, extra = {}) => { S.pose = p; S.poseAt = S.clock; S.lie = { belly: !!extra.belly, sleep: !!extra.sleep }; };
  function* crouchIn() {
    let t = 0;
    let alone = true;
    while (t < 0.6 && S.curName !== 'Idle_1') { alone = false; yield; t += S.dt; }
    if (S.curName !== 'Idle_1') alone = false;
    play('CrouchIdle_start', alone ? 0.08 : 0.3);
    setPose('crouch');
    yield* wait(0.3);
  }
  function* turnTo(f) {
    if (S.face === f) return;
    yield* toStand();
    const target = f * LIFE_YAW;
    play(target < S.yaw ? 'Walk_R_IP' : 'Walk_L_IP', 0.45, TURN_STEP);
    S.turning = target;
    let t = 0;
    while (Math.abs(S.yaw - target) > 0.01 && t < 6) { yield; t += S.dt; }
    S.yaw = target;
    S.turning = null;
    S.face = f;
    log(`turned to face ${f > 0 ? 'right' : 'left'} at x ${Math.round(S.pos.x)}`);
  }
  function* walkTo(x, gait = 'Walk_F_IP', stop = null) {
    const mb = moveBounds();
    if (S.pos.x < mb[0] - 8 || S.pos.x > mb[1] + 8) x = clamp(S.pos.x, mb[0], mb[1]);
    else {
      const tb = bounds();
      const lo = Math.max(tb[0], mb[0]);
      const hi = Math.min(tb[1], mb[1]);
      x = lo <= hi ? clamp(x, lo, hi) : S.pos.x;
    }
    if (Math.abs(x - S.pos.x) <= 6) return;
    yield* toStand();
    const turned = S.face !== Math.sign(x - S.pos.x);
    yield* turnTo(Math.sign(x - S.pos.x));
    play(gait, turned ? 0.5 : 0.3);
    let best = Math.abs(x - S.pos.x);
    let since = 0;
    for (;;) {
      const rest = Math.abs(x - S.pos.x);
      const v = (SPEED[gait] || 0.5) * U * Math.abs(Math.sin(S.yaw));
      if (rest <= v * 0.15 + 1 || Math.sign(x - S.pos.x) !== S.face) break;
      if (stop && stop()) break;
      if (best - rest > 0.5) { best = rest; since = 0; } else since += S.dt;
      if (since > 1) { log(`walk: held at x ${Math.round(S.pos.x)}, ${Math.round(rest)} short of ${Math.round(x)}; ends`); break; }
      yield;
    }
    yield* halt();
  }
  // A tucked fall to the floor, drifting D points sideways.
  function* drop(D, launched = false) {
    const h = Math.max(0, S.pos.y - S.scr.floor);
    const T = C.fallTime(h);
    log(`drop: from ${Math.round(S.pos.x)},${Math.round(S.pos.y)} to the floor${launched ? ' (after a launch)' : ''}`);
    S.support = { kind: 'floor' };
    setPose('air');
    post('poll', false);
    if (launched) yield* wait(0.18);
    const [air, land] = climb.fallClips();
    play(air, 0.2);
    const x0 = S.pos.x;
    const y0 = S.pos.y;
    const fb = floorBounds();
    let t = 0;
    while (t < T) {
      yield;
      t = Math.min(T, t + S.dt);
      const k = T > 0 ? t / T : 1;
      S.pos.x = clamp(x0 + S.face * D * k, Math.min(fb[0], x0), Math.max(fb[1], x0));
      S.pos.y = Math.max(S.scr.floor, y0 - 0.5 * G * t * t);
    }
    S.pos.y = S.scr.floor;
    setPose('stand');
    play(land, 0.08);
    S.locked = false;
    log(`down: landed on the floor at x ${Math.round(S.pos.x)}`);
    yield* wait(0.3);
  }
  Object.assign(P, { play, once, wait, halt, toStand, turnTo, walkTo, drop, crouchIn, setPose, ptr, EDGE, LUNGE, clipWeight,
    groundY: () => groundY(), onFloor: () => onFloor() });

  // ---- the climb library ----
  const layers = makeLayers(P);
  P.layers = layers;
  const CLIMB_S = {
    CAT_PX, G, LIFE_YAW, TILT, U, levelZ: (y) => layers.levelZ(y), log, post, model, holder, mixer,
    act: (n) => clipAction(n), scr: S.scr, pos: S.pos, play, once, wait, walkTo, turnTo, halt, toStand, drop,
    floorBounds, topSegments: segs, winById, rawBounds, wins: () => S.wins, apart: window.apart || null,
    get face() { return S.face; }, set face(v) { S.face = v; },
    get pose() { return S.pose; }, set pose(v) { setPose(v); },
    get support() { return S.support; }, set support(v) { S.support = v; },
    get locked() { return S.locked; }, set locked(v) { S.locked = v; },
    get clock() { return S.clock; }, get dt() { return S.dt; }, get task() { return { label: tasks.label }; },
    set ledgeSince(v) { S.ledgeSince = v; }, get box() { return S.box; },
  };
  const climb = installClimb(CLIMB_S);
  climb.runOk = () => false;
  P.climb = climb;
  if (V.afterClimb) V.afterClimb(P, climb, CLIMB_S);

  // ---- running tasks ----
  function run(gen, label) {
    tasks.label = label;
    climb.cleanup();
    if (bowl && bowl.W.show.shown && label !== 'feed') { bowl.W.start('interrupted'); bowl.W.leave(0.8); }
    tasks.run(gen, label);
    S.locked = false;
    S.turning = null;
    S.footHold = false;
    post('poll', S.support.kind === 'win');
  }
  P.run = run;
  P.tasks = tasks;
  let bowl = null;

  // ---- life ----
  function* purposeWalk(gait = 'Walk_F_IP') {
    const rb = rawBounds();
    const gy = groundY();
    if (S.clock - ptr.movedAt < 3 && Math.abs(ptr.y - gy) < 2 * CAT_PX && ptr.x >= rb[0] && ptr.x <= rb[1] &&
        Math.abs(ptr.x - S.pos.x) > 1.5 * CAT_PX) {
      log('walk: to see the pointer');
      yield* walkTo(ptr.x - Math.sign(ptr.x - S.pos.x) * 0.8 * CAT_PX, gait);
      return true;
    }
    const peers = (window.apart && window.apart.live && window.apart.live()) || [];
    for (const p of peers) {
      const cx = (p.rect[0] + p.rect[1]) / 2;
      if (Math.abs(p.rect[2] - gy) <= 0.6 * CAT_PX && cx >= rb[0] && cx <= rb[1] && Math.abs(cx - S.pos.x) > 2.5 * CAT_PX) {
        log(`walk: to sniff ${p.name}`);
        yield* walkTo(cx - Math.sign(cx - S.pos.x) * 1.4 * CAT_PX, gait);
        return true;
      }
    }
    return false;
  }
  function* sitDown() { yield* toStand(); yield* halt(); yield* once('Sit_start'); setPose('sit'); }
  function* lieSide() { yield* toStand(); yield* halt(); yield* once('Lie_side_start'); setPose('lie'); }
  function* standUp() { yield* toStand(); yield* halt(); }

  function* life() {
    for (;;) {
      const r = rnd();
      if (S.quiet) { yield* quietStep(); continue; }
      if (S.pose === 'air') { yield; continue; }
      const mb = moveBounds();
      if (onFloor() && climb.state === 'none' && (S.pos.x < mb[0] - 8 || S.pos.x > mb[1] + 8)) {
        log(`corner: at x ${Math.round(S.pos.x)}, outside ${Math.round(mb[0])}..${Math.round(mb[1])}; walks back in`);
        yield* walkTo(clamp(S.pos.x, mb[0], mb[1]));
        continue;
      }
      if (chillOn() && !chillPaused()) { yield* chillLife(); continue; }
      const crowd = window.apart && window.apart.crowded && window.apart.crowded();
      if (crowd) { yield* makeRoom(crowd); continue; }
      if (S.pose === 'lie' && S.lie.belly) { yield* standUp(); continue; }
      if (S.pose === 'stand') {
        const b = V.lifeStand || {};
        if (r < 0.42) {
          const walked = yield* purposeWalk(onFloor() && rnd() < 0.2 ? 'Trot_F_IP' : 'Walk_F_IP');
          if (!walked) yield* sitDown();
        } else if (r < 0.58) { play('Idle_1', 0.3); yield* wait(between(2, 5)); }
        else if (r < 0.62) yield* once('Idle_3');
        else if (r < 0.65) yield* once(b.bark === false ? 'Idle_3' : 'Bark');
        else if (r < 0.71) yield* once('Lick');
        else if (r < 0.75) yield* once('Scratching');
        else if (r < 0.9) yield* sitDown();
        else yield* lieSide();
        continue;
      }
      if (S.pose === 'sit') {
        if (r < 0.5) { play('Sit_loop_1', 0.3); yield* wait(between(4, 9)); }
        else if (r < 0.65) yield* once(rnd() < 0.5 ? 'Sit_loop_2' : 'Sit_loop_3');
        else if (r < 0.82 && (!V.exactClips || table.has('Trans_Sit_LieSide'))) { yield* once('Trans_Sit_LieSide'); setPose('lie'); }
        else yield* standUp();
        continue;
      }
      if (S.pose === 'lie') {
        if (r < 0.65) { play('Lie_side_loop_1', 0.3); yield* wait(between(3, 6)); }
        else yield* standUp();
        continue;
      }
      yield* standUp();
      yield;
    }
  }
  P.life = life;

  function* makeRoom(other) {
    const rb = rawBounds();
    const tb = bounds();
    const on = other.rect && S.pos.x >= other.rect[0] && S.pos.x <= other.rect[1];
    let x = null;
    if (on) {
      const off = S.face > 0 ? other.rect[1] + 0.6 * CAT_PX : other.rect[0] - 0.6 * CAT_PX;
      x = window.apart.spot(off, groundY(), rb[0], rb[1]);
    }
    if (x === null) x = window.apart.spot(S.pos.x, groundY(), tb[0], tb[1]);
    log(`apart: ${other.name} was here first, the cat makes room${on ? ' (off him)' : ''}`);
    if (x !== null && Math.abs(x - S.pos.x) > 6) {
      yield* walkTo(x, on && onFloor() ? 'Trot_F_IP' : 'Walk_F_IP');
      yield* wait(0.3);
    } else yield* wait(0.5);
  }

  // ---- reflexes ----
  function react() {
    const b = S.box;
    const dx = Math.abs(ptr.x - S.pos.x);
    const which = C.reflex({
      press: S.press, clock: S.clock, locked: S.locked, pose: S.pose, quiet: !!S.quiet, task: tasks.label,
      away: S.away, idle: S.idle, overBody: C.inBox(b, ptr.x, ptr.y), travel08: ptr.travel(0.8, S.clock),
      travel05: ptr.travel(0.5, S.clock), chill: chillOn() || chillPaused(), zone: C.followZone(S.scr, CAT_PX, onFloor(), ptr),
      lastFollow: S.lastFollow, lastPounce: S.lastPounce, dx, still: ptr.still(S.clock), CAT_PX,
      enterExitFree: !!V.enterExitFree,
    });
    if (!which) return;
    if (which === 'pickup') pickUp('held still');
    else if (which === 'back') run(back(), 'back');
    else if (which === 'away') run(awayLife(), 'away');
    else if (which === 'pet') run(stroked(), 'pet');
    else if (which === 'follow') run(follow(), 'follow');
    else if (which === 'pounce') startPounce('the pointer is resting near the floor');
  }

  function* stroked() {
    log('pet: the pointer is stroking the cat');
    if (S.pose === 'crouch') yield* toStand();
    else if (S.pose === 'stand') yield* halt();
    if (S.lie.sleep) { yield* once('Lie_Sleep_end'); S.lie.sleep = false; }
    const clip = S.pose === 'sit' ? 'Caress_sit' : S.pose === 'lie' ? 'Caress_lie' : 'Caress_idle';
    play(clip, 0.4);
    let overAt = S.clock;
    while (S.clock - overAt < 1) { if (C.inBox(S.box, ptr.x, ptr.y)) overAt = S.clock; yield; }
    log('pet: the hand left');
    play(S.pose === 'sit' ? 'Sit_loop_1' : S.pose === 'lie' ? (S.lie.belly ? 'Lie_belly_loop_1' : 'Lie_side_loop_1') : 'Idle_1', 0.5);
    yield* wait(between(1.5, 3));
  }

  function* follow() {
    const start = S.clock;
    S.lastFollow = S.clock;
    log(`follow: pointer at ${Math.round(ptr.x)},${Math.round(ptr.y)}`);
    yield* toStand();
    let trot = false;
    for (;;) {
      if (S.clock - start > 15 || !C.followZone(S.scr, CAT_PX, onFloor(), ptr)) { log('follow: lost interest'); break; }
      const dx = ptr.x - S.pos.x;
      if (Math.abs(dx) > 0.95 * CAT_PX + 20) {
        const side = Math.sign(dx);
        const x0 = S.pos.x;
        const gait = trot || Math.abs(dx) > 3.2 * CAT_PX ? 'Trot_F_IP' : 'Walk_F_IP';
        let ahead = false;
        yield* walkTo(ptr.x - side * 0.95 * CAT_PX, gait, () => {
          const d = ptr.x - S.pos.x;
          if (gait === 'Walk_F_IP' && Math.abs(d) > 4.5 * CAT_PX) ahead = true;
          return Math.sign(d) !== side || Math.abs(d) < 0.95 * CAT_PX || ahead || !C.followZone(S.scr, CAT_PX, onFloor(), ptr);
        });
        trot = ahead;
        if (Math.abs(S.pos.x - x0) < 1) { yield* halt(); yield* wait(0.5); }
      } else {
        yield* halt();
        if (ptr.still(S.clock) > 1.4 && S.clock - S.lastPounce > 8) { yield* pounceOr('the pointer settled'); return; }
        yield;
      }
    }
    yield* halt();
  }

  function* pounceOr(why) {
    if (V.pounce) { yield* V.pounce(P, why); return; }
    S.lastPounce = S.clock;
    log(`pounce: not on this dog (${why})`);
  }
  function startPounce(why) {
    if (V.pounce) run(V.pounce(P, why), 'pounce');
    else { S.lastPounce = S.clock; log(`pounce: not on this dog (${why})`); }
  }

  function* back() {
    log('away: the user is back');
    S.away = false;
    yield* toStand(); yield* halt(); yield* once('Idle_3');
  }

  let lastActs = [];
  function* nap(s) {
    yield* toStand(); yield* halt(); yield* once('Lie_side_start'); setPose('lie');
    yield* once('Lie_Sleep_start'); play('Lie_Sleep_loop', 0.4); setPose('lie', { sleep: true });
    log(`nap: asleep for ${Math.round(s)} s`);
    yield* wait(s);
    yield* once('Lie_Sleep_end'); setPose('lie');
  }
  P.nap = nap;
  function* awayLife() {
    log(`away: no input for ${Math.round(S.idle)} s, the cat keeps busy`);
    S.away = true;
    while (S.away) {
      if (chillOn() && !chillPaused()) { yield* chillLife(); continue; }
      const crowd = window.apart && window.apart.crowded && window.apart.crowded();
      if (crowd) { yield* makeRoom(crowd); continue; }
      const w = V.awayWeights[onFloor() ? 'floor' : 'win'];
      const act = C.pickWeighted(Object.entries(w), rnd(), lastActs);
      if (!act) { yield; continue; }
      lastActs = [...lastActs, act].slice(-3);
      log(`away: ${act}`);
      yield* awayAct(act);
      if (!S.away) break;
      if (S.pose === 'stand') play('Idle_1', 0.3);
      yield* wait(between(0.4, 1.6));
    }
  }
  function* lookAct() { yield* toStand(); yield* halt(); yield* once(['Idle_3', 'Idle_6', 'Idle_7'][Math.floor(rnd() * 3)]); }
  function* awayAct(act) {
    if (act === 'explore' || (act === 'trot' && !onFloor())) { if (!(yield* purposeWalk())) yield* lookAct(); }
    else if (act === 'trot') { if (!(yield* purposeWalk('Trot_F_IP'))) yield* lookAct(); }
    else if (act === 'climb') { if (!(yield* purposeWalk())) yield* lookAct(); }
    else if (act === 'groom' || (act === 'claws' && !onFloor())) { yield* toStand(); yield* halt(); yield* once('Lick'); }
    else if (act === 'claws') { yield* toStand(); yield* halt(); yield* once('SharpenClaws_Horiz'); }
    else if (act === 'bat') {
      yield* toStand(); yield* halt();
      const room = S.face > 0 ? moveBounds()[1] - S.pos.x : S.pos.x - moveBounds()[0];
      if (room < LUNGE) yield* turnTo(-S.face);
      else if (V.batStrike) { yield* crouchIn(); yield* once('Attack_Crouch_IP', 0.2); setPose('stand'); return; }
      else { yield* crouchIn(); yield* wait(0.6); yield* toStand(); }
      yield* once(rnd() < 0.5 ? 'Attack_down' : 'Attack_F', 0.25);
    } else if (act === 'perch') {
      if (!onFloor()) {
        if (S.pose !== 'sit') yield* sitDown();
        log('perch: sitting on the edge, looking around');
        yield* once(rnd() < 0.5 ? 'Sit_loop_2' : 'Sit_loop_3');
      } else { yield* toStand(); yield* halt(); yield* once(['Idle_2', 'Idle_4', 'Idle_5'][Math.floor(rnd() * 3)]); }
    } else if (act === 'look') yield* lookAct();
    else if (act === 'nap') yield* nap(between(25, 60));
    else if (act === 'bark') { yield* toStand(); yield* halt(); yield* once('Bark'); }
  }

  // ---- the window under the pet ----
  function onWindows() {
    if (!S.started || S.support.kind !== 'win' || S.pose === 'air') return;
    const w = winById(S.support.id);
    if (!w) { fall('the window closed'); return; }
    const dx = w.x0 - S.support.x0;
    const dy = w.top - S.support.top;
    if (dx || dy) {
      if (Math.abs(dx) > 2.5 * CAT_PX || Math.abs(dy) > 1.5 * CAT_PX) { fall('the window jumped away'); return; }
      S.pos.x += dx; S.pos.y += dy;
      S.ride.x -= dx; S.ride.y -= dy;
      S.support = { ...S.support, x0: w.x0, top: w.top };
    }
    if (!seg()) {
      if (chillOn() || chillPaused()) {
        if (!S.winCovered) log(`chill: her seat on window ${w.id} is covered by another window; she stays up`);
        S.winCovered = true;
      } else fall('nothing left under its paws');
    } else S.winCovered = false;
  }
  function fall(why) {
    log(`fall: ${why}`);
    run((function* f() { S.locked = true; yield* drop(0.3 * U); yield* once('Idle_3'); })(), 'down');
    S.locked = true;
  }

  // ---- Chill, quiet and the guest's edge ----
  const chillOn = () => S.chill.on && !S.chill.home;
  const chillPaused = () => Pause.chillPaused(S.clock, S.chillPauseEnd);
  const seated = () => S.chill.win !== null && S.support.kind === 'win' && S.support.id === S.chill.win && Math.abs(S.pos.x - S.chill.x) <= 40;
  function* chillLife() {
    if (S.chill.win !== null && !seated() && S.clock - S.lastLeap > 2) {
      if (S.chillTriesWin !== S.chill.win) { S.chillTries = 0; S.chillTriesWin = S.chill.win; }
      S.chillTries++;
      climb.noWay = false;
      yield* climb.upTo(S.chill.win, S.chill.x, {});
      if (seated()) S.chillTries = 0;
      else S.chillTries = climb.noWay ? Math.max(3, S.chillTries) : S.chillTries;
      yield* wait(1.5);
      return;
    }
    if (S.support.kind === 'win' && S.support.id === S.chill.win) S.chillTries = 0;
    if (S.pose === 'crouch') yield* toStand();
    else if (S.pose === 'lie' && !S.lie.belly) { yield* once('Trans_LieSide_Sit'); setPose('sit'); }
    else if (S.pose === 'stand') { yield* once('Sit_start'); setPose('sit'); }
    else if (S.pose === 'sit') { yield* once('Trans_Sit_LieBelly'); setPose('lie', { belly: true }); }
    else if (S.pose === 'lie') { play('Lie_belly_loop_1', 0.3); yield* wait(between(4, 9)); }
    else yield;
  }
  function chillReport() {
    const busy = C.chillBusy({ started: S.started, locked: S.locked, carried: !!S.carry, pressed: S.press.down, pose: S.pose,
      quiet: !!S.quiet, task: tasks.label });
    const now = performance.now();
    if (now - S.lastChillAt < 500 && busy === S.lastBusy) return;
    const w = Math.round(climb.CAT_W > 0 ? climb.CAT_W : 1.2 * CAT_PX);
    let ways = S.chillWays || [];
    if (S.pose !== 'air') {
      try {
        const list = onFloor() ? climb.leapUpTargets() : climb.leapTargets();
        ways = (list || []).filter((g) => C.num(g.id) && C.num(g.lx) && !(g.H < 0))
          .map((g) => [g.id, Math.round(g.lx) - w / 2, Math.round(g.lx) + w / 2]);
      } catch { ways = []; }
      S.chillWays = ways;
    }
    const rep = { w, ways, at: S.support.kind === 'win' && S.pose !== 'air' ? [S.support.id, Math.round(S.pos.x)] : null,
      stuck: S.chillTries >= 3, busy };
    const text = JSON.stringify(rep);
    S.lastChillAt = now;
    S.lastBusy = busy;
    if (text === S.lastChill) return;
    S.lastChill = text;
    post('chill', rep);
    log(`chill report ${text} support ${S.support.kind === 'win' ? `win:${S.support.id}` : 'floor'} pose ${S.pose} plan win:${S.chill.win}`);
  }
  function homeGiveUp() {
    if (!(S.chill.on && S.chill.home)) return;
    if (S.support.kind === 'win' && S.support.id === S.chill.win) { S.homeClock = performance.now(); return; }
    if (S.pose === 'air' || S.carry) { S.homeClock = performance.now(); return; }
    if (performance.now() - S.homeClock > C.HOME_GIVE_UP_MS) {
      log(`home: not on window ${S.chill.win} after 20 s, she lives as usual until the next home`);
      post('homeOff', true);
      S.chill = C.chillClean(null);
    }
  }
  const sideX = (side, k) => (side === 'left' ? S.scr.left - k : S.scr.right + k);
  function* comeDown(caller) {
    for (let i = 0; i < 8 && S.support.kind === 'win'; i++) {
      const way = climb.jumpPlan({}) || climb.forcedFloorJump();
      if (!way) { log(`${caller}: no way down`); if (caller === 'down') yield* deadEnd('down'); return; }
      log(`${caller}: down, ${way.kind} ${way.mode || ''} to the floor`);
      yield* climb.down(way);
    }
    if (S.support.kind === 'win') { log(`${caller}: still up on a window`); if (caller === 'down') yield* deadEnd('down'); }
  }
  function* quietStep() {
    const q = S.quiet;
    const sgn = q.side === 'left' ? -1 : 1;
    if (q.phase === 'out') {
      if (!onFloor()) { yield* comeDown('quiet'); if (!onFloor()) { yield* wait(0.5); return; } }
      log(`quiet: out to the ${q.side} (trot)`);
      const goal = sideX(q.side, 1.6 * CAT_PX);
      S.open = { side: sgn, task: tasks.gen, lo: goal - 1, hi: goal + 1 };
      yield* edgeWalk(goal, 'Trot_F_IP');
      S.open = null;
      if (Math.abs(S.pos.x - goal) > 0.6 * CAT_PX) { yield* wait(0.5); return; }
      yield* halt();
      q.phase = 'gone';
      log(`quiet: gone at x ${Math.round(S.pos.x)}`);
      post('quiet', ['gone', q.side]);
    } else if (q.phase === 'gone') {
      yield;
    } else {
      if (onFloor()) {
        const goal = q.side === 'left' ? S.scr.left + EDGE + 0.5 * CAT_PX : S.scr.right - EDGE - 0.5 * CAT_PX;
        if (S.pos.x < S.scr.left || S.pos.x > S.scr.right) {
          S.pos.x = sideX(q.side, 1.6 * CAT_PX); S.pos.y = S.scr.floor; S.face = -sgn; S.yaw = S.face * LIFE_YAW; setPose('stand');
        }
        log(`quiet: in from the ${q.side}`);
        if ((q.side === 'left' && S.pos.x < goal) || (q.side === 'right' && S.pos.x > goal)) {
          S.open = { side: sgn, task: tasks.gen, lo: S.pos.x - 1, hi: S.pos.x + 1 };
          yield* edgeWalk(goal, 'Trot_F_IP');
          S.open = null;
        }
        yield* halt();
      }
      S.quiet = null;
      log(`quiet: back at x ${Math.round(S.pos.x)}`);
      post('quiet', ['back', q.side]);
    }
  }
  // A walk to a point that may lie beyond a side; it ends when it stops making progress for 2 s.
  function* edgeWalk(x, gait) {
    yield* toStand();
    yield* turnTo(Math.sign(x - S.pos.x) || S.face);
    play(gait, 0.3);
    let best = Math.abs(x - S.pos.x);
    let since = 0;
    const v = (SPEED[gait] || 0.5) * U;
    while (Math.abs(x - S.pos.x) > v * 0.15 + 1 && Math.sign(x - S.pos.x) === S.face) {
      const rest = Math.abs(x - S.pos.x);
      if (best - rest > 0.5) { best = rest; since = 0; } else since += S.dt;
      if (since > 2) { log(`edge: held at x ${Math.round(S.pos.x)}, ${Math.round(rest)} short of ${Math.round(x)}; ends`); break; }
      yield;
    }
  }
  function* edgeEnter(side, gait) {
    const sgn = side === 'left' ? -1 : 1;
    S.pos.x = sideX(side, 1.6 * CAT_PX); S.pos.y = S.scr.floor; S.support = { kind: 'floor' };
    S.face = -sgn; S.yaw = S.face * LIFE_YAW; setPose('stand');
    const goal = side === 'left' ? S.scr.left + EDGE + 0.5 * CAT_PX : S.scr.right - EDGE - 0.5 * CAT_PX;
    log(`enter: from the ${side} edge, ${gait === 'Trot_F_IP' ? 'trot' : 'walk'}, screen ${S.scr.left}..${S.scr.right}, in to x ${Math.round(goal)}`);
    S.open = { side: sgn, task: tasks.gen, lo: S.pos.x - 1, hi: S.pos.x + 1 };
    yield* edgeWalk(goal, gait);
    S.open = null;
    yield* halt();
    log(`enter: arrived at x ${Math.round(S.pos.x)}`);
  }
  function* edgeExit(side, gait) {
    yield* comeDown('exit');
    if (!onFloor()) { log('exit: no way down, stays'); S.open = null; return; }
    const sgn = side === 'left' ? -1 : 1;
    const goal = sideX(side, 1.6 * CAT_PX);
    log(`exit: to the ${side} edge, ${gait === 'Trot_F_IP' ? 'trot' : 'walk'}`);
    S.open = { side: sgn, task: tasks.gen, lo: goal - 1, hi: goal + 1 };
    yield* edgeWalk(goal, gait);
    yield* halt();
    log(`exit: gone at x ${Math.round(S.pos.x)}`);
    yield* wait(90);
    log('exit: nobody called her back; she walks in');
    S.open = null;
  }

  function* deadEnd(word) {
    yield* toStand(); yield* halt();
    const ss = segs();
    if (ss.length) {
      const near = ss.reduce((a, s) => (Math.abs((s.a + s.b) / 2 - S.pos.x) < Math.abs((a.a + a.b) / 2 - S.pos.x) ? s : a));
      yield* turnTo(Math.sign((near.a + near.b) / 2 - S.pos.x) || S.face);
      yield* halt();
    }
    yield* once('Idle_3');
    yield* once('Sit_start'); setPose('sit');
    yield* wait(0.8);
    yield* toStand();
    log(`${word}: answered with a look and a short sit`);
  }
  P.deadEnd = deadEnd;

  function* climbAny(word) {
    if (!onFloor()) {
      const ups = (climb.leapTargets() || []).filter((g) => g.H > 0).sort((a, b) => a.H - b.H);
      if (!ups.length) { log('climb: no higher window in reach'); yield* deadEnd(word); return; }
      yield* climb.up(ups[0]);
      return;
    }
    const way = climb.pickGap('up');
    if (!way) { log('climb: no gap to climb'); yield* deadEnd(word); return; }
    yield* climb.up(way);
  }

  function clickCat() {
    log(`click on the cat, pose ${S.pose}`);
    if (S.locked || chillOn()) return;
    S.away = false;
    run((function* click() {
      if (S.pose === 'lie') { yield* toStand(); yield* once('Idle_3'); return; }
      yield* toStand(); yield* halt();
      const pick = V.clickClips || ['Idle_3', 'Attack_F', 'Bark'];
      yield* once(pick[Math.floor(rnd() * pick.length)]);
    })(), 'cmd click');
  }

  function* sitFor(s) {
    yield* toStand(); yield* halt(); yield* once('Sit_start'); setPose('sit'); play('Sit_loop_1', 0.3);
    log(`sit: sitting for ${Math.round(s)} s`);
    yield* wait(s);
    yield* toStand();
  }

  Object.assign(P, { comeDown, moverPlaying, face: () => S.face });
  bowl = installBowl(P);

  // ---- command words ----
  const free = () => !S.locked && S.pose !== 'air' && tasks.label === 'life';
  P.free = free;
  function command(c) {
    log(`command: ${c}`);
    const wa = C.splitWord(c);
    const { word, args } = wa;
    if ((chillOn() || chillPaused() || S.chill.on) && S.chill.on && C.pausesChill(wa)) {
      S.chillPauseEnd = Pause.pauseUntil(S.clock);
      log(Pause.pauseStartLine(V.id, word));
    }
    const route = C.routeWord(wa, { quiet: !!S.quiet, locked: S.locked, air: S.pose === 'air' });
    if (route === 'now') return commandNow(wa);
    if (route === 'held') { log(`quiet: ${c} held`); return; }
    if (route === 'defer') {
      if (S.pending) log(`command replaced: ${S.pending.word} by ${c}`);
      S.pending = { word: c, at: performance.now() };
      log(`command deferred: mid-air, runs on landing: ${c}`);
      return;
    }
    S.away = false;
    commandRun(wa);
  }
  function commandNow({ word, args }) {
    if (V.look.command && V.look.command(P, word, args)) return;
    if (word === 'glance') {
      const x = Number(args[0]); const y = Number(args[1]);
      if (!Number.isFinite(x) || !Number.isFinite(y) || args[0] === undefined || args[1] === undefined) { log('glance: say glance x y'); return; }
      if (S.quiet || !S.started) { log('glance: not now'); return; }
      S.glance = { x, y, until: S.clock + 1.6 };
      log(`glance: at ${Math.round(x)},${Math.round(y)}`);
      return;
    }
    if ((word === 'enter' || word === 'exit') && args[0] === 'off') {
      S.open = null;
      if (tasks.label === 'enter' || tasks.label === 'exit') run(life(), 'life');
      log(`${word}: stopped`);
      return;
    }
    if (word === 'toy') {
      if (args[0] === 'off') { S.toyStop = true; log('toy: a press or a key, she stops'); return; }
      const why = C.toyRefusal({ quiet: !!S.quiet, locked: S.locked, pose: S.pose, chill: chillOn() || chillPaused(), away: S.away,
        pressed: S.press.down, overBody: C.inBox(S.box, ptr.x, ptr.y), task: tasks.label, onFloor: onFloor(),
        zone: C.followZone(S.scr, CAT_PX, onFloor(), ptr), ptrY: ptr.y, groundY: groundY(), dx: Math.abs(ptr.x - S.pos.x), CAT_PX });
      if (why) { log(`toy refused: ${why}`); return; }
      S.toyStop = false;
      startPounce('a wiggle');
      return;
    }
    if (word === 'quiet') {
      const q = C.parseQuiet(args);
      if (!q) { log('quiet: say out or in, then left or right'); return; }
      if (q.phase === 'out' && S.quiet && S.quiet.phase !== 'in') { log('quiet: already out'); return; }
      if (q.phase === 'in' && !S.quiet) { log('quiet: not out'); post('quiet', ['back', q.side]); return; }
      S.quiet = { phase: q.phase, side: q.side };
      S.away = false;
      S.open = null;
      if (!S.locked && S.pose !== 'air') run(life(), 'life');
    }
  }
  function commandRun({ word, args }) {
    if (V.commandRun && V.commandRun(P, word, args)) return;
    if (word === 'enter' || word === 'exit') {
      const side = args[0];
      if (side !== 'left' && side !== 'right') { log(`${word}: say left or right`); return; }
      const gait = word === 'enter' ? (args[1] === 'walk' ? 'Walk_F_IP' : 'Trot_F_IP') : (args[1] === 'trot' ? 'Trot_F_IP' : 'Walk_F_IP');
      run(word === 'enter' ? edgeEnter(side, gait) : edgeExit(side, gait), word);
    } else if (word === 'feed' || word === 'water') {
      if (args[0] === 'off') { if (tasks.label === 'feed') run(life(), 'life'); return; }
      run(bowl.feed(word === 'feed' ? 'food' : 'water'), 'feed');
    } else if (word === 'pounce') {
      run(deadEnd('pounce'), 'cmd pounce');
    } else if (word === 'follow') {
      if (!C.followZone(S.scr, CAT_PX, onFloor(), ptr)) {
        log('follow: not on the floor near the pointer');
        run(deadEnd('follow'), 'follow');
      } else run(follow(), 'follow');
    } else if (word === 'climb' || word === 'jump') {
      run(climbAny(word), 'climb');
    } else if (word === 'leap') {
      const ups = onFloor() ? [] : (climb.leapTargets() || []).filter((g) => g.H > 0);
      if (!ups.length) log('leap: no window above in reach');
      else run(climb.up(ups[Math.floor(rnd() * ups.length)]), 'climb');
    } else if (word === 'down') {
      if (onFloor()) { log('down: already on the floor'); run(deadEnd('down'), 'down'); }
      else run(comeDown('down'), 'down');
    } else if (word === 'sleep' && V.sleeps !== false) {
      run(nap(C.sleepSeconds(args[0])), 'cmd sleep');
    } else if (word === 'sit' && V.sits !== false) {
      run(sitFor(C.sitSeconds(args[0])), 'cmd sit');
    } else if (word === 'clip' && args[0]) {
      if (/sleep/i.test(args[0])) {
        if (V.sleeps === false) { log('clip: no sleeping (the owner\'s rule)'); return; }
        run(nap(C.sleepSeconds(args[1])), 'cmd sleep');
      } else run((function* c() { yield* toStand(); yield* once(args[0]); })(), 'cmd clip');
    }
  }
  P.command = command;

  // ---- the pick-up and the carry ----
  const carry = { pivot: null, left: 1 };
  function carrySetup() {
    const need = V.carryNeedsAll ? [...CARRY_BONES, ...CARRY_MAYBE] : CARRY_BONES;
    const missing = need.filter((n) => !model.getObjectByName(n));
    if (missing.length) { log(`pick up: missing bones ${missing.join(', ')}`); return; }
    holder.updateMatrixWorld(true);
    const inv = holder.matrixWorld.clone().invert();
    const at = (n) => model.getObjectByName(n).getWorldPosition(new THREE.Vector3()).applyMatrix4(inv);
    const mid = at('hip_fL').add(at('hip_fR')).multiplyScalar(0.5);
    carry.pivot = mid.lerp(at('spine_04'), 0.3);
    carry.left = Math.sign(at('hip_bL').x - at('hip_bR').x) || 1;
    const p = carry.pivot;
    log(`pick up: chest pivot ${p.x.toFixed(1)},${p.y.toFixed(1)},${p.z.toFixed(1)} (holder space), left side ${carry.left > 0 ? '+x' : '-x'}`);
  }
  function pickUp(why) {
    const pr = S.press;
    if (!carry.pivot) { pr.drag = true; log('pick up: not set up, ignored'); return; }
    pr.drag = true;
    S.away = false;
    log(`pick up: ${why}; task ${tasks.label} pose ${S.pose} at ${Math.round(S.pos.x)},${Math.round(S.pos.y)}`);
    holder.updateMatrixWorld(true);
    const chest = carry.pivot.clone().applyMatrix4(holder.matrixWorld);
    const c = {
      on: true, mode: 'lift', k: 0, h: 0, px: chest.x, py: chest.y, offX: pr.x - chest.x, offY: pr.y - chest.y,
      hx: pr.x, hy: pr.y, vx: 0, vy: 0, ax: 0, yaw0: S.yaw, a: 0, w: 0, t: 0, floorY: S.scr.floor + 2, low: S.pos.y,
      clamped: false, surf: null, fallT: 0, fvx: 0, fvy: 0, look: C.headLookStart(S.clock),
    };
    S.carry = c;
    run(carried(c), 'carried');
    c.task = tasks.gen;
    S.locked = true; S.footHold = false; S.turning = null; S.ride = { x: 0, y: 0 };
    setPose('air');
    S.support = { kind: 'floor' };
    post('poll', false);
  }
  function* carried(c) {
    log('pick up: lifted under the front legs');
    play('Idle_1', 0.25);
    let lvx = 0;
    while (S.press.down) {
      const ovx = c.vx;
      c.vx = 0.5 * c.vx + 0.5 * ((S.press.x - c.hx) / Math.max(S.dt, 1e-3));
      c.vy = 0.5 * c.vy + 0.5 * ((S.press.y - c.hy) / Math.max(S.dt, 1e-3));
      c.ax = (c.vx - ovx) / Math.max(S.dt, 1e-3);
      lvx = c.vx;
      c.hx = S.press.x; c.hy = S.press.y;
      c.k = Math.min(1, c.k + S.dt / C.LIFT_T);
      c.mode = c.k < 1 ? 'lift' : 'held';
      c.h = c.k;
      const ks = smoothstep(c.k);
      c.px = c.hx - c.offX * (1 - ks);
      c.py = c.hy - c.offY * (1 - ks);
      [c.a, c.w] = C.swingStep(c.a, c.w, c.ax, ks, S.dt, 0.45 * CAT_PX);
      c.floorY = S.scr.floor + 2;
      yield;
    }
    const [air, land] = climb.fallClips();
    [c.fvx, c.fvy] = C.releaseVelocity(lvx, c.vy, CAT_PX);
    log(`pick up: dropped from ${Math.round(c.px)},${Math.round(c.py)} (lowest paw ${Math.round(c.low)}), hand ${Math.round(c.vx)},${Math.round(c.vy)} pt/s`);
    play(air, 0.2);
    c.mode = 'fall';
    const y0 = c.low;
    c.yaw0 = S.face * LIFE_YAW;
    for (;;) {
      c.surf = C.surfaceUnder(segs(), S.pos.x, c.low, S.scr, CAT_PX);
      c.floorY = c.surf.top + 2;
      c.fvy -= G * S.dt;
      c.px += c.fvx * S.dt; c.py += c.fvy * S.dt;
      c.fvx *= 0.4 ** S.dt;
      c.h = Math.max(0, c.h - S.dt / C.RIGHT_T);
      c.a *= 0.01 ** S.dt; c.w = 0;
      c.fallT += S.dt;
      yield;
      if (c.clamped) { c.fvy = Math.max(0, c.fvy); c.fvx *= 0.5; }
      const again = C.surfaceUnder(segs(), S.pos.x, c.low, S.scr, CAT_PX);
      const out = C.fallOutcome({ t: c.fallT, h: c.h, clamped: c.clamped, y: S.pos.y, top: c.surf.top, same: C.sameSurface(again, c.surf) });
      if (out === 'fall') continue;
      c.surf = again;
      break;
    }
    // landing: the pet stands on the support under it, whatever the fall was doing
    c.on = false;
    log('pick up: pose off, landed');
    S.carry = null;
    const s = c.surf;
    S.pos.y = s.top;
    S.yaw = S.face * LIFE_YAW;
    setPose('stand');
    if (s.kind === 'win') {
      const w = winById(s.id);
      S.support = { kind: 'win', id: s.id, x0: w ? w.x0 : 0, top: s.top };
      S.ledgeSince = S.clock;
      post('poll', true);
    } else S.support = { kind: 'floor' };
    log(`pick up: landed on ${s.kind === 'win' ? `window ${s.id} (${s.app || ''})` : 'the floor'} at ${Math.round(S.pos.x)},${Math.round(S.pos.y)}, fell ${Math.round(y0 - S.pos.y)} pt`);
    yield* once(land, 0.1);
    play('Idle_1', 0.25);
    const sc = { on: true, mode: 'shake', t: 0, task: tasks.gen };
    S.shake = sc;
    while (sc.t < C.SHAKE_T) { yield; sc.t += S.dt; }
    S.shake = null;
    log('pick up: pose off, shaken off');
    S.locked = false;
    log('pick up: shook off');
  }
  const qTmp = new THREE.Quaternion();
  function carryPose() {
    const c = S.carry;
    if (!c) return;
    if (c.task !== tasks.gen) { S.carry = null; log('pick up: pose off, replaced'); return; }
    const hs = smoothstep(c.h);
    const yawTo = S.face * C.HELD_YAW;
    const yaw = c.yaw0 + (yawTo - c.yaw0) * hs;
    holder.rotation.set(TILT, yaw, layers.levelZ(yaw), 'ZXY');
    qTmp.setFromAxisAngle(new THREE.Vector3(1, 0, 0), -C.HANG * hs);
    holder.quaternion.multiply(qTmp);
    qTmp.setFromAxisAngle(new THREE.Vector3(0, 0, 1), c.a * hs);
    holder.quaternion.premultiply(qTmp);
    const piv = carry.pivot.clone().applyQuaternion(holder.quaternion);
    holder.position.set(c.px - piv.x, c.py - piv.y, 0);
    holder.updateMatrixWorld(true);
    c.look = C.headLookStep(c.look, { clock: S.clock, dt: S.dt, hvx: c.vx, hvy: c.vy, rnd });
    if (hs > 0.001) heldPose(c, hs, yaw);
    const low = lowestClaw();
    c.clamped = false;
    if (low < c.floorY) { holder.position.y += c.floorY - low; c.clamped = true; holder.updateMatrixWorld(true); }
    c.low = lowestClaw();
    S.pos.x = clamp(holder.position.x, S.scr.left + EDGE, S.scr.right - EDGE);
    if (S.pos.x !== holder.position.x) { const d = S.pos.x - holder.position.x; holder.position.x += d; c.px += d; }
    S.pos.y = holder.position.y - 2;
    if (c.mode === 'fall') S.pos.y = Math.max(c.low, S.pos.y);
  }
  // Held: hind legs and tail hang under gravity, lagging the swing; front legs reach forward
  // under the belly; the neck comes up and the head looks round. Each bone is put back before the
  // next frame's clip.
  const vA = new THREE.Vector3();
  const vB = new THREE.Vector3();
  const NONE = new THREE.Quaternion();
  const NECK_RAISE = 0.55;
  // Turns a bone by a rotation given in world space, keeping its rest for the next frame.
  function turnWorld(b, q) {
    shaken.set(b, shaken.get(b) || b.quaternion.clone());
    const pq = b.parent.getWorldQuaternion(new THREE.Quaternion());
    b.quaternion.premultiply(pq.clone().invert().multiply(q).multiply(pq));
    b.updateWorldMatrix(false, true);
  }
  // Turns a bone so that a world direction it carries (from) points along dir, by weight.
  function aimAxis(b, from, dir, weight) {
    if (weight <= 0 || from.lengthSq() < 1e-12) return;
    const q = new THREE.Quaternion().setFromUnitVectors(from.normalize(), dir.clone().normalize());
    turnWorld(b, q.slerp(NONE, 1 - Math.min(1, weight)));
  }
  function aimBone(b, dir, weight) {
    const child = b && b.children.find((o) => o.isBone);
    if (!child || weight <= 0) return;
    b.updateWorldMatrix(true, true);
    aimAxis(b, child.getWorldPosition(vA).sub(b.getWorldPosition(vB)), dir, weight);
  }
  function heldHead(c, hs, yaw, side) {
    const neck = model.getObjectByName('neck');
    const head = model.getObjectByName('head');
    turnWorld(neck, new THREE.Quaternion().setFromAxisAngle(side, -NECK_RAISE * hs));
    const fwd = layers.look.headFwd;
    if (!fwd) return;
    head.updateWorldMatrix(true, false);
    const nose = fwd.clone().applyQuaternion(head.getWorldQuaternion(new THREE.Quaternion()));
    const psi = yaw + c.look.angle;
    aimAxis(head, nose, new THREE.Vector3(Math.sin(psi), -0.12, Math.cos(psi)), hs);
  }
  function heldPose(c, hs, yaw) {
    const hq = holder.quaternion;
    const fwd = new THREE.Vector3(0, 0, 1).applyQuaternion(hq);
    const belly = new THREE.Vector3(0, -1, 0).applyQuaternion(hq);
    const lag = new THREE.Vector3(-Math.sin(c.a) * 0.6, -1, 0.15);
    for (const l of ['bL', 'bR']) {
      aimBone(model.getObjectByName(`hip_${l}`), lag, 0.5 * hs);
      aimBone(model.getObjectByName(`leg_${l}`), lag, hs);
      aimBone(model.getObjectByName(`foot_${l}`), lag, hs);
    }
    for (const l of ['fL', 'fR']) {
      const side = new THREE.Vector3((l === 'fL' ? 1 : -1) * carry.left, 0, 0).applyQuaternion(hq);
      const reach = fwd.clone().multiplyScalar(0.6).add(belly.clone().multiplyScalar(0.7)).addScaledVector(side, 0.15);
      aimBone(model.getObjectByName(`hip_${l}`), reach, 0.5 * hs);
      aimBone(model.getObjectByName(`leg_${l}`), reach, hs);
      aimBone(model.getObjectByName(`foot_${l}`), new THREE.Vector3(0, -1, 0.2), hs);
    }
    for (let i = 1; i <= 5; i++) {
      aimBone(model.getObjectByName(`tail_0${i}`), new THREE.Vector3(-Math.sin(c.a) * (0.3 + 0.2 * i), -1, i === 5 ? 0.5 : 0.1), hs * (0.3 + 0.14 * i));
    }
    heldHead(c, hs, yaw, new THREE.Vector3(1, 0, 0).applyQuaternion(hq));
  }
  function shakePose() {
    const sc = S.shake;
    if (!sc) return;
    if (sc.task !== tasks.gen) { S.shake = null; log('pick up: pose off, replaced'); return; }
    const env = Math.sin((Math.PI * sc.t) / C.SHAKE_T);
    const head = model.getObjectByName('head');
    const neck = model.getObjectByName('neck');
    const ph = 2 * Math.PI * 7.5 * sc.t;
    const turn = (b, ang) => {
      if (!b) return;
      shaken.set(b, shaken.get(b) || b.quaternion.clone());
      const ax = layers.look.headFwd || new THREE.Vector3(0, 0, 1);
      b.quaternion.multiply(new THREE.Quaternion().setFromAxisAngle(ax, ang));
    };
    turn(neck, 0.18 * Math.sin(ph) * env);
    turn(head, 0.3 * Math.sin(ph) * env);
    if (V.earFlop) for (const n of ['ear_1L', 'ear_1R']) turn(model.getObjectByName(n), 0.35 * Math.sin(ph - 1.2) * env);
  }
  const shaken = new Map();
  const unshake = () => { for (const [b, q] of shaken) b.quaternion.copy(q); shaken.clear(); };
  const lowestClaw = () => {
    let lo = Infinity;
    const v = new THREE.Vector3();
    for (const n of CLAWS) { const b = model.getObjectByName(n); if (b) lo = Math.min(lo, b.getWorldPosition(v).y); }
    return Number.isFinite(lo) ? lo : holder.position.y;
  };

  // ---- the press ----
  function endPress() {
    const pr = S.press;
    if (!pr.down) return;
    post('grab', false);
    pr.down = false;
    // after a pick-up the carry sees the button up; a press that could not lift is no click
    if (pr.drag) { if (S.carry) log('pick up: let go'); } else clickCat();
  }
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.ctrlKey) return;
    const x = e.clientX;
    const y = S.scr.h - e.clientY;
    Object.assign(S.press, { down: true, drag: false, x, y, x0: x, y0: y, t0: S.clock });
    post('grab', true);
    log(`press on the cat at ${Math.round(x)},${Math.round(y)}, pose ${S.pose}`);
  });
  window.addEventListener('mousemove', (e) => {
    const pr = S.press;
    if (!pr.down) return;
    pr.x = e.clientX; pr.y = S.scr.h - e.clientY;
    if (!pr.drag && Math.hypot(pr.x - pr.x0, pr.y - pr.y0) > C.PRESS_MOVE) pickUp('moved');
  });
  window.addEventListener('mouseup', (e) => { if (e.button === 0) endPress(); });
  window.addEventListener('contextmenu', (e) => e.preventDefault());

  // ---- entry points ----
  window.catScreen = (s) => {
    Object.assign(S.scr, s);
    if (!S.started) start();
  };
  window.catWindows = (list) => {
    S.wins = Array.isArray(list) ? list : [];
    onWindows();
    if (S.started) chillReport();
  };
  window.catMouse = (x, y) => ptr.set(x, y, S.clock);
  window.catIdle = (s) => { S.idle = Number(s) || 0; };
  window.catCommand = (c) => command(String(c));
  window.catLetGo = () => {
    if (!S.press.down) return;
    log('pick up: the host saw no button held, let go');
    endPress();
  };
  window.chillPlan = (p) => {
    const n = C.chillClean(p);
    const was = S.chill;
    if (n.on && !was.on && Number.isFinite(S.chillPauseEnd)) { S.chillPauseEnd = Pause.endPause(); log(Pause.pauseEndLine(V.id, 'seat asked')); }
    if (!n.on) S.chillPauseEnd = Pause.endPause();
    if (n.on && n.home && (!was.on || !was.home || was.win !== n.win)) {
      S.homeClock = performance.now();
      log(`home: seat on window ${n.win}`);
    }
    S.chill = n;
  };

  // ---- start ----
  function measurePawFloors() {
    const floors = {};
    const overall = [Infinity, Infinity, Infinity, Infinity];
    const parts = [];
    holder.position.set(0, 0, 0);
    holder.rotation.set(0, 0, 0);
    const inv = new THREE.Matrix4();
    for (const name of C.MOVERS) {
      const a = clipAction(name);
      if (!a) continue;
      const key = a.getClip().name;
      if (floors[key]) continue;
      const d = a.getClip().duration;
      const lows = [Infinity, Infinity, Infinity, Infinity];
      for (let i = 0; i < 48; i++) {
        P.poseAt(name, (i / 48) * d);
        inv.copy(holder.matrixWorld).invert();
        CLAWS.forEach((n, j) => {
          const b = model.getObjectByName(n);
          if (b) lows[j] = Math.min(lows[j], b.getWorldPosition(new THREE.Vector3()).applyMatrix4(inv).y);
        });
      }
      floors[key] = lows;
      lows.forEach((y, j) => { overall[j] = Math.min(overall[j], y); });
      parts.push(`${name} ${lows.map((y) => (Number.isFinite(y) ? y.toFixed(1) : 'none')).join(',')}`);
    }
    log(`paw floor ${parts.join('; ')}`);
    return { floors, overall };
  }
  let pawFloor = { floors: {}, overall: [0, 0, 0, 0] };
  function start() {
    if (S.started) return;
    S.started = true;
    const fb = floorBounds();
    S.pos.x = clamp(START_X ?? 0.4 * S.scr.w, fb[0], fb[1]);
    S.pos.y = S.scr.floor;
    P.poseAt('Idle_1', 0);
    holder.position.set(0, 0, 0);
    holder.rotation.set(0, 0, 0);
    holder.updateMatrixWorld(true);
    const fix = lowestPoint();
    model.position.y -= fix;
    holder.updateMatrixWorld(true);
    log(`ground fix ${fix.toFixed(1)}`);
    layers.measureLevel();
    climb.setup();
    pawFloor = measurePawFloors();
    layers.setupLook();
    layers.setupEars(V.ears || (pet.ears && pet.ears.kind));
    layers.setupLine();
    carrySetup();
    P.poseAt('Idle_1', 0);
    S.cur = clipAction('Idle_1'); S.curName = 'Idle_1';
    log(`${V.look.note(P)}${notes.length && notes[0].startsWith('bones:') ? `; ${notes.shift()}` : ''}`);
    for (const n of notes) log(n);
    run(life(), 'life');
    last = performance.now();
    frame();
    log(`started: screen ${S.scr.w}x${S.scr.h} floor ${S.scr.floor} menu ${S.scr.menu} scale ${U.toFixed(2)}`);
  }
  function lowestPoint() {
    let lo = Infinity;
    const v = new THREE.Vector3();
    for (const m of skinned) {
      const n = m.geometry.attributes.position.count;
      const step = Math.max(1, Math.floor(n / 4000));
      for (let i = 0; i < n; i += step) lo = Math.min(lo, m.getVertexPosition(i, v).applyMatrix4(m.matrixWorld).y);
    }
    return Number.isFinite(lo) ? lo : 0;
  }

  // ---- the frame ----
  let last = 0;
  let errors = 0;
  let errorLogged = -1e9;
  const prevPaws = [null, null, null, null];
  function frame() {
    const began = performance.now();
    try { frameOnce(); } catch (e) {
      errors++;
      if (began - errorLogged > 5000) {
        errorLogged = began;
        log(`error in a frame (${errors} so far): ${e.message} ${String(e.stack || '').split('\n').slice(0, 2).join(' | ')}`);
      }
    }
    const took = performance.now() - began;
    stats.frames++; stats.ms += took; stats.max = Math.max(stats.max, took);
    if (took > 150 && stats.slow.length < 50) stats.slow.push([S.clock.toFixed(2), Math.round(took), S.curName, tasks.label]);
    const fps = S.away ? 20 : 30;
    setTimeout(frame, Math.max(1, 1000 / fps - took));
  }
  P.frameOnce = () => frameOnce();
  const stats = { frames: 0, ms: 0, max: 0, slow: [] };
  P.stats = stats;

  function gaitPace() {
    let pace = 0;
    const seen = new Set();
    for (const n of C.MOVERS) {
      const a = clipAction(n);
      if (!a || seen.has(a)) continue;
      seen.add(a);
      const w = weightOf(a);
      if (w > 0) pace += (SPEED[moverLast.get(a) || n] || 0) * w * Math.abs(a.getEffectiveTimeScale());
    }
    return pace * U;
  }
  function placeHolder(extraY = 0) {
    const yaw = climb.yawFor(S.yaw);
    holder.rotation.set(TILT, yaw, layers.levelZ(yaw), 'ZXY');
    holder.position.set(S.pos.x + S.ride.x, groundY() + S.ride.y + 2 + extraY, 0);
    climb.applyBody();
    holder.updateMatrixWorld(true);
  }
  function groundMotion() {
    if (S.pose === 'air') {
      prevPaws.fill(null);
      placeHolder();
      layers.pawPins({ on: false, free: true, dt: S.dt, down: null, yaw: climb.yawFor(S.yaw) });
      return;
    }
    placeHolder(layers.setDown);
    const lock = S.turning !== null || moverPlaying() || S.footHold;
    const grip = !lock && C.STRIKES.some((n) => clipWeight(n) > 0.05);
    const inv = holder.matrixWorld.clone().invert();
    const pace = gaitPace();
    const floors = [0, 1, 2, 3].map((j) => {
      let lo = Infinity;
      for (const n of C.MOVERS) { const a = clipAction(n); if (a && weightOf(a) > 0.05 && pawFloor.floors[a.getClip().name]) lo = Math.min(lo, pawFloor.floors[a.getClip().name][j]); }
      return Number.isFinite(lo) ? lo : pawFloor.overall[j];
    });
    const now = CLAWS.map((n, j) => {
      const b = model.getObjectByName(n);
      if (!b) return null;
      const w = b.getWorldPosition(new THREE.Vector3());
      const h = w.clone().applyMatrix4(inv);
      return { x: w.x - S.ride.x, y: h.y, z: h.z, j };
    });
    const slides = [];
    now.forEach((p, j) => {
      if (!p) return;
      const prev = prevPaws[j];
      let down = Math.abs(p.y - floors[j]) <= PLANT;
      if (!down && lock && pace > 0 && prev && Math.abs(p.y - floors[j]) <= PLANT_NEAR) {
        const back = -(p.x - prev.x) * S.face / Math.max(S.dt, 1e-3);
        down = back > PLANT_BACK * pace;
      }
      p.down = down;
      if (down && prev && prev.down) slides.push(p.x - prev.x);
    });
    let nx = S.pos.x;
    if (lock) {
      if (slides.length) nx -= slides.reduce((a, b) => a + b, 0) / slides.length;
      else nx += Math.sin(S.yaw) * pace * S.dt;
    } else if (grip && slides.length) {
      const s = slides.slice().sort((a, b) => a - b);
      nx -= s[Math.floor(s.length / 2)];
    }
    const mb = moveBounds();
    const cx = C.clampWidened(nx, S.pos.x, mb[0], mb[1]);
    const moved = cx - S.pos.x;
    S.pos.x = cx;
    S.pos.y = groundY();
    now.forEach((p, j) => { if (p) p.x += moved; prevPaws[j] = p; });
    const line = { dt: S.dt, air: false, carried: !!S.carry, groundY: groundY(), rideY: S.ride.y,
      moverWeight: Math.max(0, ...C.MOVERS.map(clipWeight)), turning: S.turning !== null, footHold: S.footHold,
      fastGait: ['Trot_F_IP', 'Run_F_IP'].some((n) => clipWeight(n) > 0.05),
      sitLieWeight: Math.max(0, ...[...actions.values()].filter((a) => [...a.userData.names].some(layers.isSitLie)).map(weightOf)) };
    placeHolder(layers.setDown);
    layers.pawPins({ on: layers.onLine(line), free: !!S.carry, dt: S.dt, down: now.map((p) => !!(p && p.down)), yaw: climb.yawFor(S.yaw) });
    placeHolder(layers.stillFloor(line));
  }
  // The summed weight of the clips playing under page names that pass `test` (at most 1).
  function weightWhere(test) {
    let w = 0;
    for (const a of actions.values()) if ([...a.userData.names].some(test)) w += weightOf(a);
    return Math.min(1, w);
  }
  function scratchWeight() {
    const c = table.clipOf('Scratching');
    return c && actions.has(c) ? weightOf(actions.get(c)) : 0;
  }

  function bodyBox() {
    const names = ['head', 'Spine_base', ...CLAWS, model.getObjectByName('tail_03') ? 'tail_03' : 'tail_02', 'neck'];
    let x0 = Infinity; let x1 = -Infinity; let y0 = Infinity; let y1 = -Infinity;
    const v = new THREE.Vector3();
    for (const n of names) {
      const b = model.getObjectByName(n);
      if (!b) continue;
      b.getWorldPosition(v);
      x0 = Math.min(x0, v.x); x1 = Math.max(x1, v.x); y0 = Math.min(y0, v.y); y1 = Math.max(y1, v.y);
    }
    if (!Number.isFinite(x0)) { const p = holder.position; x0 = x1 = p.x; y0 = y1 = p.y; }
    return { x0: x0 - 0.12 * CAT_PX, x1: x1 + 0.12 * CAT_PX, y0: y0 - 0.05 * CAT_PX, y1: y1 + 0.2 * CAT_PX };
  }
  function draw() {
    const b = S.box;
    const patch = { x: b.x0 - 0.3 * CAT_PX, y: b.y0 - 0.15 * CAT_PX, w: b.x1 - b.x0 + 0.6 * CAT_PX, h: b.y1 - b.y0 + 0.4 * CAT_PX };
    const bp = bowl.W.patch();
    if (bp) {
      const x0 = Math.min(patch.x, bp.x - bp.r);
      const x1 = Math.max(patch.x + patch.w, bp.x + bp.r);
      const y0 = Math.min(patch.y, S.scr.floor - bp.below);
      const y1 = Math.max(patch.y + patch.h, S.scr.floor + bp.above);
      Object.assign(patch, { x: x0, y: y0, w: x1 - x0, h: y1 - y0 });
    }
    const vw = S.view;
    const inside = vw && patch.x >= vw.x && patch.y >= vw.y && patch.x + patch.w <= vw.x + vw.w && patch.y + patch.h <= vw.y + vw.h;
    if (inside && vw.w * vw.h > 3 * patch.w * patch.h) S.tooBig++; else S.tooBig = 0;
    if (!inside || S.tooBig > 45) {
      const g = 0.6 * CAT_PX;
      const x0 = Math.floor(Math.max(0, patch.x - g));
      const y0 = Math.floor(Math.max(0, patch.y - g));
      const x1 = Math.ceil(Math.min(S.scr.w, patch.x + patch.w + g));
      const y1 = Math.ceil(Math.min(S.scr.h, patch.y + patch.h + g));
      const nv = { x: x0, y: y0, w: Math.max(1, x1 - x0), h: Math.max(1, y1 - y0) };
      if (!vw || nv.w !== vw.w || nv.h !== vw.h) renderer.setSize(nv.w, nv.h, true);
      S.view = nv;
      S.tooBig = 0;
      canvas.style.transform = `translate(${nv.x}px, ${S.scr.h - nv.y - nv.h}px)`;
    }
    const v = S.view;
    camera.left = v.x; camera.right = v.x + v.w; camera.bottom = v.y; camera.top = v.y + v.h;
    camera.updateProjectionMatrix();
    rig.update(camera, holder.position);
    renderer.render(scene, camera);
  }

  function frameOnce() {
    const nowT = performance.now();
    S.dt = Math.min(0.1, Math.max(0, (nowT - last) / 1000));
    last = nowT;
    S.clock += S.dt;
    S.frameN++;
    bowl.W.dipOff();
    layers.takeOff();
    unshake();
    react();
    chillReport();
    if (S.started) homeGiveUp();
    if (Number.isFinite(S.chillPauseEnd) && S.clock >= S.chillPauseEnd) { S.chillPauseEnd = Pause.endPause(); log(Pause.pauseEndLine(V.id, 'timeout')); }
    if (S.quiet && !['life', 'carried'].includes(tasks.label) && !S.locked && S.pose !== 'air' && !S.press.down && !S.carry) run(life(), 'life');
    const due = C.pendingDue(S.pending, performance.now(), { locked: S.locked, air: S.pose === 'air' });
    if (due === 'drop') { log(`command dropped: mid-air too long: ${S.pending.word}`); S.pending = null; }
    else if (due === 'run') { const w = S.pending.word; S.pending = null; S.away = false; commandRun(C.splitWord(w)); }
    const g = tasks.gen;
    if (tasks.step() && tasks.gen === g) run(life(), 'life');
    if (S.turning !== null) {
      const d = S.turning - S.yaw;
      const wt = Math.max(0.15, S.cur ? S.cur.getEffectiveWeight() : 1);
      S.yaw += Math.sign(d) * Math.min(Math.abs(d), TURN_RATE * S.dt * wt * layers.slack);
    } else {
      S.yaw += (S.face * LIFE_YAW - S.yaw) * Math.min(1, 6 * S.dt);
    }
    const k = 0.002 ** S.dt;
    S.ride.x *= k; S.ride.y *= k;
    fades(S.dt);
    mixer.update(S.dt);
    if (V.catReach) {
      layers.sitReach(weightWhere((n) => n.startsWith('Sit_') || n === 'Caress_sit'));
      layers.plantHind(weightWhere((n) => P.plantHindClips.includes(n)));
    }
    layers.scratchReach({ weight: scratchWeight(), dt: S.dt });
    layers.easeLevel(S.dt, S.cur ? [...S.cur.userData.names][0] : '');
    groundMotion();
    carryPose();
    if (V.frameHook) V.frameHook(P);
    const moving = S.turning !== null || moverPlaying();
    bowl.W.frame(S.dt);
    layers.lookAtUser({ clock: S.clock, dt: S.dt, moving, pose: S.pose, glance: S.glance, clip: playingName() });
    bowl.W.dipLift(S.dt);
    shakePose();
    layers.earSpring(S.dt);
    climb.afterFrame();
    holder.updateMatrixWorld(true);
    S.box = bodyBox();
    draw();
    S.boxT -= S.dt;
    if (S.boxT <= 0) {
      S.boxT = 0.1;
      const b = S.box;
      post('rect', [b.x0, b.x1, b.y0, b.y1]);
      if (window.apart && window.apart.mine) window.apart.mine([b.x0, b.x1, b.y0, b.y1], S.pos.x, S.pos.y);
    }
  }

  // ---- ready ----
  P.ready = true;
  window.__pet = P;
  post('ready', 1);
  setTimeout(() => { if (!S.started) start(); }, 2500);
  return P;
}

// Bones a pack names its own way take the page's names (only where no bone has that name yet).
function renameBones(model, animations) {
  const names = [];
  model.traverse((o) => { if (o.isBone) names.push(o.name); });
  const pairs = C.renamesFor(names);
  for (const [from, to] of pairs) {
    model.traverse((o) => { if (o.isBone && o.name === from) o.name = to; });
    for (const c of animations) for (const t of c.tracks) if (t.name.split('.')[0] === from) t.name = to + t.name.slice(from.length);
  }
  return pairs.length;
}
