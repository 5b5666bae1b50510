// The wall run's page tests' common part: the fixture dog with the wall run's clips and block on a
// dog page in headless Chromium inside the fake stage, her moves recorded frame by frame. A test
// file importing this module gets the browser and the server for its tests; the tests are spread
// over several files to run side by side.
import test from 'node:test';
import assert from 'node:assert/strict';
import { petSuite, startedPet, wallDogServer, wallPet } from './petstage.mjs';

const ID = 'dog-beagle';
const suite = petSuite(test, { serve: () => wallDogServer(ID) });
export const { shots } = suite;

export const dog = async (x = 150, opts = {}) => wallPet(await startedPet(suite.browser, suite.server, { pet: ID, ...opts }), x);
export const frameErrors = async (pet) => (await pet.logs()).filter((l) => /error in a frame|error:/.test(l));
// one move's phases, from its first sight after the events count taken before it was asked,
// through its release (a move of the pet's own may end just after the count, as the ask takes
// over, or start after the asked one)
export const oneRun = (w, from) => {
  const ks = w.events.slice(from).map((e) => e.k);
  const start = Math.max(0, ks.indexOf('see'));
  const end = ks.indexOf('release', start);
  return end < 0 ? ks.slice(start) : ks.slice(start, end + 1);
};
export const count = async (pet) => (await pet.wall()).events.length;
// Every frame of a move: its phase, the clock, the lean, the lock, the claws and the tail's joints.
export async function record(pet) {
  await pet.eval(() => {
    const P = window.__pet;
    const c = P.climb;
    const base = c.afterFrame;
    const tail = ['tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05'].map((n) => P.model.getObjectByName(n)).filter(Boolean);
    const feet = ['fL', 'fR', 'bL', 'bR'].map((l) => P.model.getObjectByName(`foot_${l}`));
    // each foot's turn in the body's own frame
    window.__feet = () => {
      const body = P.model.getWorldQuaternion(P.model.quaternion.clone()).invert();
      return feet.map((b) => body.clone().multiply(b.getWorldQuaternion(b.quaternion.clone())).toArray());
    };
    window.__probe = [];
    c.afterFrame = () => {
      base();
      const ph = window.__wallrun.phase;
      if (ph) {
        const w = window.__wallrun.sample();
        window.__probe.push({ ph, t: P.S.clock, pitch: c.pitch, locked: P.S.locked, claws: c.clawsNow().map((v) => v && [v.x, v.y]), hopHeld: w.hopHeld, wallStep: w.wallStep, held: w.held, spent: w.spent,
          tail: tail.map((b) => b.getWorldPosition(b.position.clone()).x), feet: window.__feet(),
          gather: window.__wallrun.gather, drawn: P.holder.position.y - P.S.pos.y });
      }
    };
  });
  return (ph) => pet.eval((k) => window.__probe.filter((f) => f.ph === k), ph);
}

export const WIN = { id: 7, x0: 480, x1: 760, top: 330, bottom: 60, app: 'editor' };

// The gather against a wall: each hind paw steps along it to its hold for the spring (on the wall
// line at the hold's height) and is drawn there while it holds. coil: frames of the gather with
// the move's hopHeld, wallStep and claws.
export function hindPawsHold(coil, what) {
  assert.ok(coil.length > 3, `frames of the gather ${what} (${coil.length})`);
  const ws = coil[0].wallStep;
  for (const i of [2, 3]) {
    const holds = coil.filter((f) => f.hopHeld && f.hopHeld[i]);
    assert.ok(holds.length > 3, `hind paw ${i} holds through the gather ${what}`);
    const end = holds.filter((f) => f.t - coil[0].t >= ws.T + 1e-3);
    assert.ok(end.length > 0, `hind paw ${i} still holds once its step is over ${what}`);
    for (const f of end) {
      const [x, y] = f.hopHeld[i];
      assert.ok(Math.abs(x - ws.line[i - 2]) < 0.5 && Math.abs(y - ws.y) < 0.5, `hind paw ${i} held at ${x.toFixed(1)},${y.toFixed(1)}, its hold ${ws.line[i - 2].toFixed(1)},${ws.y.toFixed(1)} ${what}`);
      assert.ok(Math.hypot(f.claws[i][0] - x, f.claws[i][1] - y) < 1.5, `hind paw ${i} drawn on its hold ${what}`);
    }
  }
}
