// The wall run's bends of the head, tail and legs, laid over the clip each frame: the build-up's
// head dip, the tail and head lagging behind the jump's pushes, the tail kept inside the screen
// edge after a kick, the horse's head following its forelegs down, and the lion's legs drawn in the
// air. Reads the rig (wallrun-rig.js), m.dip, m.vel, m.air, m.hand, K.slow; sets m.tailFault and
// m.headDip.
import * as THREE from '../three.module.js';
import { clamp } from './wallrun-math.js';
import { headDip } from './wallrun-leap.js';

const TAILS = ['Tail_01', 'Tail_02', 'Tail_03', 'tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05'];

export function makeBends(R) {
  const { K, S, pet, st, bone, bend } = R;
  const lag = { e: 0, de: 0, vy: null };
  // The head's dip in the build-up, and the tail and head lagging behind the jump's pushes.
  function bends(m) {
    const ph = m.phase;
    const screenN = new THREE.Vector3(0, 0, 1);
    if (m.dip) { const b = bone('neck'); bend(b, screenN, (-m.d * m.dip * Math.PI) / 180); }
    if (!['coil', 'spring', 'flight', 'touch'].includes(ph)) { lag.e = 0; lag.de = 0; lag.vy = null; return; }
    const dt = Math.max(1e-3, S.dt || 1 / 30);
    const vy = m.vel ? m.vel.y : 0;
    const acc = lag.vy === null ? 0 : (vy - lag.vy) / dt;
    lag.vy = vy;
    const w = st('lagRate') / (K.slow || 1);
    lag.de += (-acc - 2 * st('lagDamp') * w * lag.de - w * w * lag.e) * dt;
    lag.e += lag.de * dt;
    const a = -Math.max(-1, Math.min(1, lag.e / pet.height));
    const side = new THREE.Vector3(1, 0, 0).transformDirection(S.model.matrixWorld);
    const tb = st('tailRig') ? [] : TAILS.map(bone).filter(Boolean);
    for (const b of tb) bend(b, side, (a * st('lagTail')) / tb.length);
    for (const n of ['neck', 'head']) bend(bone(n), side, (a * st('lagHead')) / 2);
  }

  // After a kick the tail stays inside the screen edge: bent in the screen's plane, down first,
  // the other way whenever a pass made it worse.
  const tailChain = () => TAILS.map(bone).filter(Boolean);
  function tailIn(m) {
    const tb = tailChain();
    if (!tb.length) return;
    const d = m.d;
    const edge = m.plan.wallX;
    const w = new THREE.Vector3();
    const tip = new THREE.Vector3();
    const screenN = new THREE.Vector3(0, 0, 1);
    const points = () => {
      const ps = tb.map((b) => b.getWorldPosition(new THREE.Vector3()));
      const last = tb.at(-1);
      const prev = tb.length > 1 ? ps.at(-2) : last.parent.getWorldPosition(w);
      tip.copy(ps.at(-1)).sub(prev).add(ps.at(-1));
      return [...ps, tip.clone()];
    };
    const fault = (ps) => Math.max(0, ...ps.map((p) => d * (p.x - edge)));
    let sign = -d;
    let worst = fault(points());
    const n = tb.length;
    for (let pass = 0; pass < 8 && worst >= st('tol'); pass++) {
      const ps = points();
      const root = ps[0];
      const lever = Math.max(1, ...ps.map((p) => p.distanceTo(root)));
      const ang = Math.min(0.3, worst / lever) * sign;
      for (const b of tb) bend(b, screenN, (2 / (n + 1)) * ang);
      const now = fault(points());
      if (now > worst) sign = -sign;
      worst = now;
    }
    m.tailFault = worst;
  }

  // The horse's head follows its forelegs down as they reach for the floor, then comes back up.
  function headFollows(m, t0) {
    const a = headDip(S.clock - t0, 1 - clamp(m.hand || 0, 0, 1), st);
    m.headDip = a;
    const f = S.face || 1;
    const screenN = new THREE.Vector3(0, 0, 1);
    for (const n of ['neck', 'head']) bend(bone(n), screenN, -f * a);
  }

  // The lion's legs in the air: the hind legs drawn up under it and the forelegs reaching ahead and
  // down, most at the middle of the flight.
  function airTuck(m) {
    const tuck = st('airTuck');
    const a = m.air;
    if (!a || !(a.T > 0)) return;
    const u = clamp((S.clock - a.t0) / a.T, 0, 1);
    const w = Math.sin(Math.PI * u);
    if (w < 1e-3) return;
    const f = S.face || 1;
    const screenN = new THREE.Vector3(0, 0, 1);
    for (const s of ['L', 'R']) {
      bend(bone(`hip_b${s}`), screenN, f * tuck.hip * w);
      bend(bone(`leg_b${s}`), screenN, f * tuck.leg * w);
      const leg = bone(`leg_f${s}`);
      const claw = bone(`claw_f${s}`);
      if (!leg || !claw) continue;
      const p0 = leg.getWorldPosition(new THREE.Vector3());
      const p1 = claw.getWorldPosition(new THREE.Vector3());
      const now = Math.atan2(p1.y - p0.y, p1.x - p0.x);
      const want = f > 0 ? (-tuck.fore * Math.PI) / 180 : Math.PI + (tuck.fore * Math.PI) / 180;
      bend(leg, screenN, Math.atan2(Math.sin(want - now), Math.cos(want - now)) * w);
    }
  }

  const clear = () => { lag.e = 0; lag.de = 0; lag.vy = null; };
  return { bends, tailIn, headFollows, airTuck, clear };
}
