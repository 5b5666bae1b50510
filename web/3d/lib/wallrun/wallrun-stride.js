// The paws in the stride phases and every paw no other part placed: a paw the run clip puts down
// is held where it touched (on the wall line on the wall) until its leg is at full stretch, then
// spent; a free paw is kept out of the window and above the floor, a spent one peeling off the
// wall rather than swinging clear (the lion's carried along it where the leg falls short); the
// horse's hind hooves tucked going over the edge; in the hop onto the wall only the hind paws push
// off the floor. Reads the rig (wallrun-rig.js), m.phase, m.d, m.plan, m.wallLine, m.inRoom, m.hop;
// sets m.short (how far a held leg falls short of the wall).
import * as THREE from '../three.module.js';
import { clamp, smooth, LEG_BONES } from './wallrun-math.js';

export function makeStride(R) {
  const { S, climb, pet, st, bone, outOf, wallDepth, wallLineOf, downNow, groundOf } = R;
  let holds = [null, null, null, null];
  const spent = [false, false, false, false];
  // the hind paws' push off the floor in the hop onto the wall, once done
  const pushed = [false, false, false, false];
  const floorLine = (i) => S.scr.floor + 2 + groundOf(i);
  const v = new THREE.Vector3();
  // Each paw that `own` (the paws another part placed) leaves free.
  function stridePaws(m, ph, claws, own) {
    for (let i = 0; i < 4; i++) {
      const c = claws[i];
      if (!c || (own && own[i])) continue;
      const stride = ['wall', 'descend', 'plant', 'over'].includes(ph);
      if (i >= 2 && st('overTuck') && (ph === 'over' || ph === 'descend') && overTuck(i, m, c)) { holds[i] = null; continue; }
      if (stride) {
        // in the hop onto the wall only the hind paws, on the floor they stood on, until they
        // have pushed: while locked, or within `near` of the floor
        const hop = ph === 'plant' && m.hop;
        const down = hop ? i >= 2 && !pushed[i] && (S.locked || c.y <= floorLine(i) + st('hop').near * pet.hip) : downNow(i);
        if (!down) { holds[i] = null; spent[i] = false; }
        else if (!holds[i] && !spent[i]) {
          const p = outOf(c.clone(), i, m);
          if (ph === 'wall' || ph === 'descend') { p.x = (m.wallLine ?? m.plan.wallX) - m.d * groundOf(i); wallDepth(i, p); }
          if (hop) p.y = floorLine(i);
          holds[i] = p;
        }
        if (holds[i]) {
          // going down the hold's unseen depth follows the leg, and while the body coming in to
          // the wall could still bring the hold within reach a leg that falls short keeps it and
          // says by how much; past that the hip has gone by it: the push is over
          if (ph === 'descend') wallDepth(i, holds[i]);
          const left = climb.pawReach(i, holds[i]);
          if (left > st('reach') + 1 && ph === 'descend' && m.inRoom > 0 && reachIn(i, holds[i], m)) m.short = Math.max(m.short || 0, left);
          else if (left > st('reach') + 1) { holds[i] = null; spent[i] = true; if (ph === 'plant' && m.hop) pushed[i] = true; }
          continue;
        }
      } else holds[i] = null;
      // a free paw: never inside the window nor under the floor
      v.copy(c);
      const band = ph === 'coil' || ph === 'spring' || ph === 'flight' || ph === 'touch' ? 0 : st('tol');
      outOf(v, i, m, band);
      const corner = R.cornered;
      // after a kick a family with `inLine` keeps its paws inside the screen edge
      if (band === 0 && st('inLine') && m.plan.kind === 'edge' && m.d * (v.x - m.plan.wallX) > 0) v.x = m.plan.wallX;
      const onWall = spent[i] && (ph === 'wall' || ph === 'descend');
      if (onWall) {
        // a spent paw peels off the wall, it does not swing clear of it
        const line = wallLineOf(i, m);
        if (-m.d * (v.x - line) > st('lift')) { v.x = line - m.d * st('lift'); wallDepth(i, v); }
      }
      if (v.distanceToSquared(c) > 0.25 || onWall) {
        let left = climb.pawReach(i, v.clone());
        if (corner && left > 1) left = otherWay(i, m, c, band, left);
        if (onWall && ph === 'descend' && left > 0) m.short = Math.max(m.short || 0, left);
        if (onWall && left > 1 && st('slideOn')) slideAlong(i, m, v);
      }
    }
  }
  // A leg that cannot get its paw out of the corner one way tries the other; the nearer is kept.
  function otherWay(i, m, c, band, miss) {
    const legB = ['foot', 'leg', 'hip'].map((n) => bone(`${n}_${LEG_BONES[i]}`)).filter(Boolean);
    if (!legB.length) return miss;
    const first = legB.map((b) => b.quaternion.clone());
    const miss2 = climb.pawReach(i, outOf(c.clone(), i, m, band, true));
    if (miss2 < miss) return miss2;
    legB.forEach((b, k) => b.quaternion.copy(first[k]));
    legB.at(-1).updateMatrixWorld(true);
    return miss;
  }
  // Whether the hold comes within the leg's reach once the body has come the rest of its way in.
  function reachIn(i, p, m) {
    const L = climb.legOf(i);
    return !!L && Math.hypot(p.x - (L.hip.x + m.d * m.inRoom), p.y - L.hip.y) <= L.len + st('reach');
  }
  // Where the leg falls short of its paw's place on the wall: the paw carried along the wall to
  // where the leg reaches it, on the circle of the leg's length about the hip.
  function slideAlong(i, m, want) {
    const L = climb.legOf(i);
    if (!L) return;
    const line = wallLineOf(i, m);
    const dx = line - L.hip.x;
    const dy = Math.sqrt(Math.max(0, L.len * L.len - dx * dx));
    const ys = dy > 0 ? [L.hip.y - dy, L.hip.y + dy] : [L.hip.y];
    const y = ys.reduce((a, b) => (Math.abs(b - want.y) < Math.abs(a - want.y) ? b : a));
    climb.pawReach(i, new THREE.Vector3(Math.abs(dx) <= L.len ? line : L.hip.x + Math.sign(dx) * L.len, y, want.z));
    slid[i] = true;
  }
  const slid = [false, false, false, false];

  // The horse's hind hooves going over the edge: each held where it stood on the top while its leg
  // reaches it, then stepped in under its hip and kept gathered there until the stride puts it down.
  const tucks = [null, null, null, null];
  function overTuck(i, m, c) {
    const ph = m.phase;
    let t = tucks[i];
    if (ph === 'descend' && t && t.mode === 'gathered' && downNow(i)) { tucks[i] = { mode: 'down' }; return false; }
    if (t && t.mode === 'down') return false;
    if (!t) {
      if (ph !== 'over') return false;
      t = tucks[i] = { mode: 'hold', at: outOf(c.clone(), i, m) };
    }
    const L = climb.legOf(i);
    if (t.mode === 'hold') {
      const left = climb.pawReach(i, t.at);
      if (left > st('reach') + 1 || (L && L.stretch > 0.995)) Object.assign(t, { mode: 'step', from: t.at.clone(), t0: S.clock });
      return true;
    }
    if (!L) return true;
    const pelvis = bone('Spine_base');
    const chest = bone('spine_04');
    const up = new THREE.Vector3(0, 1, 0).transformDirection(S.model.matrixWorld);
    const fwd = pelvis && chest ? chest.getWorldPosition(new THREE.Vector3()).sub(pelvis.getWorldPosition(new THREE.Vector3())).normalize() : new THREE.Vector3();
    const leg = pet.legHind;
    const goal = L.hip.clone().addScaledVector(up, -st('tuckLeg') * leg).addScaledVector(fwd, st('tuckFwd') * leg);
    goal.z = c.z;
    outOf(goal, i, m);
    if (t.mode === 'step') {
      const u = clamp((S.clock - t.t0) / st('tuckIn'), 0, 1);
      const k = smooth(u);
      v.copy(t.from).lerp(goal, k);
      v.x -= m.d * st('stepOut') * pet.height * Math.sin(Math.PI * u);
      v.z = c.z;
      // on the way in it cuts no corner of the window
      outOf(v, i, m);
      climb.pawReach(i, v.clone());
      if (u >= 1) t.mode = 'gathered';
    } else climb.pawReach(i, goal);
    t.gathered = true;
    return true;
  }

  return {
    stridePaws,
    clear: () => { holds = [null, null, null, null]; spent.fill(false); pushed.fill(false); slid.fill(false); tucks.fill(null); },
    dropHolds: () => { holds = [null, null, null, null]; },
    tucks: () => tucks.map((t) => (t ? t.mode : null)),
    slid: () => slid.slice(),
    // a ride: every hold, and each tucked hoof's hold or step start, moves with the window
    shift: (dx) => {
      for (const h of holds) if (h) h.x += dx;
      for (const t of tucks) for (const k of ['at', 'from']) if (t && t[k]) t[k].x += dx;
    },
    held: () => holds.map((h) => (h ? { x: h.x, y: h.y } : null)),
    spent: () => spent.slice(),
  };
}
