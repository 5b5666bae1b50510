// The wall run's paw hook: each frame of a move, after the clip has posed the body, it undoes last
// frame's bends and hands the frame to the parts in turn: the bends (wallrun-bends.js), the
// landings (wallrun-landing.js), the jumps' paws (wallrun-jumppaws.js) and the stride's holds and
// free paws (wallrun-stride.js), all over one rig (wallrun-rig.js); in the run-up it lowers the
// body by the gather and keeps the paws on the floor. Reads K.own (the move record)
// and K.owns; installs as climb.pawHook while a move runs; adds the hook's readings (held, spent,
// tucks, slid) and shift (a ride moves the holds) and clear.
import { makeRig } from './wallrun-rig.js';
import { makeBends } from './wallrun-bends.js';
import { makeLanding } from './wallrun-landing.js';
import { makeJumpPaws } from './wallrun-jumppaws.js';
import { makeStride } from './wallrun-stride.js';

const HOOK_PHASES = ['plant', 'wall', 'catch', 'push', 'over', 'descend', 'coil', 'spring', 'flight', 'touch'];
const JUMP_PHASES = ['coil', 'spring', 'flight', 'touch'];

export function makePawHook(K) {
  const R = makeRig(K);
  const { S, climb, st } = R;
  const bends = makeBends(R);
  const landing = makeLanding(R);
  const jump = makeJumpPaws(R);
  const stride = makeStride(R);

  function hook() {
    R.undo();
    const m = K.own;
    if (!m || !K.owns()) return;
    bends.bends(m);
    const ph = m.phase;
    if (ph === 'runup' && m.gather > 0) { gatherDown(m.gather); return; }
    if (!HOOK_PHASES.includes(ph)) return;
    const landingNow = m.toFloor && (ph === 'flight' || ph === 'touch');
    // off a low top the pose's paws mark the touch, read before the nose is raised
    if (landingNow && m.lowLeap) touchFloor(m, climb.clawsNow());
    if (st('prop') && landingNow && !m.lowLeap) landing.landAids(m); else landing.restAids();
    if (landingNow && m.lowLeap) landing.headHold(m);
    const claws = climb.clawsNow();
    if (m.plan && m.plan.kind === 'edge' && JUMP_PHASES.includes(ph) && !st('tailRig')) bends.tailIn(m);
    if (ph === 'flight' && st('airTuck')) bends.airTuck(m);
    if (ph === 'touch' && m.plant) { jump.plantPaws(m, claws); return; }
    placePaws(m, ph, claws, landingNow);
    // any other jump to the floor: the paws as drawn
    if (landingNow && !m.lowLeap) touchFloor(m, climb.clawsNow());
  }
  // The gather in the run-up: the body lowered, every paw that would go under the floor reached
  // onto it.
  function gatherDown(g) {
    S.holder.position.y -= g;
    S.holder.updateMatrixWorld(true);
    climb.clawsNow().forEach((c, i) => {
      const floor = S.scr.floor + 2 + R.groundOf(i);
      if (c && c.y < floor) climb.pawReach(i, c.clone().setY(floor));
    });
  }
  // In a jump to the floor's flight, the first paw on its floor line marks the touch.
  function touchFloor(m, claws) {
    if (m.phase === 'flight' && !m.pawsDown) m.pawsDown = claws.some((c, i) => c && c.y <= S.scr.floor + 2 + R.groundOf(i) + st('reach'));
  }
  function placePaws(m, ph, claws, landingNow) {
    let own = st('foreReach') && landingNow ? landing.landLegs(m, claws) : null;
    if (!own) landing.dropLegs();
    const t0 = landing.legsStart();
    if (t0 !== null && st('headDown')) bends.headFollows(m, t0);
    if (!own && m.hopFrom !== undefined && ['coil', 'spring', 'flight'].includes(ph)) own = jump.hopPaws(m, claws);
    stride.stridePaws(m, ph, claws, own);
  }
  hook.clear = () => { R.undo(); landing.clear(); jump.clear(); stride.clear(); bends.clear(); };
  hook.tucks = stride.tucks;
  hook.slid = stride.slid;
  hook.shift = (dx) => { stride.shift(dx); jump.shift(dx); };
  hook.held = stride.held;
  hook.spent = stride.spent;
  return hook;
}
