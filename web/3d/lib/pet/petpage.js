// The quadruped pet page: one engine for every four-legged pet, shaped per page by a variant
// description (variants.js: what the pet wears, how clips are found, which habits it has). It
// draws the pet into a small canvas that follows it over a frame as large as the screen, decides
// what the pet does, and talks to the stage only through its entry points and the page bridge.
//
// The engine is one page object (petstate.js) that the modules below fill in, in this order; each
// hangs its entry points on the page object and calls the others' through it (what each adds
// and reads: the contract table at the top of petstate.js):
//   petscene   the renderer, scene, camera, lights and the drawn patch
//   petmodel   the model and its look
//   petclips   clips, the clip table and play
//   pettasks   the task runner and its steps (walk, turn, drop...)
//   petways    the climb library and what installs over it (move rules, Hoop, wall run)
//   petlife    the life loop, the reflexes and away-life
//   petwindow  the window under the pet, Chill and quiet
//   petwords   command words and the click
//   petcarry   the press, the pick-up and the carry
//   petframe   the frame loop and ground motion
import * as C from '../core/petcore.js';
import { makeLayers } from './poselayers.js';
import { installBowl } from './bowl.js';
import { makePage, addState, addBounds } from './petstate.js';
import { installScene } from './petscene.js';
import { loadModel } from './petmodel.js';
import { installClips } from './petclips.js';
import { installTasks } from './pettasks.js';
import { installWays } from './petways.js';
import { installLife } from './petlife.js';
import { installWindow } from './petwindow.js';
import { installWords } from './petwords.js';
import { installCarry } from './petcarry.js';
import { installFrame } from './petframe.js';

export async function startPetPage(V) {
  const P = await makePage(V);
  addState(P);
  addBounds(P);
  installScene(P);
  const gltf = await loadModel(P);
  installClips(P, gltf);
  installTasks(P);
  P.layers = makeLayers(P);
  installWays(P);
  installLife(P);
  installWindow(P);
  installWords(P);
  const bowl = installBowl(P);
  P.feed = bowl.feed;
  installCarry(P);
  installFrame(P);
  const { S } = P;

  // ---- entry points ----
  window.catScreen = (s) => {
    Object.assign(S.scr, s);
    if (!S.started) start(P);
    // a floor or menu line moved can leave the top under her too low or too high to walk on, and
    // no new window list need follow: the window under her is checked here too
    else P.onWindows();
  };
  window.catWindows = (list) => {
    S.wins = Array.isArray(list) ? list : [];
    P.onWindows();
    if (S.started) P.chillPost();
  };
  window.catMouse = (x, y) => P.ptr.set(x, y, S.clock);
  window.catIdle = (s) => { S.idle = Number(s) || 0; };
  window.catCommand = (c) => P.command(String(c));
  window.catLetGo = () => P.letGo();
  window.chillPlan = (p) => P.chillPlan(p);

  // ---- ready ----
  P.ready = true;
  window.__pet = P;
  P.post('ready', 1);
  setTimeout(() => { if (!S.started) start(P); }, 2500);
  return P;
}

// The pet stands on the floor, everything measured on her standing pose is measured, and her life
// and the frame loop begin.
function start(P) {
  const { V, S, model, holder, layers } = P;
  if (S.started) return;
  S.started = true;
  const fb = P.floorBounds();
  S.pos.x = C.clamp(P.START_X ?? 0.4 * S.scr.w, fb[0], fb[1]);
  S.pos.y = S.scr.floor;
  P.poseAt('Idle_1', 0);
  holder.position.set(0, 0, 0);
  holder.rotation.set(0, 0, 0);
  holder.updateMatrixWorld(true);
  const fix = P.lowestPoint();
  model.position.y -= fix;
  holder.updateMatrixWorld(true);
  P.log(`ground fix ${fix.toFixed(1)}`);
  layers.measureLevel();
  P.climb.setup();
  P.measurePawFloors();
  layers.setupLook();
  layers.setupEars(V.ears || (P.pet.ears && P.pet.ears.kind));
  layers.setupLine();
  P.carrySetup();
  P.poseAt('Idle_1', 0);
  S.cur = P.clipAction('Idle_1'); S.curName = 'Idle_1';
  const notes = P.notes;
  P.log(`${V.look.note(P)}${notes.length && notes[0].startsWith('bones:') ? `; ${notes.shift()}` : ''}`);
  for (const n of notes) P.log(n);
  P.run(P.life(), 'life');
  P.startFrames();
  P.log(`started: screen ${S.scr.w}x${S.scr.h} floor ${S.scr.floor} menu ${S.scr.menu} scale ${P.U.toFixed(2)}`);
}
