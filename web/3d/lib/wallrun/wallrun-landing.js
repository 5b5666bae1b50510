// The horse landing on the floor, and any pet landing off a low top, where its pack's clips lack
// the landing: the body line aimed nose down and the shoulders propped over a soft floor, the head
// held over the floor, the forelegs reaching for the floor one after the other on opened knees and
// the hind legs following. Reads the rig (wallrun-rig.js), K.body (shoulders, body line standing),
// m.air, m.hand, m.phase; turns the drawn body by climb.pitch and S.holder, leaving the motion's own
// lean as it was; sets m.pawsDown (the touch), m.headHeld and m.hooves.
import * as THREE from '../three.module.js';
import { clamp, smooth, softFloor, LEG_BONES } from './wallrun-math.js';

export function makeLanding(R) {
  const { K, S, climb, pet, st, bone, groundOf } = R;
  // The horse's shoulders as it lands on the floor: held over a soft floor at `prop` of their
  // standing height, braked so they come down to it evenly; where the pose puts them lower the
  // body is turned nose up about the pelvis (secant steps on the lean, the closest kept).
  let propHeld = null;
  const foreTop = () => {
    const a = bone('hip_fL');
    const b = bone('hip_fR');
    return a && b ? (a.getWorldPosition(new THREE.Vector3()).y + b.getWorldPosition(new THREE.Vector3()).y) / 2 : null;
  };
  const lean = (q, P) => {
    climb.pitch = q;
    climb.applyBody();
    S.holder.updateMatrixWorld(true);
    const now = bone('Spine_base').getWorldPosition(new THREE.Vector3());
    S.holder.position.x += P.x - now.x;
    S.holder.position.y += P.y - now.y;
    S.holder.updateMatrixWorld(true);
  };
  // The body line (pelvis to shoulders) nose down from its standing angle, as drawn.
  const noseDownNow = (f) => {
    const a = bone('Spine_base').getWorldPosition(new THREE.Vector3());
    const y = foreTop();
    const fl = bone('hip_fL').getWorldPosition(new THREE.Vector3());
    const fr = bone('hip_fR').getWorldPosition(new THREE.Vector3());
    return K.body.lineStand - Math.atan2(y - a.y, f * ((fl.x + fr.x) / 2 - a.x));
  };
  // One secant step on the lean toward a goal of g(q) = 0, from a trial step; the closest kept.
  const secant = (q0, g0, trial, g, steps) => {
    let [qa, ga] = [q0, g0];
    let qb = q0 + trial;
    let gb = g(qb);
    let best = Math.abs(ga) <= Math.abs(gb) ? [qa, ga] : [qb, gb];
    for (let k = 0; k < steps && Math.abs(gb - ga) > 1e-6; k++) {
      const qc = clamp(qb - (gb * (qb - qa)) / (gb - ga), q0 - 0.8, q0 + 0.8);
      const gc = g(qc);
      if (Math.abs(gc) < Math.abs(best[1])) best = [qc, gc];
      [qa, ga, qb, gb] = [qb, gb, qc, gc];
    }
    return best[0];
  };
  // The horse landing on the floor: the body line steered to `aim` nose down by the touch, then to
  // `aimEnd` over the landing's level time (never more than `aimUp` nose up, turning at most
  // `aimRate`); then the shoulders held over a soft floor at `prop` of their standing height,
  // braked so they come down to it evenly, the body turned nose up about the pelvis where the pose
  // puts them lower. Both weigh less as the landing hands the body back to the clip.
  let aimNow = null;
  function landAids(m) {
    const up = K.body.shoulderUp;
    const pelvis = bone('Spine_base');
    if (!(up > 0) || foreTop() === null || !pelvis || !S.holder || K.body.lineStand === null) return;
    const f = S.face || 1;
    const dt = S.dt || 1 / 30;
    const q0 = climb.pitch;
    const P = pelvis.getWorldPosition(new THREE.Vector3());
    let q = q0;
    // the body line
    const nd = noseDownNow(f);
    if (aimNow === null) aimNow = { v: nd, from: nd, touchT: null };
    let goal;
    if (m.phase === 'flight') {
      const a = m.air;
      const u = a && a.T > 0 ? clamp((S.clock - a.t0) / a.T, 0, 1) : 1;
      goal = aimNow.from + (st('aim') - aimNow.from) * u;
    } else {
      if (aimNow.touchT === null) { aimNow.touchT = S.clock; aimNow.atTouch = aimNow.v; }
      const u = clamp((S.clock - aimNow.touchT) / (st('level') * (K.slow || 1)), 0, 1);
      goal = aimNow.atTouch + (st('aimEnd') - aimNow.atTouch) * u;
    }
    goal = Math.max(-st('aimUp'), goal);
    const most = st('aimRate') * dt;
    aimNow.v += clamp(goal - aimNow.v, -most, most);
    const want = aimNow.v;
    q = secant(q0, nd - want, want - nd, (x) => { lean(x, P); return noseDownNow(f) - want; }, 1);
    lean(q, P);
    // the shoulders
    const y = foreTop();
    const F = S.scr.floor + st('prop') * up;
    const soft = softFloor(y, F, st('propSoft') * up);
    const brake = st('propBrake') * pet.height;
    // the brake holds from the touch on: braking a whole fall would turn the body nose up long
    // before a hoof is down
    const flying = m.phase === 'flight';
    const held = propHeld === null || flying ? soft : Math.max(soft, propHeld - Math.sqrt(2 * brake * Math.max(0, propHeld - F)) * dt);
    propHeld = held;
    if (flying && held - y > st('propSoft') * up) m.pawsDown = true;
    // nose up is the lean's negative way
    if (y < held - 0.05) q = secant(q, y - held, -st('propStep'), (z) => { lean(z, P); return foreTop() - held; }, 3);
    // handed back to the clip over the landing's merge
    const k = 1 - clamp(m.hand || 0, 0, 1);
    lean(q0 + (q - q0) * k, P);
    // the motion's own lean stays what it set; only the drawn body is turned
    climb.pitch = q0;
  }

  // After a leap off a low top: the head held `headUp` heights over the floor (softly, as the
  // shoulders are for the prop) by turning the body nose up about the pelvis, let go as the run
  // takes the pet back.
  const headY = () => { const b = bone('head'); return b ? b.getWorldPosition(new THREE.Vector3()).y : null; };
  function headHold(m) {
    const pelvis = bone('Spine_base');
    const y = headY();
    if (!pelvis || y === null || !S.holder) return;
    const H = pet.height;
    const held = softFloor(y, S.scr.floor + st('headUp') * H, st('headSoft') * H);
    m.headHeld = held;
    if (y >= held - 0.05) return;
    const q0 = climb.pitch;
    const P = pelvis.getWorldPosition(new THREE.Vector3());
    const q = secant(q0, y - held, -st('propStep'), (z) => { lean(z, P); return headY() - held; }, 3);
    const k = 1 - clamp(m.hand || 0, 0, 1);
    lean(q0 + (q - q0) * k, P);
    climb.pitch = q0;
  }

  // The horse's legs as it lands on the floor: from `foreReach` before the pelvis would reach its
  // standing height the lower foreleg (the lead) is drawn down to the floor ahead of its shoulder,
  // the other reaching further ahead and held up until just after the lead is down; a hoof that
  // cannot reach that far ahead comes in under its shoulder; a hoof on the floor is planted until
  // its leg is at full stretch or the run lifts it. The hind legs stay gathered up meanwhile, then
  // come down one after the other ahead of their hips. Answers which paws it placed.
  let legs = null;
  function landLegs(m, claws) {
    const a = m.air;
    if (!a || !(a.T > 0)) return null;
    const H = pet.height;
    const t = S.clock;
    const f = S.face || 1;
    const floorOf = (i) => S.scr.floor + groundOf(i);
    const hipX = (i) => { const b = bone(`hip_${LEG_BONES[i]}`); return b ? b.getWorldPosition(new THREE.Vector3()).x : null; };
    if (!legs) {
      if (t < a.t0 + a.T - st('foreReach') || !claws[0] || !claws[1]) return null;
      const lead = claws[0].y <= claws[1].y ? 0 : 1;
      legs = { lead, t0: t, from: claws.map((c) => (c ? c.clone() : null)), down: [null, null, null, null], at: [null, null, null, null], start: [t, null, null, null], gone: [false, false, false, false] };
    }
    const L = legs;
    const placed = [false, false, false, false];
    const smoothU = (u) => smooth(clamp(u, 0, 1));
    // the spot ahead of the hip, brought in toward under it (in 8 steps) when the leg cannot reach
    const spot = (i, ahead) => {
      const x0 = hipX(i);
      if (x0 === null) return null;
      const y = floorOf(i);
      const Lg = climb.legOf(i);
      for (let k = 0; k <= st('foreTuck'); k++) {
        const x = x0 + f * ahead * H * (1 - k / st('foreTuck'));
        if (!Lg || Math.hypot(x - Lg.hip.x, y - Lg.hip.y) <= Lg.len) return new THREE.Vector3(x, y, claws[i].z);
      }
      return new THREE.Vector3(x0, y, claws[i].z);
    };
    // planted where the hoof is drawn near the floor, not where it was asked to go
    const plantIf = (i, p) => {
      const y = bone(`claw_${LEG_BONES[i]}`)?.getWorldPosition(new THREE.Vector3()).y ?? p.y;
      if (!L.down[i] && y - floorOf(i) <= st('hoofOn') + 1e-6) { L.down[i] = t; L.at[i] = p.clone().setY(floorOf(i)); }
    };
    const reach = (i, p) => { climb.pawReach(i, p.clone()); placed[i] = true; };
    for (const i of [L.lead, 1 - L.lead, 2, 3]) {
      const c = claws[i];
      if (!c || L.gone[i]) continue;
      // planted: stands there until the leg is straight or the run lifts it
      if (L.at[i]) {
        const Lg = climb.legOf(i);
        if ((Lg && Lg.stretch > 0.995) || c.y - floorOf(i) > st('foreOff') * H) { L.gone[i] = true; continue; }
        reach(i, L.at[i]);
        if (i < 2) kneeOpen(i, L.at[i]);
        continue;
      }
      if (i === L.lead) {
        const to = spot(i, st('foreAhead'));
        if (!to) continue;
        const p = L.from[i].clone().lerp(to, smoothU((t - L.t0) / st('foreIn')));
        reach(i, p);
        plantIf(i, p);
      } else if (i < 2) {
        const to = spot(i, st('foreAhead') + st('foreStep'));
        if (!to) continue;
        const leadDown = L.down[L.lead];
        if (leadDown === null || t < leadDown + st('foreLag')) {
          // reaching ahead, held up off the floor
          const p = L.from[i].clone().lerp(to, smoothU((t - L.t0) / st('foreIn')));
          p.y = Math.max(p.y, floorOf(i) + st('foreUp') * H);
          reach(i, p);
          L.hold = p.clone();
        } else {
          if (L.start[i] === null) L.start[i] = t;
          const p = (L.hold || c).clone().lerp(to, smoothU((t - L.start[i]) / st('foreDown')));
          reach(i, p);
          plantIf(i, p);
        }
      } else {
        const fronts = L.down[0] !== null && L.down[1] !== null ? Math.max(L.down[0], L.down[1]) : null;
        const go = fronts === null ? null : fronts + st('hindLag') + (i === 3 ? st('hindPair') : 0);
        if (go === null || t < go) {
          // gathered up over the floor while the forelegs reach
          const low = floorOf(i) + st('hindUp') * H;
          if (c.y < low) reach(i, c.clone().setY(low));
          L.from[i] = (placed[i] ? c.clone().setY(low) : c.clone());
          continue;
        }
        const to = spot(i, st('hindAhead'));
        if (!to) continue;
        const p = L.from[i].clone().lerp(to, smoothU((t - go) / st('hindReach')));
        reach(i, p);
        plantIf(i, p);
      }
    }
    m.hooves = L.down.slice();
    return placed;
  }

  // A planted foreleg stands on a knee opened to at least `kneeHold`: the knee is opened that far
  // and the shoulder and elbow reach the hoof's spot again.
  function kneeOpen(i, spot) {
    // a foreleg's knee is the joint between its forearm and its cannon
    const [hip, arm, knee, hoof] = ['hip', 'leg', 'foot', 'claw'].map((n) => bone(`${n}_${LEG_BONES[i]}`));
    if (!hip || !arm || !knee || !hoof) return;
    const pk = knee.getWorldPosition(new THREE.Vector3());
    const a = arm.getWorldPosition(new THREE.Vector3()).sub(pk);
    const b = hoof.getWorldPosition(new THREE.Vector3()).sub(pk);
    const ang = a.angleTo(b);
    const want = (st('kneeHold') * Math.PI) / 180;
    if (ang >= want) return;
    const axis = a.clone().cross(b);
    if (axis.lengthSq() < 1e-9) return;
    // turning the lower leg away from the upper about their common normal opens the knee
    climb.keepBones([knee]);
    const ax = axis.normalize().applyQuaternion(knee.parent.getWorldQuaternion(new THREE.Quaternion()).invert());
    knee.quaternion.premultiply(new THREE.Quaternion().setFromAxisAngle(ax, want - ang));
    knee.updateMatrixWorld(true);
    climb.pawReach(i, spot.clone(), null, [arm, hip]);
  }

  return {
    landAids, headHold, landLegs,
    // when the forelegs began to reach (null while they have not)
    legsStart: () => (legs ? legs.t0 : null),
    dropLegs: () => { legs = null; },
    // not landing: the aim and the prop start afresh next time
    restAids: () => { propHeld = null; aimNow = null; },
    clear: () => { propHeld = null; aimNow = null; legs = null; },
  };
}
