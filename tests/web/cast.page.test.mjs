// A generated dog and a generated cat on their built-in pages in headless Chromium, inside a fake
// stage under the stage windows' content policy, their packs served as the pack store serves them:
// the page loads and posts ready, walks in with its planted paws pinned, wears every design and accessory, and a
// design whose body does not fit keeps the stored choice.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openPet, launch, until, SCREEN, fixtureOverrides } from './lib/petstage.mjs';
import { startServer, buildDir, assetRoot } from './lib/pages.mjs';

const packs = path.join(buildDir, 'art', 'packs');
const PETS = ['dog-beagle', 'cat-abyssinian'];
const skip = PETS.every((id) => fs.existsSync(path.join(packs, id, 'designs.json')) && fs.existsSync(path.join(assetRoot, '3d', id, 'index.html')))
  ? false : 'no generated packs or staged pages (run scripts/build)';
const shots = path.join(buildDir, 'shots');
let browser;
let server;

// Each pet's designs.json with one more design whose body is another pet's (it does not fit).
function strayOverrides() {
  const o = {};
  for (const id of PETS) {
    const dj = JSON.parse(fs.readFileSync(path.join(packs, id, 'designs.json'), 'utf8'));
    dj.designs.push({ id: 'stray', name: 'Stray', coat: dj.designs[0].coat, model: 'stray.glb' });
    o[`/3d/${id}/designs.json`] = { body: JSON.stringify(dj), type: 'application/json' };
    o[`/3d/${id}/stray.glb`] = { body: fs.readFileSync(path.join(packs, 'dog-pug', 'body.glb')), type: 'model/gltf-binary' };
  }
  return o;
}

test.before(async () => {
  if (skip) return;
  browser = await launch();
  // the fake stage and bridge of the pet-page tests, the packs as the pack store
  server = await startServer({ packs, overrides: { ...fixtureOverrides(), ...strayOverrides() } });
  fs.mkdirSync(shots, { recursive: true });
});
test.after(async () => { await browser?.close(); await server?.close(); });

for (const id of PETS) {
  test(`${id}: loads from its pack, posts ready, walks with planted paws, wears its designs and accessories`, { skip, timeout: 240000 }, async () => {
    const dj = JSON.parse(fs.readFileSync(path.join(packs, id, 'designs.json'), 'utf8'));
    const pet = await openPet(browser, server, { pet: id });
    try {
      await pet.call('catScreen', SCREEN);
      await pet.waitLog(/started:/, 60000);
      const logs = await pet.logs();
      const note = logs.find((l) => / design: /.test(l) && / acc /.test(l));
      assert.match(note, new RegExp(` design: ${dj.default} \\(.*\\) coat 512 normal 512 .* acc collar,bandana`));
      assert.deepEqual(logs.filter((l) => /missing clip|acc: .*no bone|error/.test(l)), []);
      const frame = await pet.frameReady();
      // the collar and the bandana are skinned as the skin under them: bound to her own bones, the neck's among them
      const bound = await frame.evaluate(() => {
        const own = new Set();
        const out = [];
        window.__pet.model.traverse((o) => { if (o.isBone) own.add(o); });
        window.__pet.model.traverse((o) => { if (o.isSkinnedMesh) out.push([o.name, o.skeleton.bones.map((b) => b.name).join(), o.skeleton.bones.every((b) => own.has(b))]); });
        return out;
      });
      for (const acc of ['collar', 'bandana']) assert.ok(bound.some(([n, bones, mine]) => n.includes(acc) && mine && bones.split(',').includes('neck')), JSON.stringify(bound));

      await pet.call('catCommand', 'enter left walk');
      await pet.waitLog(/enter: from the left edge, walk/);
      await until(async () => ((await pet.posts('rect')).at(-1)?.v[0] ?? 0) > 20, { timeout: 30000, what: 'the pet on screen' });
      await pet.waitLog(/enter: arrived at x/, 60000);
      // it walked in from the side and stopped near the edge (it never jumps to where it stood before)
      const arrived = Number(/enter: arrived at x (-?\d+)/.exec((await pet.logs()).find((l) => /enter: arrived/.test(l)))[1]);
      assert.ok(arrived > 60 && arrived < 200, `arrived at x ${arrived}`);
      // the planted paws were pinned to the ground as it walked (the clips plant them at the page's speeds)
      const pins = await frame.evaluate(() => ({ ...window.__pet.layers.pinStats }));
      assert.ok(pins.frames > 10, `planted paws pinned in ${pins.frames} frames`);
      await pet.page.screenshot({ path: path.join(shots, `${id}-walked.png`) });

      const keys = () => frame.evaluate((id) => ({ d: localStorage.getItem(`design:${id}`), looks: JSON.parse(localStorage.getItem(`looks:${id}`)) }), id);
      assert.deepEqual((await keys()).looks.d.map(([d]) => d), [...dj.designs.map((d) => d.id), 'stray']);
      for (const [i, d] of dj.designs.entries()) {
        if (i === 0) continue;
        await pet.call('catCommand', `design ${i + 1}`);
        await pet.waitLog(new RegExp(`design: ${d.id} \\(${d.name}\\) lights`), 20000);
        assert.equal((await keys()).d, d.id);
        await pet.page.screenshot({ path: path.join(shots, `${id}-${d.id}.png`) });
      }
      for (const [n, acc] of [[1, 'collar'], [2, 'bandana']]) {
        await pet.call('catCommand', `acc ${n} off`);
        await pet.waitLog(new RegExp(`acc: ${acc} off$`));
        await pet.call('catCommand', `acc ${n} on`);
        await pet.waitLog(new RegExp(`acc: ${acc} on$`));
      }
      // the stray design's body is another pet's: the worn design and the stored choice stay
      const worn = dj.designs.at(-1).id;
      await pet.call('catCommand', `design ${dj.designs.length + 1}`);
      await pet.waitLog(new RegExp(`design: stray's body stray.glb would not load or does not fit this skeleton, ${worn} kept`), 20000);
      assert.equal((await keys()).d, worn);
      assert.deepEqual((await pet.logs()).filter((l) => /error/.test(l)), []);
      // a failed load the console reports without its address (the favicon's) is left to the response check
      assert.deepEqual(pet.errors.filter((e) => !/favicon|^Failed to load resource/.test(e)), []);
    } finally { await pet.close(); }
  });
}

// The cat page's sit reach: sitting, the front paws come down to the hind paws' floor (the clip alone
// leaves them above it).
test('cat-abyssinian sits with its front paws on the hind paws\' floor', { skip, timeout: 120000 }, async () => {
  const pet = await openPet(browser, server, { pet: 'cat-abyssinian' });
  try {
    await pet.call('catScreen', SCREEN);
    await pet.waitLog(/started:/, 60000);
    const frame = await pet.frameReady();
    // The clip leaves the paws above the floor for only part of its loop: find where it leaves them
    // highest, then hold the live sit there.
    const gapNow = () => {
      const P = window.__pet;
      const y = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'].map((n) => P.model.worldToLocal(P.model.getObjectByName(n).getWorldPosition(P.model.position.clone())).y);
      return (y[0] + y[1]) / 2 - Math.min(y[2], y[3]);
    };
    await frame.evaluate(`window.__gapNow = ${gapNow.toString()}`);
    const t0 = await frame.evaluate(() => {
      const P = window.__pet;
      const d = P.clipAction('Sit_loop_1').getClip().duration;
      let best = { t: 0, gap: -Infinity };
      for (let i = 0; i < 48; i++) {
        P.poseAt('Sit_loop_1', (i / 48) * d);
        const gap = window.__gapNow();
        if (gap > best.gap) best = { t: (i / 48) * d, gap };
      }
      return best.t;
    });
    // The page's own layers on that pose, at once: measured in her running frames instead, the
    // reading fell wherever the body's levelling and her life had got to (on a loaded machine,
    // past the bound). The chest bends half the gap away; the front legs, straight in a sit, add
    // little.
    const gap = await frame.evaluate((t) => {
      const P = window.__pet;
      P.poseAt('Sit_loop_1', t);
      const clip = window.__gapNow();
      P.V.afterMixer(P);
      return { clip, live: window.__gapNow() };
    }, t0);
    assert.ok(gap.clip > 0.002 && gap.live < 0.55 * gap.clip, JSON.stringify(gap));
  } finally { await pet.close(); }
});
