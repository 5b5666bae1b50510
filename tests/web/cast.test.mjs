// One cast everywhere: the bar's rows, the 3-D settings' ids, the stage's roster and the pet menu's
// names agree with each other and with the native PETS table.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { load, plain } from './lib/load.mjs';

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

// The native table lives in the cast module (its header or its source).
const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const castFiles = ['native/src/cast.h', 'native/src/cast.cpp'].map((f) => path.join(repo, f)).filter((f) => fs.existsSync(f));
const KIND = { Cat: 'cat', Dog: 'dog', Bird: 'bird', Bat: 'bat', Butterfly: 'butterfly' };

test('the web tables match the native PETS table', () => {
  const text = castFiles.map((f) => fs.readFileSync(f, 'utf8')).join('\n');
  const native = [...text.matchAll(/\{\s*"([^"]+)"\s*,\s*"((?:[^"\\]|\\.)*)"\s*,\s*PetKind::(\w+)\s*\}/g)]
    .map((m) => ({ id: m[1], name: JSON.parse(`"${m[2]}"`), kind: KIND[m[3]] }));
  assert.equal(native.length, 32, 'PETS rows found in the native cast module');
  assert.deepEqual(rows, native.map(({ id, name }) => ({ id, name })));
  assert.deepEqual(plain(g.WendlefoxStage.ROSTER), native.map(({ id, kind }) => ({ id, kind })));
});

// The embedder serves each variant's page from the pet folders the page map gives it, and from no
// other: it reads the cast's ids from characters.js as text, so that reading must give the whole
// cast, and every id in the map must be one of them.
test('the embedder reads the whole cast and stages each pet folder the page the map gives it', async () => {
  const { castIds } = await import('../../native/tools/embed.mjs');
  assert.deepEqual(castIds(fs.readFileSync(path.join(repo, 'web/characters.js'), 'utf8')), rows.map((r) => r.id));
  const map = JSON.parse(fs.readFileSync(path.join(repo, 'web/3d/kinds/pages.json'), 'utf8'));
  assert.deepEqual(Object.keys(map).filter((id) => !rows.some((r) => r.id === id)), []);
  assert.deepEqual(Object.keys(map).filter((id) => id.startsWith('dog-')).length, 12);
  assert.deepEqual(Object.keys(map).filter((id) => map[id] === 'cat').sort(),
    ['cat-abyssinian', 'cat-bobtail', 'cat-bombay', 'cat-donskoy', 'cat-mau', 'cat-russianblue', 'cat-sphynx']);
  assert.equal(map['cat-panther'], 'panther');
  assert.equal(map['horse-g10'], 'horse');
  assert.equal(map['lion-c2'], 'lion');
  const assets = path.join(process.env.WF_BUILD_DIR || path.join(repo, 'build'), 'assets');
  if (!fs.existsSync(assets)) return;
  for (const [id, page] of Object.entries(map)) {
    assert.deepEqual(fs.readFileSync(path.join(assets, '3d', id, 'index.html')), fs.readFileSync(path.join(repo, 'web/3d/kinds', page, 'index.html')), id);
  }
  // Dodozir keeps her own page
  assert.notDeepEqual(fs.readFileSync(path.join(assets, '3d/cat-dodozir/index.html')), fs.readFileSync(path.join(repo, 'web/3d/kinds/cat/index.html')));
  // a pet the map leaves out keeps the page of its own folder
  for (const id of ['bfly-garden', 'bats-colony']) assert.deepEqual(fs.readFileSync(path.join(assets, '3d', id, 'index.html')), fs.readFileSync(path.join(repo, 'web/3d', id, 'index.html')), id);
  assert.equal(fs.existsSync(path.join(assets, '3d/kinds')), false);
});

// A folder's README is for its developers: the asset root serves the pages and their modules, not it.
test('the embedder leaves the web tree\'s READMEs and the kinds\' pages out of the served root', async () => {
  const { servedFromWeb } = await import('../../native/tools/embed.mjs');
  const cases = [['3d/lib/README.md', false], ['README.md', false], ['3d/kinds/cat/index.html', false],
    ['3d/lib/pet/petpage.js', true], ['3d/cat-dodozir/index.html', true], ['3d/lib/notes-README.md', true]];
  assert.deepEqual(cases.map(([rel]) => [rel, servedFromWeb(rel)]), cases);
  const assets = path.join(process.env.WF_BUILD_DIR || path.join(repo, 'build'), 'assets');
  if (fs.existsSync(path.join(assets, '3d/lib'))) assert.equal(fs.existsSync(path.join(assets, '3d/lib/README.md')), false);
});

// The map is the whole rule: a kind's page is never handed to a pet by the prefix of its id.
test('the embedder refuses a map naming a pet outside the cast or a page that does not exist', async () => {
  const { kindPages } = await import('../../native/tools/embed.mjs');
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'wf-embed-'));
  try {
    fs.mkdirSync(path.join(tmp, '3d/kinds/dog'), { recursive: true });
    fs.writeFileSync(path.join(tmp, '3d/kinds/dog/index.html'), '<html>');
    fs.writeFileSync(path.join(tmp, 'characters.js'), "['dog-pug', 'Pug'],\n['dog-boxer', 'Boxer'],\n");
    const write = (m) => fs.writeFileSync(path.join(tmp, '3d/kinds/pages.json'), JSON.stringify(m));
    write({ 'dog-pug': 'dog' });
    assert.deepEqual([...kindPages(tmp).keys()], ['3d/dog-pug/index.html']);
    write({ 'dog-pug': 'dog', 'dog-ghost': 'dog' });
    assert.throws(() => kindPages(tmp), /dog-ghost .* is not in the cast/);
    write({ 'dog-pug': 'cat' });
    assert.throws(() => kindPages(tmp), /no page 3d\/kinds\/cat\/index.html for dog-pug/);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});
