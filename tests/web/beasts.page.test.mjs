// The horse and the lion on their pages (tests/web/lib/beastpage.mjs): each loads, posts ready and
// walks in on its own rig (renamed, its own clips, the added mouth); each refuses a word that is not
// its move and stays out of the hoop; the horse's away-life. The pet's state is driven from the
// test, never read off whichever frames got drawn.
import test from 'node:test';
import assert from 'node:assert/strict';
import { until } from './lib/petstage.mjs';
import { skip, open } from './lib/beastpage.mjs';

for (const [id, kind, bones] of [['horse-g10', 'horse', 24], ['lion-c2', 'lion', 24]]) {
  test(`the ${kind} loads on its own rig, walks in, refuses what is not its move and stays out of the hoop`, { skip, timeout: 300000 }, async () => {
    const { pet, close } = await open(id);
    try {
      const logs = await pet.logs();
      const note = logs.find((l) => / design: /.test(l) && new RegExp(` ${kind}: \\d+ bones renamed`).test(l));
      assert.ok(note, logs.join('\n'));
      assert.match(note, new RegExp(`${kind}: ${bones} bones renamed, root x(0\\.999\\d|1\\.000\\d) \\(was 0\\.(699|700|701) tall\\), body Body, hair MeshPhysicalMaterial`));
      assert.match(note, /eye MeshPhysicalMaterial, mouth set/);
      if (kind === 'lion') assert.match(note, /tail MeshPhysicalMaterial \(tail \d+, tuft \d+ triangles\).*mane sway \d+ mane cards, \d+ tuft cards/);
      assert.ok(logs.some((l) => new RegExp(`${kind}: ${kind === 'horse' ? 'hoof' : 'paw'} floor from the walks [-\\d.]+,[-\\d.]+,[-\\d.]+,[-\\d.]+$`).test(l)), 'paw floors');
      assert.deepEqual(logs.filter((l) => /missing clip|error|could not load/.test(l)), []);
      const frame = await pet.frameReady();
      const rig = await frame.evaluate(() => {
        const P = window.__pet;
        const has = (n) => !!P.model.getObjectByName(n);
        return { page: ['head', 'neck', 'Spine_base', 'spine_04', 'claw_fL', 'claw_bR', 'tail_01', 'tail_04', 'mouth'].filter((n) => !has(n)),
          mouthOn: P.model.getObjectByName('mouth').parent.name, unit: P.pet.wallrunUnit };
      });
      assert.deepEqual(rig.page, []);
      assert.equal(rig.mouthOn, 'head');
      assert.ok(Math.abs(rig.unit - 1) < 0.1, `wallrunUnit ${rig.unit}`);

      await pet.call('catCommand', 'enter left walk');
      await until(async () => ((await pet.posts('rect')).at(-1)?.v[0] ?? 0) > 20, { timeout: 60000, what: `the ${kind} on screen` });
      await pet.waitLog(/enter: arrived at x/, 120000);

      // words that are not its moves: the dead end, not the move
      const line = `not a ${kind} move`;
      for (const word of ['sit', 'sleep', 'clip Lie_Sleep_loop']) {
        await pet.call('catCommand', word);
        await pet.waitLog(new RegExp(`command: ${word}: ${line}`), 30000);
      }
      // (its life may stand in its sit clips, or nap and get up when a word comes; the words
      // themselves play none)
      assert.deepEqual((await pet.logs()).filter((l) => /clip (Sit_|Lie_)\S*(?<!_end)  \[cmd|nap: asleep/.test(l)), []);
      // the hoop: refused at once, with its post
      await frame.evaluate(() => window.hoopOrder({ op: 'hoop', id: 7, hoop: { x: 300, y: 200, r: 40 } }));
      await until(async () => (await pet.posts('hoop')).some((p) => JSON.stringify(p.v) === '[7,"refused"]'), { timeout: 10000, what: 'the refusal' });
      await pet.waitLog(new RegExp(`hoop: refused, the ${kind} stays out of the hoop`), 10000);
    } finally {
      await close();
    }
  });
}

test('the horse\'s away-life keeps the dog page\'s acts (claws, bat, bark); only its nap is a look', { skip, timeout: 300000 }, async () => {
  const { pet, close } = await open('horse-g10');
  try {
    await pet.call('catCommand', 'enter left walk');
    await pet.waitLog(/enter: arrived at x/, 120000);
    const frame = await pet.frameReady();
    // the page's random, pinned: 0.6 picks claws, groom, bat in turn on the floor; then 0.999 picks
    // the last act not among the last three: bark, nap, look
    await frame.evaluate(() => { const P = window.__pet; P.rnd = () => (P.hi ? 0.999 : 0.6); window.catIdle(200); });
    await pet.waitLog(/ away: no input for 200 s/, 30000);
    await pet.waitLog(/ away: bat$/, 120000);
    await frame.evaluate(() => { window.__pet.hi = true; });
    await pet.waitLog(/ away: bark$/, 120000);
    await pet.waitLog(/ away: nap$/, 120000);
    const actsNow = async () => (await pet.logs()).map((l) => / away: ([a-z]+)$/.exec(l)).filter(Boolean).map((m) => m[1]);
    const acts = await actsNow();
    for (const a of ['claws', 'bat', 'bark', 'nap']) assert.ok(acts.includes(a), acts.join(' '));
    const napAt = acts.indexOf('nap');
    await until(async () => (await actsNow()).length > napAt + 1, { timeout: 60000, what: 'the act after the nap' });
    // (its own life may stand in its lie clips, which are standing ones; away it never lies down)
    assert.deepEqual((await pet.logs()).filter((l) => /nap: asleep|clip Lie_\S*  \[away\]/.test(l)), []);
  } finally {
    await close();
  }
});
