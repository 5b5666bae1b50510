// The window under the pet (it moves, closes or is covered), Chill seats and homes with their
// report to the stage, and quiet: out past a screen side and back, and the walks in and out.
import * as C from '../core/petcore.js';
import * as Pause from '../core/chill-pause.js';

const { LIFE_YAW } = C;

export function installWindow(P) {
  const { V, S, tasks, CAT_PX, EDGE } = P;
  const log = (t) => P.log(t);

  // ---- the window under the pet ----
  function onWindows() {
    if (!S.started || S.support.kind !== 'win' || S.pose === 'air') return;
    if (tasks.label === 'down' && S.locked) return;
    const w = P.winById(S.support.id);
    if (!w) { fall('the window closed'); return; }
    const dx = w.x0 - S.support.x0;
    const dy = w.top - S.support.top;
    if (dx || dy) {
      if (Math.abs(dx) > 2.5 * CAT_PX || Math.abs(dy) > 1.5 * CAT_PX) { fall('the window jumped away'); return; }
      S.pos.x += dx; S.pos.y += dy;
      S.ride.x -= dx; S.ride.y -= dy;
      S.support = { ...S.support, x0: w.x0, top: w.top };
    }
    if (!P.seg()) {
      if (chillOn() || chillPaused()) {
        if (!S.winCovered) log(`chill: her seat on window ${w.id} is covered by another window; she stays up`);
        S.winCovered = true;
      } else fall('nothing left under its paws');
    } else S.winCovered = false;
  }
  function fall(why) {
    log(`fall: ${why}`);
    const closed = why === 'the window closed';
    P.run((function* f() {
      S.locked = true;
      if (closed) yield* P.climb.bail(S.face);
      else yield* P.drop(0.3 * P.U);
      yield* P.once('Idle_3');
    })(), 'down');
    S.locked = true;
  }

  // ---- Chill ----
  // Any seat, a home too, is one she goes to and keeps; only a TimeOut seat holds back the
  // pointer's reflexes, the toy, a click and her own moves.
  const chillOn = () => S.chill.on;
  const inChill = () => S.chill.on && !S.chill.home;
  const chillPaused = () => Pause.chillPaused(S.clock, S.chillPauseEnd);
  const seated = () => S.chill.win !== null && S.support.kind === 'win' && S.support.id === S.chill.win && Math.abs(S.pos.x - S.chill.x) <= 40;
  function* chillLife() {
    const climb = P.climb;
    if (S.chill.win !== null && !seated() && S.clock - S.lastLeap > 2) {
      if (S.chillTriesWin !== S.chill.win) { S.chillTries = 0; S.chillTriesWin = S.chill.win; }
      S.chillTries++;
      climb.noWay = false;
      yield* climb.upTo(S.chill.win, S.chill.x, {});
      if (seated()) S.chillTries = 0;
      else S.chillTries = climb.noWay ? Math.max(3, S.chillTries) : S.chillTries;
      yield* P.wait(1.5);
      return;
    }
    if (S.support.kind === 'win' && S.support.id === S.chill.win) S.chillTries = 0;
    if (S.pose === 'crouch') yield* P.toStand();
    else if (S.pose === 'lie' && !S.lie.belly) { yield* P.once('Trans_LieSide_Sit'); P.setPose('sit'); }
    else if (S.pose === 'stand') { yield* P.once('Sit_start'); P.setPose('sit'); }
    else if (S.pose === 'sit') { yield* P.once('Trans_Sit_LieBelly'); P.setPose('lie', { belly: true }); }
    else if (S.pose === 'lie') { P.play('Lie_belly_loop_1', 0.3); yield* P.wait(P.between(4, 9)); }
    else yield;
  }
  function chillPost() {
    const climb = P.climb;
    const busy = C.chillBusy({ started: S.started, locked: S.locked, carried: !!S.carry, pressed: S.press.down, pose: S.pose,
      quiet: !!S.quiet, task: tasks.label });
    const now = performance.now();
    if (now - S.lastChillAt < 500 && busy === S.lastBusy) return;
    const w = Math.round(climb.CAT_W > 0 ? climb.CAT_W : 1.2 * CAT_PX);
    let ways = S.chillWays || [];
    if (S.pose !== 'air') {
      try {
        const list = P.onFloor() ? climb.leapUpTargets() : climb.leapTargets();
        ways = (list || []).filter((g) => C.num(g.id) && C.num(g.lx) && !(g.H < 0))
          .map((g) => [g.id, Math.round(g.lx) - w / 2, Math.round(g.lx) + w / 2]);
      } catch { ways = []; }
      S.chillWays = ways;
    }
    const rep = { w, ways, at: S.support.kind === 'win' && S.pose !== 'air' ? [S.support.id, Math.round(S.pos.x)] : null,
      stuck: S.chillTries >= 3, busy };
    const text = JSON.stringify(rep);
    S.lastChillAt = now;
    S.lastBusy = busy;
    if (text === S.lastChill) return;
    S.lastChill = text;
    P.post('chill', rep);
    log(`chill report ${text} support ${S.support.kind === 'win' ? `win:${S.support.id}` : 'floor'} pose ${S.pose} plan win:${S.chill.win}`);
  }
  // The time since the last check: in the air or carried the clock is moved on by it, so that
  // time does not count against her, nor does it start the count again.
  let homeSeen = null;
  function homeGiveUpCheck() {
    const now = performance.now();
    const since = homeSeen === null ? 0 : now - homeSeen;
    homeSeen = now;
    if (!(S.chill.on && S.chill.home)) return;
    if (S.support.kind === 'win' && S.support.id === S.chill.win) { S.homeClock = now; return; }
    if (S.pose === 'air' || S.carry) { S.homeClock = Math.min(now, S.homeClock + since); return; }
    if (now - S.homeClock > C.HOME_GIVE_UP_MS) {
      log(`home: not on window ${S.chill.win} after 20 s, she lives as usual until the next home`);
      P.post('homeOff', true);
      S.chill = C.chillClean(null);
    }
  }
  // The stage's seat plan (`chillPlan`).
  function chillPlan(p) {
    const n = C.chillClean(p);
    const was = S.chill;
    if (n.on && !was.on && Number.isFinite(S.chillPauseEnd)) { S.chillPauseEnd = Pause.endPause(); log(Pause.pauseEndLine(Pause.pauseName(V), 'seat asked')); }
    if (!n.on) S.chillPauseEnd = Pause.endPause();
    if (n.on && n.home && (!was.on || !was.home || was.win !== n.win)) {
      S.homeClock = performance.now();
      log(`home: seat on window ${n.win}`);
    }
    S.chill = n;
  }
  // The Chill pause ends when its time is up.
  function chillPauseTick() {
    if (Number.isFinite(S.chillPauseEnd) && S.clock >= S.chillPauseEnd) { S.chillPauseEnd = Pause.endPause(); log(Pause.pauseEndLine(Pause.pauseName(V), 'timeout')); }
  }

  // ---- quiet and the screen's sides ----
  const sideX = (side, k) => (side === 'left' ? S.scr.left - k : S.scr.right + k);
  // Down to the floor in up to 8 steps, never back onto a window already stood on.
  function* comeDown(caller) {
    const climb = P.climb;
    const stood = new Set();
    for (let i = 0; i < 8 && S.support.kind === 'win'; i++) {
      const id = S.support.id;
      stood.add(id);
      const way = C.firstWay(climb.gapFor(id, { floor: true })) || C.firstWay(climb.gapFor(id, {})) ||
        C.firstWay((climb.leapTargets() || []).filter((g) => !stood.has(g.id)).sort((a, b) => a.top - b.top)) ||
        C.firstWay(climb.forcedFloorJump());
      if (!way) { log(`${caller}: no way down`); if (caller === 'down') yield* P.deadEnd('down'); return; }
      const to = way.target && way.target.kind === 'win' ? `to window ${way.id}` : 'to the floor';
      log(`${caller}: down, ${[way.kind, way.mode, to].filter(Boolean).join(' ')}`);
      if (way.kind === 'leap' || way.kind === 'front') yield* climb.up(way);
      else yield* climb.down(way);
    }
    if (S.support.kind === 'win') { log(`${caller}: still up on a window`); if (caller === 'down') yield* P.deadEnd('down'); }
  }
  function* quietStep() {
    const q = S.quiet;
    const sgn = q.side === 'left' ? -1 : 1;
    if (q.phase === 'out') {
      if (!P.onFloor()) { yield* comeDown('quiet'); if (!P.onFloor()) { yield* P.wait(0.5); return; } }
      log(`quiet: out to the ${q.side} (trot)`);
      const goal = sideX(q.side, 1.6 * CAT_PX);
      S.open = { side: sgn, task: tasks.gen, lo: goal - 1, hi: goal + 1 };
      yield* edgeWalk(goal, 'Trot_F_IP');
      S.open = null;
      if (Math.abs(S.pos.x - goal) > 0.6 * CAT_PX) { yield* P.wait(0.5); return; }
      yield* P.halt();
      q.phase = 'gone';
      log(`quiet: gone at x ${Math.round(S.pos.x)}`);
      P.post('quiet', ['gone', q.side]);
    } else if (q.phase === 'gone') {
      yield;
    } else {
      if (P.onFloor()) {
        const goal = q.side === 'left' ? S.scr.left + EDGE + 0.5 * CAT_PX : S.scr.right - EDGE - 0.5 * CAT_PX;
        if (S.pos.x < S.scr.left || S.pos.x > S.scr.right) {
          S.pos.x = sideX(q.side, 1.6 * CAT_PX); S.pos.y = S.scr.floor; S.face = -sgn; S.yaw = S.face * LIFE_YAW; P.setPose('stand');
        }
        log(`quiet: in from the ${q.side}`);
        if ((q.side === 'left' && S.pos.x < goal) || (q.side === 'right' && S.pos.x > goal)) {
          S.open = { side: sgn, task: tasks.gen, lo: S.pos.x - 1, hi: S.pos.x + 1 };
          yield* edgeWalk(goal, 'Trot_F_IP');
          S.open = null;
        }
        yield* P.halt();
      }
      S.quiet = null;
      log(`quiet: back at x ${Math.round(S.pos.x)}`);
      P.post('quiet', ['back', q.side]);
    }
  }
  // A walk to a point that may lie beyond a side; it ends when it stops making progress for 2 s.
  function* edgeWalk(x, gait) {
    yield* P.toStand();
    yield* P.turnTo(Math.sign(x - S.pos.x) || S.face);
    P.play(gait, 0.3);
    let best = Math.abs(x - S.pos.x);
    let since = 0;
    const v = (P.SPEED[gait] || 0.5) * P.U;
    while (Math.abs(x - S.pos.x) > v * 0.15 + 1 && Math.sign(x - S.pos.x) === S.face) {
      const rest = Math.abs(x - S.pos.x);
      if (best - rest > 0.5) { best = rest; since = 0; } else since += S.dt;
      if (since > 2) { log(`edge: held at x ${Math.round(S.pos.x)}, ${Math.round(rest)} short of ${Math.round(x)}; ends`); break; }
      yield;
    }
  }
  function* edgeEnter(side, gait) {
    const sgn = side === 'left' ? -1 : 1;
    S.pos.x = sideX(side, 1.6 * CAT_PX); S.pos.y = S.scr.floor; S.support = { kind: 'floor' };
    S.face = -sgn; S.yaw = S.face * LIFE_YAW; P.setPose('stand');
    const goal = side === 'left' ? S.scr.left + EDGE + 0.5 * CAT_PX : S.scr.right - EDGE - 0.5 * CAT_PX;
    log(`enter: from the ${side} edge, ${gait === 'Trot_F_IP' ? 'trot' : 'walk'}, screen ${S.scr.left}..${S.scr.right}, in to x ${Math.round(goal)}`);
    S.open = { side: sgn, task: tasks.gen, lo: S.pos.x - 1, hi: S.pos.x + 1 };
    yield* edgeWalk(goal, gait);
    S.open = null;
    yield* P.halt();
    log(`enter: arrived at x ${Math.round(S.pos.x)}`);
  }
  function* edgeExit(side, gait) {
    yield* comeDown('exit');
    if (!P.onFloor()) { log('exit: no way down, stays'); S.open = null; return; }
    const sgn = side === 'left' ? -1 : 1;
    const goal = sideX(side, 1.6 * CAT_PX);
    log(`exit: to the ${side} edge, ${gait === 'Trot_F_IP' ? 'trot' : 'walk'}`);
    S.open = { side: sgn, task: tasks.gen, lo: goal - 1, hi: goal + 1 };
    yield* edgeWalk(goal, gait);
    yield* P.halt();
    log(`exit: gone at x ${Math.round(S.pos.x)}`);
    yield* P.wait(90);
    log('exit: nobody called her back; she walks in');
    S.open = null;
  }

  Object.assign(P, { onWindows, chillOn, inChill, chillPaused, chillLife, chillPost, homeGiveUpCheck, chillPlan, chillPauseTick,
    comeDown, quietStep, edgeEnter, edgeExit });
}
