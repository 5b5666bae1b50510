// The Hoop on a pet page (tests/web/lib/hooppage.mjs): when a landing is told, the look back of a
// flourishing pet, an order held while she is busy, and a screen change in the air.
import test from 'node:test';
import assert from 'node:assert/strict';
import { RING, open, order } from './lib/hooppage.mjs';

// her posts in the order she made them: hoop reports and hoop log lines
const told = async (pet, id) => (await pet.posts()).map((p) => (p.name === 'hoop' && p.v[0] === id ? `report ${p.v[1]}`
  : p.name === 'log' && / hoop: \w+ \{"id":\d+/.test(p.v) && JSON.parse(p.v.replace(/^.*? hoop: \w+ /, '')).id === id ? p.v.match(/ hoop: (\w+)/)[1]
    : p.name === 'log' && /turned to face \w+/.test(p.v) ? p.v.match(/turned to face \w+/)[0] : null)).filter(Boolean);

test('the landing is told before her run-out; a flourishing pet then turns and looks back at the ring', async () => {
  const pet = await open('dog-beagle', 300);
  try {
    // [order id, level, where she ends up (right of the ring, then back left of it), her look back]
    for (const [id, level, side, look] of [[71, 'learning', 1, []], [72, 'flourish', -1, ['turned to face right']]]) {
      await pet.call('hoopOrder', order(id, { level, at: Date.now() + 400 }));
      await pet.over();
      const seq = await told(pet, id);
      assert.deepEqual((await pet.reports()).filter((r) => r[0] === id), [[id, 'ready'], [id, 'jumped']], seq.join(' '));
      const at = (k) => seq.indexOf(k);
      assert.ok(at('land') < at('report jumped') && at('report jumped') < at('runout'), seq.join(' '));
      const after = seq.slice(at('runout'), at('end'));
      assert.deepEqual(after.filter((k) => /^turned/.test(k)), look, seq.join(' '));
      const x = await pet.eval(() => window.__pet.S.pos.x);
      assert.ok((x - RING.x) * side > 0, `${level}: she ended at ${x}`);
    }
  } finally {
    await pet.close();
  }
});

test('an order that comes while she is busy waits for her, and is refused after 4.5 s of it', async () => {
  const pet = await open('dog-beagle', 300);
  try {
    // [order id, page seconds she stays busy (null: until told)]
    for (const [id, hold] of [[81, 1], [82, null]]) {
      // a task of her own holds her (she is not free), and the order comes at the same frame
      const since = await pet.eval(([o, s]) => {
        const P = window.__pet;
        window.__busy = true;
        // on the page's clock as her hoop events keep it, to hundredths: an unrounded start would
        // put a refusal a frame's fraction past 4.5 s below it
        const t0 = Number(P.S.clock.toFixed(2));
        const c0 = P.S.clock;
        P.run((function* busy() { while (window.__busy && (s === null || P.S.clock - c0 < s)) yield; })(), 'busy');
        window.hoopOrder({ ...o, at: Date.now() + 400 });
        return t0;
      }, [order(id), hold]);
      const ev = () => pet.eval((i) => window.__hoop.events.filter((e) => e.id === i), id);
      const first = await pet.until(async () => (await ev()).find((e) => e.k === 'start' || e.k === 'refuse'), { timeout: 60000, what: `order ${id} started or refused` });
      if (hold !== null) {
        assert.equal(first.k, 'start', JSON.stringify(await ev()));
        assert.ok(first.t >= since + hold - 1e-9, `started at ${first.t}, busy from ${since} for ${hold} s`);
        await pet.call('hoopOrder', { id, op: 'end' });
        await pet.over();
      } else {
        assert.deepEqual([first.k, first.why], ['refuse', 'busy'], JSON.stringify(await ev()));
        assert.ok(first.t >= since + 4.5 - 1e-9, `refused at ${first.t}, the order came at ${since}`);
        assert.deepEqual((await pet.reports()).filter((r) => r[0] === id), [[id, 'refused']]);
        assert.equal(await pet.eval(() => window.__hoop.pending), null);
        await pet.eval(() => { window.__busy = false; });
      }
    }
  } finally {
    await pet.close();
  }
});

test('a screen change in the air ends the order as refused and stands her on the floor', async () => {
  const pet = await open('dog-beagle', 300);
  try {
    // once, at the first frame she is up in her flight, the page hears a narrower screen
    await pet.eval(() => {
      const P = window.__pet;
      const c = P.climb;
      const base = c.afterFrame;
      c.afterFrame = () => {
        base();
        const o = window.__hoop.own;
        if (!o || o.phase !== 'jump' || P.S.pose !== 'air' || P.S.pos.y < P.S.scr.floor + 10) return;
        c.afterFrame = base;
        window.__up = P.S.pos.y;
        window.catScreen({ w: P.S.scr.w - 20 });
      };
    });
    await pet.call('hoopOrder', order(91));
    await pet.over();
    const seq = await told(pet, 91);
    assert.ok(await pet.eval(() => window.__up), seq.join(' '));
    assert.deepEqual(await pet.reports(), [[91, 'ready'], [91, 'refused']], seq.join(' '));
    const stopped = (await pet.eval(() => window.__hoop.events)).find((e) => e.k === 'stopped');
    assert.deepEqual(stopped && stopped.why, 'the screen changed', seq.join(' '));
    const s = await pet.eval(() => ({ air: window.__pet.S.pose === 'air', y: window.__pet.S.pos.y, locked: window.__pet.S.locked }));
    assert.deepEqual(s, { air: false, y: 40, locked: false });
  } finally {
    await pet.close();
  }
});
