// The task runner and its steps. One task runs at a time, a generator stepped once a frame; the
// steps below are generators a task yields from (`yield* P.walkTo(x)`), so a task reads as what
// the pet does, in order.
import * as C from '../core/petcore.js';

const { LIFE_YAW, G, clamp } = C;

export function installTasks(P) {
  const { S, tasks } = P;

  // Replaces the running task: whatever the old one held (a climb, the bowl, a turn) is let go.
  function run(gen, label) {
    tasks.label = label;
    P.climb.cleanup();
    if (P.bowl && P.bowl.show.shown && label !== 'feed') { P.bowl.start('interrupted'); P.bowl.leave(0.8); }
    tasks.run(gen, label);
    S.locked = false;
    S.turning = null;
    S.footHold = false;
    P.post('poll', S.support.kind === 'win');
  }

  function* wait(t) { let e = 0; while (e < t) { yield; e += S.dt; } }
  function* once(name, fade = 0.3) {
    const ch = P.table.chainOf(name);
    if (ch) { for (const n of ch) yield* once(n, fade); return; }
    const len = P.play(name, fade);
    const a = P.clipAction(name);
    const ts = a ? Math.abs(a.getEffectiveTimeScale()) || 1 : 1;
    yield* wait(Math.max(0.05, len / ts - Math.min(fade, 0.25)));
  }
  function* halt(name = 'Idle_1') {
    if (P.moverPlaying()) { P.play(name, 0.3); yield* wait(0.3); return; }
    if (S.pose === 'stand' && !(S.curName === name && S.cur && S.cur.isScheduled())) P.play(name, 0.3);
  }
  const setPose = (p, extra = {}) => { S.pose = p; S.poseAt = S.clock; S.lie = { belly: !!extra.belly, sleep: !!extra.sleep }; };
  function* toStand() {
    const p = S.pose;
    if (p === 'stand' || p === 'air') { S.pose = p === 'air' ? p : 'stand'; return; }
    if (p === 'lie' && S.lie.sleep) { yield* once('Lie_Sleep_end'); S.lie.sleep = false; }
    if ((p === 'sit' || (p === 'lie' && !S.lie.belly)) && S.clock - S.poseAt < 0.2) { P.play('Idle_1', 0.2); yield* wait(0.2); }
    else if (p === 'lie' && S.lie.belly) { yield* once('Trans_LieBelly_Sit'); S.pose = 'sit'; yield* once('Sit_end'); }
    else if (p === 'lie') yield* once('Lie_side_end');
    else if (p === 'sit') yield* once('Sit_end');
    else if (p === 'crouch') yield* once('CrouchIdle_end');
    setPose('stand');
  }
  function* crouchIn() {
    let t = 0;
    let alone = true;
    while (t < 0.6 && S.curName !== 'Idle_1') { alone = false; yield; t += S.dt; }
    if (S.curName !== 'Idle_1') alone = false;
    P.play('CrouchIdle_start', alone ? 0.08 : 0.3);
    setPose('crouch');
    yield* wait(0.3);
  }
  function* turnTo(f) {
    if (S.face === f) return;
    yield* toStand();
    const target = f * LIFE_YAW;
    P.play(target < S.yaw ? 'Walk_R_IP' : 'Walk_L_IP', 0.45, P.TURN_STEP);
    S.turning = target;
    let t = 0;
    while (Math.abs(S.yaw - target) > 0.01 && t < 6) { yield; t += S.dt; }
    S.yaw = target;
    S.turning = null;
    S.face = f;
    P.log(`turned to face ${f > 0 ? 'right' : 'left'} at x ${Math.round(S.pos.x)}`);
  }
  // A playful hop over a pet just ahead that has stood still a while: at most once per 45 s, each
  // pet weighed at most once per 8 s, taken with chance 1 in 6. Answers the hop plan or null.
  const weighed = new Map();
  function hopChance() {
    const A = window.apart;
    if (!A || !A.live || S.clock - S.lastHop < 45 || S.pose !== 'stand' || P.climb.state !== 'none') return null;
    const now = performance.timeOrigin + performance.now();
    for (const q of A.live()) {
      const cx = (q.rect[0] + q.rect[1]) / 2;
      const gap = (cx - S.pos.x) * S.face;
      if (gap < 0.6 * P.CAT_PX || gap > 2.2 * P.CAT_PX || now - (q.since || 0) < (A.QUIET || 1500)) continue;
      if (S.clock - (weighed.get(q.name) ?? -1e9) < 8) continue;
      weighed.set(q.name, S.clock);
      if (P.rnd() >= 1 / 6) continue;
      const plan = P.climb.hopPlan(q);
      if (plan) return plan;
    }
    return null;
  }
  // all: walk all the way, not short of x by the usual slack (from outside her bounds that slack
  // could leave her outside still, and her life would send her back at once, over and over)
  function* walkTo(x, gait = 'Walk_F_IP', stop = null, hops = false, all = false) {
    const mb = P.moveBounds();
    const outside = S.pos.x < mb[0] - 8 || S.pos.x > mb[1] + 8;
    if (outside) x = clamp(S.pos.x, mb[0], mb[1]);
    else {
      const [lo, hi] = P.walkRange();
      x = lo <= hi ? clamp(x, lo, hi) : S.pos.x;
    }
    if (Math.abs(x - S.pos.x) <= 6) return;
    yield* toStand();
    const turned = S.face !== Math.sign(x - S.pos.x);
    yield* turnTo(Math.sign(x - S.pos.x));
    P.play(gait, turned ? 0.5 : 0.3);
    let best = Math.abs(x - S.pos.x);
    let since = 0;
    for (;;) {
      const rest = Math.abs(x - S.pos.x);
      const v = (P.SPEED[gait] || 0.5) * P.U * Math.abs(Math.sin(S.yaw));
      if (rest <= (all ? 1 : v * 0.15 + 1) || Math.sign(x - S.pos.x) !== S.face) break;
      if (stop && stop()) break;
      const plan = hops ? hopChance() : null;
      if (plan) {
        S.lastHop = S.clock;
        const how = yield* P.climb.over(plan);
        if (how === 'passed') { P.play(gait, 0.3); best = Math.abs(x - S.pos.x); since = 0; continue; }
      }
      if (best - rest > 0.5) { best = rest; since = 0; } else since += S.dt;
      if (since > 1) { P.log(`walk: held at x ${Math.round(S.pos.x)}, ${Math.round(rest)} short of ${Math.round(x)}; ends`); break; }
      yield;
    }
    yield* halt();
  }
  // A tucked fall to the floor, drifting D points sideways.
  function* drop(D, launched = false) {
    const h = Math.max(0, S.pos.y - S.scr.floor);
    const T = C.fallTime(h);
    P.log(`drop: from ${Math.round(S.pos.x)},${Math.round(S.pos.y)} to the floor${launched ? ' (after a launch)' : ''}`);
    S.support = { kind: 'floor' };
    setPose('air');
    P.post('poll', false);
    if (launched) yield* wait(0.18);
    const [air, land] = P.climb.fallClips();
    P.play(air, 0.2);
    const x0 = S.pos.x;
    const y0 = S.pos.y;
    const fb = P.floorBounds();
    let t = 0;
    while (t < T) {
      yield;
      t = Math.min(T, t + S.dt);
      const k = T > 0 ? t / T : 1;
      S.pos.x = clamp(x0 + S.face * D * k, Math.min(fb[0], x0), Math.max(fb[1], x0));
      S.pos.y = Math.max(S.scr.floor, y0 - 0.5 * G * t * t);
    }
    S.pos.y = S.scr.floor;
    setPose('stand');
    P.play(land, 0.08);
    S.locked = false;
    P.log(`down: landed on the floor at x ${Math.round(S.pos.x)}`);
    yield* wait(0.3);
  }
  Object.assign(P, { run, wait, once, halt, setPose, toStand, crouchIn, turnTo, walkTo, drop, face: () => S.face });
}
