// The pose layers laid over the clips each frame: the level turn, the look at the user, the ear
// springs, the scratch reach, paw pins, paws on the line and the still-pose floor cut. Each layer remembers what it turned and
// puts it back before the next frame's clip.
import * as THREE from '../three.module.js';
import * as PM from './posemath.js';
import { LIFE_YAW, TILT, MOVERS, partFinder } from '../core/petcore.js';
import { makeSkinReader } from '../core/skinread.js';

const UP = new THREE.Vector3(0, 1, 0);
const CLAWS = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'];
const STILL_POSES = ['Idle_1', 'Idle_2', 'Idle_3', 'Idle_4', 'Idle_5', 'Idle_5_loop', 'Idle_6', 'Idle_7',
  'CrouchIdle_loop_1', 'CrouchIdle_loop_2'];
const SIT_LIE = /^(Sit_|Lie_|Trans_Sit|Trans_Lie|Caress_sit|Caress_lie)/;

// Every mesh gets a per-vertex `noClip` (its weight on tail bones); the floor cut spares a fragment
// whose noClip is 0.5 or more, so a tail still hangs over a window's front edge.
export function addNoClip(mesh) {
  const g = mesh.geometry;
  const n = g.attributes.position.count;
  const a = new Float32Array(n);
  const sk = mesh.skeleton;
  if (sk && g.attributes.skinIndex) {
    const tailIdx = new Set(sk.bones.map((b, i) => (/tail/i.test(b.name) ? i : -1)).filter((i) => i >= 0));
    const SI = g.attributes.skinIndex;
    const SW = g.attributes.skinWeight;
    for (let i = 0; i < n; i++) {
      let w = 0;
      for (let j = 0; j < 4; j++) if (tailIdx.has(SI.getComponent(i, j))) w += SW.getComponent(i, j);
      a[i] = w;
    }
  }
  g.setAttribute('noClip', new THREE.BufferAttribute(a, 1));
}

const noClipDone = new WeakSet();
export function patchNoClip(mat) {
  if (noClipDone.has(mat)) return;
  noClipDone.add(mat);
  const before = mat.onBeforeCompile;
  mat.onBeforeCompile = (sh, r) => {
    sh.vertexShader = sh.vertexShader
      .replace('#include <common>', '#include <common>\nattribute float noClip;\nvarying float vNoClip;')
      .replace('#include <begin_vertex>', '#include <begin_vertex>\nvNoClip = noClip;');
    sh.fragmentShader = sh.fragmentShader
      .replace('#include <common>', '#include <common>\nvarying float vNoClip;')
      .replace('#include <clipping_planes_fragment>', 'if ( vNoClip < 0.5 ) {\n#include <clipping_planes_fragment>\n}');
    if (before) before(sh, r);
  };
}

// The layers are one object `L` that the steps below fill in, each over the state they share (`K`,
// see layerState).
export function makeLayers(P) {
  const L = {
    LEVEL: [0, 0], LEVELS: {}, LV: [0, 0], slack: 1, setDown: 0, lineT: 0,
    clipPlane: P.clipPlane || new THREE.Plane(new THREE.Vector3(0, 1, 0), 1e6),
  };
  const K = layerState(P, L);
  addLevel(K);
  addLook(K);
  addEars(K);
  addScratch(K);
  addSitReach(K);
  addPins(K);
  addLine(K);
  L.isSitLie = (name) => SIT_LIE.test(name);
  L.isMover = (name) => MOVERS.includes(name);
  return L;
}

// What the layers share: the page `P`; the layers `L`; `keep`, which saves a bone's clip rotation
// once a frame for `L.takeOff` to put back; `bone`, the part finder; `meshes`, the skinned meshes;
// a spare vector `v`; and the reach (makeReach) the scratch, the sit reach and the pins bend with.
function layerState(P, L) {
  // bone -> its quaternion before the layers; each bone's copy is kept from frame to frame
  const saved = new Map();
  const copies = new WeakMap();
  const keep = (b) => {
    if (!b || saved.has(b)) return;
    let q = copies.get(b);
    if (!q) { q = new THREE.Quaternion(); copies.set(b, q); }
    saved.set(b, q.copy(b.quaternion));
  };
  const findPart = partFinder();
  const bone = (n) => findPart(P.model, n);
  const meshes = () => P.skinned;
  const v = new THREE.Vector3();

  L.takeOff = () => {
    for (const [b, q] of saved) b.quaternion.copy(q);
    saved.clear();
  };
  return { P, L, keep, bone, meshes, v, ...makeReach(keep) };
}

// ---- the level turn, measured once ----
function addLevel(K) {
  const { P, L, bone, meshes, v } = K;
  L.levelZ = (yaw) => (P.levelOn ? PM.levelAt(L.LV, yaw, LIFE_YAW) : 0);

  function lowVerts() {
    const out = [];
    const seen = new Set();
    const all = [];
    for (const m of meshes()) {
      if (seen.has(m.geometry)) continue;
      seen.add(m.geometry);
      const n = m.geometry.attributes.position.count;
      // every n-th vertex: a few thousand measure the level as well as all of them
      const step = Math.max(1, Math.ceil(n / 6000));
      for (let i = 0; i < n; i += step) all.push([m, i, m.getVertexPosition(i, new THREE.Vector3()).applyMatrix4(m.matrixWorld).y]);
    }
    if (!all.length) return out;
    let lo = Infinity;
    let hi = -Infinity;
    for (const e of all) { lo = Math.min(lo, e[2]); hi = Math.max(hi, e[2]); }
    const cut = lo + 0.35 * (hi - lo);
    for (const e of all) if (e[2] <= cut) out.push([e[0], e[1]]);
    return out;
  }
  function lvAt(verts, yaw) {
    P.holder.rotation.set(TILT, yaw, 0, 'ZXY');
    P.holder.updateMatrixWorld(true);
    const claws = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'].map((n) => bone(n).getWorldPosition(new THREE.Vector3()));
    const fx = (claws[0].x + claws[1].x) / 2;
    const hx = (claws[2].x + claws[3].x) / 2;
    let front = null;
    let hind = null;
    for (const [m, i] of verts) {
      m.getVertexPosition(i, v).applyMatrix4(m.matrixWorld);
      if (Math.abs(v.x - fx) <= Math.abs(v.x - hx)) { if (!front || v.y < front[1]) front = [v.x, v.y]; }
      else if (!hind || v.y < hind[1]) hind = [v.x, v.y];
    }
    return PM.levelFrom(front, hind);
  }
  L.measureLevel = () => {
    const t0 = performance.now();
    let count = 0;
    if (!['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'].every(bone)) { P.log('level turn: no claws, none'); return; }
    P.poseAt('Idle_1', 0);
    P.holder.position.set(0, 0, 0);
    const verts = lowVerts();
    L.LEVEL = [lvAt(verts, LIFE_YAW), lvAt(verts, -LIFE_YAW)];
    for (const name of STILL_POSES) {
      const clip = P.clipAction(name);
      if (!clip) continue;
      const d = clip.getClip().duration;
      const samples = [0.25, 0.5, 0.75].map((f) => {
        P.poseAt(name, f * d);
        // a variant that moves a still pose after the mixer is measured moved
        const moved = !!(P.V.afterMixer && P.V.afterMixer(P, name));
        const lv = [lvAt(verts, LIFE_YAW), lvAt(verts, -LIFE_YAW)];
        if (moved) L.takeOff();
        return lv;
      });
      const m = PM.stillLevel(samples, L.LEVEL);
      if (m) { L.LEVELS[name] = m; count++; }
    }
    P.holder.rotation.set(0, 0, 0);
    P.poseAt('Idle_1', 0);
    L.LV = L.LEVEL.slice();
    const deg = (r) => ((r * 180) / Math.PI).toFixed(2);
    P.log(`level turn ${deg(L.LEVEL[0])} / ${deg(L.LEVEL[1])} deg; still poses ${count} in ${Math.round(performance.now() - t0)} ms`);
  };
  L.easeLevel = (dt, clip) => { L.LV = PM.easeLV(L.LV, L.LEVELS[clip] || L.LEVEL, dt); };
}

// ---- the look at the user ----
function addLook(K) {
  const { P, L, keep, bone } = K;
  const look = { neck: null, head: null, neckFwd: null, headFwd: null, w: 0, nTurn: 0, hTurn: 0,
    glanceAt: 2 + Math.random() * 3, glanceEnd: -1, awayAt: 6 + Math.random() * 8, awayEnd: -1 };
  L.look = look;
  const fwdOf = (b) => {
    // the model's +z in the bone's own frame
    const q = b.getWorldQuaternion(new THREE.Quaternion()).invert();
    const mq = P.model.getWorldQuaternion(new THREE.Quaternion());
    return new THREE.Vector3(0, 0, 1).applyQuaternion(mq).applyQuaternion(q).normalize();
  };
  // The neck turned by the look: `neck`, or where the front legs hang from it, the first bone down
  // the head's own chain below it that carries no paw.
  const pawUnder = (b) => { let yes = false; b.traverse((o) => { if (/^claw_f/.test(o.name)) yes = true; }); return yes; };
  const neckBone = () => {
    const neck = bone('neck');
    const head = bone('head');
    if (!neck || !head || !pawUnder(neck)) return neck;
    const chain = [];
    for (let b = head.parent; b && b !== neck; b = b.parent) chain.unshift(b);
    return chain.find((b) => !pawUnder(b)) || head.parent;
  };
  L.setupLook = () => {
    look.head = bone('head');
    look.neck = neckBone();
    if (!look.head || !look.neck) return;
    P.holder.updateMatrixWorld(true);
    look.neckFwd = fwdOf(look.neck);
    look.headFwd = fwdOf(look.head);
    const f = look.headFwd;
    P.log(`look: head fwd ${f.x.toFixed(2)},${f.y.toFixed(2)},${f.z.toFixed(2)}`);
  };
  const turnWorld = (b, ang) => {
    keep(b);
    const pq = b.parent.getWorldQuaternion(new THREE.Quaternion());
    const r = new THREE.Quaternion().setFromAxisAngle(UP, ang);
    const local = pq.clone().invert().multiply(r).multiply(pq);
    b.quaternion.premultiply(local);
    b.updateMatrixWorld(true);
  };
  const noseOff = (b, fwd) => {
    const d = fwd.clone().applyQuaternion(b.getWorldQuaternion(new THREE.Quaternion()));
    return Math.atan2(d.x, d.z);
  };
  L.lookAtUser = (s) => {
    if (!look.head || !look.neck || !P.lookOn) return;
    const c = s.clock;
    if (c >= look.glanceAt) {
      if (s.moving) look.glanceEnd = c + 1 + Math.random();
      look.glanceAt = c + 3 + Math.random() * 4;
    }
    if (c >= look.awayAt) { look.awayEnd = c + 1 + Math.random() * 1.5; look.awayAt = c + 8 + Math.random() * 8; }
    const win = s.glance && c < s.glance.until;
    const want = PM.lookWeight({ moving: s.moving, glance: c < look.glanceEnd, pose: s.pose, lookAway: c < look.awayEnd,
      windowGlance: win, clip: s.clip });
    look.w += Math.sign(want - look.w) * Math.min(Math.abs(want - look.w), Math.min(1, 3 * s.dt));
    if (look.w < 0.01) { look.nTurn = 0; look.hTurn = 0; return; }
    P.holder.updateMatrixWorld(true);
    let aim = 0;
    if (win) {
      const hp = look.head.getWorldPosition(new THREE.Vector3());
      aim = Math.atan2(s.glance.x - hp.x, 3 * P.CAT_PX);
    }
    const step = (cur, wantV, max) => cur + Math.sign(wantV - cur) * Math.min(Math.abs(wantV - cur), max);
    const nOff = noseOff(look.neck, look.neckFwd);
    look.nTurn = step(look.nTurn, Math.max(-1.3, Math.min(1.3, aim - nOff)) * 0.45 * look.w, 2.5 * s.dt);
    turnWorld(look.neck, look.nTurn);
    const hOff = noseOff(look.head, look.headFwd);
    look.hTurn = step(look.hTurn, Math.max(-0.9, Math.min(0.9, aim - hOff)) * look.w, 4 * s.dt);
    turnWorld(look.head, look.hTurn);
  };
}

// ---- the ear springs ----
function addEars(K) {
  const { L, keep, bone } = K;
  const ears = [];
  L.setupEars = (kindName) => {
    const kind = PM.earKind(kindName);
    const head = bone('head');
    for (const [root, tips, factor] of [['ear_1L', ['Ear_02L', 'ear_2L'], 0.94], ['ear_1R', ['Ear_02R', 'ear_2R'], 1.06]]) {
      const r = bone(root);
      const t = tips.map(bone).find(Boolean);
      if (!r || !t || t.parent !== r || r.parent !== head) continue;
      const { K, C } = PM.earSpringConsts(kind, factor);
      const axis = t.position.clone().normalize();
      const end = t.children.find((c) => c.isBone) || null;
      ears.push({ r, t, end, K, C, kind, axis, th: new THREE.Vector3(), w: new THREE.Vector3(), tth: new THREE.Vector3(), tw: new THREE.Vector3() });
    }
    ears.forEach((e) => { e.other = ears.find((o) => o !== e) || null; });
  };
  // An ear's direction in the world: from its root to the end of its tip, into `out`. The ears
  // run every frame, so their vectors and turns are kept, not made each time.
  const earEnd = new THREE.Vector3();
  const earRoot = new THREE.Vector3();
  const earDir = (e, out) => {
    e.r.updateMatrixWorld(true);
    if (e.end) e.end.getWorldPosition(earEnd);
    else e.t.localToWorld(earEnd.copy(e.t.position));
    return out.copy(earEnd).sub(e.r.getWorldPosition(earRoot)).normalize();
  };
  // Turns the root and the tip by share s of their swings over the clip's rotations.
  const swingQ = new THREE.Quaternion();
  const swingV = new THREE.Vector3();
  const swingBy = (e, s, rq0, tq0) => {
    e.r.quaternion.copy(rq0);
    e.t.quaternion.copy(tq0);
    if (e.th.lengthSq() > 1e-12) e.r.quaternion.multiply(swingQ.setFromAxisAngle(swingV.copy(e.th).normalize(), s * e.th.length()));
    if (e.tth.lengthSq() > 1e-12) e.t.quaternion.multiply(swingQ.setFromAxisAngle(swingV.copy(e.tth).normalize(), s * e.tth.length()));
  };
  // Hanging and folded ears stop short of the jaw and of flying up: the share of the swing that
  // keeps the tip within its stops, the swing past them lost.
  const d0 = new THREE.Vector3();
  const dNow = new THREE.Vector3();
  const toOther = new THREE.Vector3();
  const stopShare = (e, rq0, tq0) => {
    const { inward, rise } = e.kind;
    if (inward === null || rise === null || !e.other) return 1;
    swingBy(e, 0, rq0, tq0);
    earDir(e, d0);
    e.other.r.getWorldPosition(toOther).sub(e.r.getWorldPosition(earRoot)).normalize();
    const inside = (sh) => {
      swingBy(e, sh, rq0, tq0);
      const d = earDir(e, dNow).sub(d0);
      return d.dot(toOther) <= inward && d.y <= rise;
    };
    if (inside(1)) return 1;
    let lo = 0;
    let hi = 1;
    for (let i = 0; i < 8; i++) { const m = (lo + hi) / 2; if (inside(m)) lo = m; else hi = m; }
    return lo;
  };
  const spring = PM.springVec;
  const alongOff = (vec, axis) => vec.addScaledVector(axis, -vec.dot(axis));
  const capLen = (vec, m) => { if (vec.length() > m) vec.setLength(m); };
  const headQ = new THREE.Quaternion();
  let headSeen = false;
  const ek = { q: new THREE.Quaternion(), d: new THREE.Quaternion(), inv: new THREE.Quaternion(), axisW: new THREE.Vector3(),
    dr: new THREE.Vector3(), before: new THREE.Vector3(), rootQ: new THREE.Quaternion(), turn: new THREE.Quaternion(),
    tdr: new THREE.Vector3(), tv: new THREE.Vector3(), rq0: new THREE.Quaternion(), tq0: new THREE.Quaternion() };
  L.earSpring = (dt) => {
    const head = bone('head');
    if (!ears.length || !head || dt <= 0) return;
    const q = head.getWorldQuaternion(ek.q);
    if (!headSeen) { headQ.copy(q); headSeen = true; return; }
    const d = ek.d.copy(q).multiply(ek.inv.copy(headQ).invert());
    headQ.copy(q);
    const ang = 2 * Math.acos(Math.min(1, Math.abs(d.w)));
    const drive = PM.earDrive(ang / dt);
    if (drive === null) { for (const e of ears) { e.th.set(0, 0, 0); e.w.set(0, 0, 0); e.tth.set(0, 0, 0); e.tw.set(0, 0, 0); } return; }
    const axisW = ek.axisW.set(d.x, d.y, d.z);
    if (axisW.lengthSq() > 1e-12) axisW.normalize().multiplyScalar(ang * Math.sign(d.w || 1)); else axisW.set(0, 0, 0);
    const inHead = axisW.applyQuaternion(ek.inv.copy(q).invert());
    const { dr, before, rootQ, tdr, tv, rq0, tq0 } = ek;
    for (const e of ears) {
      dr.copy(inHead).multiplyScalar(e.kind.gain * drive);
      before.copy(e.th);
      e.th.sub(dr);
      alongOff(e.th, e.axis);
      spring(e.th, e.w, e.K, e.C, dt);
      alongOff(e.w, e.axis);
      capLen(e.th, e.kind.max);
      // the tip is driven by the root's own turn, taken into the root's frame
      rootQ.copy(e.r.quaternion);
      if (e.th.lengthSq() > 1e-12) rootQ.multiply(ek.turn.setFromAxisAngle(tv.copy(e.th).normalize(), e.th.length()));
      tdr.copy(dr).add(tv.copy(e.th).sub(before)).applyQuaternion(rootQ.invert()).multiplyScalar(e.kind.tip);
      e.tth.sub(tdr);
      spring(e.tth, e.tw, e.K, e.C, dt);
      capLen(e.tth, e.kind.tipMax);
      keep(e.r); keep(e.t);
      rq0.copy(e.r.quaternion);
      tq0.copy(e.t.quaternion);
      const s = stopShare(e, rq0, tq0);
      if (s < 1) { e.th.multiplyScalar(s); e.w.multiplyScalar(s); e.tth.multiplyScalar(s); e.tw.multiplyScalar(s); }
      swingBy(e, 1, rq0, tq0);
    }
  };
}

// ---- the reach: bones turned toward a goal ----
// Answers aimAt and ccd, and the kept vectors and turns they work in (qb, va) that their callers
// borrow too.
function makeReach(keep) {
  // Turns `b` so that `tip` moves toward `goal`, the whole turn in the world, never further from
  // the clip's own rotation `base` than `cap`.
  const posOf = (o, out, fresh) => (fresh ? out.setFromMatrixPosition(o.matrixWorld) : o.getWorldPosition(out));
  const atP = new THREE.Vector3();
  const atS = new THREE.Vector3();
  const turnOf = (o, out, fresh) => {
    if (!fresh) return o.getWorldQuaternion(out);
    o.matrixWorld.decompose(atP, out, atS);
    return out;
  };
  const qa = new THREE.Quaternion();
  const qb = new THREE.Quaternion();
  const va = new THREE.Vector3();
  const vb = new THREE.Vector3();
  const vc = new THREE.Vector3();
  // `fresh`: every matrix from the scene down is known up to date, so is read as it stands, not
  // worked out again up the whole chain for each read (the paw pins read a leg some hundred times a
  // frame); the values are the same.
  function aimAt(b, tip, goal, base = null, cap = Infinity, fresh = false) {
    posOf(b, vc, fresh);
    posOf(tip, va, fresh).sub(vc);
    vb.copy(goal).sub(vc);
    if (va.lengthSq() < 1e-12 || vb.lengthSq() < 1e-12) return;
    qa.setFromUnitVectors(va.normalize(), vb.normalize());
    turnOf(b.parent, qb, fresh);
    const local = qb.clone().invert().multiply(qa).multiply(qb);
    keep(b);
    b.quaternion.premultiply(local);
    if (base) {
      const d = base.clone().invert().multiply(b.quaternion);
      if (d.w < 0) { d.x = -d.x; d.y = -d.y; d.z = -d.z; d.w = -d.w; }
      const ang = 2 * Math.acos(Math.min(1, d.w));
      if (ang > cap) b.quaternion.copy(base).multiply(new THREE.Quaternion().slerp(d, cap / ang));
    }
    b.updateMatrixWorld(true);
  }
  // Cyclic coordinate descent from the bone nearest the tip outward, each bone capped.
  function ccd(chain, caps, tip, goal, rounds) {
    const base = chain.map((b) => b.quaternion.clone());
    for (let r = 0; r < rounds; r++) chain.forEach((b, i) => aimAt(b, tip, goal, base[i], caps[i]));
  }
  return { posOf, turnOf, aimAt, ccd, qb, va };
}

// ---- the scratch reach ----
function addScratch(K) {
  const { P, L, keep, bone, ccd, qb } = K;
  const look = L.look;
  const scratch = { bones: undefined, push: 0, last: null };
  function scratchBones() {
    const cat = !!bone('claw_bL');
    const names = cat ? ['foot_bL', 'leg_bL', 'hip_bL'] : ['shin_bL', 'leg_bL', 'thigh_bL'];
    const b = {
      head: bone('head'), neck: bone('neck'), ear: bone('ear_1L'), paw: bone(cat ? 'claw_bL' : 'foot_bL'),
      leg: names.map(bone), legCaps: cat ? [0.6, 0.9, 0.8] : [0.5, 0.5, 0.5], gaps: PM.SCRATCH_GAP[cat ? 'cat' : 'dog'],
    };
    b.tip = b.ear && b.ear.children.find((o) => o.isBone);
    return [b.head, b.neck, b.ear, b.tip, b.paw, ...b.leg].every(Boolean) ? b : null;
  }
  // While the scratch clip plays, the head comes down to the hind paw, the paw reaches behind the
  // ear, and the ear gives way when the paw touches it. `weight` is the clip's weight.
  L.scratchReach = ({ weight, dt }) => {
    if (scratch.bones === undefined) scratch.bones = scratchBones();
    const b = scratch.bones;
    const off = () => { scratch.push = 0; scratch.last = null; };
    if (!b || weight <= 0.01) { off(); return; }
    P.holder.updateMatrixWorld(true);
    const head = b.head.getWorldPosition(new THREE.Vector3());
    const ear = b.ear.getWorldPosition(new THREE.Vector3());
    const hl = head.distanceTo(ear);
    if (hl < 1e-6) { off(); return; }
    const paw = b.paw.getWorldPosition(new THREE.Vector3());
    const gap = paw.distanceTo(ear) / hl;
    const k = PM.scratchK(weight, gap, b.gaps);
    if (!k) { off(); return; }
    const move = 0.35 * (gap - 0.5) * k * hl;
    if (move > 0) ccd([b.head, b.neck], [0.25, 0.2], b.ear, paw.clone().sub(ear).setLength(move).add(ear), 10);
    const earNow = b.ear.getWorldPosition(new THREE.Vector3());
    const back = (look.headFwd ? look.headFwd.clone().applyQuaternion(b.head.getWorldQuaternion(new THREE.Quaternion()))
      : new THREE.Vector3(0, 0, 1).applyQuaternion(P.holder.quaternion)).normalize().negate();
    const goal = earNow.clone().addScaledVector(back, 0.5 * hl);
    ccd(b.leg, b.legCaps, b.paw, paw.clone().lerp(goal, k), 10);
    const pawNow = b.paw.getWorldPosition(new THREE.Vector3());
    const headNow = b.head.getWorldPosition(new THREE.Vector3());
    const rel = pawNow.clone().sub(headNow).divideScalar(hl);
    const speed = scratch.last && dt > 0 ? rel.distanceTo(scratch.last) / dt : 0;
    scratch.last = rel;
    scratch.push = PM.earPush(scratch.push, k, pawNow.distanceTo(earNow) / hl, speed, dt);
    if (scratch.push > 0.005) {
      const toPaw = pawNow.sub(earNow);
      const along = b.tip.getWorldPosition(new THREE.Vector3()).sub(earNow);
      const axis = toPaw.cross(along);
      if (axis.lengthSq() > 1e-12) {
        b.ear.parent.getWorldQuaternion(qb);
        const turn = new THREE.Quaternion().setFromAxisAngle(axis.normalize(), 0.18 * scratch.push);
        keep(b.ear);
        b.ear.quaternion.premultiply(qb.clone().invert().multiply(turn).multiply(qb));
        b.ear.updateMatrixWorld(true);
      }
    }
  };
  L.scratch = scratch;
}

// ---- the cat page's sit reach and hind-paw plant ----
function addSitReach(K) {
  const { P, L, keep, bone, ccd } = K;
  const inModel = (b) => P.model.worldToLocal(b.getWorldPosition(new THREE.Vector3()));
  const toWorld = (p) => P.model.localToWorld(p.clone());
  // Runs `fn` and puts the bone's world rotation back as it was before.
  function holdWorld(b, fn) {
    const q = b.getWorldQuaternion(new THREE.Quaternion());
    fn();
    b.parent.updateMatrixWorld(true);
    keep(b);
    b.quaternion.copy(b.parent.getWorldQuaternion(new THREE.Quaternion()).invert().multiply(q));
    b.updateMatrixWorld(true);
  }
  // A leg (its two upper bones) reaches its claw to `goal` (model space), the foot keeping its turn.
  function reachLeg(l, goal) {
    const [hip, leg, foot, claw] = ['hip', 'leg', 'foot', 'claw'].map((n) => bone(`${n}_${l}`));
    if (!hip || !leg || !foot || !claw) return;
    holdWorld(foot, () => ccd([leg, hip], [Infinity, Infinity], claw, toWorld(goal), 12));
  }
  // While a sitting clip plays (weight w), the front paws come down to the hind paws' floor: half
  // the gap by bending the chest down, the rest by the front legs.
  L.sitReach = (w) => {
    w = Math.min(1, w);
    const names = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'];
    if (w < 0.01 || !names.every(bone)) return;
    P.holder.updateMatrixWorld(true);
    const [fl, fr, bl, br] = names.map((n) => inModel(bone(n)));
    const floor = Math.min(bl.y, br.y);
    const gap = (fl.y + fr.y) / 2 - floor;
    if (gap < 0.001) return;
    const spine = ['spine_03', 'spine_04', 'spine_05'].map(bone);
    const neck = bone('neck');
    if (spine.every(Boolean) && neck) {
      const base = spine.map((b) => b.quaternion.clone());
      const side = new THREE.Vector3(1, 0, 0);
      const frontY = () => (inModel(bone('claw_fL')).y + inModel(bone('claw_fR')).y) / 2;
      const want = (fl.y + fr.y) / 2 - (gap * w) / 2;
      const bend = (a) => {
        spine.forEach((b, i) => {
          // the turn about the model's side axis, in the bone's parent frame
          const pq = b.parent.getWorldQuaternion(new THREE.Quaternion());
          const axis = side.clone().transformDirection(P.model.matrixWorld).applyQuaternion(pq.clone().invert()).normalize();
          b.quaternion.copy(base[i]).premultiply(new THREE.Quaternion().setFromAxisAngle(axis, a));
          b.updateMatrixWorld(true);
        });
        return frontY();
      };
      spine.forEach(keep);
      holdWorld(neck, () => {
        let lo = -0.3, hi = 0.3;
        const down = bend(hi) < bend(lo) ? 1 : -1;  // which way round lowers the front paws
        for (let i = 0; i < 16; i++) {
          const mid = (lo + hi) / 2;
          if ((bend(mid) - want) * down > 0) lo = mid; else hi = mid;
        }
        bend((lo + hi) / 2);
      });
    }
    const goalY = floor + gap * (1 - w);
    for (const l of ['fL', 'fR']) {
      const c = inModel(bone(`claw_${l}`));
      if (c.y > goalY) reachLeg(l, new THREE.Vector3(c.x, goalY, c.z));
    }
  };
  // While a clip pet.json lists in plantHind plays (weight w), the higher hind paw comes down
  // when it stands more than 4 % of the hind leg above the other.
  L.plantHind = (w) => {
    w = Math.min(1, w);
    if (w < 0.01 || !bone('claw_bL') || !bone('claw_bR')) return;
    P.holder.updateMatrixWorld(true);
    const l = inModel(bone('claw_bL')), r = inModel(bone('claw_bR'));
    const len = inModel(bone('hip_bL')).distanceTo(inModel(bone('leg_bL'))) + inModel(bone('leg_bL')).distanceTo(inModel(bone('foot_bL')))
      + inModel(bone('foot_bL')).distanceTo(l);
    const diff = Math.abs(l.y - r.y);
    if (diff <= 0.04 * len) return;
    const [leg, c] = l.y > r.y ? ['bL', l] : ['bR', r];
    reachLeg(leg, c.clone().setY(c.y - diff * w));
  };
}

// ---- paw pins ----
function addPins(K) {
  const { P, L, keep, bone, posOf, turnOf, aimAt, qb, va } = K;
  const pins = PM.makePins(CLAWS.length);
  let legs = null;
  const pinStats = { frames: 0, slack: 1, steps: 0 };   // what the pins did, for a look from outside
  const wasStepping = CLAWS.map(() => false);
  L.pins = pins;
  L.pinStats = pinStats;
  // Each paw's own leg: up to three bones above it that no other paw hangs from.
  function findLegs() {
    const paws = CLAWS.map(bone);
    const above = paws.map((p) => { const s = new Set(); for (let b = p.parent; b; b = b.parent) s.add(b); return s; });
    return paws.map((paw, j) => {
      const chain = [];
      for (let b = paw.parent; b && b.isBone && chain.length < 3; b = b.parent) {
        if (above.some((a, k) => k !== j && a.has(b))) break;
        chain.push(b);
      }
      let len = 0;
      const prev = paw.getWorldPosition(new THREE.Vector3());
      for (const b of chain) { const w = b.getWorldPosition(new THREE.Vector3()); len += w.distanceTo(prev); prev.copy(w); }
      return { paw, chain: chain.reverse(), len };
    });
  }
  // Bends a leg from its top down until its paw is on `T`; the paw keeps its world rotation. The
  // pins bring the whole body up to date before the first leg, and each turn here its own bones.
  const pawQ = new THREE.Quaternion();
  function bendLeg(leg, T) {
    turnOf(leg.paw, pawQ, true);
    const tol = 0.002 * leg.len;
    for (let r = 0; r < 20; r++) {
      if (posOf(leg.paw, va, true).distanceTo(T) <= tol) break;
      for (const b of leg.chain) aimAt(b, leg.paw, T, null, Infinity, true);
    }
    keep(leg.paw);
    turnOf(leg.paw.parent, qb, true);
    leg.paw.quaternion.copy(qb.invert().multiply(pawQ));
    leg.paw.updateMatrixWorld(true);
  }
  const pinsLive = () => P.pawPinsOn && CLAWS.every(bone);
  // Planted paws stay where they stand while the body turns and walks. `on`: the paws are on the
  // line; `free`: in the air or carried; `down`: which paws the clip plants; `yaw`: the body's.
  L.pawPins = ({ on, free, dt, down, yaw }) => {
    if (!pinsLive()) { L.slack = 1; return; }
    if (!legs && on && !free) {
      P.holder.updateMatrixWorld(true);
      legs = findLegs();
    }
    if (!legs) { L.slack = 1; return; }
    P.holder.updateMatrixWorld(true);
    // the ground frame: the holder's turn without the yaw
    const g = P.holder.quaternion.clone().multiply(new THREE.Quaternion().setFromAxisAngle(UP, -yaw));
    const gi = g.clone().invert();
    const clip = legs.map((l) => {
      const w = l.paw.getWorldPosition(new THREE.Vector3()).applyQuaternion(gi);
      return { x: w.x, y: w.y, z: w.z };
    });
    const targets = PM.pinsFrame(pins, { on, free, dt, clip, down: down || CLAWS.map(() => false), legs: legs.map((l) => l.len) });
    L.slack = pins.slack;
    if (pins.paws.some((p) => p.pinned)) { pinStats.frames++; pinStats.slack = Math.min(pinStats.slack, L.slack); }
    pins.paws.forEach((p, j) => { if (p.stepping && !wasStepping[j]) pinStats.steps++; wasStepping[j] = p.stepping; });
    targets.forEach((t, j) => {
      if (t && legs[j].chain.length && legs[j].len > 0) bendLeg(legs[j], new THREE.Vector3(t.x, t.y, t.z).applyQuaternion(g));
    });
  };
}

// ---- paws on the line and the still-pose floor cut ----
function addLine(K) {
  const { P, L, bone, meshes, v } = K;
  const pawVerts = [];
  L.setupLine = () => {
    for (const leg of ['fL', 'fR', 'bL', 'bR']) {
      const list = [];
      for (const m of meshes()) {
        const sk = m.skeleton;
        const idx = new Set(sk.bones.map((b, i) => (b.name === `claw_${leg}` || b.name === `foot_${leg}` ? i : -1)).filter((i) => i >= 0));
        const SI = m.geometry.attributes.skinIndex;
        const SW = m.geometry.attributes.skinWeight;
        if (!SI) continue;
        for (let i = 0; i < SI.count; i++) {
          let best = 0; let bi = -1;
          for (let j = 0; j < 4; j++) if (SW.getComponent(i, j) > best) { best = SW.getComponent(i, j); bi = SI.getComponent(i, j); }
          if (idx.has(bi)) list.push([m, i]);
        }
      }
      const n = Math.max(1, Math.ceil(list.length / 150));
      pawVerts.push(list.filter((_, i) => i % n === 0));
    }
  };
  const readers = new Map();   // mesh -> its skin reader
  const readerOf = (m) => {
    let r = readers.get(m);
    if (!r) { r = makeSkinReader(m); readers.set(m, r); }
    return r;
  };
  const pawLows = () => {
    for (const r of readers.values()) r.begin();
    const out = [];
    for (const list of pawVerts) {
      let lo = Infinity;
      for (const [m, i] of list) lo = Math.min(lo, readerOf(m).position(i, v).applyMatrix4(m.matrixWorld).y);
      if (Number.isFinite(lo)) out.push(lo);
    }
    return out;
  };

  // Sets the body down: answers the offset added to the holder's y this frame.
  // The paws stand on the line while the pet walks or turns at a walking pace.
  L.onLine = (s) => !s.air && !s.carried && (s.moverWeight > 0.05 || s.turning || s.footHold) && !s.fastGait && P.pawsOnLineOn;
  L.stillFloor = (s) => {
    L.clipPlane.constant = 1e6;
    if (s.air || s.carried) { L.setDown = 0; L.lineT = 0; return 0; }
    const line = s.groundY + s.rideY - 0.5;
    if (L.onLine(s)) {
      L.lineT += s.dt;
      const claws = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'].map(bone).filter(Boolean);
      if (claws.length) {
        P.holder.updateMatrixWorld(true);
        const low = Math.min(...claws.map((b) => b.getWorldPosition(v).y));
        const want = L.setDown + (line + 0.5 - low);
        L.setDown = L.lineT < 0.15 ? L.setDown + (want - L.setDown) * (1 - Math.exp(-s.dt / 0.04)) : want;
      }
      return L.setDown;
    }
    L.lineT = 0;
    if (s.sitLieWeight > 0.002 && P.stillOnLineOn && pawVerts.length) {
      P.holder.updateMatrixWorld(true);
      const d = PM.stillSet(pawLows(), line);
      L.setDown += d;
      L.clipPlane.constant = -line;
      return L.setDown;
    }
    L.setDown *= Math.exp(-s.dt / 0.06);
    if (Math.abs(L.setDown) < 0.05) L.setDown = 0;
    return L.setDown;
  };
}
