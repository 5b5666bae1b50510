// What every part of the wall run's paw hook works with: the rig's bones, bends laid over the
// clip and undone next frame, the solid a paw must stay out of (the window's corner below its top,
// and the floor), a hold's unseen depth, and whether the run clip has a paw down. Reads K (S.model,
// S.scr, S.clipAct, climb.legOf, pet.ground, pet.footfalls, the style); adds nothing to the page.
import * as THREE from '../three.module.js';
import { clamp, cyclePhase, inSpan, LEGS } from './wallrun-math.js';

// A point pushed out of the solid: past the wall line and more than `tol` under the top line it
// goes out the shorter way (the longer with `other`); more than `band` under the floor line it goes
// onto it. The screen edge is a wall with no top: only the floor is solid under it. Answers
// whether it was moved out of the corner.
export function outOfSolid(p, { d, wallLine, topLine, floorLine, edge }, band, tol, other = false) {
  let cornered = false;
  if (!edge) {
    const deep = d * (p.x - wallLine);
    const under = topLine - p.y;
    if (deep > 0 && under > tol) {
      if ((deep <= under) !== other) p.x = wallLine; else p.y = topLine;
      cornered = true;
    }
  }
  if (p.y < floorLine - band) p.y = floorLine;
  return cornered;
}

export function makeRig(K) {
  const { S, climb, pet, st, clips } = K;
  const R = { K, S, climb, pet, st, cornered: false };
  R.groundOf = (i) => pet.ground[LEGS[i]] || 0;
  R.bone = (n) => S.model && S.model.getObjectByName(n);
  // whether the run clip's cycle has paw i between its touch-down and lift-off
  R.downNow = (i) => {
    const a = S.clipAct(clips.run);
    if (!a || !a.isScheduled || !a.isScheduled()) return false;
    const { u, dur } = cyclePhase(a);
    return inSpan(u, pet.footfalls[LEGS[i]], dur);
  };
  // A hold on the wall: the camera sees no depth, so the claw keeps its own depth where the leg
  // reaches it from there and comes in toward the hip's as far as the leg needs.
  R.wallDepth = (i, p) => {
    const L = climb.legOf(i);
    if (!L) return p;
    const r = Math.hypot(p.x - L.hip.x, p.y - L.hip.y);
    const dz = Math.sqrt(Math.max(0, L.len * L.len - r * r));
    p.z = L.hip.z + clamp(p.z - L.hip.z, -dz, dz);
    return p;
  };
  R.wallLineOf = (i, m) => (m.wallLine ?? m.plan.wallX) - m.d * R.groundOf(i);
  // out of the solid for paw i in move m; R.cornered says whether the last call moved the point out
  // of the window's corner
  R.outOf = (p, i, m, band = st('tol'), other = false) => {
    R.cornered = outOfSolid(p, {
      d: m.d, wallLine: R.wallLineOf(i, m), topLine: m.plan.topY + 2 + R.groundOf(i), floorLine: S.scr.floor + 2 + R.groundOf(i), edge: m.plan.kind === 'edge',
    }, band, st('tol'), other);
    return p;
  };
  // Bends on top of the clip, undone next frame where the clip did not write the bone again.
  const bent = [];
  const q = new THREE.Quaternion();
  R.undo = () => { for (const r of bent) if (r.b.quaternion.equals(r.after)) r.b.quaternion.copy(r.before); bent.length = 0; };
  R.bend = (b, axisWorld, ang) => {
    if (!b || !b.parent || Math.abs(ang) < 1e-5) return;
    const before = b.quaternion.clone();
    const ax = axisWorld.clone().applyQuaternion(b.parent.getWorldQuaternion(q).invert()).normalize();
    b.quaternion.premultiply(new THREE.Quaternion().setFromAxisAngle(ax, ang));
    b.updateMatrixWorld(true);
    bent.push({ b, before, after: b.quaternion.clone() });
  };
  return R;
}
