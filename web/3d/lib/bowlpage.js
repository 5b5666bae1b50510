// The food and water bowl on a quadruped page: the bowl drawn in code, the `feed` task (the spot,
// the walk-up, the shuffle, the meal, the wash), the crumbs, drips and ripples, and the neck lift
// that keeps the chin out of the rim. `installBowl(V)` adds it to a variant description.
import * as THREE from './three.module.js';
import { mergeGeometries } from './BufferGeometryUtils.js';
import { LIFE_YAW, TILT, G, MOVERS } from './petcore.js';
import * as B from './bowl.js';

const EAT_CLIPS = ['Eating', 'Drinking', 'EatDrink_start', 'EatDrink_end'];
const bodyMat = (o) => new THREE.MeshStandardMaterial({ transparent: true, ...o });

export function installBowl(V) {
  const before = { frameHook: V.frameHook, viewPatch: V.viewPatch, commandRun: V.commandRun, onRun: V.onRun, takeOff: V.takeOff };
  return {
    ...V,
    feed(P, word) { return feedTask(P, bowlOf(P), word === 'water' ? 'water' : 'food'); },
    commandRun(P, word, args) {
      if ((word === 'feed' || word === 'water') && args[0] === 'off') { feedOff(P, word); return true; }
      return before.commandRun ? before.commandRun(P, word, args) : false;
    },
    onRun(P, label) {
      if (P.bowl && label !== 'feed') P.bowl.state.leave(0.8, 'interrupted');
      if (before.onRun) before.onRun(P, label);
    },
    takeOff(P) {
      if (P.bowl) P.bowl.dipOff();
      if (before.takeOff) before.takeOff(P);
    },
    frameHook(P) {
      if (P.bowl) P.bowl.frame();
      if (before.frameHook) before.frameHook(P);
    },
    viewPatch(P, patch) {
      if (P.bowl) P.bowl.patch(patch);
      if (before.viewPatch) before.viewPatch(P, patch);
    },
  };
}

// `feed off` ends a meal under way (the bowl fades as when any other task takes over).
function feedOff(P, word) {
  if (P.tasks.label === 'feed') { P.log(`${word}: off, the meal ends`); P.run(P.life(), 'life'); }
  else P.log(`${word}: off, no meal under way`);
}

function bowlOf(P) {
  if (!P.bowl) P.bowl = makeBowl(P);
  return P.bowl;
}

function makeBowl(P) {
  const { S, U, CAT_PX, log } = P;
  const rnd = P.V.random || Math.random;
  const state = B.makeBowlState();
  const clock = B.makeBitClock(rnd);
  const RX = B.reachX(U, LIFE_YAW);
  const bowl = { state, clock, turnRun: B.TURN_RUN0, runOut: B.RUN_OUT0, x: 0, bits: [], dip: 0, dipAxis: null,
    stats: { crumbs: 0, drips: 0, ripples: 0, dropped: 0, retried: 0, splats: 0 }, RX };

  // ---- the drawing ----
  const holder = new THREE.Group();
  holder.rotation.x = TILT;
  const center = new THREE.Group();
  center.position.z = B.reachZ(U, LIFE_YAW);
  const body = new THREE.Group();
  holder.add(center);
  center.add(body);
  holder.visible = false;
  P.scene.add(holder);

  const mats = {
    bowl: bodyMat({ color: 0xd81b3c, emissive: 0x5c0614, emissiveIntensity: 0.6, roughness: 0.32, metalness: 0.05, side: THREE.DoubleSide }),
    rim: bodyMat({ color: 0xff7a88, emissive: 0xa02a3a, emissiveIntensity: 0.5, roughness: 0.3 }),
    water: bodyMat({ color: 0x19b4f0, emissive: 0x06507a, emissiveIntensity: 0.5, roughness: 0.06, metalness: 0.15, opacity: 0.9 }),
    food: bodyMat({ color: 0xe8a032, roughness: 0.7 }),
    drip: bodyMat({ color: 0x1e9bff, emissive: 0x0b62b8, emissiveIntensity: 0.6, roughness: 0.05 }),
    ripple: new THREE.MeshBasicMaterial({ color: 0xd8f6ff, transparent: true, opacity: 0.8, side: THREE.DoubleSide, depthWrite: false }),
  };
  body.add(new THREE.Mesh(new THREE.LatheGeometry(B.PROFILE.map(([r, h]) => new THREE.Vector2(r, h)), 48), mats.bowl));
  const rim = new THREE.Mesh(new THREE.TorusGeometry(B.RIM_EDGE.r, B.RIM_EDGE.tube, 8, 64), mats.rim);
  rim.rotation.x = Math.PI / 2;
  rim.position.y = B.RIM_EDGE.h;
  body.add(rim);
  const water = new THREE.Mesh(new THREE.CircleGeometry(B.WATER_R, 48), mats.water);
  water.rotation.x = -Math.PI / 2;
  water.position.y = B.WATER_FULL_Y;
  body.add(water);
  const kibbles = [];
  for (let i = 0; i < B.FOOD_N; i++) {
    const g = new THREE.DodecahedronGeometry(B.KIBBLE_R);
    const a = rnd() * 2 * Math.PI;
    const r = Math.sqrt(rnd()) * B.FOOD_R;
    g.rotateX(rnd() * Math.PI); g.rotateY(rnd() * Math.PI); g.rotateZ(rnd() * Math.PI);
    g.translate(r * Math.cos(a), (0.04 + 0.02 * rnd()) * 1.35, r * Math.sin(a));
    kibbles.push(g);
  }
  const food = new THREE.Mesh(mergeGeometries(kibbles), mats.food);
  for (const g of kibbles) g.dispose();
  body.add(food);
  const crumbGeo = new THREE.DodecahedronGeometry(B.KIBBLE_R * U);
  const dripGeo = new THREE.SphereGeometry(0.011 * U, 8, 6);
  const ringGeo = new THREE.RingGeometry(0.8, 1, 32);
  ringGeo.rotateX(-Math.PI / 2);

  // ---- bits ----
  const clearBits = () => {
    for (const b of bowl.bits) { center.remove(b.mesh); if (b.own) b.mesh.material.dispose(); }
    bowl.bits = [];
  };
  const addBit = (kind, geo, mat, own = false) => {
    const mesh = new THREE.Mesh(geo, own ? mat.clone() : mat);
    center.add(mesh);
    const b = { kind, mesh, own, phase: 'fly', t: 0 };
    bowl.bits.push(b);
    return b;
  };
  const mouthLocal = () => {
    const m = P.model.getObjectByName('mouth');
    if (!m) return null;
    const p = m.getWorldPosition(new THREE.Vector3());
    center.updateMatrixWorld(true);
    return center.worldToLocal(p);
  };
  function ripple(x, z) {
    const size = B.rippleSize(x, z, U);
    if (size === null) return;
    const b = addBit('ripple', ringGeo, mats.ripple, true);
    Object.assign(b, { phase: 'ripple', x, z, size, len: 0.7 + 0.3 * rnd() });
    b.mesh.scale.setScalar(1.5);
    b.mesh.position.set(x, B.waterY(state.fill) * U + 0.3, z);
    bowl.stats.ripples++;
  }
  // A crumb or drip from the mouth (spawnBit and throwBit in one); false when none leaves.
  function spawnBit(kind) {
    const m = mouthLocal();
    if (!m || !B.mouthOverBowl(m, U)) return false;
    const opts = { U, fill: state.fill, rnd };
    const land = kind === 'crumb' ? B.crumbTarget(m, opts) : B.dripTarget(m, opts);
    const a = B.throwArc(m, land, land.vy, { U, G, extra: kind === 'crumb' ? 0.5 * B.KIBBLE_R * U : 0 });
    if (!a) { bowl.stats.dropped++; return false; }
    if (a.tries > 1) bowl.stats.retried++;
    const b = addBit(kind, kind === 'crumb' ? crumbGeo : dripGeo, kind === 'crumb' ? mats.food : mats.drip, kind === 'drip');
    Object.assign(b, { arc: a, land });
    b.mesh.position.copy(m);
    if (kind === 'crumb') b.mesh.rotation.set(rnd() * 3, rnd() * 3, rnd() * 3);
    bowl.stats[kind === 'crumb' ? 'crumbs' : 'drips']++;
    return true;
  }
  function stepBits(dt) {
    const fade = state.fade;
    for (const b of bowl.bits.slice()) {
      b.t += dt;
      const gone = () => { center.remove(b.mesh); if (b.own) b.mesh.material.dispose(); bowl.bits.splice(bowl.bits.indexOf(b), 1); };
      if (b.phase === 'fly' || b.phase === 'bounce') {
        const t = Math.min(b.t, b.arc.T);
        const p = B.arcAt(b.arc, t);
        b.mesh.position.set(p.x, p.y, p.z);
        if (b.kind === 'crumb') b.mesh.rotation.x += 6 * dt;
        if (b.t < b.arc.T) continue;
        if (b.kind === 'drip') {
          if (b.land.where === 'water') { gone(); ripple(b.land.x, b.land.z); continue; }
          Object.assign(b, { phase: 'splat', t: 0 });
          b.mesh.scale.set(1.6, 0.25, 1.6);
          b.mesh.position.y = 0.25 * 0.011 * U;
          bowl.stats.splats++;
          continue;
        }
        if (b.phase === 'fly') {
          const q = B.bouncePoint(b.land, { U, rnd });
          const y = b.land.where === 'bowl' ? B.bowlFloorAt(Math.hypot(q.x, q.z) / U, 'food', state.fill) * U : 0;
          const a = B.arc(p, { x: q.x, y, z: q.z }, q.vy, G);
          if (a) { Object.assign(b, { phase: 'bounce', t: 0, arc: a }); continue; }
        }
        Object.assign(b, { phase: 'rest', vy: 0 });
      } else if (b.phase === 'rest' && b.land.where === 'bowl') {
        // a resting crumb sinks with the food as the bowl empties
        const pos = b.mesh.position;
        const floor = B.bowlFloorAt(Math.hypot(pos.x, pos.z) / U, 'food', state.fill) * U;
        if (pos.y > floor) { b.vy -= G * dt; pos.y = Math.max(floor, pos.y + b.vy * dt); } else b.vy = 0;
      } else if (b.phase === 'splat') {
        const k = b.t / 1.2;
        if (k >= 1) { gone(); continue; }
        b.mesh.material.opacity = (1 - k) * fade;
      } else if (b.phase === 'ripple') {
        const k = Math.min(1, b.t / b.len);
        b.mesh.scale.setScalar(1.5 + (b.size - 1.5) * k);
        b.mesh.position.y = B.waterY(state.fill) * U + 0.3;
        b.mesh.material.opacity = 0.8 * (1 - k) * fade;
        if (k >= 1) { gone(); continue; }
      }
      if (b.kind !== 'ripple' && b.phase !== 'splat' && b.own) b.mesh.material.opacity = fade;
    }
  }

  // ---- the dip ----
  const saved = new Map();
  bowl.dipOff = () => { for (const [b, q] of saved) b.quaternion.copy(q); saved.clear(); };
  const turnAbout = (b, axis, ang) => {
    if (!saved.has(b)) saved.set(b, b.quaternion.clone());
    const pq = b.parent.getWorldQuaternion(new THREE.Quaternion());
    const r = new THREE.Quaternion().setFromAxisAngle(axis, ang);
    b.quaternion.premultiply(pq.clone().invert().multiply(r).multiply(pq));
    b.updateMatrixWorld(true);
  };
  function dipLift() {
    const neck = P.model.getObjectByName('neck');
    const head = P.model.getObjectByName('head');
    const mouth = P.model.getObjectByName('mouth');
    if (S.carry || !neck || !head || !mouth) { bowl.dip = 0; return; }
    const on = state.shown && EAT_CLIPS.some((n) => P.clipWeight(n) > 0.05);
    let goal = 0;
    P.holder.updateMatrixWorld(true);
    const side = new THREE.Vector3(1, 0, 0).applyQuaternion(P.holder.getWorldQuaternion(new THREE.Quaternion())).normalize();
    if (on) {
      const w = (o) => o.getWorldPosition(new THREE.Vector3());
      const base = center.getWorldPosition(new THREE.Vector3()).y;
      const s = B.dipSolve({ neck: w(neck), head: w(head), mouth: w(mouth), axis: side, targetY: base + B.DIP_Y });
      goal = s.angle;
      bowl.dipAxis = new THREE.Vector3(s.axis.x, s.axis.y, s.axis.z);
    }
    bowl.dip = B.dipStep(bowl.dip, goal, S.dt);
    if (!bowl.dip || !bowl.dipAxis) return;
    turnAbout(neck, bowl.dipAxis, bowl.dip);
    turnAbout(head, bowl.dipAxis, -bowl.dip * B.DIP_HEAD);
  }

  // ---- each frame ----
  bowl.frame = () => {
    const dt = S.dt;
    dipLift();
    const why = state.step(dt);
    if (why) {
      clearBits();
      holder.visible = false;
      log(why === 'done' ? 'feed: done, bowl cleared' : 'feed: interrupted, the bowl faded');
    }
    if (!state.shown) return;
    holder.visible = true;
    holder.position.set(bowl.x, S.scr.floor + 1, 0);
    body.scale.setScalar(U * B.popScale(state.pop));
    food.visible = state.kind === 'food';
    water.visible = state.kind === 'water';
    food.scale.setScalar(B.foodScale(state.fill));
    food.position.y = -(1 - state.fill) * 0.025;
    water.position.y = B.waterY(state.fill);
    const f = state.fade;
    mats.bowl.opacity = f; mats.rim.opacity = f; mats.food.opacity = f; mats.drip.opacity = f;
    mats.water.opacity = 0.9 * f;
    holder.updateMatrixWorld(true);
    if (P.tasks.label === 'feed' && state.full()) {
      for (const e of clock.step({ clock: S.clock, clip: S.curName || '', kind: state.kind })) {
        if (e === 'ripple') {
          const m = mouthLocal();
          if (m && Math.hypot(m.x, m.z) <= B.WATER_R * U) ripple(m.x, m.z);
        } else if (spawnBit(e)) clock.count(e);
      }
    }
    stepBits(dt);
  };
  bowl.show = (x, kind) => {
    clearBits();
    clock.reset();
    bowl.x = x;
    const gen = state.show(kind);
    holder.visible = true;
    return gen;
  };
  bowl.patch = (patch) => {
    if (!state.shown) return;
    const r = B.RIM_R * U + 20;
    const x0 = Math.min(patch.x, bowl.x - r);
    const x1 = Math.max(patch.x + patch.w, bowl.x + r);
    const y0 = Math.min(patch.y, S.scr.floor - 10);
    const y1 = Math.max(patch.y + patch.h, S.scr.floor + 0.15 * U + 20);
    Object.assign(patch, { x: x0, y: y0, w: x1 - x0, h: y1 - y0 });
  };
  // What the page tests read: the mouth against the bowl, in points.
  bowl.probe = () => {
    const m = state.shown ? mouthLocal() : null;
    return { shown: state.shown, kind: state.kind, fill: state.fill, fade: state.fade, pop: state.pop, x: bowl.x,
      clip: S.curName || '', dip: bowl.dip, rimR: B.RIM_R * U, rimY: B.topAt(B.RIM_R - 0.012) * U,
      mouth: m ? { r: Math.hypot(m.x, m.z), y: m.y } : null, bits: bowl.bits.length, stats: { ...bowl.stats },
      runOut: bowl.runOut, turnRun: bowl.turnRun, CAT_PX };
  };
  return bowl;
}

// ---- the feed task ----
function* feedTask(P, bowl, kind) {
  const { S, CAT_PX, log } = P;
  const rnd = P.V.random || Math.random;
  const apart = window.apart || null;
  log(`feed: ${kind} bowl`);
  if (!P.onFloor()) yield* P.comeDown('feed');
  if (!P.onFloor()) return;
  yield* P.toStand();
  yield* P.halt();

  const floor = S.scr.floor;
  const tb = P.bounds();
  const plan = B.bowlSpot({
    x: S.pos.x, face: S.face, fb: P.floorBounds(), tb, floor, CAT_PX, rimR: B.RIM_R * P.U, reach: bowl.RX,
    turnRun: bowl.turnRun, rnd,
    spot: (x, lo, hi) => (apart && apart.spot ? apart.spot(x, floor, lo, hi) : x),
    free: (x, m) => (apart && apart.free ? apart.free(x, floor, m) : true),
    others: ((apart && apart.live && apart.live()) || []).map((p) => p.rect),
  });
  if (plan.lost) log(`bowl: no spot clear of the pets on her stretch ${Math.round(plan.lost[0])}-${Math.round(plan.lost[1])}, the old spot`);
  else log(`bowl: spot ${Math.round(plan.spot)} (${plan.why})`);
  const gen = bowl.show(plan.spot, kind);
  log(`bowl: shown, ${kind}`);
  yield* P.once('Idle_3');

  // the walk-up
  const at = plan.spot;
  const RX = bowl.RX;
  const f = Math.sign(at - S.pos.x) || S.face;
  const approach = at - f * (RX + 0.45 * CAT_PX);
  const stance = at - f * RX;
  if (plan.turnSpot !== null) yield* P.walkTo(plan.turnSpot);
  else if (!B.inApproach(f, S.pos.x, approach, stance)) {
    yield* P.walkTo(approach, Math.abs(at - S.pos.x) > 3.3 * CAT_PX ? 'Trot_F_IP' : 'Walk_F_IP');
  }
  const x0 = S.pos.x;
  if (S.face !== f) yield* P.turnTo(f);
  yield* P.halt();
  if (plan.turnSpot !== null) bowl.turnRun = B.learnTurnRun(f * (S.pos.x - x0));

  // the shuffle
  const gap = () => B.feedGap(f, at, S.pos.x, RX);
  yield* settle(P);
  for (let i = 0; i < 8 && gap() > B.FEED_STOP; i++) {
    P.play('Walk_F_IP', 0.3);
    let t = 0;
    while (t < B.FEED_STEP && gap() > bowl.runOut + B.FEED_AIM) { yield; t += S.dt; }
    const g0 = gap();
    yield* P.halt();
    yield* settle(P);
    bowl.runOut = B.learnRunOut(bowl.runOut, g0 - gap());
    log(`feed: stands ${gap().toFixed(1)} pt short of the spot (step run-out now ${Math.round(bowl.runOut)} pt)`);
  }
  log(`feed: at the bowl, mouth offset ${Math.round(at - S.pos.x)} pt (target ${Math.round(f * RX)})`);

  // the meal
  const meal = B.mealPlan(rnd);
  const clip = kind === 'food' ? 'Eating' : 'Drinking';
  let ate = 0;
  for (let i = 0; i < meal.bouts.length; i++) {
    yield* P.once('EatDrink_start');
    P.play(clip, 0.3);
    let t = 0;
    while (t < meal.bouts[i]) {
      yield;
      t += S.dt;
      ate += S.dt;
      bowl.state.fill = Math.max(0, 1 - ate / meal.total);
    }
    yield* P.once('EatDrink_end');
    if (i < meal.rests.length) {
      P.play('Idle_1', 0.3);
      yield* P.wait(meal.rests[i].len);
      if (meal.rests[i].look) yield* P.once('Idle_3');
    }
  }
  bowl.state.fill = 0;
  log(`feed: ate ${ate.toFixed(1)} s in ${meal.bouts.length} bouts`);

  // the wash
  yield* P.turnTo(-f);
  yield* P.walkTo(S.pos.x - f * 0.7 * CAT_PX);
  yield* P.halt();
  yield* P.once('Lick');
  bowl.state.leave(1.2, 'done');
  while (bowl.state.shown && bowl.state.gen === gen) yield;
}

// Lets a walk's weight run out (at most 1 s), then a breath.
function* settle(P) {
  let t = 0;
  while (t < 1 && MOVERS.some((n) => P.clipWeight(n) > 0.02)) { yield; t += P.S.dt; }
  yield* P.wait(0.1);
}
