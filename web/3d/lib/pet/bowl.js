// The food and water bowl: drawn in code beside the pet, popped in for a meal, emptied in bouts
// with crumbs and drips, and faded away. The feed task walks the pet up and shuffles it into place.
import * as THREE from '../three.module.js';
import * as B from './bowlcore.js';
import { LIFE_YAW, TILT, G, clamp, partFinder } from '../core/petcore.js';

const EAT_CLIPS = /^(Eating|Drinking|EatDrink)/;

// The bowl over the page: `W` (P.bowl) is what the page reads; `K` is what the steps below share:
// the page and its sizes, the page's random and `between`, the reach, the part finder, the drawn
// bowl (drawBowl) and each step's functions for the later ones.
export function installBowl(P) {
  const { S, U, CAT_PX } = P;
  const rnd = P.V.random || Math.random;
  const between = (a, b) => a + (b - a) * rnd();
  const reachX = B.REACH * U * Math.sin(LIFE_YAW);
  const findPart = partFinder();
  const part = (n) => findPart(P.model, n);
  const K = { P, S, U, CAT_PX, rnd, between, reachX, part, ...drawBowl(P, U, rnd) };
  const W = { kind: null, x: 0, fill: 1, pop: 0, show: B.makeShowing(), bits: [], budget: B.makeBudget(), runOut: 16, turnRun: 30,
    bitClock: B.makeBitClock(between, rnd), dip: 0, mouthIn: false, bouts: 0 };
  P.bowl = W;
  const shown = () => W.show.shown;
  Object.assign(K, { W, shown });
  addShow(K);
  addBits(K);
  addFrame(K);
  addDip(K);
  return { feed: makeFeed(K), W };
}

// ---- drawing ----
// The bowl drawn in code: answers its parts, the materials (mats: those that fade) and the bits'
// meshes' geometries and materials.
function drawBowl(P, U, rnd) {
  const holder = new THREE.Group();
  holder.rotation.x = TILT;
  holder.visible = false;
  const bowl = new THREE.Group();
  bowl.position.z = B.REACH * U * Math.cos(LIFE_YAW);
  holder.add(bowl);
  const body = new THREE.Group();   // model units, scaled by U and the pop
  bowl.add(body);
  const mats = [];
  const mat = (o, fadeK = 1) => { const m = new THREE.MeshStandardMaterial({ transparent: true, ...o }); m.userData.fadeK = fadeK; mats.push(m); return m; };
  const cup = new THREE.Mesh(new THREE.LatheGeometry(B.PROFILE.map(([r, h]) => new THREE.Vector2(r, h)), 48),
    mat({ color: 0xd81b3c, emissive: 0x5c0614, emissiveIntensity: 0.6, roughness: 0.32, metalness: 0.05, side: THREE.DoubleSide }));
  const [r3, h3] = B.PROFILE[3];
  const [r4, h4] = B.PROFILE[4];
  const rim = new THREE.Mesh(new THREE.TorusGeometry((r3 + r4) / 2, 0.009, 8, 64),
    mat({ color: 0xff7a88, emissive: 0xa02a3a, emissiveIntensity: 0.5, roughness: 0.3 }));
  rim.rotation.x = Math.PI / 2;
  rim.position.y = (h3 + h4) / 2;
  const water = new THREE.Mesh(new THREE.CircleGeometry(B.WATER_R, 48),
    mat({ color: 0x19b4f0, emissive: 0x06507a, emissiveIntensity: 0.5, roughness: 0.06, metalness: 0.15, opacity: 0.9 }, 0.9));
  water.rotation.x = -Math.PI / 2;
  const foodMat = mat({ color: 0xe8a032, roughness: 0.7 });
  const kibble = new THREE.DodecahedronGeometry(B.KIBBLE_R);
  const food = new THREE.Group();
  for (let i = 0; i < 48; i++) {
    const k = new THREE.Mesh(kibble, foodMat);
    const a = rnd() * 2 * Math.PI;
    const r = Math.sqrt(rnd()) * 0.155;
    k.position.set(Math.cos(a) * r, (0.04 + 0.02 * rnd()) * 1.35, Math.sin(a) * r);
    k.rotation.set(rnd() * 6.3, rnd() * 6.3, rnd() * 6.3);
    food.add(k);
  }
  body.add(cup, rim, water, food);
  P.scene.add(holder);
  for (const m of mats) P.rig.patch(m);

  const dripMat = mat({ color: 0x1e9bff, emissive: 0x0b62b8, emissiveIntensity: 0.6, roughness: 0.05 });
  const ringMat = new THREE.MeshBasicMaterial({ color: 0xd8f6ff, transparent: true, opacity: 0.8, side: THREE.DoubleSide, depthWrite: false });
  const dripGeo = new THREE.SphereGeometry(0.011, 8, 6);
  const ringGeo = new THREE.RingGeometry(0.8, 1, 32);
  return { holder, bowl, body, mats, water, foodMat, kibble, food, dripMat, ringMat, dripGeo, ringGeo };
}

// Showing the bowl for a meal, and leaving.
function addShow(K) {
  const { P, S, W, holder, bowl, water, food, between, rnd } = K;
  function clearBits() { for (const b of W.bits) bowl.remove(b.mesh); W.bits = []; }
  function showBowl(x, kind) {
    W.show.show();
    W.kind = kind; W.x = x; W.fill = 1; W.pop = 0;
    W.budget = B.makeBudget();
    W.bitClock = B.makeBitClock(between, rnd);
    clearBits();
    food.visible = kind === 'food';
    water.visible = kind === 'water';
    holder.visible = true;
    holder.position.set(x, S.scr.floor + 1, 0);
    P.log(`bowl: shown, ${kind}`);
  }
  W.leave = (secs) => W.show.leave(secs);
  Object.assign(K, { clearBits, showBowl });
}

// ---- bits ----
function addBits(K) {
  const { P, U, W, rnd, between, part, holder, bowl, kibble, foodMat, dripMat, dripGeo, ringGeo, ringMat } = K;
  const mouthLocal = () => {
    const m = part('mouth');
    if (!m) return null;
    P.holder.updateMatrixWorld(true);
    holder.updateMatrixWorld(true);
    const p = m.getWorldPosition(new THREE.Vector3());
    return bowl.worldToLocal(p);
  };
  const baseTop = (r) => B.solidTop(r / U) * U;
  function spawnBit(kind) {
    const m = mouthLocal();
    if (!m) return;
    const r = Math.hypot(m.x, m.z);
    if (r > B.RIM_R * U + 12 || m.y < baseTop(r) + 1) return;
    const ang = Math.atan2(m.z, m.x);
    let to;
    let vy;
    if (kind === 'crumb') {
      if (rnd() < 0.67) {
        const d = between(0.45, 0.85) * Math.min(r, B.INNER_R * U);
        const a = ang + between(-0.5, 0.5);
        to = [Math.cos(a) * d, foodTop(), Math.sin(a) * d];
        vy = between(40, 110);
      } else {
        const a = ang + (rnd() < 0.5 ? -1 : 1) * between(0.35, 0.6);
        const d = B.RIM_R * U + between(3, 9);
        to = [Math.cos(a) * d, -1, Math.sin(a) * d];
        vy = between(90, 160);
      }
    } else {
      const wr = B.WATER_R * U;
      const a = ang;
      const wy = waterY();
      if (r <= 0.92 * wr) to = [m.x, wy, m.z];
      else if (r <= wr + 6) to = [Math.cos(a) * wr * 0.95, wy, Math.sin(a) * wr * 0.95];
      else { const d = B.RIM_R * U + between(3, 6); to = [Math.cos(a) * d, -1, Math.sin(a) * d]; }
      vy = between(0, 25);
    }
    const arc = B.throwArc([m.x, m.y, m.z], to, vy, { G, U, extra: kind === 'crumb' ? (B.KIBBLE_R * U) / 2 : 0 });
    if (!arc || !W.budget.take(kind)) return;
    const mesh = new THREE.Mesh(kind === 'crumb' ? kibble : dripGeo, kind === 'crumb' ? foodMat : dripMat);
    mesh.scale.setScalar(U);
    mesh.position.copy(m);
    bowl.add(mesh);
    W.bits.push({ kind, mesh, from: [m.x, m.y, m.z], to, vy: arc.vy, T: arc.T, t: 0, phase: 'fly', inBowl: Math.hypot(to[0], to[2]) < B.RIM_R * U });
  }
  const foodTop = () => (0.05 * 1.35 - (1 - W.fill) * 0.025) * U;
  const waterY = () => (0.022 + 0.023 * W.fill) * 1.35 * U;
  function ripple(x, z) {
    const room = B.WATER_R * U - Math.hypot(x, z);
    if (room < 3) return;
    const mesh = new THREE.Mesh(ringGeo, ringMat.clone());
    mesh.rotation.x = -Math.PI / 2;
    mesh.position.set(x, waterY() + 0.3, z);
    bowl.add(mesh);
    W.bits.push({ kind: 'ripple', mesh, t: 0, T: between(0.7, 1), max: Math.min(12, room - 1) });
  }
  function stepBits(dt) {
    for (const b of W.bits) {
      b.t += dt;
      if (b.kind === 'ripple') {
        const k = Math.min(1, b.t / b.T);
        b.mesh.scale.setScalar(1.5 + (b.max - 1.5) * k);
        b.mesh.material.opacity = 0.8 * (1 - k) * W.show.fade;
        if (k >= 1) b.done = true;
        continue;
      }
      if (b.phase === 'fly' || b.phase === 'bounce') {
        const t = Math.min(b.t, b.T);
        b.mesh.position.set(b.from[0] + ((b.to[0] - b.from[0]) * t) / b.T, b.from[1] + b.vy * t - 0.5 * G * t * t,
          b.from[2] + ((b.to[2] - b.from[2]) * t) / b.T);
        if (b.t < b.T) continue;
        if (b.kind === 'drip') {
          if (b.inBowl) { ripple(b.to[0], b.to[2]); b.done = true; } else { b.phase = 'splat'; b.t = 0; b.mesh.scale.set(1.6 * U, 0.25 * U, 1.6 * U); b.mesh.material = dripMat.clone(); }
        } else if (b.phase === 'fly') {
          const a = Math.atan2(b.to[2], b.to[0]);
          const r = Math.hypot(b.to[0], b.to[2]);
          const nr = b.inBowl ? Math.min(r + between(2, 6), 0.88 * B.INNER_R * U) : Math.max(r + between(2, 6), B.RIM_R * U + 3);
          b.from = b.to.slice();
          b.to = [Math.cos(a) * nr, b.inBowl ? foodTop() : -1, Math.sin(a) * nr];
          const arc = B.throwArc(b.from, b.to, between(50, 80), { G, U, extra: (B.KIBBLE_R * U) / 2 });
          if (arc) { b.vy = arc.vy; b.T = arc.T; b.t = 0; b.phase = 'bounce'; } else b.phase = 'rest';
        } else b.phase = 'rest';
      } else if (b.phase === 'splat') {
        b.mesh.material.opacity = Math.max(0, 1 - b.t / 1.2) * W.show.fade;
        if (b.t >= 1.2) b.done = true;
      } else if (b.phase === 'rest' && b.inBowl) {
        [b.mesh.position.y, b.fall] = B.fallOnto(b.mesh.position.y, b.fall || 0, foodTop(), G, dt);
      }
    }
    for (const b of W.bits) if (b.done) bowl.remove(b.mesh);
    W.bits = W.bits.filter((b) => !b.done);
  }
  Object.assign(K, { mouthLocal, ripple, spawnBit, stepBits });
}

// ---- each frame ----
function addFrame(K) {
  const { P, S, U, W, shown, holder, body, food, water, mats, clearBits, spawnBit, mouthLocal, ripple, stepBits } = K;
  W.frame = (dt) => {
    if (!shown()) return;
    if (W.show.step(dt)) {
      holder.visible = false;
      clearBits();
      P.log(W.show.why === 'wash' ? 'feed: done, bowl cleared' : 'feed: interrupted, the bowl faded');
      return;
    }
    W.pop = Math.min(1, W.pop + 3.5 * dt);
    body.scale.setScalar(U * B.popScale(W.pop));
    food.scale.setScalar(0.3 + 0.7 * W.fill);
    food.position.y = -(1 - W.fill) * 0.025;
    water.position.y = (0.022 + 0.023 * W.fill) * 1.35;
    for (const m of mats) m.opacity = m.userData.fadeK * W.show.fade;
    if (P.tasks.label === 'feed' && W.pop >= 1 && !W.show.leaving) bitsDue(dt);
    stepBits(dt);
  };
  W.start = (why) => { W.show.why = why; };
  function bitsDue() {
    for (const bit of W.bitClock.due(S.curName, W.kind, S.clock)) {
      if (bit !== 'ripple') spawnBit(bit);
      else { const m = mouthLocal(); if (m) ripple(m.x, m.z); }
    }
  }
}

function addDip(K) {
  const { S, U, P, W, shown, part, holder, bowl, mouthLocal } = K;
  // The dip: the neck pitches up so the mouth stays over the rim, the head back down by half.
  const dipSaved = new Map();
  W.dipOff = () => { for (const [b, q] of dipSaved) b.quaternion.copy(q); dipSaved.clear(); };
  W.dipLift = (dt) => {
    const on = shown() && EAT_CLIPS.test(S.curName || '') && !S.carry;
    const neck = part('neck');
    const head = part('head');
    const mouth = part('mouth');
    let want = 0;
    if (on && neck && head && mouth) {
      // solved in the bowl's own frame, where its base is y 0
      holder.updateMatrixWorld(true);
      const at = (b) => bowl.worldToLocal(b.getWorldPosition(new THREE.Vector3()));
      const toBowl = bowl.getWorldQuaternion(new THREE.Quaternion()).invert();
      const side = new THREE.Vector3(1, 0, 0).applyQuaternion(P.holder.quaternion);
      const s = B.dipSolve({ neck: at(neck), head: at(head), mouth: at(mouth), axis: side.clone().applyQuaternion(toBowl), targetY: B.DIP_Y });
      want = s.angle;
      W.dipAxis = new THREE.Vector3(s.axis.x, s.axis.y, s.axis.z).applyQuaternion(bowl.getWorldQuaternion(new THREE.Quaternion())).normalize();
    }
    W.dip = S.carry ? 0 : B.dipStep(W.dip, want, dt);
    if (!W.dip || !neck || !W.dipAxis) {
      const m = mouthLocal();
      W.mouthIn = on && !!m && Math.hypot(m.x, m.z) < B.RIM_R * U;
      return;
    }
    const turn = (b, ang) => {
      if (!b) return;
      dipSaved.set(b, dipSaved.get(b) || b.quaternion.clone());
      const pq = b.parent.getWorldQuaternion(new THREE.Quaternion());
      const r = new THREE.Quaternion().setFromAxisAngle(W.dipAxis, ang);
      b.quaternion.premultiply(pq.clone().invert().multiply(r).multiply(pq));
      b.updateWorldMatrix(false, true);
    };
    turn(neck, W.dip);
    turn(head, -B.DIP_HEAD * W.dip);
    const after = mouthLocal();
    W.mouthIn = !!after && Math.hypot(after.x, after.z) < B.RIM_R * U;
  };
  W.patch = () => (shown() ? { x: W.x, r: B.RIM_R * 1.3 * U + 16, below: 0.17 * U, above: 0.2 * U } : null);
}

// ---- the feed task ----
function makeFeed(K) {
  const { P, S, U, CAT_PX, W, rnd, between, reachX, shown, showBowl } = K;
  function* feed(kind) {
    P.log(`feed: ${kind} bowl`);
    yield* P.comeDown('feed');
    if (!P.onFloor()) return;
    yield* P.toStand();
    yield* P.halt();
    const fb = P.floorBounds();
    const ap = window.apart;
    const spotFn = (x, lo, hi) => (ap && ap.spot ? ap.spot(x, S.scr.floor, lo, hi) : x);
    const side = B.sideSpot({ x: S.pos.x, CAT_PX, floor: fb, spot: spotFn, rnd });
    let spot = side.x;
    let plan = null;
    if (spot !== null) P.log(`bowl: spot ${Math.round(spot)} (the way is clear)`);
    else {
      const seg = P.bounds();
      const M = (ap && ap.M) || 16;
      const peers = (ap && ap.live && ap.live()) || [];
      const free = (x, m) => (ap && ap.free ? ap.free(x, S.scr.floor, m) : true);
      const rimClear = (bx, m) => {
        const r = B.RIM_R * U + m;
        if (bx - r < fb[0] || bx + r > fb[1]) return false;
        return !peers.some((p) => p.rect[2] < S.scr.floor + CAT_PX && p.rect[0] < bx + r && p.rect[1] > bx - r);
      };
      plan = B.stanceSearch({ x: S.pos.x, face: S.face, seg, M, reachX, turnRun: W.turnRun, free, rimClear });
      if (plan) { spot = plan.bowl; P.log(`bowl: spot ${Math.round(spot)} (her own side)`); }
      else {
        const lo = fb[0] + 0.5 * CAT_PX;
        const hi = fb[1] - 0.5 * CAT_PX;
        const canR = S.pos.x + side.off <= hi;
        const canL = S.pos.x - side.off >= lo;
        const dir = !canR ? -1 : !canL ? 1 : rnd() < 0.5 ? -1 : 1;
        spot = clamp(S.pos.x + dir * side.off, lo, hi);
        P.log(`bowl: no spot clear of the pets on her stretch ${Math.round(seg[0])}-${Math.round(seg[1])}, the old spot`);
      }
    }
    showBowl(spot, kind);
    yield* P.once('Idle_3');
    // the walk-up
    const f = Math.sign(spot - S.pos.x) || S.face;
    const approach = spot - f * (reachX + 0.45 * CAT_PX);
    if (plan && plan.turn) {
      const turnSpot = plan.stance - plan.face * W.turnRun;
      yield* P.walkTo(turnSpot);
    } else if (!(f * (S.pos.x - approach) >= 0 && f * (spot - reachX - S.pos.x) >= -B.FEED_STOP)) {
      yield* P.walkTo(approach, Math.abs(spot - S.pos.x) > 3.3 * CAT_PX ? 'Trot_F_IP' : 'Walk_F_IP');
    }
    const before = S.pos.x;
    yield* P.turnTo(f);
    yield* P.halt();
    if (plan && plan.turn) W.turnRun = B.learnTurnRun(f * (S.pos.x - before));
    // the shuffle
    const settle = function* settle() { let t = 0; while (t < 1 && P.moverPlaying()) { yield; t += S.dt; } yield* P.wait(0.1); };
    yield* settle();
    const gap = () => f * (spot - S.pos.x) - reachX;
    for (let i = 0; i < 8 && gap() > B.FEED_STOP; i++) {
      P.play('Walk_F_IP', 0.3);
      let t = 0;
      while (t < B.FEED_STEP && gap() > W.runOut + B.FEED_AIM) { yield; t += S.dt; }
      const atStop = gap();
      yield* P.halt();
      yield* settle();
      W.runOut = B.learnRunOut(W.runOut, atStop - gap());
      P.log(`feed: stands ${gap().toFixed(1)} pt short of the spot (step run-out now ${Math.round(W.runOut)} pt)`);
    }
    P.log(`feed: at the bowl, mouth offset ${Math.round(spot - S.pos.x)} pt (target ${Math.round(f * reachX)})`);
    // the meal
    const bouts = [between(4, 5), between(4, 5), between(3.5, 4.5)];
    const total = bouts.reduce((a, b) => a + b, 0);
    let eaten = 0;
    for (let i = 0; i < bouts.length; i++) {
      yield* P.once('EatDrink_start');
      P.play(kind === 'food' ? 'Eating' : 'Drinking', 0.3);
      let t = 0;
      while (t < bouts[i]) { yield; t += S.dt; eaten += S.dt; W.fill = Math.max(0, 1 - eaten / total); }
      yield* P.once('EatDrink_end');
      W.bouts = i + 1;
      if (i < bouts.length - 1) {
        P.play('Idle_1', 0.3);
        yield* P.wait(between(0.8, 1.4));
        if (rnd() < 0.6) yield* P.once('Idle_3');
      }
    }
    W.fill = 0;
    P.log(`feed: ate ${eaten.toFixed(1)} s in ${bouts.length} bouts`);
    // the wash
    yield* P.turnTo(-f);
    yield* P.walkTo(S.pos.x - f * 0.7 * CAT_PX);
    yield* P.halt();
    yield* P.once('Lick');
    W.start('wash');
    W.leave(1.2);
    while (shown()) yield;
  }
  return feed;
}
