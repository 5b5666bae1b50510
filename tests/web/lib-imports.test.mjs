// The pet pages' library modules depend one way: no module reaches itself through its imports.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const LIB = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../web/3d/lib');

// Static imports and re-exports of the library's own modules (`from './x.js'`, `from '../d/x.js'`),
// comments left out, as paths from the library's root (the module `file` is at).
function importsOf(src, file = 'm.js') {
  const code = src.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '');
  const specs = [...code.matchAll(/^\s*(?:import|export)\b[^;'"]*?\bfrom\s*['"](\.\.?\/[^'"]+)['"]/gm)].map((m) => m[1]);
  specs.push(...[...code.matchAll(/^\s*import\s*['"](\.\.?\/[^'"]+)['"]/gm)].map((m) => m[1]));
  return [...new Set(specs.map((s) => path.posix.join(path.posix.dirname(file), s)))];
}

// The library's modules, as paths from its root, in every folder.
function modulesIn(dir, sub = '') {
  return fs.readdirSync(path.join(dir, sub), { withFileTypes: true }).flatMap((e) => {
    const rel = sub ? `${sub}/${e.name}` : e.name;
    if (e.isDirectory()) return modulesIn(dir, rel);
    return e.name.endsWith('.js') ? [rel] : [];
  });
}

// Every cycle's path, found by a depth-first walk (each cycle reported once, from where it was entered).
function cyclesIn(graph) {
  const state = new Map();
  const stack = [];
  const found = [];
  const visit = (n) => {
    state.set(n, 'open');
    stack.push(n);
    // three.js and its loaders are put beside them by the build and import nothing of ours
    for (const m of graph.get(n) || []) {
      if (!graph.has(m)) continue;
      if (state.get(m) === 'open') found.push([...stack.slice(stack.indexOf(m)), m]);
      else if (!state.has(m)) visit(m);
    }
    stack.pop();
    state.set(n, 'done');
  };
  for (const n of [...graph.keys()].sort()) if (!state.has(n)) visit(n);
  return found;
}

test('the walk finds a cycle through re-exports and multi-line imports, and none in a one-way chain', () => {
  const src = {
    'a.js': "import { x } from './b.js';\n",
    'b.js': "import {\n  y,\n  z,\n} from './c.js';\n// import { no } from './a.js';\n",
    'c.js': "export { w } from './a.js';\n",
    'd.js': "import * as T from './three.module.js';\nimport './c.js';\n",
  };
  const graph = new Map(Object.entries(src).map(([f, s]) => [f, importsOf(s)]));
  assert.deepEqual(graph.get('b.js'), ['c.js'], 'the commented import is no edge');
  assert.deepEqual(cyclesIn(graph), [['a.js', 'b.js', 'c.js', 'a.js']]);
  graph.set('c.js', []);
  assert.deepEqual(cyclesIn(graph), []);
});

test('imports from other folders are read as paths from the library\'s root', () => {
  const graph = new Map([
    ['a/x.js', importsOf("import { y } from '../b/y.js';\nimport * as T from '../three.module.js';\n", 'a/x.js')],
    ['b/y.js', importsOf("export { z } from './z.js';\n", 'b/y.js')],
    ['b/z.js', importsOf("import '../a/x.js';\n", 'b/z.js')],
  ]);
  assert.deepEqual(graph.get('a/x.js'), ['b/y.js', 'three.module.js']);
  assert.deepEqual(cyclesIn(graph), [['a/x.js', 'b/y.js', 'b/z.js', 'a/x.js']]);
});

test('no module of the pet pages\' library imports itself through others', () => {
  const files = modulesIn(LIB);
  const graph = new Map(files.map((f) => [f, importsOf(fs.readFileSync(path.join(LIB, f), 'utf8'), f)]));
  assert.ok(graph.get('wallrun/wallrun.js').includes('wallrun/wallrun-plan.js'), 'the walk reads the modules\' imports');
  assert.ok(graph.get('pet/petways.js').includes('climb/climb.js'), 'the walk follows imports across folders');
  const cycles = cyclesIn(graph);
  assert.deepEqual(cycles.map((c) => c.join(' -> ')), [], 'import cycles');
});

// The folders' own graph: an edge from a module's folder to each folder it imports from (three.js and
// its loaders, at the library's root, are no folder of ours).
function folderGraph(graph) {
  const out = new Map();
  const dirOf = (f) => (f.includes('/') ? f.slice(0, f.indexOf('/')) : null);
  for (const [f, imports] of graph) {
    const from = dirOf(f);
    if (!out.has(from)) out.set(from, new Set());
    for (const m of imports) if (dirOf(m) && dirOf(m) !== from && graph.has(m)) out.get(from).add(dirOf(m));
  }
  return new Map([...out].map(([k, v]) => [k, [...v]]));
}

test('every import of the library names a module that is there, and its folders depend one way', () => {
  const files = modulesIn(LIB);
  const graph = new Map(files.map((f) => [f, importsOf(fs.readFileSync(path.join(LIB, f), 'utf8'), f)]));
  const vendor = /^(three\.module|GLTFLoader|SkeletonUtils|BufferGeometryUtils)\.js$|^meshopt_decoder\.mjs$/;
  const missing = [...graph].flatMap(([f, ms]) => ms.filter((m) => !graph.has(m) && !vendor.test(m)).map((m) => `${f} -> ${m}`));
  assert.deepEqual(missing, [], 'imports of modules that are not there');
  const folders = folderGraph(graph);
  assert.ok(folders.get('pet').includes('wallrun'), 'the walk sees the folders\' edges');
  assert.deepEqual(cyclesIn(folders).map((c) => c.join(' -> ')), [], 'folders that reach themselves');
  // a planted edge back from a lower folder is seen
  folders.get('core').push('pet');
  assert.notDeepEqual(cyclesIn(folders), []);
});
