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
    { id: 'plaid', name: 'Plaid', coat: 'coat3.webp' }],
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

test('a design whose pictures arrive after another design changed the body starts again on the new body', async () => {
  const pet = await started();
  try {
    const slim = await pet.width();
    let open;
    const gate = new Promise((r) => { open = r; });
    await pet.ctx.route('**/coat3.webp', async (route) => { await gate; await route.continue(); });
    await pet.call('catCommand', 'design plaid');
    await pet.call('catCommand', 'design stocky');
    await pet.waitLog(/ design: stocky \(Stocky\) lights stocky$/);
    open();
    await pet.waitLog(/ design: plaid \(Plaid\) lights plaid$/);
    const logs = await pet.logs();
    const worn = logs.findIndex((l) => / design: stocky \(Stocky\)/.test(l));
    assert.ok(logs.slice(worn).some((l) => / design: body body\.glb$/.test(l)), 'plaid put the shared body back on');
    assert.ok(near(await pet.width(), slim));
  } finally { await pet.close(); }
});
