// Dodozir's pounce on the fixture pets (tests/web/lib/petpage.mjs): at a pointer resting near the
// floor, given up when it moves, asked from the menu; the dog's page only answers.
import test from 'node:test';
import assert from 'node:assert/strict';
import { until, SCREEN } from './lib/petstage.mjs';
import { started } from './lib/petpage.mjs';

const since = async (pet, n) => (await pet.logs()).slice(n);
const clipsOf = (lines, label) => lines.filter((l) => l.includes(`  [${label}] `)).map((l) => l.match(/ clip (\w+)/)[1]);
const atOf = (line) => Number(line.match(/ at (-?\d+),/)[1]);

// Her life held standing still (her random number at 0.5 is a few seconds of Idle_1 each time) at
// x; her numbers. She is stood up first: on a loaded machine her life may have laid her down before
// this runs, and from lying that number keeps her lying.
async function standing(pet, x) {
  const frame = await pet.frameReady();
  const numbers = await frame.evaluate((x0) => {
    const P = window.__pet;
    P.rnd = () => 0.5;
    P.S.pos.x = x0;
    P.run((function* stood() { yield* P.toStand(); yield* P.life(); })(), 'life');
    return { C: P.CAT_PX, U: P.U };
  }, x);
  await until(() => frame.evaluate(() => window.__pet.S.pose === 'stand'), { what: 'her standing', forLoad: true });
  return numbers;
}

test('a pointer resting near the floor: she stalks to it in the crouch and strikes; moved away, she gives up', async () => {
  const pet = await started();
  try {
    const { C, U } = await standing(pet, 300);
    const ptr = { x: 300 + 4 * C, y: SCREEN.floor + 30 };
    await pet.call('catMouse', ptr.x, ptr.y);
    await pet.waitLog(/ pounce: landed a strike from the crouch$/, 30000);
    await pet.waitLog(/ clip Idle_3 {2}\[pounce\]/);
    const lines = await pet.logs();
    assert.ok(lines.some((l) => l.endsWith(` pounce: the pointer is resting near the floor; pointer at ${ptr.x},${ptr.y}`)), lines.join('\n'));
    const clips = clipsOf(lines, 'pounce');
    // the crouch, the stalk, the crouch held, the strike, a swat at the pointer still there, the look
    for (const c of ['CrouchIdle_start', 'Crouch_F_IP', 'CrouchIdle_loop_2', 'Attack_Crouch_IP', 'Attack_F', 'Idle_3']) assert.ok(clips.includes(c), `${c} in ${clips.join(' ')}`);
    assert.deepEqual(clips.slice(clips.indexOf('Attack_Crouch_IP')), ['Attack_Crouch_IP', 'Attack_F', 'Idle_3']);
    // the strike starts from within her reach of the pointer (the stalk ends there, its stride finished), facing it
    const strike = atOf(lines.find((l) => / clip Attack_Crouch_IP {2}\[pounce\]/.test(l)));
    const reach = 0.75 * C + (0.394 * 1.208 * U) / 2;
    assert.ok(ptr.x - strike > 0 && ptr.x - strike <= reach + 5, `struck from ${strike}, the pointer at ${ptr.x}, reach ${reach}`);
    assert.ok(strike > 300 + C, `she stalked towards it from 300 to ${strike}`);
    // the stalk itself ends within that reach where its stride ends (her body sways back and forth
    // within a stride: a sway forward past the mark must not end it a sway short); 1 px for rounding
    const stop = atOf(lines.find((l) => / clip CrouchIdle_loop_2 {2}\[pounce\]/.test(l)));
    assert.ok(ptr.x - stop <= reach + 1, `the stalk ended at ${stop}, the pointer at ${ptr.x}, reach ${reach}`);

    // the pointer put to rest on her other side, its jump there taken for no call to follow (her
    // pounce timer let go): she stalks again, and when it moves away meanwhile she gives up
    const n = (await pet.logs()).length;
    await (await pet.frameReady()).evaluate(() => { const S = window.__pet.S; S.lastPounce = -60; S.lastFollow = S.clock; });
    await pet.call('catMouse', 100, ptr.y);
    await until(async () => (await since(pet, n)).some((l) => / clip Crouch_F_IP {2}\[pounce\]/.test(l)), { timeout: 30000, what: 'the stalk at the second rest' });
    await pet.call('catMouse', 100 + 120, ptr.y + 40);
    await until(async () => (await since(pet, n)).some((l) => / pounce: the pointer moved, the cat gives up$/.test(l)), { timeout: 20000, what: 'her giving up' });
    const after = await since(pet, n);
    assert.ok(!after.some((l) => /landed a strike|clip Attack_/.test(l)), after.join('\n'));
  } finally { await pet.close(); }
});

test('no pounce soon after the last, but the menu\'s Pounce runs at the pointer left on the menu', async () => {
  const pet = await started();
  try {
    const { C } = await standing(pet, 300);
    const frame = await pet.frameReady();
    // a pounce just now: a resting pointer is left alone
    await frame.evaluate(() => { window.__pet.S.lastPounce = window.__pet.S.clock; });
    const spot = { x: 300 + 3 * C, y: SCREEN.floor + 60 };
    await pet.call('catMouse', spot.x, spot.y);
    const t0 = await frame.evaluate(() => window.__pet.S.clock);
    await until(() => frame.evaluate((t) => window.__pet.S.clock > t + 3, t0), { what: '3 s of her clock' });
    assert.ok(!(await pet.logs()).some((l) => / pounce: /.test(l)), 'no pounce within 25 s of the last');
    // the menu's Pounce with the pointer still on the menu: within 1.5 s, at that spot
    const t1 = await frame.evaluate(() => { window.catCommand('pounce'); return window.__pet.S.clock; });
    const line = await pet.waitLog(/ pounce: asked from the menu; pointer at /, 10000);
    assert.ok(line.endsWith(`pointer at ${spot.x},${spot.y}`), line);
    // her clock when the pounce began, a frame or two past the 1.5 s she waits for the pointer at most
    const t2 = await frame.evaluate(() => window.__pet.S.lastPounce);
    assert.ok(t2 - t1 <= 1.7, `asked at ${t1}, pounced at ${t2}`);
    await pet.waitLog(/ pounce: landed a strike from the crouch$/, 30000);
  } finally { await pet.close(); }
});

test('the menu\'s Pounce at a pointer below her window top: a look and a short sit, no pounce', async () => {
  const pet = await started();
  try {
    const frame = await pet.frameReady();
    const W = { id: 7, x0: 100, x1: 900, top: 250, bottom: 500, app: 'test' };
    await frame.evaluate((w) => {
      const P = window.__pet;
      const S = P.S;
      P.rnd = () => 0.5;
      Object.assign(S, { support: { kind: 'win', id: w.id, x0: w.x0, top: w.top }, lastLeap: 1e9 });
      S.pos.x = 450; S.pos.y = w.top;
      window.catWindows([w]);
      P.run(P.life(), 'life');
    }, W);
    await pet.call('catMouse', 600, SCREEN.floor + 20);
    await pet.call('catCommand', 'pounce');
    await pet.waitLog(/ pounce: answered with a look and a short sit$/, 15000);
    const lines = await pet.logs();
    assert.ok(lines.some((l) => l.endsWith(' pounce: the pointer is not on a level she can reach')), lines.join('\n'));
    assert.ok(!lines.some((l) => / pounce: asked from the menu| pounce: landed/.test(l)), lines.join('\n'));
    assert.equal(await frame.evaluate(() => window.__pet.S.support.kind), 'win');
  } finally { await pet.close(); }
});

test('the dog does not pounce: a resting pointer is only logged, the menu\'s Pounce is answered with a look and a short sit', async () => {
  const pet = await started({ pet: 'dog-beagle' });
  try {
    const { C } = await standing(pet, 300);
    await pet.call('catMouse', 300 + 4 * C, SCREEN.floor + 30);
    await pet.waitLog(/ pounce: not on this dog \(the pointer is resting near the floor\)$/, 30000);
    await pet.call('catCommand', 'pounce');
    await pet.waitLog(/ pounce: answered with a look and a short sit$/, 15000);
    const lines = await pet.logs();
    assert.deepEqual(clipsOf(lines, 'pounce'), []);
    assert.ok(clipsOf(lines, 'cmd pounce').includes('Idle_3'), lines.join('\n'));
    assert.ok(!lines.some((l) => / clip (Crouch_F_IP|Attack_Crouch_IP|CrouchIdle_start) /.test(l)), lines.join('\n'));
  } finally { await pet.close(); }
});
