// The climb library: the clip guard every clip passes, the body groups between the holder and the
// model, key poses, the leg reach, the per-frame hook and the life of a move. The ways between the
// floor and window tops plug into `up` and `down`; a kind this file does not run only logs.
import * as THREE from '../three.module.js';
import { ease, arcTime, arcVy, SKIN, HF_PROF, HF_DT } from './flight.js';
import { HOUT } from './spring.js';
import { installLeaps } from './leaps.js';
import { installSpring } from './spring.js';
import { installJumpDown } from './jumpdown.js';

const KEY_POSES = [
  ['idle', 'Idle_1', 0], ['cling', 'JumpUp3_end_IP', 0.05], ['pullEnd', 'JumpUp3_end_IP', 'end'],
  ['brace', 'SharpenClaws_Vert', 1.2], ['pull08', 'JumpUp3_end_IP', 0.8],
];
const CLAWS = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'];
const LEGS = ['fL', 'fR', 'bL', 'bR'];
const JUMP_STATES = ['leap', 'jumpdown', 'over', 'front'];

export { ease };

// The climb object, filled in by the steps below over `inner`, the state they share (climbState).
export function installClimb(S) {
  const climb = {
    state: 'none', yaw: null, pitch: 0, sqz: 1, bounds: null, CAT_W: 0,
    runOk: null, noWay: false, clinging: false, gripHold: false, preLaunch: false, gap: null, tag: null, jd: null,
    pawHook: null, keyPoses: {}, pullShift: 0, hfProf: null,
    violations: [], jumpPlays: [], events: [], hops: [], lands: [], scales: [], airMax: 0,
  };
  const inner = climbState(S, climb);
  addClipRules(inner);
  addBody(inner);
  addReach(inner);
  addMoveLife(inner);
  addMeter(inner);

  // ---- the ways: Dodozir's leaps, springs and jumps ----
  climb.up = function* up(way) { S.log(`climb: ${way && way.kind} is off, wall climbing is off`); };
  climb.down = function* down(way) {
    if (S.support.kind !== 'win') return;
    S.log(`climb: ${way && way.kind} is off, wall climbing is off`);
  };
  installLeaps(climb, S);
  installSpring(climb, S);
  installJumpDown(climb, S);
  return climb;
}

// What the climb's steps share besides the climb object: the page `S`; the body groups between the
// holder and the model (`lean`, `squash`, `offset`, made by setup); the time in the air so far
// (`airRun`); the running move's frame step (`moveStep`); the bones the leg reach turned this frame
// with their clip rotations (`reachBefore`) and last frame's, put back when the clip left them
// (`reached`: bone -> {before, after}); and the small helpers every step uses.
function climbState(S, climb) {
  const inner = {
    S, climb, lean: null, squash: null, offset: null, airRun: 0, moveStep: null,
    reached: new Map(), reachBefore: new Map(),
  };
  inner.bone = (n) => S.model && S.model.getObjectByName(n);
  inner.keepList = (list, item) => { list.push(item); if (list.length > 500) list.shift(); };
  inner.label = () => (S.task && S.task.label) || '';
  return inner;
}

// ---- clip rules ----
function addClipRules(inner) {
  const { S, climb, keepList, label } = inner;
  climb.event = (k, fields = {}) => {
    const e = { k, t: Number(S.clock.toFixed(3)), ...fields };
    keepList(climb.events, e);
    S.log(`climb: ${k} ${JSON.stringify(fields)}`);
  };
  climb.runClip = (name) => /^(Run|RunFast|JumpRun)/.test(name);
  climb.jumpAllowed = (name) => !name.startsWith('Jump') || JUMP_STATES.includes(climb.state);
  climb.guard = (name) => {
    if (climb.runClip(name)) {
      if (!(climb.runOk && climb.runOk()) || name.startsWith('JumpRun')) {
        keepList(climb.violations, { clip: name, state: climb.state, task: label(), t: S.clock });
        S.log(`guard: refused ${name}, no running`);
        return false;
      }
    }
    if (climb.jumpAllowed(name)) {
      if (name.startsWith('Jump')) keepList(climb.jumpPlays, { clip: name, state: climb.state, t: S.clock });
      return true;
    }
    keepList(climb.violations, { clip: name, state: climb.state, task: label(), t: S.clock });
    S.log(`guard: refused ${name} outside a climb jump (state ${climb.state}, task ${label()})`);
    return false;
  };
  climb.fallClips = () => (climb.jumpAllowed('JumpAir_high_F') ? ['JumpAir_high_F', 'JumpLand'] : ['CrouchIdle_loop_1', 'CrouchIdle_end']);
}

// ---- the body ----
function addBody(inner) {
  const { S, climb, bone } = inner;
  const clawWorld = () => CLAWS.map((n) => { const b = bone(n); return b ? b.getWorldPosition(new THREE.Vector3()) : null; });
  climb.clawsNow = clawWorld;

  climb.samplePose = (clip, t) => {
    const act = S.act(clip);
    if (!act) return null;
    S.mixer.stopAllAction();
    act.reset(); act.setEffectiveWeight(1); act.setEffectiveTimeScale(1); act.play();
    act.time = t === 'end' ? act.getClip().duration : t;
    S.mixer.update(0);
    S.holder.updateMatrixWorld(true);
    const bones = {};
    S.model.traverse((o) => { if (o.isBone && !/tail/i.test(o.name)) bones[o.name] = o.getWorldPosition(new THREE.Vector3()); });
    const pose = { claws: clawWorld(), bones, head: bones.head || null, spine: bones.Spine_base || null };
    act.stop();
    return pose;
  };

  climb.proj = (p, f, q) => {
    const v = new THREE.Vector3(p.x, p.y, p.z).applyEuler(new THREE.Euler(q, 0, 0));
    return v.applyEuler(new THREE.Euler(S.TILT, f * S.LIFE_YAW, S.levelZ(f * S.LIFE_YAW), 'ZXY'));
  };

  // The air clips' height profiles on this model: the highest bone over the feet by HF_DT of flight,
  // each bin the most of itself and its neighbours, so the ceiling keeps her drawn body on screen.
  // Drawn as in a flight: turned to either side at the life yaw.
  const measureProfiles = () => {
    const out = {};
    const h = S.holder;
    const pos = h.position.clone();
    const rot = h.rotation.clone();
    h.position.set(0, S.holdUp || 0, 0);
    for (const [clip, table] of Object.entries(HF_PROF)) {
      const act = S.act(clip);
      if (!act) continue;
      const dur = act.getClip().duration;
      const raw = [];
      for (let i = 0; i < table.length; i++) {
        let hi = -Infinity;
        for (const f of [1, -1]) {
          h.rotation.set(S.TILT, f * S.LIFE_YAW, S.levelZ(f * S.LIFE_YAW), 'ZXY');
          const p = climb.samplePose(clip, Math.min(dur, i * HF_DT));
          if (p) hi = Math.max(hi, ...Object.values(p.bones).map((b) => b.y));
        }
        if (!Number.isFinite(hi)) break;
        raw.push(hi);
      }
      if (raw.length) out[clip] = raw.map((_, i) => Math.max(...raw.slice(Math.max(0, i - 1), i + 2)));
    }
    h.position.copy(pos);
    h.rotation.copy(rot);
    h.updateMatrixWorld(true);
    return Object.keys(out).length ? out : null;
  };

  climb.setup = () => {
    const model = S.model;
    const holder = S.holder;
    inner.lean = new THREE.Group(); inner.lean.name = 'lean';
    inner.squash = new THREE.Group(); inner.squash.name = 'squash';
    inner.offset = new THREE.Group(); inner.offset.name = 'offset';
    holder.remove(model);
    holder.add(inner.lean); inner.lean.add(inner.squash); inner.squash.add(inner.offset); inner.offset.add(model);
    for (const [key, clip, t] of KEY_POSES) {
      const p = climb.samplePose(clip, t);
      if (p) climb.keyPoses[key] = p;
    }
    climb.hfProf = measureProfiles();
    const idle = S.act('Idle_1');
    if (idle) { idle.reset(); idle.setEffectiveWeight(1); idle.play(); S.mixer.update(0); }
    const mean = (ps) => {
      const ok = (ps || []).filter(Boolean);
      if (!ok.length) return null;
      return ok.reduce((a, p) => a.add(p), new THREE.Vector3()).multiplyScalar(1 / ok.length);
    };
    const K = climb.keyPoses;
    const P = mean(K.cling && K.cling.claws) || new THREE.Vector3();
    inner.squash.position.copy(P);
    inner.offset.position.copy(P).multiplyScalar(-1);
    if (K.pullEnd && K.idle) {
      const z = (ps) => { const m = mean(ps); return m ? m.z : 0; };
      climb.pullShift = z(K.pullEnd.claws) - z(K.idle.claws);
    }
    if (K.idle) {
      const pts = [K.idle.head, K.idle.spine, ...K.idle.claws].filter(Boolean).map((p) => climb.proj(p, 1, 0).x);
      climb.CAT_W = pts.length ? Math.max(...pts) - Math.min(...pts) + 0.24 * S.CAT_PX : 0;
    }
    const brace = K.brace ? [mean(K.brace.claws.slice(0, 2)), mean(K.brace.claws.slice(2))] : [null, null];
    const pt = (v) => (v ? `(${Math.round(v.x)},${Math.round(v.y)},${Math.round(v.z)})` : '(none)');
    S.log(`climb setup: CAT_W ${climb.CAT_W.toFixed(1)} pt, cling paw plane z ${P.z.toFixed(1)} y ${P.y.toFixed(1)}, ` +
      `pull-up end shift ${climb.pullShift.toFixed(1)} pt, brace front ${pt(brace[0])} back ${pt(brace[1])}`);
  };

  climb.applyBody = () => {
    if (!inner.lean) return;
    inner.lean.rotation.x = climb.pitch;
    inner.squash.scale.set(1 + (1 - climb.sqz) * 0.5, 1, climb.sqz);
  };
  climb.yawFor = (y) => (climb.yaw !== null ? climb.yaw : y);
}

// ---- the leg reach ----
function addReach(inner) {
  const { climb, bone } = inner;
  // Cyclic descent: each bone of the chain, nearest the tip first, turned (at most 0.3 rad a pass)
  // to point the tip at T, until the tip is within `tol`. Answers the tip's distance from T.
  const tipW = new THREE.Vector3();
  const tipP = new THREE.Vector3();
  const tgtP = new THREE.Vector3();
  const inv = new THREE.Matrix4();
  const q = new THREE.Quaternion();
  const keep = (chain) => { for (const b of chain) if (!inner.reachBefore.has(b)) inner.reachBefore.set(b, b.quaternion.clone()); };
  const ccd = (tipB, chain, T, tol, rounds = 30) => {
    for (let it = 0; it < rounds; it++) {
      tipB.getWorldPosition(tipW);
      if (it > 0 && tipW.distanceTo(T) < tol) break;
      for (const b of chain) {
        b.updateWorldMatrix(true, false);
        inv.copy(b.parent.matrixWorld).invert();
        tipB.getWorldPosition(tipP).applyMatrix4(inv).sub(b.position);
        tgtP.copy(T).applyMatrix4(inv).sub(b.position);
        if (tipP.lengthSq() < 1e-14 || tgtP.lengthSq() < 1e-14) continue;
        tipP.normalize(); tgtP.normalize();
        const ang = Math.acos(Math.min(1, Math.max(-1, tipP.dot(tgtP))));
        if (ang < 1e-4) continue;
        q.setFromUnitVectors(tipP, tgtP);
        q.slerp(new THREE.Quaternion(), 1 - Math.min(1, 0.3 / ang));
        b.quaternion.premultiply(q);
        b.updateWorldMatrix(false, true);
      }
    }
    return tipB.getWorldPosition(tipW).distanceTo(T);
  };
  // bones a layer turns by hand, given back to the clip next frame as the reach's are
  climb.keepBones = (bones) => keep(bones.filter(Boolean));
  climb.pawReach = (i, T, tip, bones) => {
    const leg = LEGS[i];
    const tipB = tip || bone(`claw_${leg}`);
    const chain = (bones || [`foot_${leg}`, `leg_${leg}`, `hip_${leg}`].map(bone)).filter(Boolean);
    if (!tipB || !chain.length) return Infinity;
    keep(chain);
    return ccd(tipB, chain, T, 0.15);
  };

  // A paw put on a face ahead of a pet facing f (the face's line is T's x): the foot's joint
  // first, HOUT of the foot's length out from the face and the rest along it (a hind foot hangs
  // down the face, a front paw points up it), then the claw on its spot. Warm: also tried from
  // last frame's answer for this leg, the better kept. A knee or elbow more than SKIN + 2 into
  // the window turns the leg about its hip-to-ankle line by the least angle that brings it out.
  // Answers how far the claw stays from its spot.
  const lastLeg = new Map();
  const axis = new THREE.Vector3();
  const leg3 = (i) => ['hip', 'leg', 'foot', 'claw'].map((n) => bone(`${n}_${LEGS[i]}`));
  climb.placeLeg = (i, T, f, warm = false) => {
    const [hipB, kneeB, footB, clawB] = leg3(i);
    if (!hipB || !kneeB || !footB || !clawB) return climb.pawReach(i, T);
    const chain = [footB, kneeB, hipB];
    keep(chain);
    const pose = () => chain.map((b) => b.quaternion.clone());
    const set = (qs) => { chain.forEach((b, k) => b.quaternion.copy(qs[k])); hipB.updateWorldMatrix(true, true); };
    const clawOn = () => {
      const m = ccd(clawB, [footB], T, 0.3, 8);
      return m < 0.3 ? m : ccd(clawB, chain, T, 0.3);
    };
    const solve = () => {
      const fl = footB.getWorldPosition(tipW).distanceTo(clawB.getWorldPosition(tipP));
      const along = Math.sqrt(1 - HOUT * HOUT) * fl * (i >= 2 ? 1 : -1);
      ccd(footB, [kneeB, hipB], new THREE.Vector3(T.x - f * HOUT * fl, T.y + along, T.z), 0.3);
      return clawOn();
    };
    let miss = solve();
    const last = warm && lastLeg.get(i);
    if (last) {
      const cold = pose();
      set(last);
      const m = solve();
      if (m < miss) miss = m; else set(cold);
    }
    const into = () => f * (kneeB.getWorldPosition(tipW).x - T.x) > SKIN + 2;
    if (into()) {
      const base = pose();
      const hip = hipB.getWorldPosition(new THREE.Vector3());
      axis.copy(footB.getWorldPosition(tipP)).sub(hip).normalize();
      let out = false;
      for (let a = 0.06; a <= 1.5 + 1e-9 && !out; a += 0.06) {
        for (const s of [1, -1]) {
          set(base);
          const ax = axis.clone().transformDirection(inv.copy(hipB.parent.matrixWorld).invert());
          hipB.quaternion.premultiply(q.setFromAxisAngle(ax, s * a));
          hipB.updateWorldMatrix(false, true);
          if (!into()) { out = true; break; }
        }
      }
      if (out) miss = clawOn(); else set(base);
    }
    if (warm) lastLeg.set(i, pose());
    return miss;
  };
  climb.placeLeg.forget = () => lastLeg.clear();

  // A leg's hip and claw in the world, its length along its bones and how straight it is (1: at
  // full stretch).
  climb.legOf = (i) => {
    const leg = LEGS[i];
    const chain = [`hip_${leg}`, `leg_${leg}`, `foot_${leg}`, `claw_${leg}`].map(bone);
    if (chain.some((b) => !b)) return null;
    const ps = chain.map((b) => b.getWorldPosition(new THREE.Vector3()));
    let len = 0;
    for (let k = 1; k < ps.length; k++) len += ps[k].distanceTo(ps[k - 1]);
    return { hip: ps[0], claw: ps.at(-1), len, stretch: len > 0 ? ps[0].distanceTo(ps.at(-1)) / len : 0 };
  };
}

// ---- the frame hook and a move's life ----
function addMoveLife(inner) {
  const { S, climb, keepList } = inner;
  climb.afterFrame = () => {
    if (S.pose === 'air' && !climb.clinging) {
      inner.airRun += S.dt;
      climb.airMax = Math.max(climb.airMax, inner.airRun);
    } else inner.airRun = 0;
    for (const [b, r] of inner.reached) if (b.quaternion.equals(r.after)) b.quaternion.copy(r.before);
    inner.reached = new Map();
    if (inner.moveStep) inner.moveStep();
    if (climb.pawHook) climb.pawHook();
    for (const [b, before] of inner.reachBefore) inner.reached.set(b, { before, after: b.quaternion.clone() });
    inner.reachBefore = new Map();
  };

  // ---- a move's life ----
  climb.begin = (way, state, tag, fields) => {
    climb.state = state; climb.gap = way; climb.tag = tag || null;
    S.locked = true; climb.preLaunch = true;
    S.post('poll', true);
    climb.event('start', fields || { kind: way && way.kind, id: way ? way.id : null });
  };
  climb.setStep = (fn) => { inner.moveStep = fn; };
  climb.keep = keepList;
  // Moves the drawn body with the pet, so a frame step can read the claws where they now are.
  climb.moveBy = (dx, dy) => {
    S.pos.x += dx; S.pos.y += dy;
    S.holder.position.x += dx; S.holder.position.y += dy;
    S.holder.updateMatrixWorld(true);
  };
  // The walk to a move's take-off spot, confined to the span there, then the turn to dir. With a
  // reason given, stopping more than 25 points short ends the move with it and answers false.
  climb.walkToTakeOff = function* walkToTakeOff(ox, dir, why = null) {
    yield* S.toStand();
    climb.bounds = [Math.min(S.pos.x, ox) - 5, Math.max(S.pos.x, ox) + 5];
    yield* S.walkTo(ox, 'Walk_F_IP');
    if (why && Math.abs(S.pos.x - ox) > 25) {
      climb.event('abort', { why, at: [Math.round(S.pos.x), Math.round(S.pos.y)], ox: Math.round(ox), before: 'take-off' });
      climb.end(why);
      return false;
    }
    yield* S.turnTo(dir);
    yield* S.halt();
    climb.bounds = null;
    return true;
  };
  climb.end = (why) => {
    if (climb.state === 'over' && S.apart) S.apart.release();
    climb.state = 'none';
    climb.clinging = false; climb.gripHold = false; climb.tag = null; climb.jd = null;
    for (const n of ['SharpenClaws_Vert', 'JumpUp3_end_IP']) { const a = S.act(n); if (a) a.paused = false; }
    climb.yaw = null; climb.pitch = 0; climb.sqz = 1; climb.bounds = null; climb.gap = null; inner.moveStep = null;
    S.locked = false; climb.preLaunch = false;
    S.post('poll', S.support.kind === 'win');
    climb.event('end', { why });
  };
  // The tucked fall out of a move that failed in the air.
  climb.abort = function* abort(reason) {
    inner.moveStep = null; climb.clinging = false; climb.sqz = 1;
    const p0 = climb.pitch;
    const y0 = climb.yaw;
    const yEnd = S.face * S.LIFE_YAW;
    const fall = S.drop(0.25 * S.U);
    let t = 0;
    for (;;) {
      const k = Math.min(1, t / 0.25);
      climb.pitch = p0 * (1 - ease(k));
      if (y0 !== null) climb.yaw = k >= 1 ? null : y0 + (yEnd - y0) * ease(k);
      const r = fall.next();
      if (r.done) break;
      yield;
      t += S.dt;
    }
    climb.pitch = 0;
    climb.end(`dropped: ${reason}`);
    yield* S.once('Idle_3', 0.3);
  };
  climb.cleanup = () => {
    if (climb.state !== 'none') climb.end('replaced');
    else if (climb.yaw !== null || climb.pitch !== 0 || climb.sqz !== 1) {
      climb.yaw = null; climb.pitch = 0; climb.sqz = 1;
    }
  };

  // The watched run of a move: before each step the way's check; a reason before take-off ends the
  // move cleanly, one in the air or on a wall drops the pet, one after landing is too late to matter.
  climb.watch = function* watch(gen, check) {
    for (;;) {
      if (climb.state === 'none') return false;
      const why = check ? check() : null;
      if (why) {
        if (climb.preLaunch) {
          climb.event('abort', { why, before: 'take-off' });
          climb.end(`gone before take-off: ${why}`);
          return false;
        }
        if (S.pose === 'air' || climb.clinging) {
          climb.event('abort', { why, at: [Math.round(S.pos.x), Math.round(S.pos.y)] });
          yield* climb.abort(why);
          return false;
        }
      }
      if (gen.next().done) return true;
      yield;
    }
  };
  // fn(k) each frame for T seconds, k = min(1, t / T), and once more with k = 1.
  climb.timed = function* timed(T, fn) {
    let t = 0;
    while (t < T) { fn(Math.min(1, t / T)); yield; t += S.dt; }
    fn(1);
  };
  // The ballistic arc to (x1, y1), exactly there at its end.
  climb.arc = function* arc({ x0 = S.pos.x, y0 = S.pos.y, x1, y1, T, clip, fade = 0.1, f0 = S.face, f1, each }) {
    const dy = y1 - y0;
    const time = T || arcTime(dy, S.G);
    const vy = arcVy(dy, time, S.G);
    const fEnd = f1 || Math.sign(x1 - x0) || S.face;
    S.face = fEnd;
    S.pose = 'air';
    if (clip) S.play(clip, fade);
    const ya = f0 * S.LIFE_YAW;
    const yb = fEnd * S.LIFE_YAW;
    let t = 0;
    for (;;) {
      t = Math.min(time, t + S.dt);
      climb.yaw = ya + (yb - ya) * ease(t / 0.18);
      if (t >= time) break;
      S.pos.x = x0 + ((x1 - x0) * t) / time;
      S.pos.y = y0 + vy * t - (S.G * t * t) / 2;
      if (each) each(t);
      yield;
    }
    S.pos.x = x1;
    S.pos.y = y1;
    climb.yaw = yb;
    return { T: time, air: t, apex: (vy > 0 ? (vy * vy) / (2 * S.G) : 0), x0, y0, vy };
  };
}

function addMeter(inner) {
  const { S, climb } = inner;
  // The flight meter: for the events only. Every skin bone, each frame: how deep it went into a
  // window it entered from outside, the highest it got, the largest one-frame pop.
  climb.meter = (skip = null) => {
    const bones = [];
    if (S.model) S.model.traverse((o) => { if (o.isBone && !/tail/i.test(o.name) && !/^(root|helper)/i.test(o.name)) bones.push(o); });
    const wins = (S.wins() || []).filter((w) => w.id !== skip);
    let first = null;
    let prev = null;
    let prevD = null;
    const m = { depth: 0, top: -Infinity, pop: 0, n: 0 };
    const v = new THREE.Vector3();
    const inside = (p, w) => p.x > w.x0 + SKIN && p.x < w.x1 - SKIN && p.y < w.top - SKIN && p.y >= w.bottom;
    m.sample = () => {
      const ps = bones.map((b) => { b.getWorldPosition(v); return { x: v.x, y: v.y }; });
      if (!first) first = ps.map((p) => wins.map((w) => inside(p, w) || inside({ x: p.x, y: p.y + 1 }, w)));
      ps.forEach((p, i) => {
        m.top = Math.max(m.top, p.y);
        wins.forEach((w, j) => {
          if (first[i][j] || !inside(p, w)) return;
          m.depth = Math.max(m.depth, Math.min(p.x - w.x0 - SKIN, w.x1 - SKIN - p.x, w.top - SKIN - p.y));
        });
      });
      const d = prev ? ps.map((p, i) => Math.hypot(p.x - prev[i].x, p.y - prev[i].y)) : null;
      if (d && prevD) d.forEach((x, i) => { m.pop = Math.max(m.pop, x - prevD[i]); });
      prev = ps; prevD = d; m.n++;
    };
    m.figures = () => ({ deepest: Number(m.depth.toFixed(1)), highest: Number((Number.isFinite(m.top) ? m.top : 0).toFixed(1)),
      popMax: Number(m.pop.toFixed(1)) });
    return m;
  };
}
