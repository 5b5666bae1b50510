// The user's hand on the fixture pets (tests/web/lib/petpage.mjs): a click and its answer, the host's
// let-go ending a press or a carry, and the window under her moved a little or far.
import test from 'node:test';
import assert from 'node:assert/strict';
import { until } from './lib/petstage.mjs';
import { started } from './lib/petpage.mjs';

// The press and the release as the page's own window sees them, in one go, so no frame of the
// page clock falls between them (a real click is far shorter than the 0.35 s that lifts her).
// end: 'up' (the release), 'letGo' (the host's let-go in its place) or null (the button stays down).
const press = (frame, end = 'up') => frame.evaluate((e) => {
  const S = window.__pet.S;
  const at = { button: 0, clientX: (S.box.x0 + S.box.x1) / 2, clientY: S.scr.h - (S.box.y0 + S.box.y1) / 2 };
  window.dispatchEvent(new MouseEvent('mousedown', at));
  if (e === 'up') window.dispatchEvent(new MouseEvent('mouseup', at));
  if (e === 'letGo') window.catLetGo();
}, end);
const grabs = async (pet) => (await pet.posts('grab')).map((p) => p.v);
// the log lines from the n-th on
const since = async (pet, n) => (await pet.logs()).slice(n);
const clipLine = (name, label) => new RegExp(` clip ${name} {2}\\[${label}\\] .* pose stand at `);

// [what, the pose she is put in, the answer]: her random number held at 0.5 picks Attack_F of her
// two answers standing; lying she stands and only looks
for (const [what, pose, answer] of [['standing, she answers with a strike', 'stand', 'Attack_F'], ['lying, she stands up and looks', 'lie', 'Idle_3']]) {
  test(`a click on her: ${what}`, async () => {
    const pet = await started();
    try {
      const frame = await pet.frameReady();
      await frame.evaluate((p) => {
        const P = window.__pet;
        P.rnd = () => 0.5;
        P.run((function* held() { yield* P.toStand(); yield* P.halt(); P.setPose(p); for (;;) yield; })(), 'test');
      }, pose);
      // held in the pose for a while: a lie cut off in its first moments only fades back
      await until(() => frame.evaluate((p) => { const S = window.__pet.S; return S.pose === p && S.clock - S.poseAt > 0.5 && !!S.box; }, pose), { what: `her ${pose}` });
      const n = (await pet.logs()).length;
      await press(frame);
      await pet.waitLog(clipLine(answer, 'cmd click'));
      const lines = await since(pet, n);
      assert.ok(lines.some((l) => l.endsWith(` click on the cat, pose ${pose}`)), lines.join('\n'));
      assert.deepEqual(lines.filter((l) => / clip (Idle_3|Attack_F|Bark) /.test(l)).map((l) => l.match(/ clip (\w+)/)[1]), [answer], lines.join('\n'));
      assert.ok(!lines.some((l) => / pick up: /.test(l)), lines.join('\n'));
      assert.deepEqual(await grabs(pet), [true, false]);
      // her answer done, her life goes on
      await until(() => frame.evaluate(() => window.__pet.tasks.label === 'life'), { what: 'back to her life' });
    } finally { await pet.close(); }
  });
}

test('the host\'s let-go ends a press as a click, and a carry exactly as a release would', async () => {
  const pet = await started();
  try {
    const frame = await pet.frameReady();
    await until(() => frame.evaluate(() => !!window.__pet.S.box), { what: 'her box' });
    // no press: nothing to let go
    await pet.call('catLetGo');
    assert.ok(!(await pet.logs()).some((l) => /host saw no button held/.test(l)));
    assert.deepEqual(await grabs(pet), []);
    // a press the host ends before it lifts her is a click
    await frame.evaluate(() => { const P = window.__pet; P.run((function* held() { yield* P.toStand(); yield* P.halt(); for (;;) yield; })(), 'test'); });
    // standing before the press: a loaded machine may not have run the frame that stands her yet
    await until(() => frame.evaluate(() => { const S = window.__pet.S; return window.__pet.tasks.label === 'test' && S.pose === 'stand' && !!S.box; }), { what: 'her standing' });
    await press(frame, 'letGo');
    await pet.waitLog(/ click on the cat, pose stand$/);
    assert.deepEqual(await grabs(pet), [true, false]);
    await until(() => frame.evaluate(() => window.__pet.tasks.label === 'life'), { what: 'the click answered' });
    // a press held still lifts her; raised in the hand and let go by the host, she falls, lands and shakes it off
    await press(frame, null);
    await pet.waitLog(/pick up: lifted under the front legs/);
    await frame.evaluate(() => {
      const S = window.__pet.S;
      window.dispatchEvent(new MouseEvent('mousemove', { button: 0, clientX: S.press.x0, clientY: S.scr.h - S.press.y0 - 150 }));
    });
    await until(() => frame.evaluate(() => window.__pet.S.pos.y > window.__pet.S.scr.floor + 60), { what: 'her up in the hand' });
    const n = (await pet.logs()).length;
    await pet.call('catLetGo');
    await pet.waitLog(/pick up: shook off/, 10000);
    const lines = (await since(pet, n)).map((l) => l.replace(/^[\d.]+ /, ''));
    const steps = ['pick up: the host saw no button held, let go', 'pick up: let go', 'pick up: dropped from', 'pick up: landed on the floor', 'pick up: shook off'];
    const at = steps.map((s) => lines.findIndex((l) => l.startsWith(s)));
    assert.ok(at.every((k, i) => k >= 0 && (i === 0 || k > at[i - 1])), lines.join('\n'));
    assert.ok(!lines.some((l) => /click on the cat/.test(l)), 'a carry let go is no click');
    assert.deepEqual(await grabs(pet), [true, false, true, false]);
    // the web view's own release, late, changes nothing
    await frame.evaluate(() => window.dispatchEvent(new MouseEvent('mouseup', { button: 0 })));
    await until(() => frame.evaluate(() => !window.__pet.S.locked && window.__pet.S.pos.y === window.__pet.S.scr.floor), { what: 'her on the floor, free' });
    assert.deepEqual(await grabs(pet), [true, false, true, false]);
    assert.ok(!(await since(pet, n)).some((l) => /click on the cat/.test(l)));
  } finally { await pet.close(); }
});

// A window she sits on moves under her: a little, she rides along where she sits; far (more than 2.5
// of her lengths sideways or 1.5 up or down), she falls.
test('a window moved under her sitting dog: 2 lengths aside or 1 up she rides along, 3 aside or 2 up she falls', async () => {
  const pet = await started({ pet: 'dog-beagle' });
  try {
    const frame = await pet.frameReady();
    const C = await frame.evaluate(() => window.__pet.CAT_PX);
    const W = { id: 7, x0: 100, x1: 800, top: 250, bottom: 500, app: 'test' };
    for (const [dx, dy, rides] of [[2, 0, true], [-2, 1, true], [3, 0, false], [0, 2, false]]) {
      const what = `moved ${dx} lengths aside and ${dy} up`;
      // sat on the window at x 450, her own leaps held off; the window put back before the page hears of it
      await frame.evaluate((w) => {
        const P = window.__pet;
        const S = P.S;
        Object.assign(S, { support: { kind: 'win', id: w.id, x0: w.x0, top: w.top }, ride: { x: 0, y: 0 }, lastLeap: 1e9 });
        S.pos.x = 450; S.pos.y = w.top;
        window.catWindows([w]);
        P.command('sit 120');
      }, W);
      await until(() => frame.evaluate(() => window.__pet.tasks.label === 'cmd sit' && window.__pet.S.pose === 'sit'), { what: `her sitting (${what})` });
      const n = (await pet.logs()).length;
      const moved = { ...W, x0: W.x0 + dx * C, x1: W.x1 + dx * C, top: W.top + dy * C };
      const s = await frame.evaluate((w) => {
        window.catWindows([w]);
        const S = window.__pet.S;
        return { x: S.pos.x, y: S.pos.y, support: { ...S.support }, ride: { ...S.ride }, pose: S.pose, label: window.__pet.tasks.label };
      }, moved);
      if (rides) {
        assert.deepEqual(s, { x: 450 + dx * C, y: moved.top, support: { kind: 'win', id: 7, x0: moved.x0, top: moved.top }, ride: { x: 0 - dx * C, y: 0 - dy * C }, pose: 'sit', label: 'cmd sit' }, what);
        // the drawn body eases after her place
        await until(() => frame.evaluate(() => Math.hypot(window.__pet.S.ride.x, window.__pet.S.ride.y) < 1), { what: `the ride eased (${what})` });
        assert.ok(!(await since(pet, n)).some((l) => /fall:/.test(l)), what);
      } else {
        await until(async () => (await since(pet, n)).some((l) => / down: landed on the floor at x/.test(l)), { what: `her landing (${what})` });
        const lines = await since(pet, n);
        assert.ok(lines.some((l) => l.endsWith(' fall: the window jumped away')), `${what}\n${lines.join('\n')}`);
        assert.equal(await frame.evaluate(() => window.__pet.S.support.kind), 'floor', what);
      }
      await until(() => frame.evaluate(() => !window.__pet.S.locked && window.__pet.S.pose !== 'air'), { what: `her free (${what})` });
    }
  } finally { await pet.close(); }
});
