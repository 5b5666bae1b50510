// Where the moves put the pet: the feet placed so the pelvis is drawn at a point, the idle stance
// along a facing, the walk to a run-up's mark, and a one-leap family's clips held over the spring
// and the flight. Reads K.body (the measured pelvis offsets and stance), climb.proj; sets S.pos,
// S.face, climb.pitch and climb.yaw, and the start and leap clips' times.
import { lerp } from './wallrun-math.js';
import { leapClipTime } from './wallrun-leap.js';

// Puts the feet so the pelvis is drawn at P with lean q, facing f; `standing` takes the standing
// pelvis instead of the running one.
export function placePelvis(K, f, P, q, standing = false) {
  const { S, climb, body } = K;
  climb.pitch = q;
  climb.yaw = f * S.LIFE_YAW;
  S.face = f;
  const off = body.pelvisOff(f, q, standing);
  S.pos.x = P.x - off.x;
  S.pos.y = P.y - off.y;
}
export function pelvisNow(K, f, q, standing = false) {
  const off = K.body.pelvisOff(f, q, standing);
  return { x: K.S.pos.x + off.x, y: K.S.pos.y + off.y };
}

// The idle stance along the facing: the hindmost and foremost paws and the pelvis, from the feet.
export function stance(K, f) {
  const { body, climb } = K;
  const xs = body.idleClaws.filter(Boolean).map((c) => f * climb.proj(c, f, 0).x);
  return { hind: Math.min(...xs), front: Math.max(...xs), offset: f * body.pelvisOff(f, 0, true).x, o0: body.pelvisOff(f, 0, true).y };
}

// To the run-up's mark: all the way, from either side. A walk stops short of where it goes; from
// the wall's side that cuts the run-up below what it needs, and from beyond the mark it leaves her
// back half standing past the stretch of floor the plan found clear.
export function* toMark(S, mark) {
  yield* S.walkTo(mark, undefined, null, false, true);
}

// A one-leap family's start clip driven over the spring, up to where all four paws leave; over the
// flight its leap clip paused at the time for the share flown.
export function springClip(K, share) {
  const { S, clips, body } = K;
  const a = body.leap && S.clipAct(clips.start);
  if (!a) return;
  a.paused = true;
  a.time = lerp(body.crouchT || 0, body.leap.startEnd, Math.min(1, Math.max(0, share)));
}
export function flightClip(K, m, share) {
  const { S, clips, body } = K;
  const a = body.leap && S.clipAct(clips.air);
  if (!a) return;
  a.paused = true;
  a.time = leapClipTime(body.leap, share);
  m.leapClip = { share: Math.min(1, Math.max(0, share)), t: a.time };
}
// Its fade in: the leap clip takes over, held where it leaves the ground (the same clip as the start
// one plays on from where the spring left it).
export function leapClipIn(K, m, fade) {
  const { S, clips } = K;
  if (clips.air !== clips.start) S.play(clips.air, fade);
  flightClip(K, m, 0);
}
