// The guest's edge words on the fixture Dodozir (tests/web/lib/petpage.mjs): enter walks in from
// beyond a screen side, exit walks out past one, and their off words close the side again.
import test from 'node:test';
import assert from 'node:assert/strict';
import { until } from './lib/petstage.mjs';
import { started, lastRect } from './lib/petpage.mjs';

const since = async (pet, n) => (await pet.logs()).slice(n);
const waitSince = (pet, n, re, what, timeout = 40000) => until(async () => (await since(pet, n)).find((l) => re.test(l)), { timeout, what });
const xOf = (line) => Number(line.match(/ at x (-?\d+)/)[1]);
const gaitOf = (lines, label) => lines.filter((l) => l.includes(`  [${label}] `)).map((l) => l.match(/ clip (\w+)/)[1]).filter((c) => /_F_IP$/.test(c));

test('enter trots in from beyond a side to just inside it; exit walks out past the other; exit off brings her back in', async () => {
  const pet = await started();
  try {
    const frame = await pet.frameReady();
    const { C, EDGE, scr } = await frame.evaluate(() => ({ C: window.__pet.CAT_PX, EDGE: window.__pet.EDGE, scr: { ...window.__pet.S.scr } }));
    // a side they do not know
    let n = (await pet.logs()).length;
    await pet.call('catCommand', 'enter up');
    await pet.call('catCommand', 'exit');
    await waitSince(pet, n, / exit: say left or right$/, 'the exit line');
    assert.ok((await since(pet, n)).some((l) => l.endsWith(' enter: say left or right')));

    // enter right: trots unless told to walk, from 1.6 of her lengths past the side to EDGE + 0.5 inside it
    n = (await pet.logs()).length;
    await pet.call('catCommand', 'enter right');
    const goal = Math.round(scr.right - EDGE - 0.5 * C);
    const from = await waitSince(pet, n, / enter: from the right edge/, 'her start');
    assert.ok(from.endsWith(` enter: from the right edge, trot, screen ${scr.left}..${scr.right}, in to x ${goal}`), from);
    assert.ok((await frame.evaluate(() => window.__pet.S.pos.x)) > scr.right, 'she starts beyond the side');
    const arrived = xOf(await waitSince(pet, n, / enter: arrived at x /, 'her arrival'));
    assert.ok(Math.abs(arrived - goal) <= 0.3 * C, `arrived at ${arrived}, the goal ${goal}`);
    assert.deepEqual([...new Set(gaitOf(await since(pet, n), 'enter'))], ['Trot_F_IP']);

    // exit left: walks unless told to trot, to 1.6 of her lengths past the side, and stays out
    n = (await pet.logs()).length;
    await pet.call('catCommand', 'exit left');
    await waitSince(pet, n, / exit: to the left edge, walk$/, 'her way out');
    const gone = xOf(await waitSince(pet, n, / exit: gone at x /, 'her gone'));
    assert.ok(Math.abs(gone - (scr.left - 1.6 * C)) <= 0.3 * C, `gone at ${gone}`);
    assert.deepEqual([...new Set(gaitOf(await since(pet, n), 'exit'))], ['Walk_F_IP']);
    await until(async () => (await lastRect(pet))[1] < scr.left, { what: 'her box off the screen' });
    assert.equal(await frame.evaluate(() => window.__pet.tasks.label), 'exit', 'she waits out there');

    // exit off: the side is closed and her life walks her back inside the screen
    n = (await pet.logs()).length;
    await pet.call('catCommand', 'exit off');
    await waitSince(pet, n, / exit: stopped$/, 'the stop');
    await waitSince(pet, n, / corner: at x -?\d+, outside -?\d+\.\.\d+; walks back in$/, 'the walk back in');
    await until(() => frame.evaluate(() => { const P = window.__pet; const b = P.moveBounds(); return P.S.pos.x >= b[0] && P.S.pos.x <= b[1]; }), { timeout: 40000, what: 'her back inside' });
    assert.ok((await lastRect(pet))[1] > scr.left);
  } finally { await pet.close(); }
});

test('enter off while she walks in closes the side at once: her life takes her the rest of the way', async () => {
  const pet = await started();
  try {
    const frame = await pet.frameReady();
    const n = (await pet.logs()).length;
    await pet.call('catCommand', 'enter left walk');
    await waitSince(pet, n, / clip Walk_F_IP {2}\[enter\]/, 'her walk in');
    await pet.call('catCommand', 'enter off');
    await waitSince(pet, n, / enter: stopped$/, 'the stop');
    // her bounds end inside the screen again while she is still outside it
    const s = await frame.evaluate(() => ({ label: window.__pet.tasks.label, lo: window.__pet.moveBounds()[0], x: window.__pet.S.pos.x, left: window.__pet.S.scr.left }));
    assert.ok(s.label === 'life' && s.lo > s.left && s.x < s.lo, JSON.stringify(s));
    assert.ok(!(await since(pet, n)).some((l) => / enter: arrived/.test(l)));
    await until(() => frame.evaluate(() => { const P = window.__pet; const b = P.moveBounds(); return P.S.pos.x >= b[0] && P.S.pos.x <= b[1]; }), { timeout: 40000, what: 'her back inside' });
  } finally { await pet.close(); }
});
