// The change of gait on the way to a jump or a wall: the page's walk does not carry the pet while
// two gait clips blend (blended paws can drift backwards), so the blend moves it itself, changing
// speed evenly from one gait's speed to the other's over at most 0.3 s and within the room left.

// The blend's time for a change from vA to vB with `room` points left before whatever comes next.
export function blendTime(vA, vB, room, frame) {
  return Math.max(frame, Math.min(0.3, (1.6 * room) / Math.max(1, vA + vB)));
}

// Distance covered t seconds into a blend of time fS (then on at vB).
export function blendDistance(t, vA, vB, fS) {
  const a = (vB - vA) / fS;
  if (t <= fS) return vA * t + (a * t * t) / 2;
  return vA * fS + (a * fS * fS) / 2 + vB * (t - fS);
}

// S: the accessor object (play, pos, face, pose, dt, floorBounds). The coroutine plays `clip`
// faded over the blend's time, moves the feet from vA to vB in the facing (or d), answers the
// distance covered. `stop`() may end it early; `each`(k) runs every frame with the blend's share.
export function makeGaitBlend(S) {
  return function* gaitBlend({ clip, vA, vB, room, d = S.face, timeScale = 1, stop = null, each = null }) {
    const fS = blendTime(vA, vB, Math.max(0, room), S.dt > 0 ? S.dt : 1 / 30);
    if (clip) S.play(clip, fS, timeScale);
    const pose = S.pose;
    S.pose = 'air';
    const x0 = S.pos.x;
    let t = 0;
    try {
      while (t < fS) {
        yield;
        t = Math.min(fS, t + S.dt);
        S.pos.x = x0 + d * blendDistance(t, vA, vB, fS);
        if (each) each(t / fS);
        if (stop && stop()) break;
      }
    } finally {
      if (S.pose === 'air') S.pose = pose;
    }
    return Math.abs(S.pos.x - x0);
  };
}
