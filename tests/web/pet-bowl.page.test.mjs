// Dodozir's page in headless Chromium inside a fake stage (tests/web/lib/petpage.mjs): given food or
// water she walks to the bowl and eats; a pick-up during the meal makes the bowl fade.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { until, SCREEN } from './lib/petstage.mjs';
import { started, shots, lastRect } from './lib/petpage.mjs';

for (const [word, clip] of [['feed', 'Eating'], ['water', 'Drinking']]) {
  test(`given ${word}, she walks to the bowl, her mouth reaches it, she eats in bouts and the bowl fades`, async () => {
    const pet = await started();
    try {
      await pet.call('catCommand', word);
      await pet.waitLog(new RegExp(`bowl: shown, ${word === 'feed' ? 'food' : 'water'}`));
      await pet.waitLog(/feed: at the bowl, mouth offset/, 45000);
      const frame = await pet.frameReady();
      await until(() => frame.evaluate((c) => window.__pet.S.curName === c && window.__pet.bowl.mouthIn, clip), { timeout: 10000, what: 'her mouth over the bowl' });
      await pet.page.screenshot({ path: path.join(shots, `dodozir-${word}.png`) });
      await pet.waitLog(/feed: ate \d+\.\d s in 3 bouts/, 60000);
      await pet.waitLog(/feed: done, bowl cleared/, 30000);
      const b = await frame.evaluate(() => window.__pet.bowl.budget);
      assert.ok(b.crumbs <= 7 && b.drips <= 12);
      assert.ok(word === 'feed' ? b.drips === 0 : b.crumbs === 0);
    } finally { await pet.close(); }
  });
}

test('a pick-up during the meal makes the bowl fade', async () => {
  const pet = await started();
  try {
    await pet.call('catCommand', 'feed');
    await pet.waitLog(/feed: at the bowl/, 45000);
    const r = await lastRect(pet);
    await pet.page.mouse.move((r[0] + r[1]) / 2, SCREEN.h - (r[2] + r[3]) / 2);
    await pet.page.mouse.down();
    await pet.page.mouse.move((r[0] + r[1]) / 2 + 10, SCREEN.h - (r[2] + r[3]) / 2 - 10);
    await pet.waitLog(/pick up: (moved|held still); task feed/);
    await pet.waitLog(/feed: interrupted, the bowl faded/, 3000);
    await pet.page.mouse.up();
  } finally { await pet.close(); }
});
