// The frame: one timed loop that runs the reflexes and the task, turns the body, advances the
// clips, moves the body on its planted paws, lays the pose layers and the carry over the clips,
// draws, and reports the body box to the stage.
import * as THREE from '../three.module.js';
import * as C from '../core/petcore.js';
import { frameSplit } from './framesplit.js';

const { LIFE_YAW, TILT, HOLD_UP } = C;
const CLAWS = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'];

export function installFrame(P) {
  const { V, S, tasks, model, holder, CAT_PX } = P;
  const log = (t) => P.log(t);
  const findPart = C.partFinder();
  const part = (n) => findPart(model, n);

  // ---- ground motion ----
  // Each paw's lowest height in each mover clip (holder space), measured once at start.
  let pawFloor = { floors: {}, overall: [0, 0, 0, 0] };
  function measurePawFloors() {
    const floors = {};
    const overall = [Infinity, Infinity, Infinity, Infinity];
    const parts = [];
    holder.position.set(0, 0, 0);
    holder.rotation.set(0, 0, 0);
    const inv = new THREE.Matrix4();
    for (const name of V.pawFloorClips || C.MOVERS) {
      const a = P.clipAction(name);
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
    log(V.pawFloorLine ? V.pawFloorLine(overall) : `paw floor ${parts.join('; ')}`);
    pawFloor = { floors, overall };
  }

  const prevPaws = [null, null, null, null];
  let pawsAtX = 0;  // S.pos.x the paws above were taken at
  // The claws in the holder's frame this frame: the level turn must not lift the lowest off its line.
  let clawsHeld = [];
  const UP = new THREE.Vector3();
  const V3 = new THREE.Vector3();
  const flat = new THREE.Euler(0, 0, 0, 'ZXY');
  const INV = new THREE.Matrix4();
  const floors = [0, 0, 0, 0];   // each paw's floor in the movers playing, this frame
  function levelRaise() {
    if (!clawsHeld.length) return 0;
    flat.set(holder.rotation.x, holder.rotation.y, 0, 'ZXY');
    let turned = Infinity;
    let level = Infinity;
    for (const p of clawsHeld) {
      turned = Math.min(turned, V3.copy(p).applyEuler(holder.rotation).y);
      level = Math.min(level, V3.copy(p).applyEuler(flat).y);
    }
    return level - turned;
  }
  // In the air the body is where the move or the fall puts it; on a surface it stands on the
  // surface's line, raised by the level turn's raise and by a strike's lift along its own up.
  function placeHolder(extraY = 0, lift = 0) {
    const climb = P.climb;
    const yaw = climb.yawFor(S.yaw);
    holder.rotation.set(TILT, yaw, P.layers.levelZ(yaw), 'ZXY');
    const air = S.pose === 'air';
    const y = air ? S.pos.y : P.groundY();
    holder.position.set(S.pos.x + S.ride.x, y + S.ride.y + HOLD_UP + extraY, 0);
    if (!air) holder.position.y += levelRaise();
    if (lift > 0) holder.position.addScaledVector(UP.set(0, 1, 0).applyEuler(holder.rotation), lift);
    climb.applyBody();
    holder.updateMatrixWorld(true);
  }
  function groundMotion() {
    const { layers, climb } = P;
    if (S.pose === 'air') {
      prevPaws.fill(null);
      clawsHeld = [];
      // off her line nothing is set down, and the cut along the line she sat on goes too: below
      // it, only her tail and what she wears were drawn (a collar in the air with no body)
      layers.stillFloor({ air: true });
      placeHolder();
      layers.pawPins({ on: false, free: true, dt: S.dt, down: null, yaw: climb.yawFor(S.yaw) });
      return;
    }
    // a move from outside the paws (an entry at a side, a window's ride) carries the last paws along
    if (S.pos.x !== pawsAtX) prevPaws.forEach((p) => { if (p) p.x += S.pos.x - pawsAtX; });
    placeHolder(layers.setDown);
    const lock = S.turning !== null || P.moverPlaying() || S.footHold;
    const grip = !lock && C.STRIKES.some((n) => P.clipWeight(n) > 0.05);
    const inv = INV.copy(holder.matrixWorld).invert();
    const pace = P.gaitPace();
    floors.fill(Infinity);
    for (const n of C.MOVERS) {
      const a = P.clipAction(n);
      const f = a && P.weightOf(a) > 0.05 && pawFloor.floors[a.getClip().name];
      if (f) for (let j = 0; j < 4; j++) floors[j] = Math.min(floors[j], f[j]);
    }
    for (let j = 0; j < 4; j++) if (!Number.isFinite(floors[j])) floors[j] = pawFloor.overall[j];
    const now = CLAWS.map((n, j) => {
      const b = part(n);
      if (!b) return null;
      const w = b.getWorldPosition(V3);
      const h = w.clone().applyMatrix4(inv);
      return { x: w.x - S.ride.x, y: h.y, z: h.z, j, h };
    });
    clawsHeld = now.filter(Boolean).map((p) => p.h);
    const step = C.pawStep({ now, prev: prevPaws, floors, lock, grip, pace, face: S.face, dt: S.dt, yaw: S.yaw });
    now.forEach((p, j) => { if (p) p.down = step.down[j]; });
    const nx = S.pos.x + step.dx;
    const mb = P.moveBounds();
    const cx = C.clampWidened(nx, S.pos.x, mb[0], mb[1]);
    const moved = cx - S.pos.x;
    S.pos.x = cx;
    S.pos.y = P.groundY();
    now.forEach((p, j) => { if (p) p.x += moved; prevPaws[j] = p; });
    pawsAtX = S.pos.x;
    const line = { dt: S.dt, air: false, carried: !!S.carry, groundY: P.groundY(), rideY: S.ride.y,
      moverWeight: Math.max(0, ...C.MOVERS.map(P.clipWeight)), turning: S.turning !== null, footHold: S.footHold,
      fastGait: ['Trot_F_IP', 'Run_F_IP'].some((n) => P.clipWeight(n) > 0.05),
      sitLieWeight: P.namedWeight(layers.isSitLie) };
    placeHolder(layers.setDown, step.lift);
    layers.pawPins({ on: layers.onLine(line), free: !!S.carry, dt: S.dt, down: now.map((p) => !!(p && p.down)), yaw: climb.yawFor(S.yaw) });
    placeHolder(layers.stillFloor(line), step.lift);
  }

  // The body box: where she is for spacing, her canvas's patch and the ways she plans (from her
  // bones, as her moves were measured against it). Her hit box, which the stage sees for clicks,
  // widens it to her drawn body.
  const BOX_PARTS = ['head', 'Spine_base', ...CLAWS, 'neck'];
  const boxV = new THREE.Vector3();
  function bodyBox() {
    let x0 = Infinity; let x1 = -Infinity; let y0 = Infinity; let y1 = -Infinity;
    const v = boxV;
    for (let i = 0; i <= BOX_PARTS.length; i++) {
      const b = i < BOX_PARTS.length ? part(BOX_PARTS[i]) : part('tail_03') || part('tail_02');
      if (!b) continue;
      b.getWorldPosition(v);
      x0 = Math.min(x0, v.x); x1 = Math.max(x1, v.x); y0 = Math.min(y0, v.y); y1 = Math.max(y1, v.y);
    }
    if (!Number.isFinite(x0)) { const p = holder.position; x0 = x1 = p.x; y0 = y1 = p.y; }
    return { x0: x0 - 0.12 * CAT_PX, x1: x1 + 0.12 * CAT_PX, y0: y0 - 0.05 * CAT_PX, y1: y1 + 0.2 * CAT_PX };
  }

  // Her drawn body reaches past the bones' box (the belly and flank as she lies, the tail's tip, the
  // ears, the nose): her meshes' own vertices, placed as they are drawn, widen a copy of it to hold
  // them, so a click anywhere on her lands in it. A mesh's box is that of its vertices, and the ones
  // that make it are the outermost of some bone's: per bone, the vertices farthest out along 26
  // directions (a few hundred a mesh, which cost little each frame) fall short of her outline by
  // about a point, a steady spread of as many by up to 16 (the panther's chest and nose). The margin
  // holds that, the box sent lagging her by a further 2 pt (below) and a loaded machine's late box;
  // the panther's fur, drawn out from her skin, adds its reach.
  const DIRS = [];
  for (let x = -1; x <= 1; x++) for (let y = -1; y <= 1; y++) for (let z = -1; z <= 1; z++) if (x || y || z) DIRS.push([x, y, z]);
  const SPREAD = 400;
  const outer = new WeakMap();
  // the vertices to place for a mesh: the outermost of each bone's, or a steady spread without skin
  function outermost(mesh) {
    let list = outer.get(mesh);
    if (list) return list;
    const g = mesh.geometry.attributes;
    const pos = g.position;
    const si = g.skinIndex;
    const sw = g.skinWeight;
    const best = new Map();
    if (si && sw) {
      for (let i = 0; i < pos.count; i++) {
        let bone = 0;
        let w = -1;
        for (let j = 0; j < si.itemSize; j++) if (sw.getComponent(i, j) > w) { w = sw.getComponent(i, j); bone = si.getComponent(i, j); }
        let row = best.get(bone);
        if (!row) { row = { far: new Float64Array(DIRS.length).fill(-Infinity), at: new Int32Array(DIRS.length) }; best.set(bone, row); }
        const x = pos.getX(i); const y = pos.getY(i); const z = pos.getZ(i);
        for (let k = 0; k < DIRS.length; k++) {
          const d = DIRS[k];
          const s = d[0] * x + d[1] * y + d[2] * z;
          if (s > row.far[k]) { row.far[k] = s; row.at[k] = i; }
        }
      }
    }
    const set = new Set();
    for (const row of best.values()) for (const i of row.at) set.add(i);
    if (!set.size) for (let i = 0, step = Math.max(1, Math.floor(pos.count / SPREAD)); i < pos.count; i += step) set.add(i);
    list = Int32Array.from([...set].sort((a, b) => a - b));
    outer.set(mesh, list);
    return list;
  }
  const spreadV = new THREE.Vector3();
  function drawnOver(bones) {
    const box = { ...bones };
    const fur = P.fur;
    for (const mesh of P.skinned || []) {
      const pos = mesh.geometry && mesh.geometry.attributes && mesh.geometry.attributes.position;
      if (!mesh.visible || !pos || !mesh.skeleton) continue;
      const m = 0.06 * CAT_PX + (fur && fur.mesh === mesh ? fur.reach() * mesh.matrixWorld.getMaxScaleOnAxis() : 0);
      for (const i of outermost(mesh)) {
        mesh.getVertexPosition(i, spreadV).applyMatrix4(mesh.matrixWorld);
        if (!Number.isFinite(spreadV.x) || !Number.isFinite(spreadV.y)) continue;
        box.x0 = Math.min(box.x0, spreadV.x - m); box.x1 = Math.max(box.x1, spreadV.x + m);
        box.y0 = Math.min(box.y0, spreadV.y - m); box.y1 = Math.max(box.y1, spreadV.y + m);
      }
    }
    return box;
  }

  // ---- the frame ----
  let last = 0;
  let errors = 0;
  let errorLogged = -1e9;
  const stats = { frames: 0, ms: 0, max: 0, slow: [], since: performance.now(), sinceN: 0, sinceMs: 0, sinceDrawn: 0, sinceDrawMs: 0 };
  const pace = C.makeFramePace();
  // tasks whose still moments may take the slow pace (a way up, the Hoop, a follow keep the full one)
  const RESTING_TASKS = ['life', 'cmd sleep', 'cmd sit'];
  let wasTurning = false;
  // moving: whenever her page does not pace her as resting (a walk, a turn, a climb, a jump, a
  // carry, any task but her life, sleep or sit)
  const split = frameSplit();
  // One frame; returns the ms until she wants the next (her pace, less what this one took).
  function step() {
    const began = performance.now();
    const drawnBefore = P.drawn;
    try { frameOnce(); } catch (e) {
      errors++;
      if (began - errorLogged > 5000) {
        errorLogged = began;
        log(`error in a frame (${errors} so far): ${e.message} ${String(e.stack || '').split('\n').slice(0, 2).join(' | ')}`);
      }
    }
    const took = performance.now() - began;
    split.frame(began, P.resting, P.drawn - drawnBefore);
    stats.frames++; stats.ms += took; stats.max = Math.max(stats.max, took);
    if (took > 150 && stats.slow.length < 50) stats.slow.push([S.clock.toFixed(2), Math.round(took), S.curName, tasks.label]);
    if (began - stats.since >= 60000) {
      const n = stats.frames - stats.sinceN;
      const drawn = P.drawn - stats.sinceDrawn;
      log(`frames: ${n} in ${((began - stats.since) / 1000).toFixed(0)} s, ${((stats.ms - stats.sinceMs) / Math.max(1, n)).toFixed(1)} ms each, ${drawn} drawn, ${((P.drawMs - stats.sinceDrawMs) / Math.max(1, drawn)).toFixed(1)} ms a render${split.line()}`);
      Object.assign(stats, { since: began, sinceN: stats.frames, sinceMs: stats.ms, sinceDrawn: P.drawn, sinceDrawMs: P.drawMs });
    }
    const fps = pace({ t: began / 1000, away: S.away, resting: P.resting, pxPerS: P.pxPerS });
    // a quick change where she rests (a rise, a lie-down, a flick) is over
    if (P.resting && fps < P.fps && P.fps === C.fullPace(S.away)) P.post('repaint', 1);
    P.fps = fps;
    return Math.max(1, 1000 / fps - took);
  }
  // her own loop, where no stage drives her frames (the bridge paces it by this name)
  function frame() {
    setTimeout(frame, step());
  }

  function frameOnce() {
    const { layers, climb, bowl } = P;
    const nowT = performance.now();
    S.dt = Math.min(0.1, Math.max(0, (nowT - last) / 1000));
    last = nowT;
    S.clock += S.dt;
    S.frameN++;
    bowl.dipOff();
    layers.takeOff();
    P.unshake();
    P.react();
    P.chillPost();
    if (S.started) P.homeGiveUpCheck();
    P.chillPauseTick();
    if (S.quiet && !['life', 'carried'].includes(tasks.label) && !S.locked && S.pose !== 'air' && !S.press.down && !S.carry) P.run(P.life(), 'life');
    P.pendingTick();
    const g = tasks.gen;
    if (tasks.step() && tasks.gen === g) P.run(P.life(), 'life');
    if (S.turning !== null) {
      const d = S.turning - S.yaw;
      const wt = Math.max(0.15, S.cur ? S.cur.getEffectiveWeight() : 1);
      S.yaw += Math.sign(d) * Math.min(Math.abs(d), P.TURN_RATE * S.dt * wt * layers.slack);
    } else {
      S.yaw += (S.face * LIFE_YAW - S.yaw) * Math.min(1, 6 * S.dt);
    }
    const k = 0.002 ** S.dt;
    S.ride.x *= k; S.ride.y *= k;
    P.fades(S.dt);
    P.mixer.update(S.dt);
    if (V.afterMixer) V.afterMixer(P);
    layers.scratchReach({ weight: P.heldWeight('Scratching'), dt: S.dt });
    layers.easeLevel(S.dt, S.cur ? [...S.cur.userData.names][0] : '');
    groundMotion();
    P.carryPose();
    if (V.frameHook) V.frameHook(P);
    const moving = S.turning !== null || P.moverPlaying();
    P.resting = !moving && RESTING_TASKS.includes(tasks.label) && !S.carry && !S.press.down && !S.locked && S.pose !== 'air';
    bowl.frame(S.dt);
    layers.lookAtUser({ clock: S.clock, dt: S.dt, moving, pose: S.pose, glance: S.glance, clip: P.playingName() });
    bowl.dipLift(S.dt);
    P.shakePose();
    layers.earSpring(S.dt);
    climb.afterFrame();
    holder.updateMatrixWorld(true);
    S.box = bodyBox();
    S.hitBox = drawnOver(S.box);
    P.draw();
    // A change where she stands (a turn, or below a quick change at rest) leaves copies of her ears
    // and tail on a transparent window until the window is painted anew (WebKitGTK 2.50); her
    // canvas stays put, so only she knows when it is over.
    const turning = S.turning !== null;
    if (wasTurning && !turning) P.post('repaint', 1);
    wasTurning = turning;
    // Her hit box goes out every tenth of a second, and at once when she is drawn past the last
    // one sent by more than its margin leaves spare: a press on what the window shows of her must
    // land in it.
    S.boxT -= S.dt;
    const h = S.hitBox;
    const sent = S.hitSent;
    const lag = 0.02 * CAT_PX;
    if (S.boxT <= 0 || !sent || h.x0 < sent[0] - lag || h.x1 > sent[1] + lag || h.y0 < sent[2] - lag || h.y1 > sent[3] + lag) {
      S.hitSent = [h.x0, h.x1, h.y0, h.y1];
      P.post('rect', S.hitSent);
    }
    if (S.boxT <= 0) {
      S.boxT = 0.1;
      const b = S.box;
      if (window.apart && window.apart.mine) window.apart.mine([b.x0, b.x1, b.y0, b.y1], S.pos.x, S.pos.y);
    }
  }

  // Starts the frames: the first frame's step counts from now. A stage that drives them takes her
  // step into its turns; else her own loop runs.
  function startFrames() {
    last = performance.now();
    const host = window.__deskHost;
    if (host && typeof host.drive === 'function' && host.drive(step)) return;
    frame();
  }

  Object.assign(P, { measurePawFloors, frameOnce, startFrames, stats });
}
