// The Black Panther on its built-in page in headless Chromium, its pack served as the pack store
// serves it: it loads, posts ready and walks in; its eyes are split by the mask picture; its fur
// shells draw (the outline grows when they are on); a damaged or missing sidecar leaves the bare
// coat with its log line.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openPet, launch, until, SCREEN, fixtureOverrides } from './lib/petstage.mjs';
import { startServer, buildDir, assetRoot } from './lib/pages.mjs';

const ID = 'cat-panther';
const packs = path.join(buildDir, 'art', 'packs');
const skip = fs.existsSync(path.join(packs, ID, 'designs.json')) && fs.existsSync(path.join(assetRoot, '3d', ID, 'index.html'))
  ? false : 'no generated pack or staged page (run scripts/build)';
const sidecar = () => JSON.parse(fs.readFileSync(path.join(assetRoot, '3d', ID, 'panther.fur.json'), 'utf8'));
let browser;

test.before(async () => {
  if (skip) return;
  browser = await launch();
});
test.after(async () => { await browser?.close(); });

// Opens the panther on a server with these files replaced, started on the test screen. The test
// browser draws in software, where the page leaves the fur off unless its address asks for it.
async function panther(overrides = {}, query = 'fur=1') {
  const server = await startServer({ packs, overrides: { ...fixtureOverrides(), ...overrides } });
  const pet = await openPet(browser, server, { pet: ID, query });
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started:/, 90000);
  const close = async () => { await pet.close(); await server.close(); };
  return { pet, close };
}

// The canvas pixels drawn over (alpha over a quarter), counted after a draw with the fur on or off.
const covered = (frame, on) => frame.evaluate((on) => {
  const P = window.__pet;
  P.fur.setVisible(on);
  P.draw();
  const c = document.createElement('canvas');
  c.width = P.canvas.width; c.height = P.canvas.height;
  const g = c.getContext('2d');
  g.drawImage(P.canvas, 0, 0);
  const d = g.getImageData(0, 0, c.width, c.height).data;
  let n = 0;
  for (let i = 3; i < d.length; i += 4) if (d[i] > 64) n++;
  P.fur.setVisible(true);
  return n;
}, on);

test('the panther loads from its pack, walks in, splits its eyes by the mask and wears its fur', { skip, timeout: 240000 }, async () => {
  const { pet, close } = await panther();
  try {
    const logs = await pet.logs();
    const note = logs.find((l) => / design: /.test(l) && / acc /.test(l));
    assert.match(note, / design: jet \(Jet\) coat 512 normal 512 .* eyes (\d+) acc collar,bandana/);
    // both eyeballs, every triangle of them, and nothing of the coat
    assert.equal(Number(/ eyes (\d+) /.exec(note)[1]), 960);
    const parts = logs.find((l) => /fur: \d+ parts/.test(l));
    assert.ok(parts, logs.join('\n'));
    assert.deepEqual(logs.filter((l) => /missing clip|acc: .*no bone|error|bare coat/.test(l)), []);
    const frame = await pet.frameReady();
    const fur = await frame.evaluate(() => {
      const P = window.__pet;
      const shells = [];
      P.model.traverse((o) => { if (o.isSkinnedMesh && /^fur_shell_/.test(o.name)) shells.push(o.skeleton === P.skinned[0].skeleton); });
      return { shells, info: { ...P.fur.info }, layers: window.__pet.V.look.mesh.material.map((m) => m.type) };
    });
    assert.equal(fur.shells.length, Number(/fur: (\d+) parts/.exec(parts)[1]));
    assert.ok(fur.shells.length >= 16 && fur.shells.every(Boolean), JSON.stringify(fur));
    assert.equal(fur.info.version, '0.3.0');

    await pet.call('catCommand', 'enter left walk');
    await pet.waitLog(/enter: from the left edge, walk/);
    await until(async () => ((await pet.posts('rect')).at(-1)?.v[0] ?? 0) > 20, { timeout: 30000, what: 'the panther on screen' });
    await pet.waitLog(/enter: arrived at x/, 90000);
    const pins = await frame.evaluate(() => ({ ...window.__pet.layers.pinStats }));
    assert.ok(pins.frames > 10, `planted paws pinned in ${pins.frames} frames`);

    // the shells draw: with them on, more of the canvas is covered (the fur's outline)
    const on = await covered(frame, true);
    const off = await covered(frame, false);
    assert.ok(on > off * 1.01 && off > 500, `covered pixels: fur on ${on}, off ${off}`);
    assert.deepEqual((await pet.logs()).filter((l) => /error/.test(l)), []);
    assert.deepEqual(pet.errors.filter((e) => !/favicon|^Failed to load resource/.test(e)), []);
  } finally { await close(); }
});

// A sidecar for another body, one that is not JSON, one whose data file is gone and one that is
// missing, and drawing in software unasked: the bare coat.
for (const [what, file, body, line, query] of [
  ['made for another body', 'panther.fur.json', () => JSON.stringify({ ...sidecar(), verts: 1234 }), /fur: fur sidecar is for 1234 vertices, the build has \d+, bare coat/],
  ['that is not JSON', 'panther.fur.json', () => JSON.stringify(sidecar()).slice(0, 40), /fur: panther\.fur\.json is not JSON, bare coat/],
  ['whose lengths are gone', 'panther.fur.len.f32', null, /fur: fur sidecar file missing: panther\.fur\.len\.f32, bare coat/],
  ['that is not there', 'panther.fur.json', null, /fur: panther\.fur\.json not found, bare coat/],
  ['on a page drawn in software', null, null, /fur: drawn in software, bare coat/, ''],
]) {
  test(`a fur sidecar ${what} leaves the bare coat`, { skip, timeout: 180000 }, async () => {
    const files = file ? { [`/3d/${ID}/${file}`]: body ? { body: body(), type: 'application/json' } : { status: 404, body: 'gone' } } : {};
    const { pet, close } = await panther(files, query);
    try {
      await pet.waitLog(line, 10000);
      const frame = await pet.frameReady();
      const state = await frame.evaluate(() => {
        let shells = 0;
        window.__pet.model.traverse((o) => { if (/^fur_shell_/.test(o.name)) shells++; });
        return { shells, fur: !!window.__pet.fur, passes: window.__pet.afterDraw.length };
      });
      assert.deepEqual(state, { shells: 0, fur: false, passes: 0 });
      await pet.call('catCommand', 'enter left walk');
      await pet.waitLog(/enter: arrived at x/, 90000);
    } finally { await close(); }
  });
}
