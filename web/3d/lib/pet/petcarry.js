// The user's hand: a press on the pet is a click or a pick-up; the carry lifts her under the
// front legs, holds her swinging in the hand, drops her when let go, lands her on what is under
// her and lets her shake it off. The carried and shaken poses are laid over the clips each frame
// and taken off before the next.
import * as THREE from '../three.module.js';
import * as C from '../core/petcore.js';

const { LIFE_YAW, TILT, G, clamp, smoothstep } = C;
const CLAWS = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'];
const LEG_BONES = ['fL', 'fR', 'bL', 'bR'].flatMap((l) => [`hip_${l}`, `leg_${l}`, `foot_${l}`, `claw_${l}`]);
const CARRY_BONES = [...LEG_BONES, 'spine_04', 'head', 'neck', 'tail_01', 'tail_02'];
const CARRY_MAYBE = ['tail_03', 'tail_04', 'tail_05', 'ear_1L', 'ear_1R'];
// The neck held upright, a little toward the viewer: turned up from the body that hangs nose up,
// it lay back and her chin, turned to the viewer, folded onto her throat (and her collar).
const NECK_UP = new THREE.Vector3(0, 1, 0.15);

export function installCarry(P) {
  const { V, S, tasks, model, holder, CAT_PX, EDGE } = P;
  const log = (t) => P.log(t);
  const layers = () => P.layers;

  // ---- the press ----
  function endPress() {
    const pr = S.press;
    if (!pr.down) return;
    P.post('grab', false);
    pr.down = false;
    // after a pick-up the carry sees the button up; a press that could not lift is no click
    if (pr.drag) { if (S.carry) log('pick up: let go'); } else P.clickCat();
  }
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.ctrlKey) return;
    const x = e.clientX;
    const y = S.scr.h - e.clientY;
    Object.assign(S.press, { down: true, drag: false, x, y, x0: x, y0: y, t0: S.clock });
    P.post('grab', true);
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
  // The host saw no button held (`catLetGo`).
  function letGo() {
    if (!S.press.down) return;
    log('pick up: the host saw no button held, let go');
    endPress();
  }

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
    P.run(carried(c), 'carried');
    c.task = tasks.gen;
    S.locked = true; S.footHold = false; S.turning = null; S.ride = { x: 0, y: 0 };
    P.setPose('air');
    S.support = { kind: 'floor' };
    P.post('poll', false);
  }
  function* carried(c) {
    log('pick up: lifted under the front legs');
    P.play('Idle_1', 0.25);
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
    const [air, land] = P.climb.fallClips();
    [c.fvx, c.fvy] = C.releaseVelocity(lvx, c.vy, CAT_PX);
    log(`pick up: dropped from ${Math.round(c.px)},${Math.round(c.py)} (lowest paw ${Math.round(c.low)}), hand ${Math.round(c.vx)},${Math.round(c.vy)} pt/s`);
    P.play(air, 0.2);
    c.mode = 'fall';
    const y0 = c.low;
    c.yaw0 = S.face * LIFE_YAW;
    for (;;) {
      c.surf = C.surfaceUnder(P.segs(), S.pos.x, c.low, S.scr, CAT_PX);
      c.floorY = c.surf.top + 2;
      c.fvy -= G * S.dt;
      c.px += c.fvx * S.dt; c.py += c.fvy * S.dt;
      c.fvx *= 0.4 ** S.dt;
      c.h = Math.max(0, c.h - S.dt / C.RIGHT_T);
      c.a *= 0.01 ** S.dt; c.w = 0;
      c.fallT += S.dt;
      yield;
      if (c.clamped) { c.fvy = Math.max(0, c.fvy); c.fvx *= 0.5; }
      const again = C.surfaceUnder(P.segs(), S.pos.x, c.low, S.scr, CAT_PX);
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
    P.setPose('stand');
    if (s.kind === 'win') {
      const w = P.winById(s.id);
      S.support = { kind: 'win', id: s.id, x0: w ? w.x0 : 0, top: s.top };
      S.ledgeSince = S.clock;
      P.post('poll', true);
    } else S.support = { kind: 'floor' };
    log(`pick up: landed on ${s.kind === 'win' ? `window ${s.id} (${s.app || ''})` : 'the floor'} at ${Math.round(S.pos.x)},${Math.round(S.pos.y)}, fell ${Math.round(y0 - S.pos.y)} pt`);
    yield* P.once(land, 0.1);
    P.play('Idle_1', 0.25);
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
    holder.rotation.set(TILT, yaw, layers().levelZ(yaw), 'ZXY');
    qTmp.setFromAxisAngle(new THREE.Vector3(1, 0, 0), -C.HANG * hs);
    holder.quaternion.multiply(qTmp);
    qTmp.setFromAxisAngle(new THREE.Vector3(0, 0, 1), c.a * hs);
    holder.quaternion.premultiply(qTmp);
    const piv = carry.pivot.clone().applyQuaternion(holder.quaternion);
    holder.position.set(c.px - piv.x, c.py - piv.y, 0);
    holder.updateMatrixWorld(true);
    c.look = C.headLookStep(c.look, { clock: S.clock, dt: S.dt, hvx: c.vx, hvy: c.vy, rnd: P.rnd });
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
  const lowestClaw = () => {
    let lo = Infinity;
    const v = new THREE.Vector3();
    for (const n of CLAWS) { const b = model.getObjectByName(n); if (b) lo = Math.min(lo, b.getWorldPosition(v).y); }
    return Number.isFinite(lo) ? lo : holder.position.y;
  };

  // Held: hind legs and tail hang under gravity, lagging the swing; front legs reach forward
  // under the belly; the neck stands up and the head looks round. Each bone is put back before the
  // next frame's clip.
  const shaken = new Map();
  const unshake = () => { for (const [b, q] of shaken) b.quaternion.copy(q); shaken.clear(); };
  const vA = new THREE.Vector3();
  const vB = new THREE.Vector3();
  const NONE = new THREE.Quaternion();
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
  function heldHead(c, hs, yaw) {
    const neck = model.getObjectByName('neck');
    const head = model.getObjectByName('head');
    aimBone(neck, NECK_UP, hs);
    const fwd = layers().look.headFwd;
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
    heldHead(c, hs, yaw);
  }
  // The shake-off; a carry replaced during it takes it off with it.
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
      const ax = layers().look.headFwd || new THREE.Vector3(0, 0, 1);
      b.quaternion.multiply(new THREE.Quaternion().setFromAxisAngle(ax, ang));
    };
    turn(neck, 0.18 * Math.sin(ph) * env);
    turn(head, 0.3 * Math.sin(ph) * env);
    if (V.earFlop) for (const n of ['ear_1L', 'ear_1R']) turn(model.getObjectByName(n), 0.35 * Math.sin(ph - 1.2) * env);
  }

  Object.assign(P, { letGo, carrySetup, pickUp, carryPose, shakePose, unshake });
}
