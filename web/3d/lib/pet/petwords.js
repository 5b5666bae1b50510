// Command words from the stage: routed now, held under quiet, deferred while mid-air, or run as a
// task; a click on the pet; and the dead end, the pet's answer to a word it cannot do.
import * as C from '../core/petcore.js';
import * as Pause from '../core/chill-pause.js';

export function installWords(P) {
  const { V, S, tasks, ptr, CAT_PX } = P;
  const log = (t) => P.log(t);
  const rnd = () => P.rnd();

  const free = () => !S.locked && S.pose !== 'air' && tasks.label === 'life';

  function command(c) {
    log(`command: ${c}`);
    const wa = C.splitWord(c);
    const { word } = wa;
    if (P.chillOn() && C.pausesChill(wa)) {
      S.chillPauseEnd = Pause.pauseUntil(S.clock);
      log(Pause.pauseStartLine(Pause.pauseName(V), word));
    }
    const route = C.routeWord(wa, { quiet: !!S.quiet, locked: S.locked, air: S.pose === 'air' });
    if (route === 'now') return commandNow(wa);
    if (route === 'held') { log(`quiet: ${c} held`); return; }
    if (route === 'defer') {
      if (S.pending) log(`command replaced: ${S.pending.word} by ${c}`);
      S.pending = { word: c, at: performance.now() };
      log(`command deferred: mid-air, runs on landing: ${c}`);
      return;
    }
    S.away = false;
    commandRun(wa);
  }
  // A word kept from mid-air runs on landing, or is dropped when she stays up too long.
  function pendingTick() {
    const due = C.pendingDue(S.pending, performance.now(), { locked: S.locked, air: S.pose === 'air' });
    if (due === 'drop') { log(`command dropped: mid-air too long: ${S.pending.word}`); S.pending = null; }
    else if (due === 'run') { const w = S.pending.word; S.pending = null; S.away = false; commandRun(C.splitWord(w)); }
  }
  function commandNow({ word, args }) {
    if (V.look.command && V.look.command(P, word, args)) return;
    if (word === 'glance') {
      const x = Number(args[0]); const y = Number(args[1]);
      if (!Number.isFinite(x) || !Number.isFinite(y) || args[0] === undefined || args[1] === undefined) { log('glance: say glance x y'); return; }
      if (S.quiet || !S.started) { log('glance: not now'); return; }
      S.glance = { x, y, until: S.clock + 1.6 };
      log(`glance: at ${Math.round(x)},${Math.round(y)}`);
      return;
    }
    if ((word === 'enter' || word === 'exit') && args[0] === 'off') {
      S.open = null;
      if (tasks.label === 'enter' || tasks.label === 'exit') P.run(P.life(), 'life');
      log(`${word}: stopped`);
      return;
    }
    if (word === 'toy') {
      if (args[0] === 'off') { S.toyStop = true; log('toy: a press or a key, she stops'); return; }
      const onFloor = P.onFloor();
      const why = C.toyRefusal({ quiet: !!S.quiet, locked: S.locked, pose: S.pose, chill: P.inChill() || P.chillPaused(), away: S.away,
        pressed: S.press.down, overBody: C.inBox(S.hitBox || S.box, ptr.x, ptr.y), task: tasks.label, onFloor,
        zone: C.followZone(S.scr, CAT_PX, onFloor, ptr), ptrY: ptr.y, groundY: P.groundY(), dx: Math.abs(ptr.x - S.pos.x), CAT_PX });
      if (why) { log(`toy refused: ${why}`); return; }
      S.toyStop = false;
      P.startPounce('a wiggle');
      return;
    }
    if (word === 'quiet') {
      const q = C.parseQuiet(args);
      if (!q) { log('quiet: say out or in, then left or right'); return; }
      if (q.phase === 'out' && S.quiet && S.quiet.phase !== 'in') { log('quiet: already out'); return; }
      if (q.phase === 'in' && !S.quiet) { log('quiet: not out'); P.post('quiet', ['back', q.side]); return; }
      S.quiet = { phase: q.phase, side: q.side };
      S.away = false;
      S.open = null;
      if (!S.locked && S.pose !== 'air') P.run(P.life(), 'life');
    }
  }
  function commandRun({ word, args }) {
    if (V.commandRun && V.commandRun(P, word, args)) return;
    const climb = P.climb;
    if (word === 'enter' || word === 'exit') {
      const side = args[0];
      if (side !== 'left' && side !== 'right') { log(`${word}: say left or right`); return; }
      const gait = word === 'enter' ? (args[1] === 'walk' ? 'Walk_F_IP' : 'Trot_F_IP') : (args[1] === 'trot' ? 'Trot_F_IP' : 'Walk_F_IP');
      P.run(word === 'enter' ? P.edgeEnter(side, gait) : P.edgeExit(side, gait), word);
    } else if (word === 'feed' || word === 'water') {
      if (args[0] === 'off') { if (tasks.label === 'feed') P.run(P.life(), 'life'); return; }
      P.run(P.feed(word === 'feed' ? 'food' : 'water'), 'feed');
    } else if (word === 'pounce') {
      P.run(deadEnd('pounce'), 'cmd pounce');
    } else if (word === 'follow') {
      if (!C.followZone(S.scr, CAT_PX, P.onFloor(), ptr)) {
        log('follow: not on the floor near the pointer');
        P.run(deadEnd('follow'), 'follow');
      } else P.run(P.follow(), 'follow');
    } else if (word === 'climb' || word === 'jump') {
      P.run(climbAny(word, args[0]), 'climb');
    } else if (word === 'leap') {
      const ups = P.onFloor() ? [] : (climb.leapTargets() || []).filter((g) => g.H > 0);
      if (!ups.length) log('leap: no window above in reach');
      else P.run(climb.up(ups[Math.floor(rnd() * ups.length)]), 'climb');
    } else if (word === 'down') {
      if (P.onFloor()) { log('down: already on the floor'); P.run(deadEnd('down'), 'down'); }
      else P.run(P.comeDown('down'), 'down');
    } else if (word === 'sleep' && V.sleeps !== false) {
      P.run(P.nap(C.sleepSeconds(args[0])), 'cmd sleep');
    } else if (word === 'sit' && V.sits !== false) {
      P.run(sitFor(C.sitSeconds(args[0])), 'cmd sit');
    } else if (word === 'clip' && args[0]) {
      if (/sleep/i.test(args[0])) {
        if (V.sleeps === false) { log('clip: no sleeping (the owner\'s rule)'); return; }
        P.run(P.nap(C.sleepSeconds(args[1])), 'cmd sleep');
      } else P.run((function* c() { yield* P.toStand(); yield* P.once(args[0]); })(), 'cmd clip');
    }
  }

  function* deadEnd(word) {
    yield* P.toStand(); yield* P.halt();
    const ss = P.segs();
    if (ss.length) {
      const near = ss.reduce((a, s) => (Math.abs((s.a + s.b) / 2 - S.pos.x) < Math.abs((a.a + a.b) / 2 - S.pos.x) ? s : a));
      yield* P.turnTo(Math.sign((near.a + near.b) / 2 - S.pos.x) || S.face);
      yield* P.halt();
    }
    yield* P.once('Idle_3');
    yield* P.once('Sit_start'); P.setPose('sit');
    yield* P.wait(0.8);
    yield* P.toStand();
    log(`${word}: answered with a look and a short sit`);
  }

  // `variant`: the word's own kind of way up, handed to the library as it was said
  function* climbAny(word, variant) {
    const climb = P.climb;
    if (!P.onFloor()) {
      const ups = (climb.leapTargets() || []).filter((g) => g.H > 0).sort((a, b) => a.H - b.H);
      if (!ups.length) { log('climb: no higher window in reach'); yield* deadEnd(word); return; }
      yield* climb.up(ups[0]);
      return;
    }
    let way = C.firstWay(climb.pickGap(variant));
    if (!way) {
      // none from here: try spots along the floor, nearest first
      yield* P.toStand();
      const fb = P.floorBounds();
      const spots = [];
      for (let x = fb[0] + 0.5 * CAT_PX; x <= fb[1] - 0.5 * CAT_PX; x += 2.2 * CAT_PX) spots.push(x);
      for (let x = fb[1] - 0.5 * CAT_PX; x >= fb[0] + 0.5 * CAT_PX; x -= 2.2 * CAT_PX) spots.push(x);
      const tries = [...new Set(spots.map(Math.round))].filter((x) => Math.abs(x - S.pos.x) > CAT_PX)
        .sort((a, b) => Math.abs(a - S.pos.x) - Math.abs(b - S.pos.x)).slice(0, 8);
      for (const x of tries) {
        yield* P.walkTo(x);
        way = C.firstWay(climb.pickGap(variant));
        if (way) break;
      }
    }
    if (!way) { log('climb: no gap to climb'); yield* deadEnd(word); return; }
    yield* climb.up(way);
  }

  function clickCat() {
    log(`click on the cat, pose ${S.pose}`);
    // a seat of TimeOut holds a click off, and so does the pause a menu word takes from any seat;
    // a home seat alone does not
    if (S.locked || P.inChill() || P.chillPaused()) return;
    S.away = false;
    P.run((function* click() {
      if (S.pose === 'lie') { yield* P.toStand(); yield* P.once('Idle_3'); return; }
      yield* P.toStand(); yield* P.halt();
      const pick = V.clickClips || ['Idle_3', 'Attack_F', 'Bark'];
      yield* P.once(pick[Math.floor(rnd() * pick.length)]);
    })(), 'cmd click');
  }

  function* sitFor(s) {
    yield* P.toStand(); yield* P.halt(); yield* P.once('Sit_start'); P.setPose('sit'); P.play('Sit_loop_1', 0.3);
    log(`sit: sitting for ${Math.round(s)} s`);
    yield* P.wait(s);
    yield* P.toStand();
  }

  Object.assign(P, { free, command, pendingTick, deadEnd, clickCat });
}
