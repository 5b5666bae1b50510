// One cast everywhere: the bar's rows, the 3-D settings' ids, the stage's roster and the pet menu's
// names agree with each other and with the native PETS table.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { load, plain } from './lib/load.mjs';
import { repo } from './lib/pages.mjs';

const g = load(['characters.js', 'settings3d.js', 'stage.js', 'stage-menu.js']);
const rows = plain(g.WendlefoxCharacters.CAST);

test('the web tables agree on the 32 ids in roster order', () => {
  assert.equal(rows.length, 32);
  assert.deepEqual(plain(g.WendlefoxSettings3d.CAST), rows.map((r) => r.id));
  assert.deepEqual(plain(g.WendlefoxStage.ROSTER.map((r) => r.id)), rows.map((r) => r.id));
  for (const [id, m] of g.WendlefoxMenu.MENUS) {
    assert.equal(m.name, rows.find((r) => r.id === id).name, id);
    assert.equal(m.kind, g.WendlefoxStage.ROSTER.find((r) => r.id === id).kind, id);
  }
  assert.equal(g.WendlefoxMenu.MENUS.size, 23, 'Dodozir and the 22 pets of kind dog');
  assert.equal(g.WendlefoxCharacters.hidden('dog-pug'), false);
  assert.equal(g.WendlefoxCharacters.hidden('dog-wolf'), true);
  assert.equal(g.WendlefoxCharacters.hidden('__proto__'), true);
});

const castCpp = path.join(repo, 'native/src/cast.cpp');
const KIND = { Cat: 'cat', Dog: 'dog', Bird: 'bird', Bat: 'bat', Butterfly: 'butterfly' };

test('the web tables match the native PETS table', {
  skip: !fs.existsSync(castCpp) && 'native/src/cast.cpp is not on this branch yet (the application shell writes PETS there)',
}, () => {
  const text = fs.readFileSync(castCpp, 'utf8');
  const native = [...text.matchAll(/\{\s*"([^"]+)"\s*,\s*"((?:[^"\\]|\\.)*)"\s*,\s*PetKind::(\w+)\s*\}/g)]
    .map((m) => ({ id: m[1], name: JSON.parse(`"${m[2]}"`), kind: KIND[m[3]] }));
  assert.equal(native.length, 32, 'PETS rows found in native/src/cast.cpp');
  assert.deepEqual(rows, native.map(({ id, name }) => ({ id, name })));
  assert.deepEqual(plain(g.WendlefoxStage.ROSTER), native.map(({ id, kind }) => ({ id, kind })));
});
