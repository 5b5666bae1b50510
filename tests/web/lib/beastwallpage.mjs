// The horse's and the lion's wall-run page tests' common part: their own pages in headless Chromium
// (their packs served as the pack store serves them), every frame of a move recorded in the page. A
// test file importing this module gets the browser for its tests; the tests are spread over several
// files to run side by side.
import test from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
import { openPet, launch, SCREEN, fixtureOverrides, wallPet, showWins } from './petstage.mjs';
import { startServer, buildDir, assetRoot } from './pages.mjs';

const packs = path.join(buildDir, 'art', 'packs');
const staged = (id) => fs.existsSync(path.join(packs, id, 'designs.json')) && fs.existsSync(path.join(assetRoot, '3d', id, 'index.html'));
export const skip = staged('horse-g10') && staged('lion-c2') ? false : 'no generated packs or staged pages (run scripts/build)';
export const shots = path.join(buildDir, 'shots');
let browser;

test.before(async () => { if (!skip) { browser = await launch(); fs.mkdirSync(shots, { recursive: true }); } });
test.after(async () => { await browser?.close(); });

export const WIN = { id: 7, x0: 480, x1: 760, top: 330, bottom: 60, app: 'editor' };

// Frames 1/30 s apart however loaded the machine: the tests count frames in phases a few tenths of a
// second long and ask which of two moments comes first, matters of the moves' shape, not of how late
// frames come.
export async function open(id, wins = [WIN], { steady = true } = {}) {
  const server = await startServer({ packs, overrides: fixtureOverrides() });
  const pet = await openPet(browser, server, { pet: id, steady });
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started:/, 120000);
  await wallPet(pet, 150, 60000);
  await showWins(pet, wins);
  // every frame: the phase, the tail's joints and the back line, what it stands on, the paw hook's state
  await pet.eval(() => {
    const P = window.__pet;
    const c = P.climb;
    const base = c.afterFrame;
    const bone = (n) => P.model.getObjectByName(n);
    const tail = ['tail_01', 'tail_02', 'tail_03', 'tail_04'].map(bone).filter(Boolean);
    const tip = tail.length ? tail.at(-1).children.find((b) => b.isBone) : null;
    const xy = (o) => { const v = o.getWorldPosition(o.position.clone()); return [v.x, v.y]; };
    // the start and leap clips' actions as the mixer has them: time and weight
    const clipAt = (n) => { const a = P.clipAction(n); return a && a.isScheduled() ? [a.time, a.getEffectiveWeight(), a.paused] : null; };
    window.__probe = [];
    c.afterFrame = () => {
      base();
      const s = window.__wallrun.sample();
      if (!s) return;
      const up = P.model.up.clone().set(0, 1, 0).transformDirection(P.model.matrixWorld);
      window.__probe.push({ ph: s.phase, fore: ['hip_fL', 'hip_fR'].map(bone).filter(Boolean).map((b) => xy(b)[1]), foreX: ['hip_fL', 'hip_fR'].map(bone).filter(Boolean).map((b) => xy(b)[0]), tail: [...tail, ...(tip ? [tip] : [])].map(xy), pelvis: xy(bone('Spine_base')), chest: xy(bone('spine_04')),
        body: window.__wallrun.pet.body, up: [up.x, up.y], wallX: window.__wallrun.plan ? window.__wallrun.plan.wallX : null, floor: P.S.support.kind === 'win' ? P.S.support.top : P.S.scr.floor, h: window.__wallrun.pet.height, w: s.tail, tucks: s.tucks, claws: s.claws, hand: s.hand, hooves: s.hooves, hopHeld: s.hopHeld, feet: [s.feet.x, s.feet.y], headDip: s.headDip,
        leapClip: s.leapClip, start: clipAt(window.__wallrun.clips.start), air: clipAt(window.__wallrun.clips.air) });
    };
  });
  pet.frames = () => pet.eval(() => window.__probe.splice(0));
  return { pet, close: async () => { await pet.close(); await server.close(); } };
}

// One move asked by a word, through its release: its phases and its frames.
export async function move(pet, word) {
  const n0 = (await pet.wall()).events.length;
  await pet.frames();
  await pet.call('catCommand', word);
  await pet.waitPhase(/^release$/, n0, 180000);
  const ks = (await pet.wall()).events.slice(n0).map((e) => e.k);
  return { phases: ks.slice(0, ks.indexOf('release') + 1), frames: await pet.frames() };
}

const wrap = (a) => Math.atan2(Math.sin(a), Math.cos(a));
const angle = (a, b) => Math.atan2(b[1] - a[1], b[0] - a[0]);
// each tail bone's angle off the back line toward the belly, in degrees
export function offBack(f) {
  const back = angle(f.chest, f.pelvis);
  const belly = Math.cos(back) * -f.up[1] - Math.sin(back) * -f.up[0] >= 0 ? 1 : -1;
  return f.tail.slice(0, -1).map((p, i) => (belly * wrap(angle(p, f.tail[i + 1]) - back) * 180) / Math.PI);
}
