// What a pet wears: Dodozir's coats at load, the pack pets' designs, accessories and look keys.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as L from '../../web/3d/lib/looks/looks.js';

test('her coat at load: a known stored coat stays, an unknown one is reset to Tuxedo', () => {
  assert.deepEqual(L.coatAtLoad('solidwhite'), { coat: 'solidwhite', reset: false, note: null });
  assert.deepEqual(L.coatAtLoad(null), { coat: 'tuxedo', reset: false, note: null });
  assert.deepEqual(L.coatAtLoad('tabby'), { coat: 'tuxedo', reset: true, note: 'coat: saved coat tabby is not in the list, Tuxedo' });
  assert.equal(L.coatAtLoad('toString').coat, 'tuxedo', 'no inherited names');
  assert.equal(L.COATS.solidblack.normal, 'coats/normal_smooth.webp');
  assert.equal(L.COATS.live.label, 'Orange');
});

const dj = {
  pet: 'dog-beagle', model: 'body.glb', defaultDesign: 'classic',
  designs: [{ id: 'classic', name: 'Classic', coat: 'c1.webp' }, { id: 'night', name: 'Night', textures: { albedo: 'n.webp', sheen: 'ns.webp' } }],
  maps: { metalRough: 'mr.webp', sheenColor: 'sh.webp' },
  accessories: [
    { id: 'silk_collar', file: 'collar.glb' },
    { id: 'hat', file: 'hat.glb', label: 'Party hat', byDesign: { night: 'hat-night.glb' }, onlyNamed: true },
    { id: 'bow', name: 'Bow', byDesign: { classic: 'bow.glb' } },
  ],
};

test('the worn design: a saved id in the list, else the default (default wins over defaultDesign)', () => {
  assert.deepEqual(L.wornAtLoad(dj, 'night'), { id: 'night', reset: false, note: null });
  assert.deepEqual(L.wornAtLoad(dj, null), { id: 'classic', reset: false, note: null });
  assert.deepEqual(L.wornAtLoad(dj, 'gone'), { id: 'classic', reset: true, note: 'design: saved design gone is not in the list, Classic' });
  assert.equal(L.defaultDesignId({ ...dj, default: 'night' }), 'night');
});

test('a design picture: its own texture, its coat for the colour, else the shared maps', () => {
  const [classic, night] = dj.designs;
  assert.equal(L.texFile(classic, dj.maps, 'albedo'), 'c1.webp');
  assert.equal(L.texFile(night, dj.maps, 'albedo'), 'n.webp');
  assert.equal(L.texFile(night, dj.maps, 'sheen'), 'ns.webp');
  assert.equal(L.texFile(classic, dj.maps, 'sheen'), 'sh.webp');
  assert.equal(L.texFile(classic, dj.maps, 'metalRough'), 'mr.webp');
  assert.equal(L.texFile(classic, dj.maps, 'glow'), null);
});

test('accessory labels, ids and the worn list', () => {
  assert.equal(L.accLabel({ id: 'silk_collar' }), 'Silk collar');
  assert.equal(L.accLabel({ id: 'x', name: 'Name' }), 'Name');
  assert.equal(L.accId({ file: 'acc/bell.glb' }, {}), 'bell');
  assert.equal(L.accId({ file: 'acc/bell.glb' }, { 'acc/bell.glb': 'bell2' }), 'bell2');
  const ids = ['silk_collar', 'hat'];
  assert.deepEqual(L.accWorn(null, ids), ids);
  assert.deepEqual(L.accWorn('[]', ids), []);
  assert.deepEqual(L.accWorn('{bad', ids), []);
  assert.deepEqual(L.accWorn('["hat","gone"]', ids), ['hat']);
});

test('looks:<id> lists every design and the worn design\'s accessories', () => {
  assert.deepEqual(L.looksValue(dj, dj.accessories, 'classic'), {
    d: [['classic', 'Classic'], ['night', 'Night']], a: [['silk_collar', 'Silk collar'], ['bow', 'Bow']],
  });
  assert.deepEqual(L.looksValue(dj, dj.accessories, 'night').a, [['silk_collar', 'Silk collar'], ['hat', 'Party hat'], ['bow', 'Bow']]);
  assert.equal(L.accFileFor(dj.accessories[2], 'night', 'classic'), 'bow.glb', 'falls back to the default design\'s file');
  assert.equal(L.accFileFor(dj.accessories[1], 'classic', 'classic'), null);
});

test('design N picks by slot only when no design has that id', () => {
  assert.equal(L.designByWord(dj, '2').id, 'night');
  assert.equal(L.designByWord(dj, '3'), null);
  assert.equal(L.designByWord(dj, '02'), null);
  assert.equal(L.designByWord({ designs: [{ id: '2' }, { id: 'b' }] }, '2').id, '2');
  assert.equal(L.designByWord(dj, 'night').id, 'night');
});

test('a design wears its own body file, else the shared one', () => {
  assert.equal(L.bodyFile({ id: 'a', model: 'a.glb' }, dj), 'a.glb');
  assert.equal(L.bodyFile({ id: 'b' }, dj), 'body.glb');
});

test('a body fits the loaded skeleton only when all it shares with it is equal', () => {
  // two triangles over four vertices, two bones
  const loaded = {
    count: 4, skinIndex: new Uint16Array([0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0]),
    skinWeight: new Float32Array([0.75, 0.25, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0]),
    uv: new Float32Array([0, 0, 1, 0, 1, 1, 0, 1]), index: new Uint32Array([0, 1, 2, 0, 2, 3]),
    bones: ['root', 'head'], inverseBinds: new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -0.5, 0, 1]),
  };
  const copy = (b) => ({ ...b, skinIndex: b.skinIndex.slice(), skinWeight: b.skinWeight.slice(), uv: b.uv.slice(), index: b.index.slice(), bones: [...b.bones], inverseBinds: b.inverseBinds.slice() });
  const change = (key, i, v) => { const b = copy(loaded); b[key][i] = v; return b; };
  const cases = [
    ['the same body', copy(loaded), null],
    ['the same values in other array types', { ...copy(loaded), skinIndex: Uint8Array.from(loaded.skinIndex), skinWeight: Array.from(loaded.skinWeight) }, null],
    ['one vertex more', { ...copy(loaded), count: 5 }, 'vertex count'],
    ['a skin index', change('skinIndex', 4, 1), 'skin indices'],
    ['a skin weight', change('skinWeight', 1, 0.2500001), 'skin weights'],
    ['a UV', change('uv', 7, 0.5), 'UVs'],
    ['no UVs', { ...copy(loaded), uv: null }, 'UVs'],
    ['a triangle corner', change('index', 5, 1), 'triangles'],
    ['a triangle less', { ...copy(loaded), index: loaded.index.slice(0, 3) }, 'triangles'],
    ['the triangles in another order', { ...copy(loaded), index: new Uint32Array([0, 2, 3, 0, 1, 2]) }, 'triangles'],
    ['the bones in another order', { ...copy(loaded), bones: ['head', 'root'] }, 'bones'],
    ['a bone named apart', change('bones', 1, 'Head'), 'bones'],
    ['one inverse bind matrix', change('inverseBinds', 29, -0.49), 'inverse binds'],
  ];
  for (const [what, other, why] of cases) {
    assert.equal(L.bodyMisfit(loaded, other), why, what);
    assert.equal(L.bodyFits(loaded, other), why === null, what);
  }
  // a body without an index lists its triangles in vertex order
  const plain = { ...copy(loaded), count: 3, skinIndex: loaded.skinIndex.slice(0, 12), skinWeight: loaded.skinWeight.slice(0, 12), uv: loaded.uv.slice(0, 6) };
  assert.ok(L.bodyFits({ ...plain, index: null }, { ...plain, index: new Uint32Array([0, 1, 2]) }));
  assert.equal(L.bodyMisfit({ ...plain, index: null }, { ...plain, index: new Uint32Array([0, 2, 1]) }), 'triangles');
});
