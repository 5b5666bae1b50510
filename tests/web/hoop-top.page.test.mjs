// The Hoop on a pet page (tests/web/lib/hooppage.mjs) near window tops and the screen's sides: a ring
// on a top, no room to land, a dog left outside her bounds, the jump down past a top's end and the
// way round.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { planLevel, breedOf, FIT, WHY, RUN as RUNK } from '../../web/3d/lib/hoop/hoop.js';
import { shots, RING, open, order, inside, strip, herNumbers } from './lib/hooppage.mjs';

test('a ring on a window top: the dog runs up the wall onto that top and jumps the ring there', async () => {
  const WIN = { id: 7, x0: 380, x1: 1240, top: 260, bottom: 60, app: 'editor' };
  const ring = { x: 810, y: WIN.top + 36 + 64, tilt: 0, r: 64, h: 0 };
  const pet = await open('dog-beagle', 150, { ring, foot: WIN.top, wins: [WIN] });
  try {
    await pet.waitLog(/wall run: measured catch/);
    await pet.call('hoopOrder', order(8, { hoop: ring }));
    await pet.until(async () => (await pet.reports()).some((r) => r[1] !== 'ready'), { timeout: 180000, what: 'a report' });
    const lines = await pet.hoopLog();
    assert.deepEqual(await pet.reports(), [[8, 'ready'], [8, 'jumped']], lines.join('\n'));
    assert.ok(lines.some((l) => /hoop: way \{"id":8,"up":7/.test(l)), lines.join('\n'));
    const s = await pet.eval(() => ({ support: { ...window.__pet.S.support }, x: window.__pet.S.pos.x, y: window.__pet.S.pos.y }));
    assert.deepEqual([s.support.kind, s.support.id, s.y], ['win', 7, WIN.top]);
    await pet.page.screenshot({ path: path.join(shots, 'hoop-dog-top.png') });
  } finally {
    await pet.close();
  }
});

test('with no room to land on the floor the dog runs out past the screen side and trots back in', async () => {
  // she stands right of a ring close to the screen's left side: the landing and the run-out lie
  // past it
  const ring = { ...RING, x: 150 };
  const pet = await open('dog-beagle', 600, { ring });
  try {
    await pet.call('hoopOrder', order(11, { hoop: ring }));
    await strip(pet, 'hoop-dog-edge', { ring, region: { x0: -200, x1: 440, y0: 20, y1: 300 } });
    await pet.until(async () => (await pet.reports()).some((r) => r[1] !== 'ready'), { timeout: 90000, what: 'a report' });
    const lines = await pet.hoopLog();
    assert.deepEqual(await pet.reports(), [[11, 'ready'], [11, 'jumped']], lines.join('\n'));
    const plan = JSON.parse(lines.find((l) => /hoop: plan/.test(l)).split('hoop: plan ')[1]);
    assert.deepEqual([plan.dir, plan.open], [-1, -1], JSON.stringify(plan));
    const flight = await pet.eval(() => window.__flight);
    assert.ok(Math.min(...flight.map((f) => f.x)) < 0, 'past the screen side');
    const { at, out } = inside(flight, /^(Spine|spine|neck|head)/, ring);
    assert.ok(at >= 1);
    assert.deepEqual(out, []);
    // the side is closed again and she is back inside the floor
    await pet.until(() => pet.eval(() => window.__hoop.own === null), { what: 'the order over' });
    await pet.until(() => pet.eval(() => window.__pet.S.pos.x >= window.__pet.floorBounds()[0] - 8), { what: 'back in' });
    assert.equal(await pet.eval(() => window.__pet.S.open), null);
  } finally {
    await pet.close();
  }
});

test('left just outside her bounds beside a hoop near the screen side, she walks all the way back in and her page goes on', async () => {
  // the hoop leaves her a stretch of a few points between the screen side and the ring; she
  // stands outside it by more than the slack her life allows, but less than a walk's own
  // stopping distance
  const ring = { ...RING, x: 150 };
  const pet = await open('dog-beagle', 40, { ring });
  try {
    const at = await pet.eval(() => {
      const P = window.__pet;
      const mb = P.moveBounds();
      P.S.pos.x = mb[0] - 12;
      return { mb, clock: P.S.clock };
    });
    // whatever she was doing, her life comes back to where she stands
    await pet.until(() => pet.eval(() => {
      const P = window.__pet;
      const mb = P.moveBounds();
      return P.S.pos.x >= mb[0] - 8 && P.S.pos.x <= mb[1] + 8;
    }), { timeout: 150000, what: `her back inside ${at.mb.map(Math.round)}` });
    const now = await pet.eval(() => window.__pet.S.clock);
    await pet.until(() => pet.eval((t) => window.__pet.S.clock > t + 1, now), { what: 'her life going on' });
    const corners = (await pet.logs()).filter((l) => /^corner:/.test(l));
    assert.ok(corners.length <= 2, corners.slice(0, 3).join('\n'));
  } finally {
    await pet.close();
  }
});

test('on a window top with no room past the ring the dog jumps down past its end onto the floor', async () => {
  const WIN = { id: 7, x0: 200, x1: 760, top: 200, bottom: 60, app: 'editor' };
  const ring = { x: 700, y: WIN.top + 36 + 64, tilt: 0, r: 64, h: 0 };
  const pet = await open('dog-beagle', 400, { ring, foot: WIN.top, wins: [WIN] });
  try {
    // she stands on the window's top
    await pet.eval((w) => {
      const S = window.__pet.S;
      S.support = { kind: 'win', id: w.id, x0: w.x0, top: w.top };
      S.pos.x = 400;
      S.pos.y = w.top;
    }, WIN);
    await pet.call('hoopOrder', order(12, { hoop: ring }));
    await strip(pet, 'hoop-dog-down', { ring, region: { x0: 380, x1: 1100, y0: 20, y1: 380 }, wins: [WIN] });
    await pet.until(async () => (await pet.reports()).some((r) => r[1] !== 'ready'), { timeout: 90000, what: 'a report' });
    // told on landing: a run-out off the end comes down to the floor after
    await pet.over();
    const lines = await pet.hoopLog();
    assert.deepEqual(await pet.reports(), [[12, 'ready'], [12, 'jumped']], lines.join('\n'));
    const plan = JSON.parse(lines.find((l) => /hoop: plan/.test(l)).split('hoop: plan ')[1]);
    assert.ok(['flight', 'run-out'].includes(plan.down), JSON.stringify(plan));
    assert.ok(lines.some((l) => /hoop: down /.test(l)));
    assert.ok((await pet.posts('poll')).some((p) => p.v === false), 'poll false on the floor');
    const flight = await pet.eval(() => window.__flight);
    const { at, out } = inside(flight, /^(Spine|spine|neck|head)/, ring);
    assert.ok(at >= 1);
    assert.deepEqual(out, []);
    const s = await pet.eval(() => ({ kind: window.__pet.S.support.kind, x: window.__pet.S.pos.x, y: window.__pet.S.pos.y }));
    assert.deepEqual([s.kind, s.y], ['floor', 40]);
    assert.ok(s.x > WIN.x1, JSON.stringify(s));
  } finally {
    await pet.close();
  }
});

test('the way round: with no room on her side of a ring on a window top, she goes down the end behind her, up the wall beyond the ring and jumps back through it', async () => {
  const WIN = { id: 7, x0: 500, x1: 900, top: 200, bottom: 60, app: 'editor' };
  const ringAt = (x) => ({ x, y: WIN.top + 36 + 64, tilt: 0, r: 64, h: 0 });
  const pet = await open('dog-beagle', 200, { ring: ringAt(700), foot: WIN.top, wins: [WIN] });
  try {
    await pet.waitLog(/wall run: measured catch/);
    // where the ring stands: the nearest to the top's left end from which, by the planner on her
    // own numbers, no level jump fits from her side and one back from beyond it does
    const me = await herNumbers(pet);
    const env = { G: me.G, vRun: me.run * RUNK.groundK, vTrot: me.trot * RUNK.groundK, J: null };
    const span = [WIN.x0 + 0.4 * me.CAT_PX, WIN.x1 - 0.4 * me.CAT_PX];
    const down = (dropAt) => ({ down: { landSpan: me.fb, dropAt, landGy: 40 } });
    const fits = (x, dir) => planLevel({ ring: ringAt(x), dir, gy: WIN.top, H: me.H, breed: breedOf('dog-beagle'), fit: FIT['dog-beagle'] },
      span, env, down(dir > 0 ? WIN.x1 : WIN.x0));
    let g = 10;
    while (g < 200 && !(fits(WIN.x0 + g, 1).why === WHY.room && fits(WIN.x0 + g, -1).plan)) g += 2;
    assert.ok(g < 200, JSON.stringify(me));
    const ring = ringAt(WIN.x0 + g);
    await pet.call('hoopOrder', { op: 'layout', hoops: [{ ...ring, foot: WIN.top }] });
    await pet.eval(([w, x]) => {
      const S = window.__pet.S;
      S.support = { kind: 'win', id: w.id, x0: w.x0, top: w.top };
      S.pos.x = x;
      S.pos.y = w.top;
    }, [WIN, WIN.x0 + g / 2]);
    await pet.call('hoopOrder', order(41, { hoop: ring }));
    await pet.until(async () => (await pet.reports()).some((r) => r[1] !== 'ready'), { timeout: 240000, what: 'a report' });
    const lines = await pet.hoopLog();
    assert.deepEqual(await pet.reports(), [[41, 'ready'], [41, 'jumped']], lines.join('\n'));
    const steps = lines.map((l) => l.match(/hoop: (\w+)/)[1]);
    const at = (k) => steps.indexOf(k);
    assert.ok(at('round') >= 0 && at('round') < at('way') && at('way') < at('plan'), steps.join(' '));
    assert.ok(lines.some((l) => /hoop: way \{"id":41,"down":7/.test(l)) && lines.some((l) => /hoop: way \{"id":41,"up":7/.test(l)), lines.join('\n'));
    const plan = JSON.parse(lines.find((l) => /hoop: plan/.test(l)).split('hoop: plan ')[1]);
    assert.equal(plan.dir, -1, JSON.stringify(plan));
    const flight = await pet.eval(() => window.__flight);
    // only her jump at the ring: her way down the end behind her passes under a ring that close to it
    const { at: seen, out } = inside(flight, /^(Spine|spine|neck|head)/, ring, 'jump');
    assert.ok(seen >= 1);
    assert.deepEqual(out, []);
  } finally {
    await pet.close();
  }
});
