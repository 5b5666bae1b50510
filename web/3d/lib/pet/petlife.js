// The pet's own life: the life loop, walks with a purpose, making room for another pet, the
// reflexes to the pointer (petting, following, the pounce, a pick-up held still) and away-life
// while the user is gone.
import * as C from '../core/petcore.js';

const { clamp } = C;

export function installLife(P) {
  const { V, S, ptr, tasks, CAT_PX, LUNGE } = P;
  const rnd = () => P.rnd();
  const between = (a, b) => P.between(a, b);
  const log = (t) => P.log(t);

  function* purposeWalk(gait = 'Walk_F_IP') {
    const rb = P.rawBounds();
    const gy = P.groundY();
    if (S.clock - ptr.movedAt < 3 && Math.abs(ptr.y - gy) < 2 * CAT_PX && ptr.x >= rb[0] && ptr.x <= rb[1] &&
        Math.abs(ptr.x - S.pos.x) > 1.5 * CAT_PX) {
      log('walk: to see the pointer');
      yield* P.goTo(ptr.x - Math.sign(ptr.x - S.pos.x) * 0.8 * CAT_PX, gait);
      return true;
    }
    const peers = (window.apart && window.apart.live && window.apart.live()) || [];
    for (const p of peers) {
      const cx = (p.rect[0] + p.rect[1]) / 2;
      if (Math.abs(p.rect[2] - gy) <= 0.6 * CAT_PX && cx >= rb[0] && cx <= rb[1] && Math.abs(cx - S.pos.x) > 2.5 * CAT_PX) {
        log(`walk: to sniff ${p.name}`);
        yield* P.goTo(cx - Math.sign(cx - S.pos.x) * 1.4 * CAT_PX, gait);
        return true;
      }
    }
    return false;
  }
  function* sitDown() { yield* P.toStand(); yield* P.halt(); yield* P.once('Sit_start'); P.setPose('sit'); }
  function* lieSide() { yield* P.toStand(); yield* P.halt(); yield* P.once('Lie_side_start'); P.setPose('lie'); }
  function* standUp() { yield* P.toStand(); yield* P.halt(); }

  // ---- the ways up, across and down, as life takes them ----
  const wayUp = () => C.firstWay(P.climb.pickGap('up'));
  const wayDown = () => (S.support.kind === 'win' ? C.firstWay(P.climb.gapFor(S.support.id, {})) : null);
  function* take(way) {
    S.lastLeap = S.clock;
    if (way.kind === 'jump' || way.kind === 'stepoff' || (way.kind === 'wallrun' && way.down)) yield* P.climb.down(way);
    else yield* P.climb.up(way);
  }
  // How long she stays on a top before the way down tempts her: a fresh 60 to 120 s each arrival.
  function stayedLong() {
    if (S.stayAt !== S.ledgeSince) { S.stayAt = S.ledgeSince; S.stayFor = between(60, 120); }
    return S.clock - S.ledgeSince > S.stayFor;
  }
  // One step of the ways in life, standing: up from the floor, across to another top, down.
  function* lifeWays(r) {
    if (P.onFloor()) {
      if (S.clock - S.lastLeap > 4 && r < 0.7) { const way = wayUp(); if (way) { yield* take(way); return true; } }
      return false;
    }
    if (S.clock - S.lastLeap > 8 && r < 0.25) { const way = P.climb.pickLeap(); if (way) { yield* take(way); return true; } }
    if (stayedLong() && r < 0.35) { const way = wayDown(); if (way) { yield* take(way); return true; } }
    return false;
  }

  function* life() {
    for (;;) {
      const r = rnd();
      if (S.quiet) { yield* P.quietStep(); continue; }
      if (S.pose === 'air') { yield; continue; }
      const mb = P.moveBounds();
      if (P.onFloor() && P.climb.state === 'none' && (S.pos.x < mb[0] - 8 || S.pos.x > mb[1] + 8)) {
        log(`corner: at x ${Math.round(S.pos.x)}, outside ${Math.round(mb[0])}..${Math.round(mb[1])}; walks back in`);
        const from = S.pos.x;
        yield* P.walkTo(clamp(S.pos.x, mb[0], mb[1]), 'Walk_F_IP', null, false, true);
        // a walk that could not move her must not spin this loop within one frame
        if (S.pos.x === from) yield;
        continue;
      }
      const crowd = crowdedNow();
      if (chillStep(crowd)) { yield* P.chillLife(); continue; }
      if (crowd) { yield* apartRoom(crowd); continue; }
      if (comingToRest()) { yield; continue; }
      if (S.pose === 'lie' && S.lie.belly) { yield* standUp(); continue; }
      if (S.pose === 'stand') {
        const b = V.lifeStand || {};
        if (yield* lifeWays(r)) continue;
        if (r < 0.42) {
          const walked = yield* purposeWalk(P.onFloor() && rnd() < 0.2 ? 'Trot_F_IP' : 'Walk_F_IP');
          if (!walked) yield* sitDown();
        } else if (r < 0.58) { P.play('Idle_1', 0.3); yield* P.wait(between(2, 5)); }
        else if (r < 0.62) yield* P.once('Idle_3');
        else if (r < 0.65) yield* P.once(b.bark === false ? 'Idle_3' : 'Bark');
        else if (r < 0.71) yield* P.once('Lick');
        else if (r < 0.75) yield* P.once('Scratching');
        else if (r < 0.9) yield* sitDown();
        else yield* lieSide();
        continue;
      }
      if ((S.pose === 'sit' || S.pose === 'lie') && P.onFloor() && S.clock - S.lastLeap > 4 && r < 0.5 && wayUp()) {
        yield* standUp();
        continue;
      }
      if (S.pose === 'sit') {
        if (r < 0.5) { P.play('Sit_loop_1', 0.3); yield* P.wait(between(4, 9)); }
        else if (r < 0.65) yield* P.once(rnd() < 0.5 ? 'Sit_loop_2' : 'Sit_loop_3');
        else if (r < 0.82 && (!V.exactClips || P.table.has('Trans_Sit_LieSide'))) { yield* P.once('Trans_Sit_LieSide'); P.setPose('lie'); }
        else yield* standUp();
        continue;
      }
      if (S.pose === 'lie') {
        if (r < 0.65) { P.play('Lie_side_loop_1', 0.3); yield* P.wait(between(3, 6)); }
        else yield* standUp();
        continue;
      }
      yield* standUp();
      yield;
    }
  }

  // A pet that found no room to make stands where she is and goes on with her life: she tries
  // again only this long after (a crowded floor may hold no clear spot for everyone).
  const ROOM_AGAIN = 15;
  let roomAgain = -Infinity;
  const crowdedNow = () => (S.clock < roomAgain ? null : (window.apart && window.apart.crowded && window.apart.crowded()) || null);
  // Just come to rest on a pet that was there first: the spacing rule waits for her feet to be
  // still before it calls her crowded, and she waits for that rather than start a long act there.
  const comingToRest = () => {
    const A = window.apart;
    return S.clock >= roomAgain && !!A && !!A.crowding && A.moving() && !!A.crowding();
  };

  // Chill's step, unless TimeOut left her without a seat and she stands on a pet there first: the
  // pets with no seat rest wherever they are, and would otherwise lie in one heap where they came out.
  const chillStep = (crowd) => P.chillOn() && !P.chillPaused() && !(crowd && S.chill.win === null);

  function* apartRoom(other) {
    const rb = P.rawBounds();
    const tb = P.bounds();
    const on = other.rect && S.pos.x >= other.rect[0] && S.pos.x <= other.rect[1];
    let x = null;
    if (on) {
      const off = S.face > 0 ? other.rect[1] + 0.6 * CAT_PX : other.rect[0] - 0.6 * CAT_PX;
      x = window.apart.spot(off, P.groundY(), rb[0], rb[1]);
    }
    if (x === null) x = window.apart.spot(S.pos.x, P.groundY(), tb[0], tb[1]);
    // a floor with no clear spot left: as close as the others leave room, not on one of them
    if (x === null && P.onFloor() && window.apart.roomiest) x = window.apart.roomiest(S.pos.x, P.groundY(), tb[0], tb[1]);
    log(`apart: ${other.name} was here first, the cat makes room${on ? ' (off him)' : ''}`);
    if (x !== null && Math.abs(x - S.pos.x) > 6) {
      const from = S.pos.x;
      yield* P.walkTo(x, on && P.onFloor() ? 'Trot_F_IP' : 'Walk_F_IP');
      // a walk that got nowhere is no room made
      if (Math.abs(S.pos.x - from) <= 6) roomAgain = S.clock + ROOM_AGAIN;
      yield* P.wait(0.3);
      return;
    }
    // a top with no room left on it: off it by the way down, or else by the step off the end
    const down = wayDown() || (x === null && !P.onFloor() ? C.firstWay(P.climb.forcedFloorJump()) : null);
    if (down) yield* take(down);
    // still where she was: she stands close and goes on
    if (!down || !P.onFloor()) roomAgain = S.clock + ROOM_AGAIN;
    yield;
  }
  // A walk that first makes room when the pet stands on another pet.
  function* goTo(x, gait = 'Walk_F_IP') {
    const crowd = crowdedNow();
    if (crowd && crowd.rect && S.pos.x >= crowd.rect[0] && S.pos.x <= crowd.rect[1]) yield* apartRoom(crowd);
    yield* P.walkTo(x, gait, null, true);
  }

  // ---- reflexes ----
  function react() {
    const b = S.box;
    const dx = Math.abs(ptr.x - S.pos.x);
    const which = C.reflex({
      press: S.press, clock: S.clock, locked: S.locked, pose: S.pose, quiet: !!S.quiet, task: tasks.label,
      away: S.away, idle: S.idle, overBody: C.inBox(S.hitBox || b, ptr.x, ptr.y), travel08: ptr.travel(0.8, S.clock),
      travel05: ptr.travel(0.5, S.clock), chill: P.inChill() || P.chillPaused(), zone: C.followZone(S.scr, CAT_PX, P.onFloor(), ptr),
      lastFollow: S.lastFollow, lastPounce: S.lastPounce, dx, still: ptr.still(S.clock), CAT_PX,
      enterExitFree: !!V.enterExitFree,
    });
    if (!which) return;
    if (which === 'pickup') P.pickUp('held still');
    else if (which === 'back') P.run(back(), 'back');
    else if (which === 'away') P.run(awayLife(), 'away');
    else if (which === 'pet') P.run(stroked(), 'pet');
    else if (which === 'follow') P.run(follow(), 'follow');
    else if (which === 'pounce') startPounce('the pointer is resting near the floor');
  }

  function* stroked() {
    log('pet: the pointer is stroking the cat');
    if (S.pose === 'crouch') yield* P.toStand();
    else if (S.pose === 'stand') yield* P.halt();
    if (S.lie.sleep) { yield* P.once('Lie_Sleep_end'); S.lie.sleep = false; }
    const clip = S.pose === 'sit' ? 'Caress_sit' : S.pose === 'lie' ? 'Caress_lie' : 'Caress_idle';
    P.play(clip, 0.4);
    let overAt = S.clock;
    while (S.clock - overAt < 1) { if (C.inBox(S.hitBox || S.box, ptr.x, ptr.y)) overAt = S.clock; yield; }
    log('pet: the hand left');
    P.play(S.pose === 'sit' ? 'Sit_loop_1' : S.pose === 'lie' ? (S.lie.belly ? 'Lie_belly_loop_1' : 'Lie_side_loop_1') : 'Idle_1', 0.5);
    yield* P.wait(between(1.5, 3));
  }

  function* follow() {
    const start = S.clock;
    S.lastFollow = S.clock;
    log(`follow: pointer at ${Math.round(ptr.x)},${Math.round(ptr.y)}`);
    yield* P.toStand();
    let trot = false;
    for (;;) {
      if (S.clock - start > 15 || !C.followZone(S.scr, CAT_PX, P.onFloor(), ptr)) { log('follow: lost interest'); break; }
      const dx = ptr.x - S.pos.x;
      if (Math.abs(dx) > 0.95 * CAT_PX + 20) {
        const side = Math.sign(dx);
        const x0 = S.pos.x;
        const gait = trot || Math.abs(dx) > 3.2 * CAT_PX ? 'Trot_F_IP' : 'Walk_F_IP';
        let ahead = false;
        yield* P.walkTo(ptr.x - side * 0.95 * CAT_PX, gait, () => {
          const d = ptr.x - S.pos.x;
          if (gait === 'Walk_F_IP' && Math.abs(d) > 4.5 * CAT_PX) ahead = true;
          return Math.sign(d) !== side || Math.abs(d) < 0.95 * CAT_PX || ahead || !C.followZone(S.scr, CAT_PX, P.onFloor(), ptr);
        });
        trot = ahead;
        if (Math.abs(S.pos.x - x0) < 1) { yield* P.halt(); yield* P.wait(0.5); }
      } else {
        yield* P.halt();
        if (ptr.still(S.clock) > 1.4 && S.clock - S.lastPounce > 8) { yield* pounceOr('the pointer settled'); return; }
        yield;
      }
    }
    yield* P.halt();
  }

  function* pounceOr(why) {
    if (V.pounce) { yield* V.pounce(P, why); return; }
    S.lastPounce = S.clock;
    log(`pounce: not on this dog (${why})`);
  }
  function startPounce(why) {
    if (V.pounce) P.run(V.pounce(P, why), 'pounce');
    else { S.lastPounce = S.clock; log(`pounce: not on this dog (${why})`); }
  }

  function* back() {
    log('away: the user is back');
    S.away = false;
    yield* P.toStand(); yield* P.halt(); yield* P.once('Idle_3');
  }

  // ---- away-life ----
  let lastActs = [];
  function* nap(s) {
    yield* P.toStand(); yield* P.halt(); yield* P.once('Lie_side_start'); P.setPose('lie');
    yield* P.once('Lie_Sleep_start'); P.play('Lie_Sleep_loop', 0.4); P.setPose('lie', { sleep: true });
    log(`nap: asleep for ${Math.round(s)} s`);
    yield* P.wait(s);
    yield* P.once('Lie_Sleep_end'); P.setPose('lie');
  }
  function* awayLife() {
    log(`away: no input for ${Math.round(S.idle)} s, the cat keeps busy`);
    S.away = true;
    while (S.away) {
      const crowd = crowdedNow();
      if (chillStep(crowd)) { yield* P.chillLife(); continue; }
      if (crowd) { yield* apartRoom(crowd); continue; }
      if (comingToRest()) { yield; continue; }
      const w = V.awayWeights[P.onFloor() ? 'floor' : 'win'];
      const act = C.pickWeighted(Object.entries(w), rnd(), lastActs);
      if (!act) { yield; continue; }
      lastActs = [...lastActs, act].slice(-3);
      log(`away: ${act}`);
      yield* awayAct(act);
      if (!S.away) break;
      if (S.pose === 'stand') P.play('Idle_1', 0.3);
      yield* P.wait(between(0.4, 1.6));
    }
  }
  function* lookAct() { yield* P.toStand(); yield* P.halt(); yield* P.once(['Idle_3', 'Idle_6', 'Idle_7'][Math.floor(rnd() * 3)]); }
  function* awayAct(act) {
    const onFloor = P.onFloor();
    if (act === 'explore' || (act === 'trot' && !onFloor)) { if (!(yield* purposeWalk())) yield* lookAct(); }
    else if (act === 'trot') { if (!(yield* purposeWalk('Trot_F_IP'))) yield* lookAct(); }
    else if (act === 'climb') {
      let way = null;
      // a leap rolled with none to take still leaves her the way down
      if (!onFloor && S.clock - S.lastLeap > 8 && rnd() < 0.6) way = P.climb.pickLeap();
      if (!way && onFloor && S.clock - S.lastLeap > 8) way = wayUp();
      if (!way && !onFloor && S.clock - S.ledgeSince > 60) way = wayDown();
      if (way) yield* take(way);
      else if (!(yield* purposeWalk())) yield* lookAct();
    }
    else if (act === 'groom' || (act === 'claws' && !onFloor)) { yield* P.toStand(); yield* P.halt(); yield* P.once('Lick'); }
    else if (act === 'claws') { yield* P.toStand(); yield* P.halt(); yield* P.once('SharpenClaws_Horiz'); }
    else if (act === 'bat') {
      yield* P.toStand(); yield* P.halt();
      const room = S.face > 0 ? P.moveBounds()[1] - S.pos.x : S.pos.x - P.moveBounds()[0];
      if (room < LUNGE) yield* P.turnTo(-S.face);
      else if (V.batStrike) { yield* P.crouchIn(); yield* P.once('Attack_Crouch_IP', 0.2); P.setPose('stand'); return; }
      else { yield* P.crouchIn(); yield* P.wait(0.6); yield* P.toStand(); }
      yield* P.once(rnd() < 0.5 ? 'Attack_down' : 'Attack_F', 0.25);
    } else if (act === 'perch') {
      if (!onFloor) {
        if (S.pose !== 'sit') yield* sitDown();
        log('perch: sitting on the edge, looking around');
        yield* P.once(rnd() < 0.5 ? 'Sit_loop_2' : 'Sit_loop_3');
      } else { yield* P.toStand(); yield* P.halt(); yield* P.once(['Idle_2', 'Idle_4', 'Idle_5'][Math.floor(rnd() * 3)]); }
    } else if (act === 'look') yield* lookAct();
    else if (act === 'nap') yield* (V.napLook ? lookAct() : nap(between(25, 60)));
    else if (act === 'bark') { yield* P.toStand(); yield* P.halt(); yield* P.once('Bark'); }
  }

  Object.assign(P, { life, react, nap, follow, startPounce, goTo, apartRoom });
}
