// The page object every part of the pet page shares: the variant, the log and the post to the
// stage, the page's constants, its state, the pointer, the task runner, random numbers and the
// bounds of where the pet may stand and walk. The other modules hang their entry points on it.
//
// P's contract: the page object is made here (makePage) and filled in by the modules below, in the
// order petpage.js installs them (the looks through the variant's `look`, the variant's hooks and
// the pounce when they run). For each: + what it hangs on P, < what it reads there that others hang.
// tests/web/pet-contract.test.mjs holds this table to the code, and fails on a read nothing adds.
//   pet/petstate.js
//     + between bounds CAT_PX EDGE floorBounds groundY levelOn log lookOn LUNGE moveBounds note notes
//     + onFloor pawPinsOn pawsOnLineOn pet post ptr rawBounds rnd S seg segs SPEED START_X
//     + stillOnLineOn tasks TURN_RATE TURN_STEP V walkRange winById
//     < climb
//   pet/petscene.js
//     + afterDraw aniso beforeDraw camera canvas draw drawMs drawn loader pxPerS renderer resting rig
//     + scene softGL
//     < bowl CAT_PX holder log post S V
//   pet/petmodel.js
//     + clipPlane dressMaterial holder lowestPoint model skinned U
//     < CAT_PX note rig scene V
//   looks/coatlook.js
//     < aniso beforeDraw deadEnd free loader log note renderer rig run skinned
//   looks/designlook.js
//     < aniso beforeDraw deadEnd dressMaterial free loader log model note pet renderer rig run skinned
//     < softGL V
//   beasts/beastlook.js
//     < aniso dressMaterial log model renderer
//   pet/petclips.js
//     + clipAction clipWeight fades gaitPace heldWeight mixer moverPlaying namedSum namedWeight play
//     + playingName poseAt table weightOf
//     < climb holder log model pet S SPEED tasks U V
//   pet/pettasks.js
//     + crouchIn drop face halt once run setPose toStand turnTo wait walkTo
//     < bowl CAT_PX climb clipAction floorBounds log moveBounds moverPlaying play post rnd S SPEED
//     < table tasks TURN_STEP U walkRange
//   pet/poselayers.js
//     < CAT_PX clipAction clipPlane holder levelOn log lookOn model pawPinsOn pawsOnLineOn poseAt
//     < skinned stillOnLineOn V
//   pet/petways.js
//     + climb CLIMB_S hoop MOVE_S moveRules wallRun
//     < CAT_PX clipAction drop floorBounds free halt holder inChill layers log mixer model once pet
//     < play post rawBounds rnd run S segs setPose SPEED table tasks toStand turnTo U V wait walkRange
//     < walkTo winById
//   pet/petlife.js
//     + apartRoom follow goTo life nap react startPounce
//     < between bounds CAT_PX chillLife chillOn chillPaused climb crouchIn groundY halt inChill log
//     < LUNGE moveBounds once onFloor pickUp play ptr quietStep rawBounds rnd run S setPose table tasks
//     < toStand turnTo V wait walkTo
//   pet/petwindow.js
//     + chillLife chillOn chillPaused chillPauseTick chillPlan chillPost comeDown edgeEnter edgeExit
//     + homeGiveUpCheck inChill onWindows quietStep
//     < between CAT_PX climb deadEnd drop EDGE halt log once onFloor play post run S seg setPose SPEED
//     < tasks toStand turnTo U V wait winById
//   pet/petwords.js
//     + clickCat command deadEnd free pendingTick
//     < CAT_PX chillOn chillPaused climb comeDown edgeEnter edgeExit feed floorBounds follow groundY
//     < halt inChill life log nap once onFloor play post ptr rnd run S segs setPose startPounce tasks
//     < toStand turnTo V wait walkTo
//   pet/bowl.js
//     + bowl
//     < bounds CAT_PX comeDown floorBounds halt holder log model moverPlaying once onFloor play rig S
//     < scene tasks toStand turnTo U V wait walkTo
//   pet/petcarry.js
//     + carryPose carrySetup letGo pickUp shakePose unshake
//     < CAT_PX clickCat climb EDGE holder layers log model once play post rnd run S segs setPose tasks
//     < V winById
//   pet/petframe.js
//     + fps frameOnce measurePawFloors resting startFrames stats
//     < bowl carryPose CAT_PX chillPauseTick chillPost climb clipAction clipWeight draw drawMs drawn
//     < fades fur gaitPace groundY heldWeight holder homeGiveUpCheck layers life log mixer model
//     < moveBounds moverPlaying namedWeight pendingTick playingName poseAt post pxPerS react run S
//     < shakePose skinned tasks TURN_RATE unshake V weightOf
//   pet/petpage.js
//     + feed layers ready
//     < carrySetup chillPlan chillPost climb clipAction command floorBounds holder letGo life log
//     < lowestPoint measurePawFloors model notes onWindows pet poseAt post ptr run S START_X
//     < startFrames U V
//   pet/variants.js
//     + fur sway wallS
//     < afterDraw CAT_PX climb CLIMB_S deadEnd dressMaterial layers log model MOVE_S namedSum once
//     < onFloor pet renderer run S scene skinned softGL U wallRun
//   pet/pounce.js
//     < bounds CAT_PX climb clipAction crouchIn deadEnd groundY halt log LUNGE moveBounds once play ptr
//     < S segs setPose toStand turnTo U V wait
//   beasts/beastsway.js
//     < CAT_PX holder S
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
    pending: null, glance: null, box: null, hitBox: null, hitSent: null, view: null, tooBig: 0, boxT: 0, frameN: 0,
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
