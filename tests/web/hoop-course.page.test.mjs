// The Hoop on a pet page (tests/web/lib/hooppage.mjs): courses of rings, rings close together, and
// the steep spring between close hoops.
import test from 'node:test';
import assert from 'node:assert/strict';
import { planWays, breedOf, FIT, STEEP, WHY, RUN as RUNK } from '../../web/3d/lib/hoop/hoop.js';
import { herArt, RING, open, order, inside, course, throughEach, strip, herNumbers } from './lib/hooppage.mjs';

// [what, the order's mix, the strip's name, how far short of its mark her first walk stops]: with
// mix 1 and the page's chance held at 0.99 every ring takes the last of the ways that fit as well
// as the first choice. Where a walk ends depends on her frames (a loaded machine draws fewer and
// longer ones): a walk that stops short of the mark of a spring from where she stands must not
// make her spring from further back, land further on and find no room to run on.
for (const [what, mix, shot, short] of [['', 0, 'hoop-dodozir-roll', 0], [', each ring by another way that fits as well', 1, 'hoop-dodozir-mix', 0],
  [', each ring by another way that fits as well, her walk to the mark stopping short', 1, 'hoop-dodozir-mix-short', 30]]) {
test(`a course of two rings: Dodozir lands from the first and trots on into the second without a stop${what}`, { skip: herArt ? false : 'no generated art for her (run scripts/build)' }, async () => {
  const rings = [{ ...RING, x: 560 }, { ...RING, x: 1000 }];
  const pet = await open('cat-dodozir', 200, { rings });
  try {
    if (mix) await pet.eval(() => { Math.random = () => 0.99; });
    if (short) {
      await pet.eval((cut) => {
        const M = window.__pet.MOVE_S;
        const walkTo = M.walkTo;
        let first = true;
        M.walkTo = function* shortWalk(x, ...rest) {
          const s = first && window.__hoop.own ? cut : 0;
          if (window.__hoop.own) first = false;
          return yield* walkTo(x - s * Math.sign(x - M.pos.x), ...rest);
        };
      }, short);
    }
    await pet.call('hoopOrder', order(21, { chain: true, course: rings, i: 0, hoop: undefined, mix }));
    await strip(pet, shot, { ring: rings[0], rings, region: { x0: 300, x1: 1300, y0: 20, y1: 300 }, n: 14 });
    await pet.until(async () => (await pet.reports()).length >= 3 || (await pet.reports()).some((r) => r[1] === 'refused'), { timeout: 90000, what: 'her reports' });
    const lines = await pet.hoopLog();
    assert.deepEqual(await pet.reports(), [[21, 'ready'], [21, 'jumped', 0], [21, 'jumped', 1]], lines.join('\n'));
    const steps = lines.map((l) => l.match(/hoop: (\w+)/)[1]);
    // from the first landing to the second take-off: a roll, no run-out, no new run-up
    const between = steps.slice(steps.indexOf('land'), steps.lastIndexOf('takeoff'));
    assert.ok(between.includes('roll') && !between.includes('runout') && !between.includes('run'), between.join(' '));
    const mixes = lines.filter((l) => / hoop: mix /.test(l)).map((l) => JSON.parse(l.split('hoop: mix ')[1]));
    if (mix) assert.ok(mixes.length >= 1 && mixes.every((m) => m.way === m.of.at(-1) && m.of.length >= 2), lines.join('\n'));
    else assert.deepEqual(mixes, []);
    const flight = await pet.eval(() => window.__flight);
    throughEach(flight, rings);
    // she never stood still between the two rings
    const mid = flight.filter((f) => f.x > rings[0].x + 60 && f.x < rings[1].x - 60);
    assert.ok(mid.length > 3 && mid.every((f, i) => !/Idle/.test(f.clip || '') && (i === 0 || f.x >= mid[i - 1].x)),
      JSON.stringify(mid.map((f) => [Math.round(f.x), f.clip])));
  } finally {
    await pet.close();
  }
});
}

test('two rings close together: Dodozir passes both in one flight and the page reports each jumped', { skip: herArt ? false : 'no generated art for her (run scripts/build)' }, async () => {
  const rings = [{ ...RING, x: 600 }, { ...RING, x: 800 }];
  const pet = await open('cat-dodozir', 300, { rings });
  try {
    const lines = await course(pet, 51, rings, 'hoop-dodozir-group', { region: { x0: 300, x1: 1200, y0: 20, y1: 300 }, n: 12 });
    const steps = lines.map((l) => l.match(/hoop: (\w+)/)[1]);
    assert.deepEqual(steps.filter((k) => ['group', 'takeoff', 'land'].includes(k)), ['group', 'takeoff', 'land'], lines.join('\n'));
    const group = JSON.parse(lines.find((l) => / hoop: group /.test(l)).split('hoop: group ')[1]);
    assert.deepEqual([group.rings, group.n], [[600, 800], 2]);
    const flight = await pet.eval(() => window.__flight);
    throughEach(flight, rings);
    // one flight: her feet leave the floor once, before the first ring, and are down again past the last
    const up = flight.filter((f) => f.y > 40.5);
    assert.ok(up.length > 3 && up[0].x < rings[0].x && up.at(-1).x > rings[1].x, JSON.stringify(up.map((f) => Math.round(f.x))));
    const i0 = flight.indexOf(up[0]);
    assert.ok(flight.slice(i0, flight.indexOf(up.at(-1)) + 1).every((f) => f.y > 40.5), 'down between the rings');
    assert.deepEqual(pet.errors.filter((e) => !/404/.test(e)), []);
  } finally {
    await pet.close();
  }
});

test('trotting on from a landing into two close rings: Dodozir takes off ahead of her without a stop and passes both in one flight', { skip: herArt ? false : 'no generated art for her (run scripts/build)' }, async () => {
  const rings = [{ ...RING, x: 500 }, { ...RING, x: 940 }, { ...RING, x: 1140 }];
  const pet = await open('cat-dodozir', 200, { rings });
  try {
    const lines = await course(pet, 52, rings, 'hoop-dodozir-group-roll', { region: { x0: 250, x1: 1400, y0: 20, y1: 300 }, n: 16 });
    const group = JSON.parse(lines.find((l) => / hoop: group /.test(l)).split('hoop: group ')[1]);
    assert.deepEqual([group.rings, group.n, group.roll], [[940, 1140], 2, true], lines.join('\n'));
    const steps = lines.map((l) => l.match(/hoop: (\w+)/)[1]);
    assert.equal(steps.filter((k) => k === 'takeoff').length, 2, steps.join(' '));
    const between = steps.slice(steps.indexOf('land'), steps.lastIndexOf('takeoff'));
    assert.ok(between.includes('roll') && !between.includes('runout') && !between.includes('run'), between.join(' '));
    const roll = JSON.parse(lines.find((l) => / hoop: roll /.test(l)).split('hoop: roll ')[1]);
    assert.ok(roll.take > roll.x, JSON.stringify(roll));
    throughEach(await pet.eval(() => window.__flight), rings);
  } finally {
    await pet.close();
  }
});

test('hoops close on both sides leave no room for a level jump: the dog springs steeply, her body turned with the arc', async () => {
  const pet = await open('dog-beagle', 300);
  try {
    // the stretch about the ring where no level way fits but a steep spring does, by the planner
    // on her own numbers; the two other hoops wall it (so no screen side can be opened either)
    const me = await herNumbers(pet);
    const env = { G: me.G, vRun: me.run * RUNK.groundK, vTrot: me.trot * RUNK.groundK, J: null };
    // The stretch is a point or two wide, and at some heights there is none: scanned finely, its
    // middle taken, at her height or the nearest above it that has one, which the page then holds.
    const stretch = (H) => {
      const a = { ring: RING, dir: 1, gy: 40, H, breed: breedOf('dog-beagle'), fit: FIT['dog-beagle'] };
      const steepOnly = (x) => planWays(a, [RING.x - x, RING.x + x], env).why === WHY.room && !!planWays(a, [RING.x - x, RING.x + x], env, { ways: STEEP }).plan;
      let w = 0.5 * 1.2 * H;
      while (w < 600 && !steepOnly(w)) w += 0.25;
      if (w >= 600) return null;
      let w1 = w;
      while (steepOnly(w1 + 0.1)) w1 += 0.1;
      return (w + w1) / 2;
    };
    let H = me.H;
    let w = stretch(H);
    for (let k = 1; w === null && k <= 15; k++) w = stretch((H = me.H + 0.1 * k));
    assert.ok(w !== null, JSON.stringify(me));
    await pet.eval((h) => window.__hoop.hold(h), H);
    const pad = 0.6 * H + 0.1 * me.CAT_PX;
    const rings = [{ ...RING, x: RING.x - w - pad }, RING, { ...RING, x: RING.x + w + pad }];
    await pet.call('hoopOrder', { op: 'layout', hoops: rings.map((r) => ({ ...r, foot: 40 })) });
    await pet.eval((x) => { window.__pet.S.pos.x = x; }, RING.x - w / 2);
    await pet.call('hoopOrder', order(31));
    await pet.until(async () => (await pet.hoopLog()).some((l) => /hoop: (run|refuse) /.test(l)), { timeout: 90000, what: 'the run or a refusal' });
    if ((await pet.hoopLog()).some((l) => /hoop: refuse /.test(l))) {
      const now = await pet.eval(() => ({ H: window.__hoop.height(), samples: window.__hoop.samples, x: window.__pet.S.pos.x }));
      assert.fail(`${(await pet.hoopLog()).join('\n')}\nstretch ${w} at height ${H}, her numbers ${JSON.stringify(me)}, now ${JSON.stringify(now)}`);
    }
    await strip(pet, 'hoop-dog-steep', { rings, region: { x0: RING.x - w - 120, x1: RING.x + w + 120, y0: 20, y1: 300 } });
    await pet.until(async () => (await pet.reports()).some((r) => r[1] !== 'ready'), { timeout: 90000, what: 'a report' });
    const lines = await pet.hoopLog();
    assert.deepEqual(await pet.reports(), [[31, 'ready'], [31, 'jumped']], lines.join('\n'));
    const plan = JSON.parse(lines.find((l) => /hoop: plan/.test(l)).split('hoop: plan ')[1]);
    assert.equal(plan.way, 'steep spring', JSON.stringify(plan));
    const flight = await pet.eval(() => window.__flight);
    const { at, out } = inside(flight, /^(Spine|spine|neck|head)/);
    assert.ok(at >= 1);
    assert.deepEqual(out, []);
  } finally {
    await pet.close();
  }
});

// The stage asks for a clip: on the first ring of a course she stumbles, shakes it off and goes on
// to the next ring; on a single hoop she makes one more clean try.
for (const [what, rings, chain, reports] of [
  ['a course of two rings: the first is clipped, counts, and she goes on to the second', [{ ...RING, x: 560 }, { ...RING, x: 1000 }], true,
    (id) => [[id, 'ready'], [id, 'clipped'], [id, 'jumped', 0], [id, 'jumped', 1]]],
  ['a single hoop: the clip is followed by one more clean try', [RING], false, (id) => [[id, 'ready'], [id, 'clipped'], [id, 'jumped']]],
]) {
  test(`the clip asked for: ${what}`, async () => {
    const pet = await open('dog-beagle', 250, { rings });
    try {
      const id = chain ? 71 : 72;
      await pet.call('hoopOrder', order(id, { clip: true, ...(chain ? { chain: true, course: rings, i: 0, hoop: undefined } : {}) }));
      const done = (rs) => rs.some((r) => r[1] === 'refused') || rs.length >= reports(id).length;
      await pet.until(async () => done(await pet.reports()), { timeout: 120000, what: 'her reports' });
      const lines = await pet.hoopLog();
      assert.deepEqual(await pet.reports(), reports(id), lines.join('\n'));
      const steps = lines.map((l) => l.match(/hoop: (\w+)/)[1]);
      // one stumble, at the first ring, then a take-off for every ring after it (or the one more try)
      assert.equal(steps.filter((k) => k === 'clip').length, 1, steps.join(' '));
      const clip = JSON.parse(lines.find((l) => / hoop: clip /.test(l)).split('hoop: clip ')[1]);
      assert.ok(Math.abs(clip.x - rings[0].x) < 150, JSON.stringify(clip));
      // the clip is told as she meets the rim, in the frame of the crossing, before her skid and stop
      // (the stage rocks the ring and restarts its run clock from it)
      const cross = (await pet.eval(() => window.__hoop.events)).find((e) => e.k === 'cross');
      const told = (await pet.eval(() => window.__told)).find((p) => p.v[1] === 'clipped');
      assert.equal(told.t, cross.t, `clipped told at ${told.t} s, the crossing at ${cross.t} s`);
      assert.equal(steps.slice(steps.indexOf('clip')).filter((k) => k === 'takeoff').length, chain ? rings.length - 1 : 1, steps.join(' '));
      // a course ends past its last ring; the one more try goes back from the side the stumble left her on
      const plans = lines.filter((l) => / hoop: plan /.test(l)).map((l) => JSON.parse(l.split('hoop: plan ')[1]).dir);
      assert.deepEqual(plans, chain ? [1, 1] : [1, -1], lines.join('\n'));
      await pet.over();
      const s = await pet.eval(() => ({ x: window.__pet.S.pos.x, y: window.__pet.S.pos.y, own: window.__hoop.own }));
      assert.ok((chain ? s.x > rings.at(-1).x : s.x < RING.x) && s.y === 40 && s.own === null, JSON.stringify(s));
    } finally {
      await pet.close();
    }
  });
}
