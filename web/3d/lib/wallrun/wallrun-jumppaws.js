// The jumps' paws: planted on a top, each paw goes from where it touched to where the standing
// pose puts it; in the jump onto a low top and the leap off a top, paws are held where they stand
// through the gather (the hind paws off a top stepping in under the body) and let go into the air
// pose. Reads the rig (wallrun-rig.js), K.body.footLie, m.plant, m.hopFrom, m.hopCoil, m.leap,
// m.wallStep; sets m.hopHeld.
import * as THREE from '../three.module.js';
import { clamp, smooth } from './wallrun-math.js';
import { footOf } from './wallrun-measure.js';

export function makeJumpPaws(R) {
  const { K, S, climb, pet, st, outOf } = R;
  const v = new THREE.Vector3();
  // Planted on a top: each paw from where it touched to where the standing pose puts it once the
  // slide stops, the hind ones swung in on an arc, the second of each pair a little later.
  function plantPaws(m, claws) {
    const pl = m.plant;
    const t = S.clock - pl.t0;
    for (let i = 0; i < 4; i++) {
      const c = claws[i];
      if (!c || !pl.from[i] || !pl.to[i]) continue;
      const hind = i >= 2;
      const u = smooth((t - (i % 2 ? st('plantPair') : 0)) / (hind ? st('plantHind') : st('plantFore')));
      const a = pl.from[i];
      const b = pl.to[i];
      v.set(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u + (hind ? st('plantLift') * pet.height * Math.sin(Math.PI * u) : 0), c.z);
      outOf(v, i, m, 0);
      const foot = footOf(S.model, i);
      const lie = K.body.footLie && K.body.footLie[i];
      if (!foot || !lie || !foot.parent) { climb.pawReach(i, v.clone()); continue; }
      // the foot turned toward how it lies standing by the same share, the leg above it reaching
      const from = foot.getWorldQuaternion(new THREE.Quaternion());
      const to = S.model.getWorldQuaternion(new THREE.Quaternion()).multiply(lie);
      const want = from.slerp(to, u);
      const upper = [foot.parent, foot.parent.parent].filter((b) => b && b.isBone);
      climb.keepBones([foot]);
      for (let pass = 0; pass < 3; pass++) {
        foot.quaternion.copy(foot.parent.getWorldQuaternion(new THREE.Quaternion()).invert().multiply(want));
        foot.updateMatrixWorld(true);
        climb.pawReach(i, v.clone(), null, upper);
      }
      foot.quaternion.copy(foot.parent.getWorldQuaternion(new THREE.Quaternion()).invert().multiply(want));
      foot.updateMatrixWorld(true);
    }
  }

  // The plain jump onto a low top: every paw held where it stands through the gather (a family
  // with `hopHold` takes its hind paws only from that share of the gather, where its pose has put
  // them down); the front paws let go as it springs, the hind ones as it flies, each easing from
  // its hold into the pose over `peel`. A leg at full stretch lets its paw go. Answers which it placed.
  // Off a top (m.leap) the hind paws step in under the body by the leap's step, one after the
  // other, lifted on an arc, and the front paws let go from the gather's brace. Against a wall
  // (m.wallStep: the jump off it, the kick's gather) the hind paws step along the wall to their
  // hold at its height, lifted off it on an arc, and the front paws let go from its share `front`.
  const jumpHolds = [null, null, null, null];
  function hopPaws(m, claws) {
    const ph = m.phase;
    const placed = [false, false, false, false];
    const gathered = (S.clock - m.hopFrom) / Math.max(1e-3, m.hopCoil);
    const L = m.leap;
    const WS = m.wallStep;
    for (let i = 0; i < 4; i++) {
      const c = claws[i];
      if (!c) continue;
      let h = jumpHolds[i];
      if (!h) {
        if (ph !== 'coil' || (i >= 2 && !L && !WS && st('hopHold') && gathered < st('hopHold'))) continue;
        h = jumpHolds[i] = { at: c.clone(), from: c.clone(), leave: null };
      }
      if (h.gone) continue;
      const letGo = i < 2 ? ph !== 'coil' || (!!L && gathered > st('brace')) || (!!WS && gathered > WS.front) : ph === 'flight';
      if (letGo && h.leave === null) h.leave = S.clock;
      if (h.leave === null && L && i >= 2) {
        const u = clamp((S.clock - m.hopFrom - (i === 3 ? L.gather : 0)) / L.gather, 0, 1);
        h.at.set(h.from.x + L.f * L.step * smooth(u), h.from.y + st('stepOut') * pet.height * Math.sin(Math.PI * u), h.from.z);
      }
      if (h.leave === null && WS && i >= 2) {
        const u = clamp((S.clock - m.hopFrom) / WS.T, 0, 1);
        const to = R.wallLineOf(i, m);
        h.at.set(h.from.x + (to - h.from.x) * smooth(u) - m.d * st('stepOut') * pet.height * Math.sin(Math.PI * u),
          h.from.y + (WS.y - h.from.y) * smooth(u), h.from.z);
      }
      if (h.leave === null) {
        const left = climb.pawReach(i, h.at.clone());
        if (left > st('reach') + 1) h.leave = S.clock;
        placed[i] = true;
        continue;
      }
      const u = (S.clock - h.leave) / st('peel');
      if (u >= 1) { h.gone = true; continue; }
      climb.pawReach(i, h.at.clone().lerp(c, smooth(u)));
      placed[i] = true;
    }
    m.hopHeld = jumpHolds.map((h) => (h && !h.gone && h.leave === null ? [h.at.x, h.at.y] : null));
    return placed;
  }

  // a ride: the holds and the steps' starts move with the window
  const shift = (dx) => { for (const h of jumpHolds) if (h) { h.at.x += dx; h.from.x += dx; } };
  return { plantPaws, hopPaws, shift, clear: () => { jumpHolds.fill(null); } };
}
