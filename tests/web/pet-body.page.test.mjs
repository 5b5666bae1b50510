// A design's own body on a dog page: worn over the loaded skeleton only when it fits it exactly.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fixtureOverrides, dogOverrides, openPet, launch, until, SCREEN } from './lib/petstage.mjs';
import { makePetGlb, makePng } from './lib/petfixture.mjs';
import { startServer, buildDir } from './lib/pages.mjs';

const ID = 'dog-pug';
const dir = `/3d/${ID}/`;
const shots = path.join(buildDir, 'shots');
// the same skeleton and skin, a stockier shape; and one whose head bone is bound elsewhere
const stocky = makePetGlb({ clips: [], reshape: ([x, y, z]) => [1.6 * x, y, z] });
const misfit = makePetGlb({ clips: [], reshape: ([x, y, z]) => [1.6 * x, y, z], binds: (m) => m.map((r, i) => (i === 6 ? r.map((v, k) => (k === 13 ? v - 0.01 : v)) : r)) });
const designs = {
  pet: ID, model: 'body.glb', default: 'classic',
  designs: [{ id: 'classic', name: 'Classic', coat: 'coat1.webp' },
    { id: 'stocky', name: 'Stocky', coat: 'coat2.webp', model: 'stocky.glb' },
    { id: 'misfit', name: 'Misfit', coat: 'coat2.webp', model: 'misfit.glb' },
    { id: 'lost', name: 'Lost', coat: 'coat1.webp', model: 'lost.glb' },
    { id: 'plaid', name: 'Plaid', coat: 'coat3.webp' },
    { id: 'flat', name: 'Flat', coat: 'coat2.webp', flat: true }],
  maps: { normal: 'normal.webp' },
};
// a pet whose designs.json has no shared normal map: each body brings its own
const PLAIN = 'dog-boxer';
const plainDesigns = { ...designs, pet: PLAIN, maps: {}, designs: designs.designs.slice(0, 2) };
let browser;
let server;

test.before(async () => {
  const overrides = { ...fixtureOverrides(), ...dogOverrides(ID) };
  overrides[`${dir}designs.json`] = { body: JSON.stringify(designs), type: 'application/json' };
  overrides[`${dir}stocky.glb`] = { body: stocky, type: 'model/gltf-binary' };
  overrides[`${dir}misfit.glb`] = { body: misfit, type: 'model/gltf-binary' };
  overrides[`${dir}coat3.webp`] = { body: makePng(16, 16, [90, 30, 30]), type: 'image/webp' };
  Object.assign(overrides, dogOverrides(PLAIN));
  const pdir = `/3d/${PLAIN}/`;
  overrides[`${pdir}designs.json`] = { body: JSON.stringify(plainDesigns), type: 'application/json' };
  overrides[`${pdir}body.glb`] = { body: makePetGlb({ normalSize: 16 }), type: 'model/gltf-binary' };
  overrides[`${pdir}stocky.glb`] = { body: makePetGlb({ clips: [], reshape: ([x, y, z]) => [1.6 * x, y, z], normalSize: 8 }), type: 'model/gltf-binary' };
  server = await startServer({ overrides });
  browser = await launch();
  fs.mkdirSync(shots, { recursive: true });
});
test.after(async () => { await browser?.close(); await server?.close(); });

async function started(storage = {}, id = ID) {
  const pet = await openPet(browser, server, { pet: id, storage });
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started:/, 20000);
  const frame = await pet.frameReady();
  // how wide the body is: the mean |x| of its vertices in the model's units
  pet.width = () => frame.evaluate(() => {
    const a = window.__pet.skinned[0].geometry.attributes.position;
    let s = 0;
    for (let i = 0; i < a.count; i++) s += Math.abs(a.getX(i));
    return s / a.count;
  });
  pet.stored = () => frame.evaluate((id) => localStorage.getItem(`design:${id}`), ID);
  return pet;
}
const near = (a, b) => Math.abs(a - b) < 1e-4 * Math.max(1, Math.abs(b));

test('a fitting body is worn, a misfit or a missing one keeps the worn design, and the shared body comes back', async () => {
  const pet = await started();
  try {
    const slim = await pet.width();
    await pet.call('catCommand', 'design stocky');
    await pet.waitLog(/ design: body stocky\.glb$/);
    await pet.waitLog(/ design: stocky \(Stocky\) lights stocky$/);
    assert.ok(near(await pet.width(), 1.6 * slim), 'the vertices moved to the stocky shape');
    assert.equal(await pet.stored(), 'stocky');
    await until(async () => (await pet.posts('rect')).length > 2, { what: 'a box' });
    await pet.page.screenshot({ path: path.join(shots, 'dog-own-body.png') });

    await pet.call('catCommand', 'design misfit');
    await pet.waitLog(/ design: misfit's body misfit\.glb would not load or does not fit this skeleton, stocky kept$/);
    await pet.call('catCommand', 'design lost');
    await pet.waitLog(/ design: lost's body lost\.glb would not load or does not fit this skeleton, stocky kept$/);
    assert.ok(near(await pet.width(), 1.6 * slim), 'the stocky body stays');
    assert.equal(await pet.stored(), 'stocky');
    await pet.call('catCommand', 'design 2');
    await pet.waitLog(/ design: already stocky$/);

    await pet.call('catCommand', 'design classic');
    await pet.waitLog(/ design: body body\.glb$/);
    await pet.waitLog(/ design: classic \(Classic\) lights classic$/);
    assert.ok(near(await pet.width(), slim), 'the shared body is back');
    const logs = await pet.logs();
    assert.ok(!logs.some((l) => / design: (misfit|lost) \(/.test(l)), 'neither misfit nor lost was worn');
    assert.deepEqual(pet.errors.filter((e) => !/favicon|lost\.glb|^Failed to load resource/.test(e)), []);
  } finally { await pet.close(); }
});

test('a saved design whose body does not fit starts in the default look; a fitting one starts in its own body', async () => {
  const bad = await started({ [`design:${ID}`]: 'misfit' });
  let slim;
  try {
    await bad.waitLog(/ design: misfit's body misfit\.glb would not load or does not fit this skeleton, Classic$/);
    assert.ok((await bad.logs()).some((l) => / design: classic \(Classic\) coat 64 /.test(l)), 'the start-up note names the default');
    slim = await bad.width();
    await until(async () => (await bad.posts('rect')).length > 2, { what: 'a box' });
    const r = (await bad.posts('rect')).at(-1).v;
    assert.ok(r[3] - r[2] > 60 && r[3] - r[2] < 160, `a whole pet (box height ${r[3] - r[2]})`);
    assert.equal(await bad.stored(), 'misfit', 'the choice is kept for a later run');
  } finally { await bad.close(); }
  const good = await started({ [`design:${ID}`]: 'stocky' });
  try {
    assert.ok((await good.logs()).some((l) => / design: stocky \(Stocky\) coat 32 /.test(l)));
    assert.ok(near(await good.width(), 1.6 * slim), 'started in the stocky body');
  } finally { await good.close(); }
});

test('without a shared normal map a worn body brings its own, and the shared body gets its own back', async () => {
  const pet = await started({}, PLAIN);
  try {
    const normal = () => pet.frameReady().then((f) => f.evaluate(() => window.__pet.V.look.coatMat.normalMap?.image.width ?? 'none'));
    assert.ok((await pet.logs()).some((l) => / design: classic \(Classic\) coat 64 normal 16 /.test(l)));
    await pet.call('catCommand', 'design stocky');
    await pet.waitLog(/ design: stocky \(Stocky\) lights stocky$/);
    assert.equal(await normal(), 8);
    await pet.call('catCommand', 'design classic');
    await pet.waitLog(/ design: classic \(Classic\) lights classic$/);
    assert.equal(await normal(), 16);
  } finally { await pet.close(); }
});

test('a design whose pictures arrive after a later pick changed the body is dropped: the later pick stays, on its body', async () => {
  const pet = await started();
  try {
    const slim = await pet.width();
    let open;
    const gate = new Promise((r) => { open = r; });
    await pet.ctx.route('**/coat3.webp', async (route) => { await gate; await route.continue(); });
    const frame = await pet.frameReady();
    await frame.evaluate(() => { window.catCommand('design plaid'); window.__first = window.__pet.V.look.designing; });
    await pet.call('catCommand', 'design stocky');
    await pet.waitLog(/ design: stocky \(Stocky\) lights stocky$/);
    // plaid's pictures come in last; the stocky look must outlive them
    open();
    await frame.evaluate(() => window.__first);
    assert.ok(!(await pet.logs()).some((l) => / design: plaid \(Plaid\)/.test(l)), 'the earlier pick was never worn');
    assert.equal(await frame.evaluate(() => window.__pet.V.look.worn.id), 'stocky');
    assert.ok(near(await pet.width(), 1.6 * slim), 'still in the stocky body');
  } finally { await pet.close(); }
});

test('every material a design puts on the body is cut by the floor and patched once; a flat pair taken off is released', async () => {
  const pet = await started({ [`design:${ID}`]: 'flat' });
  try {
    const frame = await pet.frameReady();
    // each body material: its clipping planes are the page's one plane, and its shader is patched
    // once for the floor cut and, when lit, once for the rig
    const body = () => frame.evaluate(() => {
      const P = window.__pet;
      const mats = [].concat(P.skinned[0].material);
      window.__released ??= [];
      return mats.map((m) => {
        if (!m.__watched) { m.__watched = true; m.addEventListener('dispose', () => window.__released.push(m.uuid)); }
        const sh = { uniforms: {}, vertexShader: '#include <common>\n#include <begin_vertex>',
          fragmentShader: '#include <common>\n#include <clipping_planes_fragment>\n#include <lights_fragment_begin>\n#include <lights_fragment_end>' };
        m.onBeforeCompile(sh, P.renderer);
        const count = (text, word) => text.split(word).length - 1;
        return { uuid: m.uuid, lit: !!m.isMeshStandardMaterial, plane: (m.clippingPlanes || []).length === 1 && m.clippingPlanes[0] === P.clipPlane,
          noClip: count(sh.vertexShader, 'attribute float noClip'), rig: count(sh.fragmentShader, 'float petFaceMask') };
      });
    });
    const check = (mats, what) => {
      for (const m of mats) {
        assert.ok(m.plane, `${what}: one clipping plane, the page's`);
        assert.equal(m.noClip, 1, `${what}: the floor cut's patch once`);
        assert.equal(m.rig, m.lit ? 1 : 0, `${what}: the rig's patch once on a lit material`);
      }
    };
    const flat0 = await body();
    assert.ok(flat0.every((m) => !m.lit), 'worn flat at load');
    check(flat0, 'flat at load');
    const steps = [['classic', 'Classic'], ['flat', 'Flat'], ['plaid', 'Plaid'], ['flat', 'Flat'], ['classic', 'Classic']];
    let worn = flat0;
    for (const [id, name] of steps) {
      const n = (await pet.logs()).length;
      await pet.call('catCommand', `design ${id}`);
      await until(async () => (await pet.logs()).slice(n).some((l) => l.endsWith(` design: ${id} (${name}) lights ${id}`)), { what: `design ${id}` });
      const now = await body();
      check(now, id);
      const released = await frame.evaluate(() => window.__released);
      for (const m of worn.filter((x) => !x.lit)) assert.ok(released.includes(m.uuid), `the flat material taken off for ${id} is released`);
      assert.ok(!now.some((m) => released.includes(m.uuid)), 'nothing worn is released');
      worn = now;
    }
  } finally { await pet.close(); }
});
