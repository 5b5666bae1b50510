// The bowl on Dodozir's page in headless Chromium inside the fake stage: she walks to it, the dip
// brings her mouth over it, she eats or drinks in bouts and it fades.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { petSuite, openPet, until, SCREEN } from './lib/petstage.mjs';
import { bowlProbe, bowlShot } from './lib/bowlprobe.mjs';

const suite = petSuite(test);

// x: where she starts (near the left end the bowl goes to her right, near the right end to her left)
async function started(x) {
  const pet = await openPet(suite.browser, suite.server, { query: `x=${x}` });
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started: screen 1000x600 floor 40/, 20000);
  return pet;
}
const num = (re, line) => Number(line.match(re)[1]);
// The lift holds the mouth 40 points over the bowl's base: over the rim, never through it.
function heldOverRim(samples) {
  assert.ok(samples.length > 0, 'samples with the lift on');
  for (const p of samples) {
    assert.ok(p.mouth.y > p.rimY && Math.abs(p.mouth.y - 40) < 6, `the mouth over the rim, not through it (y ${p.mouth.y.toFixed(1)}, lift ${p.dip.toFixed(2)}, facing ${p.face})`);
    assert.ok(p.mouth.r < p.rimR, `the mouth within the rim (${p.mouth.r.toFixed(1)} of ${p.rimR.toFixed(1)})`);
  }
}

async function meal(pet, word, shot) {
  const clip = word === 'feed' ? 'Eating' : 'Drinking';
  const kind = word === 'feed' ? 'food' : 'water';
  await pet.call('catCommand', word);
  await pet.waitLog(new RegExp(`feed: ${kind} bowl$`));
  const spotLine = await pet.waitLog(/bowl: spot -?\d+ \(/);
  const spot = num(/spot (-?\d+)/, spotLine);
  await pet.waitLog(new RegExp(`bowl: shown, ${kind}$`));
  const at = await pet.waitLog(/feed: at the bowl, mouth offset/, 30000);
  const off = num(/offset (-?\d+) pt/, at);
  const target = num(/target (-?\d+)\)/, at);
  assert.ok(Math.abs(off - target) <= 12, `she stands with her mouth at the bowl: ${at}`);
  // sample the mouth against the bowl through the meal, until the bowl is empty
  const during = [];
  let shotTaken = false;
  await until(async () => {
    const p = await bowlProbe(pet);
    if (p && p.clip === clip && p.mouth) {
      during.push(p);
      if (shot && !shotTaken && p.dip > 0.05 && during.length > 8) {
        await bowlShot(pet, p, path.join(suite.shots, shot), SCREEN);
        shotTaken = true;
      }
    }
    return p && p.fill === 0;
  }, { timeout: 60000, interval: 150, what: 'the meal' });
  await pet.waitLog(/ feed: ate [\d.]+ s in 3 bouts$/);
  assert.ok(during.length > 20, `the meal was sampled (${during.length})`);
  const p0 = during[0];
  assert.equal(Math.round(p0.x), spot, 'the bowl stands at its spot');
  const over = during.filter((p) => p.mouth.r < p.rimR && p.dip > 0.02);
  assert.ok(over.length > during.length / 2, `the dip holds her mouth within the rim (${over.length}/${during.length}; r ${during.map((p) => p.mouth.r.toFixed(0)).slice(0, 8)} rim ${p0.rimR.toFixed(0)})`);
  heldOverRim(during.filter((p) => p.dip > 0.02).slice(-10));
  const fills = during.map((p) => p.fill);
  assert.ok(fills.at(-1) < 0.4 && fills[0] > fills.at(-1), `the bowl empties (${fills[0].toFixed(2)} -> ${fills.at(-1).toFixed(2)})`);
  const logs = await pet.logs();
  const starts = logs.filter((l) => / clip EatDrink_start /.test(l)).length;
  const bouts = logs.filter((l) => new RegExp(` clip ${clip} `).test(l)).length;
  assert.equal(starts, 3, 'three bouts begin');
  assert.equal(bouts, 3, 'three bouts');
  await pet.waitLog(/ clip Lick /, 10000);
  await until(async () => { const p = await bowlProbe(pet); return p.shown && p.fade < 1; }, { timeout: 10000, what: 'the fade' });
  await pet.waitLog(/feed: done, bowl cleared$/, 10000);
  const end = await bowlProbe(pet);
  assert.equal(end.shown, false);
  assert.equal(end.bits, 0, 'its bits go with it');
  return end.budget;
}

// Each meal takes some 40 s of her time, so the pages run side by side.
const each = (name, fn) => (t) => t.test(name, fn);
const cases = [];

cases.push(each('Dodozir eats from the bowl in bouts and it fades (the bowl on her right)', async () => {
  const pet = await started(150);
  try {
    const stats = await meal(pet, 'feed', 'bowl-eat-fixture.png');
    assert.ok(stats.crumbs >= 1 && stats.crumbs <= 7 && stats.drips === 0, JSON.stringify(stats));
    assert.deepEqual(pet.errors.filter((e) => !/favicon|404/.test(e)), []);
    assert.ok(!(await pet.logs()).some((l) => / error/.test(l)), 'no frame errors');
  } finally { await pet.close(); }
}));

cases.push(each('Dodozir drinks fresh water in bouts and the bowl fades (the bowl on her left)', async () => {
  const pet = await started(850);
  try {
    const stats = await meal(pet, 'water', 'bowl-drink.png');
    assert.ok(stats.drips >= 1 && stats.drips <= 12 && stats.crumbs === 0, JSON.stringify(stats));
    assert.ok(!(await pet.logs()).some((l) => / error/.test(l)), 'no frame errors');
  } finally { await pet.close(); }
}));

cases.push(each('feed off and another word cut the meal short and the bowl fades', async () => {
  const pet = await started(400);
  try {
    for (const stop of ['feed off', 'clip Idle_3']) {
      const n0 = (await pet.logs()).length;
      await pet.call('catCommand', 'feed');
      await until(async () => (await pet.logs()).slice(n0).some((l) => /bowl: shown, food$/.test(l)), { what: 'the bowl' });
      await pet.call('catCommand', stop);
      await until(async () => (await pet.logs()).slice(n0).some((l) => /feed: interrupted, the bowl faded$/.test(l)), { timeout: 5000, what: `the fade after ${stop}` });
      assert.equal((await bowlProbe(pet)).shown, false);
    }
  } finally { await pet.close(); }
}));

test('the bowl', { concurrency: true }, async (t) => { await Promise.all(cases.map((c) => c(t))); });
