// The pet pages' library modules depend one way: no module reaches itself through its imports.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const LIB = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../web/3d/lib');

// Static imports and re-exports of sibling modules (`from './x.js'`), comments left out.
function importsOf(src) {
  const code = src.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '');
  const names = [...code.matchAll(/^\s*(?:import|export)\b[^;'"]*?\bfrom\s*['"]\.\/([^'"]+)['"]/gm)].map((m) => m[1]);
  names.push(...[...code.matchAll(/^\s*import\s*['"]\.\/([^'"]+)['"]/gm)].map((m) => m[1]));
  return [...new Set(names)];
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

test('no module of the pet pages\' library imports itself through others', () => {
  const files = fs.readdirSync(LIB).filter((f) => f.endsWith('.js'));
  const graph = new Map(files.map((f) => [f, importsOf(fs.readFileSync(path.join(LIB, f), 'utf8'))]));
  assert.ok(graph.get('wallrun.js').includes('wallrun-plan.js'), 'the walk reads the modules\' imports');
  const cycles = cyclesIn(graph);
  assert.deepEqual(cycles.map((c) => c.join(' -> ')), [], 'import cycles');
});
