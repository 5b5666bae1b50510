// The Hoop on a pet page (tests/web/lib/hooppage.mjs) on the floor: Dodozir on her generated art runs at a
// floor hoop and jumps through it, as the pack cats do; the fixture dog, without the running jump
// clip, jumps on the same arc with the older clips, from the side she stands on; a take-back stops her.
import test from 'node:test';
import assert from 'node:assert/strict';
import { herArt, packs, packed, RING, open, order, inside, throughEach, strip } from './lib/hooppage.mjs';

test('Dodozir runs at a hoop on the floor and jumps through it in her running jump', { skip: herArt ? false : 'no generated art for her (run scripts/build)' }, async () => {
  const pet = await open('cat-dodozir', 300);
  try {
    await pet.call('hoopOrder', order(1));
    await strip(pet, 'hoop-dodozir');
    await pet.until(async () => (await pet.reports()).some((r) => r[1] === 'jumped' || r[1] === 'refused'), { timeout: 90000, what: 'her report' });
    assert.deepEqual(await pet.reports(), [[1, 'ready'], [1, 'jumped']]);
    await pet.over();
    const steps = (await pet.hoopLog()).map((l) => l.match(/hoop: (\w+)/)[1]);
    assert.deepEqual(steps.filter((k) => ['start', 'plan', 'run', 'takeoff', 'cross', 'land', 'runout', 'end'].includes(k)),
      ['start', 'plan', 'run', 'takeoff', 'cross', 'land', 'runout', 'end']);
    assert.ok((await pet.logs()).some((l) => /clip JumpRun_IP {2}\[hoop\]/.test(l)), 'her running jump clip played');
    const flight = await pet.eval(() => window.__flight);
    const { at, out, crossed } = inside(flight);
    assert.ok(at >= 1, 'a frame at the ring');
    // her tail's end too, while she is still in her jump
    assert.ok(crossed.has('tail_end'), [...crossed].join(' '));
    assert.deepEqual(out, [], 'her body and tail inside the opening');
    // she went left to right past the ring and stands on the floor again
    const end = flight.at(-1);
    assert.ok(end.x > RING.x + 60, JSON.stringify(end));
    assert.notEqual(await pet.eval(() => window.__pet.S.pose), 'air');
    assert.equal(await pet.eval(() => window.__hoop.own), null);
    assert.deepEqual(pet.errors.filter((e) => !/404/.test(e)), []);
  } finally {
    await pet.close();
  }
});

// the pack cats' long tails, measured on their own jumps, pass inside the ring as well as Dodozir's
for (const id of ['cat-panther', 'cat-sphynx']) {
  test(`${id} jumps a floor hoop with her body and her tail's end inside the ring`, { skip: packed(id) ? false : 'no generated packs (run scripts/build)' }, async () => {
    const pet = await open(id, 300);
    try {
      await pet.call('hoopOrder', order(61));
      await strip(pet, `hoop-${id}`);
      await pet.until(async () => (await pet.reports()).some((r) => r[1] === 'jumped' || r[1] === 'refused'), { timeout: 90000, what: 'her report' });
      assert.deepEqual(await pet.reports(), [[61, 'ready'], [61, 'jumped']], (await pet.hoopLog()).join('\n'));
      throughEach(await pet.eval(() => window.__flight), [RING]);
    } finally {
      await pet.close();
    }
  });
}

test('the dog without the running jump clip jumps from the side she stands on with the older clips', async () => {
  const pet = await open('dog-beagle', 1100);
  try {
    // the order names the left side; she stands right of the ring and jumps right to left
    await pet.call('hoopOrder', order(3, { from: 'L' }));
    await strip(pet, 'hoop-dog');
    await pet.until(async () => (await pet.reports()).some((r) => r[1] !== 'ready'), { timeout: 90000, what: 'a report' });
    assert.deepEqual(await pet.reports(), [[3, 'ready'], [3, 'jumped']]);
    await pet.over();
    const plan = JSON.parse((await pet.hoopLog()).find((l) => /hoop: plan/.test(l)).split('hoop: plan ')[1]);
    assert.equal(plan.dir, -1);
    const logs = await pet.logs();
    assert.ok(logs.some((l) => /clip JumpStart_F_IP {2}\[hoop\]/.test(l)) && logs.some((l) => /clip JumpAir_(low|high)_F {2}\[hoop\]/.test(l)), 'the older clips');
    assert.ok(!logs.some((l) => /guard: refused/.test(l)), logs.filter((l) => /guard/.test(l)).join('\n'));
    const flight = await pet.eval(() => window.__flight);
    // the fixture's build is not the beagle's the fit was measured on: its trunk and head pass
    // inside; its stretched fore paws may graze the rim (its root bone is the ground point
    // between her paws, no part of her body)
    const { at, out } = inside(flight, /^(Spine|spine|neck|head)/);
    assert.ok(at >= 1);
    assert.deepEqual(out, []);
    assert.ok(flight.at(-1).x < RING.x - 60);
    // outside a hoop task her jump clips are refused again
    assert.equal(await pet.eval(() => window.__pet.climb.jumpAllowed('JumpAir_low_F')), false);
  } finally {
    await pet.close();
  }
});

test('a take-back during the run stops her at once and nothing is posted; a hoop walls her walks', async () => {
  const pet = await open('dog-beagle', 300);
  try {
    // taken back from her frame, at the first frame of her run: a take-back sent from here once the
    // run is logged may come after her landing on a machine that answers late
    await pet.eval(() => {
      const P = window.__pet;
      const base = P.climb.afterFrame;
      P.climb.afterFrame = () => {
        base();
        const o = window.__hoop.own;
        if (!o || o.phase !== 'jump') return;
        P.climb.afterFrame = base;
        window.hoopOrder({ id: o.id, op: 'end' });
        window.__takenBack = { own: window.__hoop.own, task: P.tasks.label };
      };
    });
    await pet.call('hoopOrder', order(5));
    await pet.until(() => pet.eval(() => window.__takenBack), { timeout: 90000, what: 'the run' });
    // the order is dropped at once, its task at her next frame
    assert.deepEqual(await pet.eval(() => window.__takenBack), { own: null, task: 'hoop' });
    await pet.until(() => pet.eval(() => window.__hoop.own === null && window.__pet.tasks.label !== 'hoop'), { what: 'the order and its task ended' });
    assert.ok((await pet.hoopLog()).some((l) => /hoop: run /.test(l)), (await pet.hoopLog()).join('\n'));
    assert.deepEqual(await pet.reports(), [[5, 'ready']]);
    // on the floor and free; her own life, back at once, may already have her lying down
    const s = await pet.eval(() => ({ air: window.__pet.S.pose === 'air', y: window.__pet.S.pos.y, locked: window.__pet.S.locked }));
    assert.deepEqual(s, { air: false, y: 40, locked: false });
    // back in her own life the floor ends short of the hoop on her side
    const fb = await pet.eval(() => window.__pet.floorBounds());
    assert.ok(fb[1] < RING.x - 30, JSON.stringify(fb));
    // an order older than one she has had is ignored; a bad one too
    await pet.call('hoopOrder', order(4));
    await pet.call('hoopOrder', { ...order(6), hoop: { x: 1, y: 2, r: -1 } });
    assert.equal(await pet.eval(() => window.__hoop.pending), null);
  } finally {
    await pet.close();
  }
});
