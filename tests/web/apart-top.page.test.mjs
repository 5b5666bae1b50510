// Pets kept apart on a short top and on a crowded floor: two wall-running dog pages whose spacing
// reports are relayed to each other four times a second, as the stage does.
import test from 'node:test';
import assert from 'node:assert/strict';
import { petSuite, startedPet, wallDogServer, wallPet, showWins, until } from './lib/petstage.mjs';

const ID = 'dog-beagle';
const suite = petSuite(test, { serve: () => wallDogServer(ID) });
const dog = async (x) => wallPet(await startedPet(suite.browser, suite.server, { pet: ID }), x);

// Floating high by the screen's left edge: no side of it can be run down, so the kick off the edge
// is the only way up and there is no way down by a wall. 270 wide: her walks on it keep to 110
// points, room for one of these dogs spaced.
const TOP = { id: 7, x0: 60, x1: 330, top: 330, bottom: 200, app: 'editor' };

// The stage's relay: each page hears the others' last spacing reports (and any extra peers) four
// times a second. The page repeats the last list it was given on its own timer, as the stage's
// tick would, so a slow round trip from here does not make the others fall silent to it.
async function relay(pets, extra = () => []) {
  let on = true;
  for (const p of pets) {
    await p.eval((l) => { window.__relayed = l; setInterval(() => window.apartPeers(window.__relayed), 250); }, extra());
  }
  const last = (pet) => pet.page.evaluate(() => {
    for (let i = window.__posts.length - 1; i >= 0; i--) if (window.__posts[i].name === 'apart') return window.__posts[i].v;
    return null;
  });
  const done = (async () => {
    while (on) {
      const reports = await Promise.all(pets.map((p) => last(p).catch(() => null)));
      await Promise.all(pets.map((p, i) => {
        const peers = reports.flatMap((r, j) => (r && j !== i ? [{ name: pets[j].relayName, ...r }] : []));
        return p.eval((l) => { window.__relayed = l; window.apartPeers(l); }, [...peers, ...extra()]).catch(() => {});
      }));
      await new Promise((r) => setTimeout(r, 250));
    }
  })();
  return { stop: async () => { on = false; await done; } };
}

// Stood on the top at x, standing, with her life started afresh (hold: kept still there).
const putOnTop = (pet, x, hold) => pet.eval(([x0, still, top]) => {
  const P = window.__pet;
  P.S.support = { kind: 'win', id: top.id, x0: top.x0, top: top.top };
  P.S.pos.x = x0; P.S.pos.y = top.top;
  P.setPose('stand');
  if (still) P.run((function* held() { for (;;) yield; })(), 'test hold');
  else P.run(P.life(), 'life');
}, [x, hold, TOP]);

const state = (pet) => pet.eval(() => {
  const P = window.__pet;
  return { clock: P.S.clock, support: { ...P.S.support }, x: P.S.pos.x, rect: window.apart.rect, peers: window.apart.live().map((p) => p.rect) };
});
const overlap = (a, b) => !!a && !!b && a[0] < b[1] && b[0] < a[1] && a[2] < b[3] && b[2] < a[3];

// Two dogs on the floor hearing each other, the short top shown to both; the first stood on it.
async function pairWithFirstUp() {
  const first = await dog(150);
  const second = await dog(600);
  first.relayName = 'dog-first';
  second.relayName = 'dog-second';
  const r = await relay([first, second]);
  const close = async () => { await r.stop(); await first.close(); await second.close(); };
  try {
    await showWins(first, [TOP]);
    await showWins(second, [TOP]);
    const empty = await second.eval(() => window.__pet.wallRun.planFor(7));
    assert.equal(empty.ok, true, `the empty top has a way up: ${JSON.stringify(empty)}`);
    assert.equal(empty.kind, 'edge');
    await putOnTop(first, 195, true);
    // her report of standing up there has reached the other page
    await until(async () => (await state(second)).peers.some((p) => p[2] > TOP.top - 5), { what: 'the first up there, heard by the second', forLoad: true });
  } catch (e) { await close(); throw e; }
  return { first, second, close };
}

test('a short top that holds one pet gives the next no way up while she stands there', async () => {
  const { second, close } = await pairWithFirstUp();
  try {
    const full = await second.eval(() => window.__pet.wallRun.planFor(7));
    assert.deepEqual(full, { ok: false, why: 'busy' }, 'no way up onto the full top');
    assert.equal(await second.eval(() => window.__pet.climb.leapUpTargets().length), 0, 'no way up listed');
    assert.equal(await second.eval(() => window.__pet.climb.pickGap('up')), null, 'none picked');
  } finally { await close(); }
});

test('a pet put onto a short top that another holds, with no way down by a wall, is off it or clear of her within 10 s of her clock', async () => {
  const { first, second, close } = await pairWithFirstUp();
  try {
    // put onto the full top, on her: she makes room the only way there is, off the top
    await putOnTop(second, 215, false);
    const c0 = (await state(second)).clock;
    // her report from up there
    await until(async () => { const s = await state(second); return s.support.kind !== 'win' || (s.rect && s.rect[2] > TOP.top - 5); }, { what: 'her report from the top', forLoad: true });
    const end = await until(async () => {
      const s = await state(second);
      const firstRect = (await state(first)).rect;
      const up = s.rect && s.rect[2] > TOP.top - 5;
      if (s.support.kind !== 'win' || (up && !overlap(s.rect, firstRect))) return { ok: true, s };
      return s.clock - c0 > 10 ? { ok: false, s } : null;
    }, { timeout: 60000, what: 'the second off the top or clear of the first', forLoad: true });
    const lines = (await second.logs()).filter((l) => /apart: |moves: |wall run: (refuse|see)|drop: |down: /.test(l));
    assert.ok(end.ok, `after ${(end.s.clock - c0).toFixed(1)} s she is still on the top at x ${end.s.x.toFixed(0)} over the first:\n${lines.slice(-15).join('\n')}`);
    assert.ok(lines.some((l) => l.endsWith('apart: dog-first was here first, the cat makes room (off him)')), lines.slice(-15).join('\n'));
  } finally { await close(); }
});

test('with no clear spot anywhere on the floor she stands close and goes on with her life: no try to make room again for seconds', async () => {
  const pet = await dog(500);
  pet.relayName = 'dog';
  // others stand the whole floor's width, there first
  const r = await relay([pet], () => [{ name: 'dog-crowd', rect: [0, 1000, 40, 200], goal: null, since: 0, claimT: 0 }]);
  try {
    await pet.waitLog(/apart: dog-crowd was here first, the cat makes room/, 20000);
    const c0 = (await state(pet)).clock;
    await until(async () => (await state(pet)).clock - c0 > 10, { timeout: 60000, what: '10 s of her clock', forLoad: true });
    const tries = (await pet.logs()).filter((l) => /apart: dog-crowd was here first/.test(l));
    assert.ok(tries.length <= 2, `${tries.length} tries to make room in about 10 s`);
    assert.equal(await pet.eval(() => window.__pet.tasks.label), 'life');
  } finally {
    await r.stop();
    await pet.close();
  }
});

test('under TimeOut a pet with no seat, come to rest on another there first, makes room before she rests', async () => {
  const first = await dog(500);
  const second = await dog(520);
  first.relayName = 'dog-first';
  second.relayName = 'dog-second';
  const r = await relay([first, second]);
  try {
    const noSeat = { on: true, mode: 'win', win: null, x: 0, need: 0 };
    await first.eval(() => { const P = window.__pet; P.run((function* held() { for (;;) yield; })(), 'test hold'); });
    await first.eval((m) => window.chillPlan(m), noSeat);
    await second.eval((m) => window.chillPlan(m), noSeat);
    await until(async () => overlap((await state(second)).rect, (await state(first)).rect), { what: 'the two reported on each other', forLoad: true });
    const c0 = (await state(second)).clock;
    const end = await until(async () => {
      const s = await state(second);
      if (!overlap(s.rect, (await state(first)).rect)) return { ok: true, s };
      return s.clock - c0 > 15 ? { ok: false, s } : null;
    }, { timeout: 90000, what: 'the second clear of the first', forLoad: true });
    const lines = (await second.logs()).filter((l) => /apart: |chill|clip /.test(l));
    assert.ok(end.ok, `after ${(end.s.clock - c0).toFixed(1)} s she still lies on the first at x ${end.s.x.toFixed(0)}:\n${lines.slice(-12).join('\n')}`);
    assert.equal(await second.eval(() => window.__pet.S.chill.on), true, 'TimeOut still on for her');
  } finally {
    await r.stop();
    await first.close();
    await second.close();
  }
});
