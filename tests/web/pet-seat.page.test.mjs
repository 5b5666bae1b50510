// The stage's seats on Dodozir's page (tests/web/lib/climbpage.mjs, the small fixture): a TimeOut
// seat and a home seat alike are climbed to by her own way, and a home she stands on is kept when
// another window covers it. Her own choices are held still, so only the seat moves her; her clock
// steps with her frames, so a slow machine does not run out the home's 20 s while she climbs.
import test from 'node:test';
import assert from 'node:assert/strict';
import { until } from './lib/petstage.mjs';
import { LOW, HIGH, started, state, take, ended } from './lib/climbpage.mjs';

// a window in front of the low top that leaves no stretch of it long enough to stand on
const COVER = { id: 9, x0: 520, x1: 640, top: 330, bottom: 150, app: 'cover' };
const seat = (x, home) => ({ on: true, mode: 'win', win: LOW.id, x, need: 0, ...(home ? { home: true } : {}) });

// The middle of her way onto the low top, from her own chill report, as the stage seats her.
async function wayOnLow(pet) {
  const r = await until(async () => (await pet.posts('chill')).map((p) => p.v).reverse()
    .find((v) => (v.ways || []).some((w) => w[0] === LOW.id)), { what: 'a chill report with a way onto the low top' });
  const w = r.ways.find((v) => v[0] === LOW.id);
  return Math.round((w[1] + w[2]) / 2);
}
// Her page clock moved on by s seconds: frames have run.
const after = async (frame, s) => {
  const c0 = await frame.evaluate(() => window.__pet.S.clock);
  await until(() => frame.evaluate((c) => window.__pet.S.clock > c || null, c0 + s), { what: `${s} s of her frames` });
};

test('she climbs from the floor to the seat she is given, a TimeOut seat or a home', { timeout: 240000 }, async () => {
  for (const [what, home] of [['TimeOut seat', false], ['home seat', true]]) {
    const { pet, frame } = await started({ small: true, steady: true });
    try {
      const x = await wayOnLow(pet);
      await pet.call('chillPlan', seat(x, home));
      await until(async () => {
        const s = await state(frame);
        return s.support.kind === 'win' && s.support.id === LOW.id && Math.abs(s.x - x) <= 40 && s.climb === 'none' ? s : null;
      }, { timeout: 60000, what: `her on her ${what} on window ${LOW.id} at x ${x}` });
      const logs = await pet.logs();
      assert.ok(!logs.some((l) => / home: not on window /.test(l)), `${what}: not given up`);
      assert.deepEqual((await pet.posts('homeOff')).map((p) => p.v), [], what);
    } finally { await pet.close(); }
  }
});

test('standing on her home, a window that covers her stretch leaves her up there', { timeout: 120000 }, async () => {
  const { pet, frame } = await started({ small: true, steady: true, wins: [LOW, HIGH] });
  try {
    await take(frame, (c) => c.leapUpTargets().find((g) => g.id === 1 && !g.front && g.dir === 1));
    assert.equal((await ended(frame, 1)).why, 'done');
    const s = await state(frame);
    await pet.call('chillPlan', seat(Math.round(s.x), true));
    await pet.waitLog(/ home: seat on window 1$/);
    await pet.call('catWindows', [COVER, LOW, HIGH]);
    await pet.waitLog(/ chill: her seat on window 1 is covered by another window; she stays up$/);
    await after(frame, 3);
    const now = await state(frame);
    assert.deepEqual([now.support.kind, now.support.id], ['win', LOW.id]);
    assert.deepEqual((await pet.logs()).filter((l) => / fall: /.test(l)), []);
  } finally { await pet.close(); }
});
