// Dodozir's own page with her generated files (no fixtures): her model, coat and clips work in the
// page that ships them.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { petSuite, startedPet, pickUp, herArtStaged, herServer, until, SCREEN } from './lib/petstage.mjs';

const skip = herArtStaged() ? false : 'no staged art (run scripts/build)';
// the fake stage and its stand-ins only: every file of her folder comes from the staged art
const suite = petSuite(test, { serve: herServer });
const { shots } = suite;

test('her page wears the generated coat and finds every clip it plays', { skip }, async () => {
  const pet = await startedPet(suite.browser, suite.server, {}, 30000);
  try {
    const start = await pet.logs();
    assert.ok(start.some((l) => /hd: coat coats\/bold_tuxedo\.webp 512 normal coats\/normal\.webp 512/.test(l)), 'the Tuxedo coat and the normal map are worn');
    await pet.call('catCommand', 'enter left walk');
    await pet.waitLog(/enter: arrived at x/, 30000);
    // Measured while she stands after the walk-in (sitting and lying boxes are lower), before a
    // screenshot that a loaded machine takes long enough for her to sit down.
    const rect = (await pet.posts('rect')).at(-1).v;
    assert.ok(rect[3] - rect[2] > 70 && rect[3] - rect[2] < 170, `a 100-point pet (box height ${rect[3] - rect[2]})`);
    await pet.page.screenshot({ path: path.join(shots, 'art-dodozir-walked-in.png'), timeout: 60000 });
    for (const word of ['clip Sit_start', 'clip Lie_side_start', 'clip Idle_3']) {
      await pet.call('catCommand', word);
      await until(async () => (await pet.logs()).some((l) => l.includes(`clip ${word.slice(5)}`)), { timeout: 10000, what: word });
    }
    const logs = await pet.logs();
    assert.deepEqual(logs.filter((l) => /missing clip|missing bones|not set up/.test(l)), []);
    // a missing file shows as its own "404 <address>" line; the bare console line is the favicon
    assert.deepEqual(pet.errors.filter((e) => !/favicon|^Failed to load resource/.test(e)), []);
  } finally { await pet.close(); }
});

test('held up in the hand she raises her neck and looks round', { skip }, async () => {
  const pet = await startedPet(suite.browser, suite.server, {}, 30000);
  try {
    const { cx, cy } = await pickUp(pet);
    await pet.page.mouse.move(cx, cy - 200, { steps: 6 });
    const frame = await pet.frameReady();
    await until(() => frame.evaluate(() => { const c = window.__pet.S.carry; return c && c.mode === 'held' && Math.abs(c.look.angle) > 0.35; }),
      { timeout: 20000, what: 'her head turned aside' });
    const b = (await pet.posts('rect')).at(-1).v;
    const clip = { x: b[0] - 40, y: SCREEN.h - b[3] - 40, width: b[1] - b[0] + 80, height: b[3] - b[2] + 80 };
    await pet.page.screenshot({ path: path.join(shots, 'art-dodozir-held.png'), clip, timeout: 60000 });
    await pet.page.mouse.up();
    await pet.waitLog(/pick up: landed on the floor/, 10000);
  } finally { await pet.close(); }
});
