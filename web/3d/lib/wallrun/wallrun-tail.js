// The lion's tail chain (tailrig.js) on the page: the clip's tail read in the screen's plane each
// frame, the springs stepped, the bones turned onto the answer; it runs from a move's start until
// it has faded back to the clip after the move. Reads K.own, K.owns, K.slow, S.model, S.support,
// S.scr, S.G; sets K.tailWeight.
import * as THREE from '../three.module.js';
import { TAIL, newTail, stepTail, wrap } from './tailrig.js';

export function makeTailRig(K) {
  const { S, pet } = K;
  const names = ['tail_01', 'tail_02', 'tail_03', 'tail_04'];
  let state = newTail();
  let phase = null;
  const bent = [];
  const undo = () => { for (const r of bent) if (r.b.quaternion.equals(r.after)) r.b.quaternion.copy(r.before); bent.length = 0; };
  const q = new THREE.Quaternion();
  const screenN = new THREE.Vector3(0, 0, 1);
  const P = (o) => o.getWorldPosition(new THREE.Vector3());
  const ang = (a, b) => Math.atan2(b.y - a.y, b.x - a.x);
  function frame() {
    undo();
    const m = K.own;
    const moving = !!m && K.owns();
    if (!moving && state.wt <= 0) { state = newTail(); phase = null; K.tailWeight = 0; return; }
    const tb = names.map((n) => S.model && S.model.getObjectByName(n)).filter(Boolean);
    const pelvis = S.model && S.model.getObjectByName('Spine_base');
    const chest = S.model && S.model.getObjectByName('spine_04');
    if (tb.length < 2 || !pelvis || !chest) return;
    if (moving) phase = m.phase;
    S.model.updateMatrixWorld(true);
    const last = tb.at(-1);
    const child = last.children.find((c) => c.isBone);
    const ends = () => {
      const ps = tb.map(P);
      ps.push(child ? P(child) : ps.at(-1).clone().add(ps.at(-1).clone().sub(ps.at(-2))));
      return ps;
    };
    const ps = ends();
    const lens = tb.map((_, i) => Math.max(0.5, Math.hypot(ps[i + 1].x - ps[i].x, ps[i + 1].y - ps[i].y)));
    lens[lens.length - 1] *= TAIL.tuft;
    const back = ang(P(chest), P(pelvis));
    const up = new THREE.Vector3(0, 1, 0).transformDirection(S.model.matrixWorld);
    const bd = [Math.cos(back), Math.sin(back)];
    const belly = bd[0] * -up.y - bd[1] * -up.x >= 0 ? 1 : -1;
    const jump = ['coil', 'spring', 'flight', 'touch'].includes(phase);
    const floor = S.support && S.support.kind === 'win' ? S.support.top : S.scr.floor;
    let wall = null;
    if (moving && m.plan && m.d) {
      wall = m.plan.kind === 'edge' ? (jump ? { x: m.plan.wallX, d: m.d, top: Infinity } : null) : { x: m.plan.wallX, d: m.d, top: m.plan.topY };
    }
    const r = stepTail(state, {
      dt: S.dt || 1 / 30, slow: jump ? K.slow || 1 : 1, moving, phase, root: [ps[0].x, ps[0].y], back, belly,
      clip: tb.map((_, i) => ang(ps[i], ps[i + 1])), lens, height: pet.height, G: S.G, floor, wall,
    });
    // root to tip, each bone turned from where its parents' turns left it
    for (let i = 0; i < tb.length; i++) {
      const now = ends();
      const d = wrap(r.angles[i] - ang(now[i], now[i + 1]));
      const b = tb[i];
      if (Math.abs(d) < 1e-5) continue;
      const before = b.quaternion.clone();
      const ax = screenN.clone().applyQuaternion(b.parent.getWorldQuaternion(q).invert()).normalize();
      b.quaternion.premultiply(new THREE.Quaternion().setFromAxisAngle(ax, d));
      b.updateMatrixWorld(true);
      bent.push({ b, before, after: b.quaternion.clone() });
    }
    K.tailWeight = r.weight;
  }
  frame.clear = () => { undo(); state = newTail(); phase = null; };
  return frame;
}
