// The bowl on Dodozir's page in headless Chromium inside the fake stage: she walks to it, the dip
// brings her mouth over it, she eats or drinks in bouts and it fades.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { petSuite, startedPet, until, SCREEN } from './lib/petstage.mjs';
import { bowlProbe, bowlShot } from './lib/bowlprobe.mjs';

const suite = petSuite(test);

// x: where she starts (near the left end the bowl goes to her right, near the right end to her left)
const started = (x) => startedPet(suite.browser, suite.server, { query: `x=${x}` });
// Her walk and meal run on her clock, which a loaded machine runs slowly: their deadlines (hang
// guards only) stretch with the load.
const LOADED = { forLoad: true };
const num = (re, line) => Number(line.match(re)[1]);
// The lift holds the mouth 40 points over the bowl's base: over the rim, never through it.
function heldOverRim(samples) {
  assert.ok(samples.length > 0, 'samples with the lift on');
  for (const p of samples) {
    assert.ok(p.mouth.y > p.rimY && Math.abs(p.mouth.y - 40) < 6, `the mouth over the rim, not through it (y ${p.mouth.y.toFixed(1)}, lift ${p.dip.toFixed(2)}, facing ${p.face})`);
    assert.ok(p.mouth.r < p.rimR, `the mouth within the rim (${p.mouth.r.toFixed(1)} of ${p.rimR.toFixed(1)})`);
  }
}

// The meals run side by side.
const each = (name, fn) => (t) => t.test(name, fn);
const cases = [];

// Gives the word and waits until she stands at the bowl with her mouth at its reach.
async function walkUp(pet, word) {
  const kind = word === 'feed' ? 'food' : 'water';
  await pet.call('catCommand', word);
  await pet.waitLog(new RegExp(`feed: ${kind} bowl$`));
  const spot = num(/spot (-?\d+)/, await pet.waitLog(/bowl: spot -?\d+ \(/));
  await pet.waitLog(new RegExp(`bowl: shown, ${kind}$`));
  const at = await pet.waitLog(/feed: at the bowl, mouth offset/, 60000, LOADED);
  // eight shuffle steps at most: near the stance, if not on it (the mouth checks say the rest)
  assert.ok(Math.abs(num(/offset (-?\d+) pt/, at) - num(/target (-?\d+)\)/, at)) <= 25, `she stands at the bowl: ${at}`);
  return spot;
}

// Samples the mouth against the bowl while the clip plays, until done(p, samples) says so.
async function sample(pet, clip, done, shot) {
  const during = [];
  await until(async () => {
    const p = await bowlProbe(pet);
    if (p.clip === clip && p.mouth) {
      during.push(p);
      if (shot && during.length === 12) await bowlShot(pet, p, path.join(suite.shots, shot), SCREEN);
    }
    // the lift eases in at 2.5 rad a second of her clock, which a slow machine runs slowly
    const lastLifted = during.filter((q) => q.dip > 0.02).slice(-4);
    return done(p, during) && lastLifted.length === 4 && lastLifted.every((q) => Math.abs(q.mouth.y - 40) < 6);
  }, { timeout: 90000, interval: 150, what: `samples of ${clip}`, ...LOADED });
  const lifted = during.filter((p) => p.dip > 0.02);
  assert.ok(lifted.length > during.length / 2, `the lift is on while she eats (${lifted.length}/${during.length})`);
  heldOverRim(lifted.slice(-4));
  return during;
}

cases.push(each('Dodozir eats from the bowl in bouts and it fades (the bowl on her right)', async () => {
  const pet = await started(150);
  try {
    const spot = await walkUp(pet, 'feed');
    const during = await sample(pet, 'Eating', (p) => p.fill === 0, 'bowl-eat-fixture.png');
    await pet.waitLog(/ feed: ate [\d.]+ s in 3 bouts$/);
    assert.equal(Math.round(during[0].x), spot, 'the bowl stands at its spot');
    assert.equal(during[0].face, 1);
    assert.ok(during.at(-1).fill < 0.4 && during[0].fill > during.at(-1).fill, 'the bowl empties as she eats');
    const logs = await pet.logs();
    assert.equal(logs.filter((l) => / clip EatDrink_start /.test(l)).length, 3, 'three bouts begin');
    assert.equal(logs.filter((l) => / clip Eating /.test(l)).length, 3, 'three bouts');
    await pet.waitLog(/ clip Lick /, 30000, LOADED);
    // fading, or already gone: under load a short fade can fall between two looks
    await until(async () => { const p = await bowlProbe(pet); return !p.shown || p.fade < 1; }, { timeout: 60000, what: 'the fade', ...LOADED });
    await pet.waitLog(/feed: done, bowl cleared$/, 60000, LOADED);
    const end = await bowlProbe(pet);
    assert.equal(end.shown, false);
    assert.equal(end.bits, 0, 'its bits go with it');
    assert.ok(end.budget.crumbs >= 1 && end.budget.crumbs <= 7 && end.budget.drips === 0, JSON.stringify(end.budget));
    assert.ok(!(await pet.logs()).some((l) => / error/.test(l)), 'no frame errors');
  } finally { await pet.close(); }
}));

cases.push(each('Dodozir drinks with her mouth over the water, and water off ends it (the bowl on her left)', async () => {
  const pet = await started(850);
  try {
    await walkUp(pet, 'water');
    const during = await sample(pet, 'Drinking', (p, d) => d.filter((q) => q.dip > 0.02).length >= 12 && p.budget.drips >= 1, 'bowl-drink.png');
    assert.equal(during[0].face, -1);
    await pet.call('catCommand', 'water off');
    await pet.waitLog(/feed: interrupted, the bowl faded$/, 20000, LOADED);
    const end = await bowlProbe(pet);
    assert.equal(end.shown, false);
    assert.equal(end.bits, 0);
    assert.equal(end.budget.crumbs, 0);
    assert.ok(!(await pet.logs()).some((l) => / error/.test(l)), 'no frame errors');
  } finally { await pet.close(); }
}));

// Fed on a window top she comes down before the bowl shows; with no way down there is no bowl.
const TOP = { id: 1, x0: 200, x1: 520, top: 200, bottom: 60, app: 'low' };
async function onTop(x) {
  const pet = await started(x);
  const frame = await pet.frameReady();
  // her own choices held still (no way taken by herself)
  await frame.evaluate(() => { window.__pet.rnd = () => 0.999; });
  await pet.call('catWindows', [TOP]);
  await frame.evaluate((w) => { const S = window.__pet.S; S.support = { kind: 'win', id: w.id, x0: w.x0, top: w.top }; S.pos.y = w.top; }, TOP);
  const where = () => frame.evaluate(() => { const P = window.__pet; return { kind: P.S.support.kind, id: P.S.support.id, y: P.S.pos.y, label: P.tasks.label }; });
  return { pet, frame, where };
}

cases.push(each('Dodozir fed on a window top comes down first, then puts out the bowl on the floor', async () => {
  const { pet, where } = await onTop(360);
  try {
    await pet.call('catCommand', 'feed');
    await pet.waitLog(/ bowl: shown, food$/, 60000, LOADED);
    const at = await where();
    assert.deepEqual([at.kind, at.y, at.label], ['floor', 40, 'feed'], 'on the floor when the bowl shows');
    const logs = await pet.logs();
    const first = (re) => logs.findIndex((l) => re.test(l));
    const order = [/ feed: food bowl$/, / feed: down, jump direct to the floor$/, / bowl: spot -?\d+ \(/, / bowl: shown, food$/].map(first);
    assert.ok(order.every((i, k) => i >= 0 && (k === 0 || i > order[k - 1])), `the bowl after the way down: ${order}`);
    assert.equal((await bowlProbe(pet)).shown, true);
  } finally { await pet.close(); }
}));

cases.push(each('Dodozir fed on a window top with no way down stays up and puts out no bowl', async () => {
  const { pet, frame, where } = await onTop(360);
  try {
    // the climb library offers nothing from this top: no jump, no leap, no last resort
    await frame.evaluate(() => {
      const c = window.__pet.climb;
      c.gapFor = () => null; c.leapTargets = () => []; c.forcedFloorJump = () => null;
    });
    await pet.call('catCommand', 'feed');
    await pet.waitLog(/ feed: no way down$/, 20000, LOADED);
    await until(async () => (await where()).label !== 'feed', { timeout: 20000, what: 'the feed task over', ...LOADED });
    const at = await where();
    assert.deepEqual([at.kind, at.id, at.y], ['win', 1, 200], 'still on the top');
    assert.ok(!(await pet.logs()).some((l) => / bowl: (spot|shown)/.test(l)), 'no bowl');
    assert.equal((await bowlProbe(pet)).shown, false);
  } finally { await pet.close(); }
}));

test('the bowl', { concurrency: true }, async (t) => { await Promise.all(cases.map((c) => c(t))); });
