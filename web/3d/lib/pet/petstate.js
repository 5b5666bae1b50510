// The page object every part of the pet page shares: the variant, the log and the post to the
// stage, the page's constants, its state, the pointer, the task runner, random numbers and the
// bounds of where the pet may stand and walk. The other modules hang their entry points on it.
import * as C from '../core/petcore.js';
import * as Pause from '../core/chill-pause.js';

export async function makePage(V) {
  const host = window.__deskHost;
  const post = (name, v) => { try { if (host) host.post(name, v); } catch { /* the stage is reloading */ } };
  const t0 = performance.now();
  const lines = [];
  const P = { V, post };
  P.log = (text) => {
    const line = C.logLine((performance.now() - t0) / 1000, text);
    lines.push(line);
    if (lines.length > 2000) lines.shift();
    post('log', line);
  };
  window.__petLog = lines;
  window.addEventListener('error', (e) => P.log(`error: ${e.message} line ${e.lineno}`));
  if (window.apart) window.apart.name = V.spacingName;

  const query = location.search;
  const SIZE_K = C.sizeK(query);
  P.CAT_PX = V.roundCatPx ? Math.round(100 * SIZE_K) : 100 * SIZE_K;
  P.START_X = C.startX(query);
  P.EDGE = 0.7 * P.CAT_PX;
  P.LUNGE = 0.55 * P.CAT_PX;

  const pet = await (await fetch('pet.json')).json();
  P.pet = pet;
  P.SPEED = V.speeds || pet.speed || {};
  const { rate, step } = C.turnConsts(pet);
  P.TURN_RATE = rate;
  P.TURN_STEP = step;
  P.levelOn = true;
  P.lookOn = true;
  P.pawsOnLineOn = C.layerOn(pet, 'pawsOnLine');
  P.pawPinsOn = C.layerOn(pet, 'pawPins');
  P.stillOnLineOn = C.layerOn(pet, 'stillOnLine');
  P.notes = [];
  P.note = (n) => P.notes.push(n);
  return P;
}

// The state the modules share, the pointer, the task runner and the random numbers.
export function addState(P) {
  P.S = {
    scr: C.defaultScreen(window.innerWidth, window.innerHeight), wins: [], pos: { x: 0, y: 0 }, face: 1, yaw: C.LIFE_YAW,
    pose: 'stand', lie: { belly: false, sleep: false }, support: { kind: 'floor' }, locked: false, clock: 0, dt: 0,
    idle: 0, away: false, started: false, turning: null, footHold: false, ride: { x: 0, y: 0 }, cur: null, curAt: 0,
    lastLeap: -60, lastHop: -60, stayAt: null, stayFor: 90, ledgeSince: 0, lastPounce: -60, lastFollow: -60, toyStop: false, quiet: null, open: null,
    chill: C.chillClean(null), chillPauseEnd: Pause.NO_PAUSE, chillTries: 0, chillTriesWin: null, homeClock: 0,
    pending: null, glance: null, box: null, view: null, tooBig: 0, boxT: 0, frameN: 0,
    press: { down: false, drag: false, x: 0, y: 0, x0: 0, y0: 0, t0: 0 }, carry: null, lastChill: '', lastChillAt: -1,
    lastBusy: null, winCovered: false,
  };
  P.ptr = C.makePointer();
  P.tasks = C.makeTasks();
  P.rnd = P.V.random || Math.random;
  P.between = (a, b) => a + (b - a) * P.rnd();
}

// Where the pet may stand and walk: the floor, the window stretch under it, an edge held open by
// the task that opened it, the climb's corridor and the Hoop's wall.
export function addBounds(P) {
  const { S, CAT_PX, EDGE } = P;
  const segs = () => C.topSegments(S.wins, S.scr, CAT_PX);
  const winById = (id) => S.wins.find((w) => w.id === id) || null;
  const openFor = () => (S.open && S.open.task === P.tasks.gen ? S.open : null);
  const hoopWall = () => (P.climb && P.climb.hoopWall ? (lo, hi, x) => P.climb.hoopWall(lo, hi, x) : null);
  const seg = () => C.curSeg(segs(), S.support, S.pos.x, CAT_PX);
  const floorBounds = () => C.floorBounds(S.scr, CAT_PX, { open: openFor(), wall: hoopWall(), x: S.pos.x });
  // a move may open a corridor for one walk past the usual margin (to the very edge of a top)
  const corridor = (r) => { const c = P.climb && P.climb.corridor; return c ? [Math.min(r[0], c[0]), Math.max(r[1], c[1])] : r; };
  const moveBounds = () => corridor(C.moveBounds(S.scr, CAT_PX, EDGE, { support: S.support, seg: seg(), x: S.pos.x, open: openFor(), wall: hoopWall() }));
  const rawBounds = () => C.targetBounds(S.scr, CAT_PX, { support: S.support, seg: seg(), x: S.pos.x, open: openFor(), wall: hoopWall() });
  const bounds = () => (P.climb && P.climb.bounds) || rawBounds();
  // Where a walk that starts inside her bounds may end. floor: the floor's, wherever she stands
  // and whatever corridor a climb holds (what a way up from the floor can ask her to walk to).
  const walkRange = (floor = false) => {
    const on = floor ? { support: { kind: 'floor' }, x: S.pos.x, open: openFor(), wall: hoopWall() } : null;
    const mb = on ? C.moveBounds(S.scr, CAT_PX, EDGE, on) : moveBounds();
    const tb = on ? C.targetBounds(S.scr, CAT_PX, on) : bounds();
    return [Math.max(tb[0], mb[0]), Math.min(tb[1], mb[1])];
  };
  const groundY = () => (S.support.kind === 'win' ? S.support.top : S.scr.floor);
  const onFloor = () => S.support.kind === 'floor';
  Object.assign(P, { segs, seg, winById, floorBounds, moveBounds, rawBounds, bounds, walkRange, groundY, onFloor });
}
