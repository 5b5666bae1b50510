// The butterfly page: five butterflies of one pack churning round a wandering leader, landing on
// window edges and on the pointer, walking on planted feet and shedding fairy dust. The flock's
// logic is bflyflock.js and the body's bflybody.js; this is loading, materials, poses and drawing.
import * as THREE from '../three.module.js';
import { GLTFLoader } from '../GLTFLoader.js';
import { createSwarm, S_PT } from './bflyflock.js';
import { legcal, fourthBehindThird, makeBody, stepGait, stepLegs, wingsNow, feetOf, bobOf, meshFoot, ANT, ANTS, SLOW, SWIDE, STEPH } from './bflybody.js';
import { randomSource } from './flockmath.js';
import { makeFlockView, unionBox, runFrames, watchErrors } from './flockview.js';

const DEG = Math.PI / 180;
const SIDES = [['L', 1], ['R', -1]];
const X = new THREE.Vector3(1, 0, 0), Y = new THREE.Vector3(0, 1, 0), Z = new THREE.Vector3(0, 0, 1);
const RING = 5000;
const SPRITES = 'sprinkle_sprites2.png';

export async function startBflyPage(win, SPECIES) {
  const pg = pageOptions(win);
  if (!(await loadModels(pg, SPECIES))) return;
  makeScene(pg);
  pg.loaded.forEach(({ sp, gltf }, i) => addFly(pg, sp, gltf, i));
  pg.failed = pg.results.filter((r) => !r.gltf).map((r) => r.sp.id);
  installStageCalls(pg);
  pg.dust = makeDust(pg);
  startFrames(pg);
}

// The page, one object that every step below takes (pg):
//   win, doc, q          the window, its document and the address's query
//   manual ... hideLeg   the query's switches and numbers (test and tuning switches among them)
//   rand, dustRand       the flock's random source and the dust's, seeded apart
//   opt, post, log       a 0/1 switch of the query; a post to the stage; a log line through it
//   S                    the butterfly's size in points
// and, as the steps fill it in:
//   wanted, results, loaded, failed  the pack's species, their models (loaded or not) and the ids that failed
//   canvas, view, scene, legMat      the drawing
//   size, parts, sw      the window's size; each butterfly's drawn parts; the swarm (bflyflock.js)
//   dust                 the fairy dust
function pageOptions(win) {
  const doc = win.document;
  const q = new URLSearchParams(win.location.search);
  const num = (k, d) => (q.has(k) && Number.isFinite(Number(q.get(k))) ? Number(q.get(k)) : d);
  const manual = q.has('manual');
  const norender = q.has('norender');
  const dbg = q.has('dbg');
  const noDust = q.get('dust') === '0';
  const oldStance = q.get('stance') === 'old';
  const slow = num('slow', SLOW), swide = num('swide', SWIDE), antLift = num('antlift', ANT), antSide = num('antside', ANTS);
  const tubeLegs = q.has('tubelegs');
  const hideLeg = q.get('hideleg') || '';
  const seeded = q.has('seed');
  const rand = randomSource(seeded ? q.get('seed') : undefined);
  const dustRand = randomSource(seeded ? Number(q.get('seed')) + 4243 : undefined);
  const opt = (k) => (q.get(k) === '0' ? 0 : q.get(k) === '1' ? 1 : undefined);
  const post = (name, v) => { const h = win.__deskHost; if (h && typeof h.post === 'function') h.post(name, v); };
  const log = (line) => post('log', `butterflies: ${line}`);
  watchErrors(win, 'SWARMERR', log);
  const S = S_PT;
  return { win, doc, q, manual, norender, dbg, noDust, oldStance, slow, swide, antLift, antSide, tubeLegs, hideLeg, rand, dustRand, opt, post, log, S };
}

// Reads the pack and its models; false when none is there to draw.
async function loadModels(pg, SPECIES) {
  const { win, log } = pg;
  let ids;
  try {
    const r = await fetch('./pack.json');
    if (!r.ok) throw new Error(String(r.status));
    const pack = await r.json();
    ids = new Set((Array.isArray(pack.butterflies) ? pack.butterflies : []).map((b) => b && b.id).filter((id) => typeof id === 'string'));
  } catch {
    win.SWARMERR = 'pack.json';
    log('pack.json unreadable');
    return false;
  }
  const wanted = SPECIES.filter((s) => ids.has(s.id));
  const loader = new GLTFLoader();
  const results = await Promise.all(wanted.map(async (sp) => {
    try {
      const r = await fetch(`./${sp.model}`);
      if (!r.ok) throw new Error(`HTTP ${r.status}`);
      const bytes = await r.arrayBuffer();
      const gltf = await new Promise((res, rej) => loader.parse(bytes, './', res, rej));
      return { sp, gltf };
    } catch (e) {
      log(`${sp.id} failed: ${e && e.message ? e.message : e}`);
      return { sp, gltf: null };
    }
  }));
  const loaded = results.filter((r) => r.gltf);
  if (!loaded.length) { win.SWARMERR = 'model: none loaded'; log('no model loaded'); return false; }
  Object.assign(pg, { wanted, results, loaded });
  return true;
}

// The drawing and the swarm.
function makeScene(pg) {
  const { win, doc, norender, dbg, rand, opt, post, log, S } = pg;
  const canvas = doc.querySelector('canvas') || doc.body.appendChild(doc.createElement('canvas'));
  const view = norender ? null : makeFlockView(THREE, canvas, { post, log });
  const scene = new THREE.Scene();
  scene.add(new THREE.HemisphereLight(0xffffff, 0x707070, 1.9));
  const d1 = new THREE.DirectionalLight(0xffffff, 2.0); d1.position.set(2, 3, 3); scene.add(d1);
  const d2 = new THREE.DirectionalLight(0xffffff, 0.8); d2.position.set(-3, 2, -2); scene.add(d2);
  const legMat = new THREE.MeshStandardMaterial({ color: 0x17130f, roughness: 0.45, metalness: 0.05 });

  const size = () => ({ W: win.innerWidth, H: win.innerHeight });
  const parts = new Map();
  const sw = createSwarm({
    ...size(), S, rand, feet: (b) => parts.get(b).feet * (S / 2),
    opts: { side: opt('side'), cursor: opt('cursor'), flit: opt('flit') },
    onTakeOff: (why) => { if (dbg) console.log(`butterflies: take-off (${why}) at ${sw.now.toFixed(1)}`); },
  });
  Object.assign(pg, { canvas, view, scene, legMat, size, parts, sw });
}

// One butterfly: its swarm record, its model dressed, its legs calibrated, its parts.
function addFly(pg, sp, gltf, i) {
  const { oldStance, slow, swide, tubeLegs, hideLeg, S, scene, legMat, parts, sw } = pg;
  const b = sw.makeFly(i, sp.id);
  const model = gltf.scene;
  let minY = 0;
  model.traverse((o) => {
    o.frustumCulled = false;
    if (!o.isMesh) return;
    o.geometry.computeBoundingBox();
    minY = o.geometry.boundingBox.min.y;
    o.material = [].concat(o.material).map((m) => material(m, sp));
    if (o.material.length === 1) o.material = o.material[0];
  });
  const bone = (n) => model.getObjectByName(n);
  model.updateMatrixWorld(true);
  const inv = model.matrixWorld.clone().invert();
  const at = (o) => (o ? o.getWorldPosition(new THREE.Vector3()).applyMatrix4(inv).toArray() : null);
  // legs: calibrated from the bind pose
  const cals = { L: [], R: [] }, legBones = { L: [], R: [] };
  for (const [s] of SIDES) {
    for (let k = 0; k < 4; k++) {
      const h = bone(`leg${k}1_${s}`), kn = bone(`leg${k}2_${s}`), ft = bone(`leg${k}3_${s}`);
      const foot = h && kn ? (ft ? at(ft) : footOnMesh(model, kn, at(h), inv)) : null;
      if (!foot) { cals[s].push(null); legBones[s].push(null); continue; }
      cals[s].push(legcal(at(h), at(kn), foot, { slow, swide, old: oldStance }));
      legBones[s].push({ hip: h, knee: kn, q1: h.quaternion.clone(), q2: kn.quaternion.clone() });
    }
  }
  fourthBehindThird(cals);
  if (tubeLegs) addTubeLegs(legBones, hideLeg, legMat);
  // antennae on the antenna bones
  const ants = {};
  for (const [s] of SIDES) {
    const a = bone(`ant_${s}`), t = bone(`antt_${s}`);
    if (a && t) { a.add(antenna(t.position.clone(), sp.ants === 'plain', legMat)); ants[s] = a; }
  }
  const named = {};
  for (const n of ['abdomen', ...SIDES.flatMap(([s]) => ['fore1', 'fore2', 'hind1', 'hind2'].map((w) => `${w}_${s}`))]) {
    const o = bone(n);
    if (o) named[n] = { o, q: o.quaternion.clone() };
  }
  for (const s of ['L', 'R']) if (ants[s]) named[`ant_${s}`] = { o: ants[s], q: ants[s].quaternion.clone() };
  const root = new THREE.Group(), tilt = new THREE.Group(), yaw = new THREE.Group(), pitch = new THREE.Group(), roll = new THREE.Group();
  root.add(tilt); tilt.add(yaw); yaw.add(pitch); pitch.add(roll); roll.add(model);
  root.scale.setScalar(S / 2);
  root.visible = false;
  scene.add(root);
  const feet = feetOf(minY, oldStance ? 1 : slow);
  parts.set(b, { sp, root, tilt, yaw, pitch, roll, model, cals, legBones, named, feet, body: makeBody(), cling: 0, tw: 0, last: 'away', dustAcc: 0, dustAng: b.ang });
}

function material(m, sp) {
  const c = m.clone();
  c.side = THREE.DoubleSide;
  c.emissive = new THREE.Color(0xffffff);
  c.emissiveMap = c.map;
  c.emissiveIntensity = 0.22;
  if (sp.clear !== undefined) {
    c.transparent = true; c.depthWrite = false; c.alphaTest = 0;
    c.onBeforeCompile = (sh) => {
      sh.uniforms.uClear = { value: sp.clear };
      sh.fragmentShader = 'uniform float uClear;\n' + sh.fragmentShader.replace('#include <map_fragment>', `#include <map_fragment>
{
  if (diffuseColor.a < 0.45) discard;
  vec3 cc = diffuseColor.rgb;
  float sat = max(cc.r, max(cc.g, cc.b)) - min(cc.r, min(cc.g, cc.b));
  float l = (cc.r + cc.g + cc.b) / 3.0;
  float k = (1.0 - smoothstep(0.035, 0.08, sat)) * smoothstep(0.08, 0.12, l) * (1.0 - smoothstep(0.58, 0.68, l)) * smoothstep(0.02, 0.035, abs(fract(2.0 * vMapUv.x) - 0.5));
  diffuseColor.a = mix(1.0, uClear, k);
}`);
    };
    c.customProgramCacheKey = () => `clear${sp.clear}`;
  }
  return c;
}

// The stage's calls and the pointer's events.
function installStageCalls(pg) {
  const { win, post, size, sw } = pg;
  let fed = false;
  win.bflyScreen = (rec) => { sw.setScreen(rec); if (fed) sw.desk(); };
  win.bflyWindows = (list) => { sw.windows = Array.isArray(list) ? list : []; fed = true; sw.desk(); };
  win.bflyPointer = (x, y) => { if (Number.isFinite(x) && Number.isFinite(y)) sw.pointer(x, sw.H - y); };
  win.bflyRelease = () => { sw.release(); post('grab', false); };
  win.bflyGrab = (x, y) => { const took = sw.grab(x, y); if (took) post('grab', true); return took; };
  win.addEventListener('resize', () => { const s = size(); sw.W = s.W; sw.H = s.H; sw.desk(); });
  sw.desk();
  win.addEventListener('mousemove', (e) => sw.pointer(e.clientX, e.clientY), true);
  win.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.ctrlKey) return;
    if (win.bflyGrab(e.clientX, e.clientY)) { e.preventDefault(); e.stopPropagation(); }
  }, true);
  win.addEventListener('mouseup', (e) => { if (e.button === 0) win.bflyRelease(); }, true);
}

// ---- poses ----
// scratch for one call
const qa = new THREE.Quaternion(), qb = new THREE.Quaternion(), qc = new THREE.Quaternion();
const va = new THREE.Vector3(), vb = new THREE.Vector3();
// A turn about an axis of the butterfly's own frame, added onto a bone.
const turn = (o, axis, a) => { qa.setFromAxisAngle(axis, a); o.quaternion.premultiply(qa); };
function pose(pg, b, dt) {
  const { antLift, antSide, S, parts, sw } = pg;
  const P = parts.get(b), s = b.state, body = P.body;
  P.root.visible = b.shown;
  if (!b.shown) return;
  const e = (k) => 1 - Math.exp(-k * dt);
  P.pitch.rotation.z += (b.pitchT - P.pitch.rotation.z) * e(5);
  P.roll.rotation.x += (b.rollT - P.roll.rotation.x) * e(5);
  P.tilt.rotation.x += (b.tiltT * DEG - P.tilt.rotation.x) * e(2.5);
  P.yaw.rotation.y = b.yv;
  const down = s === 'rest' || s === 'lift' || (s === 'land' && b.spot && Math.hypot(sw.rp(b).x - b.p.x, sw.rp(b).y - b.p.y) < 1.2 * S);
  body.tuck += ((down ? 0 : 1) - body.tuck) * e(5);
  const side = b.spot && b.spot.v && (s === 'rest' || s === 'lift' || (s === 'land' && body.tuck < 0.7));
  const want = side ? -b.spot.v * Math.PI / 2 : 0;
  P.cling += (want - P.cling) * e(side ? 7 : 4);
  P.root.rotation.z = P.cling;
  stepGait(body, { state: s, walking: !!b.walk, turning: b.turning, gaitAdd: b.gaitAdd, turnGait: b.turnGait, yv: b.yv }, dt, S / 2);
  const onTop = s === 'rest' && b.spot && !b.spot.v && !b.spot.cur && sw.segOf(b.spot) && sw.segOf(b.spot).k === 'top';
  P.root.position.set(b.p.x, -b.p.y + (onTop ? bobOf(body, S) : 0), 2 * b.i);
  // wings, antennae, abdomen
  const w = wingsNow(body, b.ang, dt, s === 'rest');
  const tw = b.tw ? 0.12 * Math.sin(9 * sw.now + b.i) : 0;
  const abd = (s === 'rest' ? 0.03 * Math.sin(1.7 * sw.now + b.i) : -0.08) + Math.max(0, b.ang - 40) * 0.0015;
  for (const k in P.named) P.named[k].o.quaternion.copy(P.named[k].q);
  const N = P.named;
  if (N.abdomen) turn(N.abdomen.o, Z, -abd);
  for (const [sd, sg] of SIDES) {
    // the left wings lie along +Z, so a lift is a turn of minus sign about X
    if (N[`fore1_${sd}`]) turn(N[`fore1_${sd}`].o, X, -sg * w.fore * DEG);
    if (N[`hind1_${sd}`]) turn(N[`hind1_${sd}`].o, X, -sg * w.hind * DEG);
    if (N[`fore2_${sd}`]) turn(N[`fore2_${sd}`].o, X, -sg * w.flex * DEG);
    if (N[`hind2_${sd}`]) turn(N[`hind2_${sd}`].o, X, -sg * 1.3 * w.flex * DEG);
    const a = N[`ant_${sd}`];
    if (a) { turn(a.o, Z, antLift + tw + 0.04 * Math.sin(3 * sw.now + b.i + (sd === 'L' ? 0 : 1))); turn(a.o, Y, -sg * antSide); }
  }
  // legs
  P.root.updateMatrixWorld(true);
  const edge = b.spot && !b.spot.cur ? (b.spot.v ? { axis: 0, value: b.spot.x } : { axis: 1, value: -b.spot.y }) : null;
  const legs = stepLegs(body, {
    state: s, cals: P.cals, dt, scale: S / 2, edge, turning: b.turning && !b.walk, walking: !!b.walk, turnDir: b.turnDir,
    toWorld: (p) => P.model.localToWorld(va.set(p[0], p[1], p[2])).toArray(),
    toBody: (p) => P.model.worldToLocal(va.set(p[0], p[1], p[2])).toArray(),
  });
  for (const [sd] of SIDES) {
    legs[sd].forEach((L, k) => {
      const B = P.legBones[sd][k];
      if (!L || !B) return;
      const cal = P.cals[sd][k];
      va.set(L.knee[0] - cal.H[0], L.knee[1] - cal.H[1], L.knee[2] - cal.H[2]).normalize();
      B.hip.quaternion.copy(B.q1).premultiply(qb.setFromUnitVectors(vb.set(...cal.r1), va));
      B.hip.scale.setScalar(0.85);
      const q1 = B.hip.quaternion;
      vb.set(...cal.r2).applyQuaternion(q1);
      va.set(L.foot[0] - L.knee[0], L.foot[1] - L.knee[1], L.foot[2] - L.knee[2]).normalize();
      qc.setFromUnitVectors(vb, va).multiply(q1);
      B.knee.quaternion.copy(q1).invert().multiply(qc);
    });
  }
}

// ---- fairy dust ----
function makeDust(pg) {
  const { dustRand, log, S, view, scene, sw } = pg;
  const geo = new THREE.BufferGeometry();
  const pos = new Float32Array(3 * RING), col = new Float32Array(3 * RING), life = new Float32Array(RING), sz = new Float32Array(RING), seed = new Float32Array(RING), cell = new Float32Array(RING);
  const vel = new Float32Array(2 * RING), span = new Float32Array(RING);
  geo.setAttribute('position', new THREE.BufferAttribute(pos, 3));
  geo.setAttribute('color', new THREE.BufferAttribute(col, 3));
  geo.setAttribute('life', new THREE.BufferAttribute(life, 1));
  geo.setAttribute('size', new THREE.BufferAttribute(sz, 1));
  geo.setAttribute('seed', new THREE.BufferAttribute(seed, 1));
  geo.setAttribute('cell', new THREE.BufferAttribute(cell, 1));
  for (const k of ['position', 'color', 'life', 'size', 'seed', 'cell']) geo.getAttribute(k).setUsage(THREE.DynamicDrawUsage);
  const tex = new THREE.TextureLoader().load(`./${SPRITES}`, undefined, undefined, () => log(`${SPRITES} would not load`));
  tex.colorSpace = THREE.SRGBColorSpace;
  const mat = new THREE.ShaderMaterial({
    uniforms: { uMap: { value: tex }, uRatio: { value: view ? view.renderer.getPixelRatio() : 1 } },
    vertexShader: `attribute vec3 color; attribute float life; attribute float size; attribute float seed; attribute float cell;
uniform float uRatio;
varying vec3 vCol; varying float vAlpha; varying float vSpin; varying float vCell;
void main() {
  float age = 1.0 - life;
  float tw = 0.6 + 0.4 * cos(6.2831853 * age * (1.0 + seed));
  vAlpha = life > 0.0 ? smoothstep(0.0, 0.08, age) * smoothstep(0.0, 0.35, life) * tw : 0.0;
  vSpin = 6.2831853 * seed + 2.5 * age * (seed - 0.5);
  vCol = color; vCell = cell;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
  gl_PointSize = life > 0.0 ? size * uRatio * (0.35 + 0.65 * smoothstep(0.0, 0.5, life)) * (0.85 + 0.3 * tw) : 0.0;
}`,
    fragmentShader: `uniform sampler2D uMap;
varying vec3 vCol; varying float vAlpha; varying float vSpin; varying float vCell;
void main() {
  vec2 p = gl_PointCoord - 0.5;
  float c = cos(vSpin), s = sin(vSpin);
  p = vec2(c * p.x - s * p.y, s * p.x + c * p.y) + 0.5;
  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0) discard;
  float cx = mod(vCell, 4.0), cy = floor(vCell / 4.0);
  vec4 t = texture2D(uMap, vec2((cx + p.x) / 4.0, 1.0 - (cy + p.y) / 2.0));
  vec3 col = t.rgb * t.a * mix(vec3(1.0), vCol * 1.6, 0.35) * vAlpha * 1.4;
  float m = max(col.r, max(col.g, col.b));
  if (m < 0.02) discard;
  gl_FragColor = vec4(min(col, vec3(1.0)), min(1.0, m));
}`,
    transparent: true, depthTest: false, depthWrite: false,
    blending: THREE.CustomBlending, blendSrc: THREE.OneFactor, blendDst: THREE.OneMinusSrcAlphaFactor,
  });
  // Only the live stretch of the ring, tail (the oldest that may live) up to next, is stepped,
  // sent and drawn; once it wraps round the ring's end the second geometry draws its start.
  const geo2 = new THREE.BufferGeometry();
  for (const k of ['position', 'color', 'life', 'size', 'seed', 'cell']) geo2.setAttribute(k, geo.getAttribute(k));
  geo.setDrawRange(0, 0); geo2.setDrawRange(0, 0);
  for (const g of [geo, geo2]) {
    const pts = new THREE.Points(g, mat);
    pts.frustumCulled = false;
    pts.renderOrder = 10;
    scene.add(pts);
  }
  const D = { geo, geo2, mat, pos, col, life, sz, seed, cell, vel, span, next: 0, tail: 0, alive: 0, wasAlive: false, uploads: 0, sent: 0, sparks: 0, box: null };
  const cols = new Map();
  D.spark = (x, y, vx, vy, lifetime, colours) => {
    const k = D.next; D.next = (D.next + 1) % RING;
    if (D.next === D.tail) D.tail = (D.tail + 1) % RING;
    let c = cols.get(colours[0]);
    const pick = colours[Math.floor(dustRand() * colours.length)];
    c = cols.get(pick) || (cols.set(pick, new THREE.Color(pick)), cols.get(pick));
    pos.set([x, y, 50], 3 * k); col.set([c.r, c.g, c.b], 3 * k);
    vel[2 * k] = vx; vel[2 * k + 1] = vy;
    life[k] = 1; span[k] = lifetime; seed[k] = dustRand();
    const star = dustRand() < 0.1;
    sz[k] = star ? 22 + 8 * dustRand() : 11 + 5 * dustRand();
    cell[k] = star ? [0, 2, 3, 7][Math.floor(dustRand() * 4)] : [1, 4, 5, 6][Math.floor(dustRand() * 4)];
    D.sparks += 1;
  };
  const pieces = () => (D.tail <= D.next ? [[D.tail, D.next - D.tail], [0, 0]] : [[D.tail, RING - D.tail], [0, D.next]]);
  D.step = (dt) => {
    let alive = 0, x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    const damp = 1 - 1.2 * dt;
    // sparks die on the frame their death is sent, so the ones left behind the tail are sent dead
    while (D.tail !== D.next && !(life[D.tail] > 0)) D.tail = (D.tail + 1) % RING;
    const live = pieces();
    for (let j = 0, n = live[0][1] + live[1][1]; j < n; j++) {
      const k = (D.tail + j) % RING;
      if (!(life[k] > 0)) continue;
      life[k] -= dt / span[k];
      if (life[k] <= 0) { life[k] = 0; continue; }
      alive += 1;
      vel[2 * k] = (vel[2 * k] + Math.sin(3 * sw.now + 1.7 * k) * 0.12 * S * dt) * damp;
      vel[2 * k + 1] = (vel[2 * k + 1] - 0.05 * S * dt) * damp;
      const px = pos[3 * k] += vel[2 * k] * dt, py = pos[3 * k + 1] += vel[2 * k + 1] * dt;
      if (px < x0) x0 = px; if (px > x1) x1 = px; if (py < y0) y0 = py; if (py > y1) y1 = py;
    }
    if (alive || D.wasAlive) {
      for (const k of ['position', 'color', 'life', 'size', 'seed', 'cell']) {
        const a = geo.getAttribute(k);
        for (const [start, count] of live) if (count) a.addUpdateRange(start * a.itemSize, count * a.itemSize);
        a.needsUpdate = true;
      }
      D.uploads += 1;
      D.sent += live[0][1] + live[1][1];
    }
    geo.setDrawRange(live[0][0], live[0][1]);
    geo2.setDrawRange(live[1][0], live[1][1]);
    D.wasAlive = alive > 0;
    D.alive = alive;
    D.box = alive ? [x0 - 20, -y1 - 20, x1 + 20, -y0 + 20] : null;
  };
  return D;
}

// A point on a wing bone, t of the way out to its tip, in the drawing's coordinates.
function tipOf(P, bone, sg, t) {
  const o = P.named[bone] && P.named[bone].o;
  if (!o) return null;
  va.set(0, 0, sg * 0.42 * t);
  return o.localToWorld(va);
}
function shed(pg, b, dt) {
  const { noDust, dustRand, S, parts, dust } = pg;
  const P = parts.get(b), sp = P.sp, s = b.state;
  if (!b.shown || s === 'away' || noDust) { P.last = s; P.dustAng = b.ang; return; }
  const rr = (a, c) => a + (c - a) * dustRand();
  const dir = Math.cos(b.yv) >= 0 ? 1 : -1;
  if (P.last === 'lift' && s === 'fly') {
    for (let k = 0; k < 48; k++) {
      const sg = k % 2 ? 1 : -1, p = tipOf(P, `fore2_${sg > 0 ? 'L' : 'R'}`, sg, rr(0.3, 1));
      if (!p) continue;
      const a = rr(0, 2 * Math.PI), v = rr(0.2, 0.6) * S;
      dust.spark(p.x, p.y, Math.cos(a) * v, Math.sin(a) * v, rr(0.4, 0.8), sp.dust);
    }
  }
  if (P.last === 'land' && s === 'rest') {
    const fy = -b.p.y - 0.8 * P.feet * (S / 2);
    for (let k = 0; k < 20; k++) {
      const a = rr(-0.3, 3.44);
      dust.spark(b.p.x + rr(-0.2, 0.2) * S, fy, Math.cos(a) * rr(0.2, 0.5) * S, rr(0.05, 0.2) * S, rr(0.4, 0.8), sp.dust);
    }
  }
  let rate = 0;
  if (s === 'fly' || s === 'land') rate = b.burst > 0 ? 260 : 180;
  else if (s === 'rest' || s === 'lift') {
    const wsp = dt > 0 ? Math.abs(b.ang - P.dustAng) / dt : 0;
    rate = wsp > 2 ? Math.min(240, 45 + 4 * wsp) : b.bask ? 3 : 0;
  }
  P.dustAcc += rate * dt;
  while (P.dustAcc >= 1) {
    P.dustAcc -= 1;
    const fore = dustRand() < 0.75, sg = dust.next % 2 ? 1 : -1;
    const p = tipOf(P, `${fore ? 'fore2' : 'hind2'}_${sg > 0 ? 'L' : 'R'}`, sg, rr(0.75, 1));
    if (!p) continue;
    dust.spark(p.x, p.y, -dir * rr(0.05, 0.2) * S - 0.05 * b.v.x, rr(-0.04, 0.04) * S, rr(0.45, 1.3), sp.dust);
  }
  P.last = s;
  P.dustAng = b.ang;
}

// ---- status, press box, frames ----
// The page is ready: the frames run, or in manual mode the tests step them.
function startFrames(pg) {
  const { win, manual, noDust, post, log, S, wanted, loaded, failed, canvas, view, scene, parts, sw, dust } = pg;
  function status() {
    win.SWARM = { ...sw.status(), species: sw.flies.map((b) => b.species), dust: dust.alive, sparks: dust.sparks, uploads: dust.uploads };
  }
  let lastRect = 'null';
  function pressBox() {
    const P = sw.ptr;
    const flies = sw.flies.map((b) => ({ x: b.p.x, y: b.p.y, state: b.state, cur: b.cur || b.held, shown: b.shown }));
    const box = win.BflyHit ? win.BflyHit.grabBox(flies, P ? [P.x, P.y] : null, S, sw.H) : null;
    const text = JSON.stringify(box);
    if (text !== lastRect) { lastRect = text; post('rect', box); }
  }
  let statusQ = -1;
  function advance(dt) {
    sw.step(dt);
    for (const b of sw.flies) { pose(pg, b, dt); shed(pg, b, dt); }
    if (!noDust) dust.step(dt);
    const qn = Math.floor(sw.now * 4);
    if (qn !== statusQ) { statusQ = qn; status(); }
  }
  function drawBox() {
    const boxes = sw.flies.filter((b) => b.shown).map((b) => [b.p.x - 0.8 * S, b.p.y - 0.8 * S, b.p.x + 0.8 * S, b.p.y + 0.8 * S]);
    if (dust.box) boxes.push([dust.box[0], dust.box[1], dust.box[2], dust.box[3]]);
    return unionBox(boxes);
  }
  function draw() {
    if (view) view.draw(scene, drawBox(), sw.W, sw.H);
    pressBox();
  }

  log(`${loaded.length} of ${wanted.length} up${failed.length ? `, failed ${failed.join(' ')}` : ''}`);
  post('ready', 1);
  win.READY = 1;
  status();
  if (manual) {
    // quiet: no drawing (the press box is still posted), for tests that only need the flock's state
    win.STEP = (n = 1, quiet = false) => { for (let k = 0; k < n; k++) { advance(1 / 30); if (quiet) pressBox(); else draw(); } status(); return win.SWARM; };
    win.SNAP = () => { if (view) view.draw(scene, drawBox() || [0, 0, sw.W, sw.H], sw.W, sw.H); return canvas; };
    win.FLIES = sw.flies;
    win.FLOCK = sw.F;
    win.TAKEOFF = () => { sw.takeOff('asked'); for (const b of sw.flies) if (b.state === 'lift') b.go = sw.now + 0.6; };
    win.SEGS = () => sw.segs.map((g) => ({ ...g }));
    win.FEETPX = () => sw.flies.map((b) => parts.get(b).feet * (S / 2));
    win.DUST = dust;
    win.VIEW = view;
    win.CALS = (i) => parts.get(sw.flies[i]).cals;
    win.DRAWN = () => sw.flies.map((b) => { const r = parts.get(b).root.position; return { x: r.x, y: -r.y }; });
    win.LEGS = (i) => { const P = parts.get(sw.flies[i]); return ['L', 'R'].map((s) => P.body.legs[s].map((l) => (l.planted ? l.planted.slice() : null))); };
    return;
  }
  runFrames(win, 0.1, advance, draw);
}

// The foot of a leg without a foot bone, from the skinned vertices on its knee bone, in the
// model's frame (inv: the model's world matrix inverted, the rig at its bind pose).
function footOnMesh(model, knee, H, inv) {
  let best = null, far = -1;
  const v = new THREE.Vector3();
  model.traverse((o) => {
    if (!o.isSkinnedMesh) return;
    const bi = o.skeleton.bones.indexOf(knee);
    const g = o.geometry, pos = g.getAttribute('position'), idx = g.getAttribute('skinIndex'), wts = g.getAttribute('skinWeight');
    if (bi < 0 || !pos || !idx || !wts) return;
    const at = (i) => v.fromBufferAttribute(pos, i).applyMatrix4(o.matrixWorld).applyMatrix4(inv).toArray();
    const weight = (i) => { let w = 0; for (let j = 0; j < 4; j++) if (idx.getComponent(i, j) === bi) w += wts.getComponent(i, j); return w; };
    const p = meshFoot(H, pos.count, weight, at);
    const d = p && Math.hypot(p[0] - H[0], p[1] - H[1], p[2] - H[2]);
    if (p && d > far) { far = d; best = p; }
  });
  return best;
}

// A clubbed (or plain) antenna from the bone's origin toward its tip bone's place.
function antenna(tip, plain, mat) {
  const parts = plain
    ? [[0, 0.985, 0.0052, 0.0016]]
    : [[0, 0.86, 0.0052, 0.0036], [0.86, 0.985, 0.004, 0.0105]];
  const g = new THREE.Group();
  for (const [a, b, r0, r1] of parts) {
    const A = tip.clone().multiplyScalar(a), B = tip.clone().multiplyScalar(b);
    const geo = new THREE.CylinderGeometry(r1, r0, A.distanceTo(B), 6, 1, true);
    const m = new THREE.Mesh(geo, mat);
    m.position.copy(A).add(B).multiplyScalar(0.5);
    m.quaternion.setFromUnitVectors(new THREE.Vector3(0, 1, 0), B.clone().sub(A).normalize());
    m.frustumCulled = false;
    g.add(m);
  }
  if (!plain) {
    const ball = new THREE.Mesh(new THREE.SphereGeometry(0.0105, 6, 4), mat);
    ball.position.copy(tip).multiplyScalar(0.985);
    ball.frustumCulled = false;
    g.add(ball);
  }
  return g;
}

// Plain tube legs on the leg bones (a test switch for seeing the solve).
function addTubeLegs(legBones, hide, mat) {
  for (const s of ['L', 'R']) {
    legBones[s].forEach((B, k) => {
      if (!B || hide === `${k}${s}`) return;
      for (const [from, to] of [[B.hip, B.knee], [B.knee, B.knee.children.find((c) => /^leg\d3_/.test(c.name))]]) {
        if (!to) continue;
        const len = to.position.length();
        const geo = new THREE.CylinderGeometry(0.006, 0.006, len, 5, 1, true);
        const m = new THREE.Mesh(geo, mat);
        m.position.copy(to.position).multiplyScalar(0.5);
        m.quaternion.setFromUnitVectors(new THREE.Vector3(0, 1, 0), to.position.clone().normalize());
        m.frustumCulled = false;
        from.add(m);
      }
    });
  }
}

export { STEPH };
