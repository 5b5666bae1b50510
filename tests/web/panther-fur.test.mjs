// The panther's fur sidecar: fetched without failing the page, each kind of damaged data refused
// with its own text before anything is set up; and its eyes split by the mask picture or, without
// one, by the eye bones.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';

const skip = fs.existsSync(path.join(assetRoot, '3d/cat-panther/sidecar.js')) ? false : 'no staged pages (run scripts/build)';
const sidecarJs = () => import(path.join(assetRoot, '3d/cat-panther/sidecar.js'));

// fetch answered from a table of files (a missing name is a 404, a thrown entry a network error)
function serve(files) {
  const real = globalThis.fetch;
  globalThis.fetch = async (url) => {
    const f = files[String(url)];
    if (f instanceof Error) throw f;
    if (f === undefined) return new Response('gone', { status: 404 });
    return new Response(typeof f === 'string' ? f : f);
  };
  return () => { globalThis.fetch = real; };
}
const f32 = (...v) => new Uint8Array(new Float32Array(v).buffer);
const mesh = (count) => ({ isSkinnedMesh: true, geometry: { attributes: { position: { count } } } });
const SC = { version: 1, kind: 'shell undercoat', verts: 3, len: 'p.len.f32', tb: 'p.tb.f32', w: 'p.w.f32', folder: '/f/' };
const GOOD = { '/f/p.len.f32': f32(0.006, 0, 0.004), '/f/p.tb.f32': f32(...Array(18).fill(0.5)), '/f/p.w.f32': f32(1, 0, 1) };

test('the sidecar loads with its folder; a missing one or a failed fetch gives none', { skip }, async () => {
  const { loadFurSidecar } = await sidecarJs();
  const done = serve({ '/3d/cat-panther/panther.fur.json': JSON.stringify({ version: 1, verts: 9 }), '/down/x.json': new TypeError('network') });
  try {
    assert.deepEqual(await loadFurSidecar('/3d/cat-panther/panther.fur.json'), { version: 1, verts: 9, folder: '/3d/cat-panther/' });
    assert.equal(await loadFurSidecar('/3d/cat-panther/other.json'), null);
    assert.equal(await loadFurSidecar('/down/x.json'), null);
  } finally { done(); }
});

test('damaged fur data is refused with its own text', { skip }, async () => {
  const { readFurData } = await sidecarJs();
  const cases = [
    ['no body', {}, {}, null, 'fur: no painted skinned mesh in the build'],
    ['another body', {}, {}, mesh(4), 'fur sidecar is for 3 vertices, the build has 4'],
    ['a data file gone', { '/f/p.tb.f32': undefined }, {}, mesh(3), 'fur sidecar file missing: p.tb.f32'],
    ['the weights gone', { '/f/p.w.f32': undefined }, {}, mesh(3), 'fur sidecar file missing: p.w.f32'],
    ['lengths short', { '/f/p.len.f32': f32(0.006, 0) }, {}, mesh(3), 'fur sidecar data has the wrong size'],
    ['tangents short', { '/f/p.tb.f32': f32(...Array(17).fill(0.5)) }, {}, mesh(3), 'fur sidecar data has the wrong size'],
    ['weights long', { '/f/p.w.f32': f32(1, 1, 1, 1) }, {}, mesh(3), 'fur sidecar data has the wrong size'],
    ['a torn float', { '/f/p.len.f32': new Uint8Array(13) }, {}, mesh(3), 'fur sidecar data has the wrong size'],
    ['a length not a number', { '/f/p.len.f32': f32(0.006, 0, NaN) }, {}, mesh(3), 'len not finite at vertex 2'],
    ['a length below 0', { '/f/p.len.f32': f32(0.006, -0.001, 0) }, {}, mesh(3), 'len not finite at vertex 1'],
    ['an endless length', { '/f/p.len.f32': f32(Infinity, 0, 0) }, {}, mesh(3), 'len not finite at vertex 0'],
  ];
  for (const [what, files, sc, m, text] of cases) {
    const done = serve({ ...GOOD, ...files });
    try {
      await assert.rejects(readFurData({ ...SC, ...sc }, m), (e) => { assert.equal(e.message, text, what); return true; });
    } finally { done(); }
  }
});

test('sound data is handed on, the weights 1 everywhere when the sidecar names none', { skip }, async () => {
  const { readFurData } = await sidecarJs();
  const done = serve(GOOD);
  try {
    const d = await readFurData(SC, mesh(3));
    assert.deepEqual([...d.len].map((x) => +x.toFixed(4)), [0.006, 0, 0.004]);
    assert.equal(d.tb.length, 18);
    assert.deepEqual([...d.w], [1, 0, 1]);
    assert.equal((await readFurData({ ...SC, w: undefined }, mesh(3))).w, null);
  } finally { done(); }
});

// Two eye triangles carried by the eye bone and one coat triangle; the mask marks only the first
// eye triangle's corners.
test('eyes split by the mask picture, or by the eye bones without one', { skip }, async () => {
  const THREE = await import(path.join(assetRoot, '3d/lib/three.module.js'));
  const { splitEyes, maskTest } = await import(path.join(assetRoot, '3d/lib/looks/meshes.js'));
  const make = () => {
    const g = new THREE.BufferGeometry();
    g.setAttribute('position', new THREE.Float32BufferAttribute(new Array(27).fill(0), 3));
    // the first eye triangle's UVs in the mask's top-left quarter (one wrapped from 1.1), the rest outside
    g.setAttribute('uv', new THREE.Float32BufferAttribute([0.1, 0.1, 1.2, 0.2, 0.2, 0.1, 0.1, 0.9, 0.2, 0.9, 0.1, 0.8, 0.7, 0.7, 0.8, 0.7, 0.7, 0.8], 2));
    g.setAttribute('skinIndex', new THREE.Uint16BufferAttribute([1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], 4));
    g.setAttribute('skinWeight', new THREE.Float32BufferAttribute(Array.from({ length: 36 }, (_, i) => (i % 4 === 0 ? 1 : 0)), 4));
    const bones = [new THREE.Bone(), new THREE.Bone()];
    bones[0].name = 'head'; bones[1].name = 'eyeL';
    const m = new THREE.SkinnedMesh(g, []);
    m.bind(new THREE.Skeleton(bones));
    return m;
  };
  const data = new Uint8ClampedArray(4 * 4 * 4);
  for (const [x, y] of [[0, 0], [1, 0], [0, 1], [1, 1]]) data[4 * (y * 4 + x)] = 255;
  const mask = { width: 4, height: 4, data };
  const byMask = make();
  assert.deepEqual(splitEyes(byMask, 'coat', 'eye', maskTest(byMask.geometry, mask)), { body: 2, eyes: 1 });
  assert.deepEqual([...byMask.geometry.index.array].slice(-3), [0, 1, 2]);
  const byBones = make();
  assert.deepEqual(splitEyes(byBones, 'coat', 'eye'), { body: 1, eyes: 2 });
});
