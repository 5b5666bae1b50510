// Dodozir's page in headless Chromium inside a fake stage (tests/web/lib/petpage.mjs): she loads,
// walks in, turns to the pointer, is picked up and dropped, walks off when quiet, and names herself
// in her pause lines.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pickUp, until, SCREEN } from './lib/petstage.mjs';
import { assertDrawnIsCanvas } from './lib/pages.mjs';
import { started, shots, lastRect, frameErrors, pins } from './lib/petpage.mjs';

test('loads her model and coat, posts ready and then her body box on the floor line', async () => {
  const pet = await started();
  try {
    const logs = await pet.logs();
    assert.ok(logs.some((l) => / hd: coat coats\/bold_tuxedo\.webp 64 normal coats\/normal\.webp 32 /.test(l)), 'the Tuxedo coat is worn');
    // the loader turns y for a model without tangents (1, -1); her coat takes 0.8 of that, once
    const ns = await (await pet.frameReady()).evaluate(() => window.__pet.V.look.coatMat.normalScale.toArray());
    assert.deepEqual(ns.map((v) => Math.round(v * 100) / 100), [0.8, -0.8]);
    assert.ok(logs.some((l) => / scale 0\.80,-0\.80 aniso /.test(l)), 'the start-up note gives the scale worn');
    await until(async () => (await pet.posts('rect')).length >= 3, { what: 'rect posts' });
    const r = await lastRect(pet);
    assert.ok(r[0] < r[1] && r[2] < r[3]);
    assert.ok(Math.abs(r[2] - (SCREEN.floor - 5)) < 8, `the box stands on the floor line (y0 ${r[2]})`);
    assert.ok(r[3] - r[2] > 80 && r[3] - r[2] < 160, `a 100-point pet (box height ${r[3] - r[2]})`);
    assert.deepEqual(pet.errors.filter((e) => !/favicon|404/.test(e)), []);
    await pet.page.screenshot({ path: path.join(shots, 'dodozir-standing.png') });
  } finally { await pet.close(); }
});

test('posts her body box as she walks in from the left edge', async () => {
  const pet = await started();
  try {
    await pet.call('catCommand', 'enter left walk');
    await pet.waitLog(/enter: from the left edge, walk/);
    const n0 = (await pet.posts('rect')).length;
    const xs = async () => (await pet.posts('rect')).slice(n0).map((p) => p.v[0]);
    await until(async () => { const x = await xs(); return x.length > 1 && x.at(-1) > x[0] + 20; },
      { what: 'her box moving right', forLoad: true });
    // her box takes in her tail, the last of her to come in; a loaded machine walks her in over fewer
    // frames. She stops within a few frames' walk short of her goal, her tail then some 30 to 50 in.
    await until(async () => (await lastRect(pet))[0] > 0, { timeout: 40000, what: 'her box on screen', forLoad: true });
    await pet.page.screenshot({ path: path.join(shots, 'dodozir-walking.png') });
    await until(async () => (await pet.logs()).some((l) => /enter: arrived at x/.test(l)), { timeout: 40000, what: 'her arrival', forLoad: true });
    // what she last drew, as posted for the part of the stage window shown: her canvas
    await assertDrawnIsCanvas(pet.page, 'cat-dodozir');
    const p = await pins(pet);
    assert.ok(p.frames > 10, `her planted paws were pinned as she walked (${p.frames} frames)`);
    assert.deepEqual(await frameErrors(pet), []);
  } finally { await pet.close(); }
});

test('turns toward a pointer resting on her left', async () => {
  const pet = await started();
  try {
    const r = await lastRect(pet);
    const x = (r[0] + r[1]) / 2 - 300;
    const asked = (await pet.posts('repaint')).length;
    for (let i = 0; i < 5; i++) await pet.call('catMouse', x + i * 40, SCREEN.floor + 30);
    await pet.waitLog(/turned to face left/, 15000);
    // the copies a turn leaves on a transparent window are cleared as it ends
    await until(async () => (await pet.posts('repaint')).length > asked, { what: 'a repaint asked as the turn ended' });
    await pet.page.screenshot({ path: path.join(shots, 'dodozir-turned-left.png') });
    const p = await pins(pet);
    assert.ok(p.frames > 0 && p.slack < 1, `the pinned paws held the turn back (${JSON.stringify(p)})`);
    // the scratch reach runs on her scratch clip without a fault
    await pet.call('catCommand', 'clip Scratching');
    await pet.waitLog(/clip Scratching/);
    const n0 = (await pet.posts('rect')).length;
    await until(async () => (await pet.posts('rect')).length > n0 + 10, { what: 'boxes while she scratches' });
    assert.deepEqual(await frameErrors(pet), []);
  } finally { await pet.close(); }
});

test('a 0.35 s press lifts her and the release drops her back on the floor', async () => {
  const pet = await started();
  try {
    await until(async () => (await pet.posts('rect')).length > 2, { what: 'a box' });
    const frame = await pet.frameReady();
    // the neck's rise over the level of the world (she hangs nose up: raised is upright), the
    // nose's turn in the world, and how fully she stands in her idle clip
    const probe = () => frame.evaluate(() => {
      const P = window.__pet;
      const neck = P.model.getObjectByName('neck');
      const head = P.model.getObjectByName('head');
      const a = neck.getWorldPosition(neck.position.clone());
      const b = head.getWorldPosition(head.position.clone());
      const nose = P.layers.look.headFwd.clone().applyQuaternion(head.getWorldQuaternion(head.quaternion.clone()));
      return { lift: Math.atan2(b.y - a.y, Math.hypot(b.x - a.x, b.z - a.z)), turn: Math.atan2(nose.x, nose.z), look: P.S.carry ? P.S.carry.look.angle : null,
        idle: P.playingName() === 'Idle_1' ? P.heldWeight('Idle_1') : 0 };
    });
    // the neck to beat is hers standing: left to her life she may be sitting down by now (on a loaded
    // machine the first boxes come late), her neck near upright already
    await pet.call('catCommand', 'clip Idle_1');
    const standing = await until(async () => { const p = await probe(); return p.idle > 0.99 && p; }, { what: 'her standing in her idle clip' });
    // pressed where she stands now, not where she sat
    const r = await lastRect(pet);
    const cx = (r[0] + r[1]) / 2;
    const cy = SCREEN.h - (r[2] + r[3]) / 2;
    await pet.page.mouse.move(cx, cy);
    await pet.page.mouse.down();
    await pet.waitLog(/pick up: held still; task/);
    await pet.waitLog(/pick up: lifted under the front legs/);
    await pet.page.mouse.move(cx + 40, cy - 150, { steps: 8 });
    await until(async () => (await lastRect(pet))[2] > SCREEN.floor + 60, { what: 'her box up in the hand' });
    // the neck eases up as she is lifted (on a loaded machine over fewer frames): from once it is up
    await until(async () => (await probe()).lift > standing.lift + 0.3, { what: 'her neck raised in the hand' });
    const held = [];
    await until(async () => {
      held.push(await probe());
      const turns = held.map((p) => p.turn);
      return Math.max(...turns) - Math.min(...turns) > 0.3;
    }, { timeout: 20000, what: 'her head looking round while held' });
    for (const p of held) assert.ok(p.lift > standing.lift + 0.3, `the neck raised (held ${p.lift.toFixed(2)}, standing ${standing.lift.toFixed(2)})`);
    await until(async () => Math.abs((await probe()).look) > 0.3, { timeout: 20000, what: 'her head turned aside' });
    await pet.page.screenshot({ path: path.join(shots, 'dodozir-held.png') });
    await pet.page.mouse.up();
    await pet.waitLog(/pick up: let go/);
    await pet.waitLog(/pick up: landed on the floor at/, 5000);
    await pet.waitLog(/pick up: shook off/, 5000);
    const grabs = (await pet.posts('grab')).map((p) => p.v);
    assert.deepEqual(grabs, [true, false]);
    await until(async () => Math.abs((await lastRect(pet))[2] - (SCREEN.floor - 5)) < 8, { what: 'her box back on the floor' });
  } finally { await pet.close(); }
});

test('a window closed under her during the shake-off leaves no shake on her neck', async () => {
  const pet = await started();
  try {
    const frame = await pet.frameReady();
    await pet.call('catWindows', [{ id: 7, x0: 100, x1: 900, top: 250, bottom: 500, app: 'test' }]);
    const { cx } = await pickUp(pet);
    await pet.page.mouse.move(cx + 10, SCREEN.h - 440, { steps: 6 });
    await until(async () => (await lastRect(pet))[2] > 300, { what: 'her paws above the window top' });
    // the window closes at the frame where the shake turns her neck well aside (watched by the
    // page's own frames: a poll from here could miss the shake under load)
    await frame.evaluate(() => {
      const P = window.__pet;
      const C = 2 * Math.PI * 7.5;
      const base = P.climb.afterFrame;
      window.__closedAt = null;
      P.climb.afterFrame = () => {
        base();
        const sc = P.S.shake;
        if (sc && Math.abs(Math.sin(C * sc.t) * Math.sin((Math.PI * sc.t) / 0.75)) > 0.5) {
          P.climb.afterFrame = base;
          window.__closedAt = sc.t;
          window.catWindows([]);
        }
      };
    });
    await pet.page.mouse.up();
    await pet.waitLog(/pick up: landed on window 7 \(test\)/, 5000);
    const t = await until(() => frame.evaluate(() => window.__closedAt), { timeout: 20000, what: 'the window closed during the shake-off' });
    assert.ok(t >= 0 && t < 0.75, `closed during the shake-off (at ${t})`);
    await pet.waitLog(/fall: the window closed/);
    await pet.waitLog(/climb: on floor /, 10000);
    // one frame with her clip alone and no look: the neck is exactly the clip's pose
    const off = await frame.evaluate(() => {
      const P = window.__pet;
      P.run((function* still() { for (;;) yield; })(), 'test');
      P.lookOn = false;
      P.play('Idle_1', 0);
      P.frameOnce();
      const a = P.clipAction('Idle_1');
      const track = a.getClip().tracks.find((tr) => tr.name === 'neck.quaternion');
      const clip = P.model.getObjectByName('neck').quaternion.clone().fromArray(track.createInterpolant().evaluate(a.time));
      return P.model.getObjectByName('neck').quaternion.angleTo(clip);
    });
    assert.ok(off < 0.01, `the neck is off the clip's pose by ${off} rad`);
  } finally { await pet.close(); }
});

test('quiet walks her off the screen and back; her words without a meaning say so', async () => {
  const pet = await started();
  try {
    await pet.call('catCommand', 'quiet in right');
    await pet.waitLog(/quiet: not out$/);
    await pet.call('catCommand', 'clip Lie_Sleep_loop');
    await pet.waitLog(/clip: no sleeping \(the owner's rule\)$/);
    await pet.call('catCommand', 'quiet out left');
    await pet.waitLog(/quiet: out to the left \(trot\)$/);
    await pet.call('catCommand', 'quiet out left');
    await pet.waitLog(/quiet: already out$/);
    await pet.call('catCommand', 'sit 5');
    await pet.waitLog(/quiet: sit 5 held$/);
    await pet.waitLog(/quiet: gone at x -?\d+$/, 40000);
    assert.ok((await lastRect(pet))[1] < 40, 'her box is off the left side');
    await pet.call('catCommand', 'quiet in left');
    await pet.waitLog(/quiet: back at x \d+$/, 40000);
    const quiet = (await pet.posts('quiet')).map((p) => p.v);
    assert.deepEqual(quiet, [['back', 'right'], ['gone', 'left'], ['back', 'left']]);
    assert.ok((await lastRect(pet))[0] > 0);
  } finally { await pet.close(); }
});

// The Chill pause lines name her "Dodozir"; every other pet by its page id.
for (const [id, name] of [['cat-dodozir', 'Dodozir'], ['dog-beagle', 'dog-beagle']]) {
  test(`the Chill pause lines of ${id} name ${name}`, async () => {
    const pet = await started({ pet: id });
    try {
      await pet.call('chillPlan', { on: true, mode: 'floor', win: null, x: 0, need: 0 });
      await pet.call('catCommand', 'clip Idle_3');
      await pet.waitLog(new RegExp(` chill: paused for ${name} by menu word clip \\(90 s\\)$`));
      // its 90 s up at once: the page's next look at the pause ends it
      await (await pet.frameReady()).evaluate(() => { window.__pet.S.chillPauseEnd = window.__pet.S.clock; });
      await pet.waitLog(new RegExp(` chill: pause ended for ${name} \\(timeout\\)$`));
      assert.deepEqual((await pet.logs()).filter((l) => / chill: pause/.test(l) && !l.includes(` for ${name} `)), []);
    } finally { await pet.close(); }
  });
}
