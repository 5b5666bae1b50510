// What the build scripts build and install: a fresh clone's `scripts/build` installs what is
// missing before it builds, and `scripts/run` builds the program with its art and packs, not every
// test and benchmark.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';

const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');

test('scripts/build runs scripts/setup before it configures or builds', (t) => {
  // a clone of the two scripts, with a setup and a cmake that only note that they ran
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wf-build-script-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const said = path.join(dir, 'said');
  fs.mkdirSync(path.join(dir, 'scripts'));
  fs.mkdirSync(path.join(dir, 'bin'));
  fs.copyFileSync(path.join(repo, 'scripts/build'), path.join(dir, 'scripts/build'));
  const stub = (file, word) => fs.writeFileSync(file, `#!/bin/sh\necho "${word} $*" >> "${said}"\n`, { mode: 0o755 });
  stub(path.join(dir, 'scripts/setup'), 'setup');
  stub(path.join(dir, 'bin/cmake'), 'cmake');
  fs.chmodSync(path.join(dir, 'scripts/build'), 0o755);
  execFileSync(path.join(dir, 'scripts/build'), ['runnable'], {
    env: { ...process.env, PATH: `${path.join(dir, 'bin')}:${process.env.PATH}`, WF_BUILD: 'out' },
  });
  const lines = fs.readFileSync(said, 'utf8').trim().split('\n');
  assert.equal(lines[0], 'setup ', 'setup first');
  assert.match(lines[1], /^cmake -S \. -B out /);
  assert.match(lines[2], /^cmake --build out -j \d+ --target runnable$/);
});

test("scripts/run's target builds the program, its art and packs and make_pack, and no test or benchmark", (t) => {
  assert.match(fs.readFileSync(path.join(repo, 'scripts/run'), 'utf8'), /^scripts\/build runnable$/m);
  // the build folder the tests run against, else one configured for this test
  let dir = process.env.WF_BUILD_DIR || path.join(repo, 'build');
  if (!fs.existsSync(path.join(dir, 'CMakeFiles/Makefile2'))) {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wf-runnable-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    execFileSync('cmake', ['-S', repo, '-B', dir, '-G', 'Unix Makefiles'], { stdio: 'ignore' });
  }
  // the targets it needs, from the generated makefile's target-level rules
  const rules = fs.readFileSync(path.join(dir, 'CMakeFiles/Makefile2'), 'utf8');
  const needs = new Map();
  for (const [, from, to] of rules.matchAll(/^CMakeFiles\/([\w.-]+)\.dir\/all: CMakeFiles\/([\w.-]+)\.dir\/all$/gm)) {
    needs.set(from, [...(needs.get(from) || []), to]);
  }
  const targets = new Set();
  const walk = (t) => { if (!targets.has(t)) { targets.add(t); for (const n of needs.get(t) || []) walk(n); } };
  walk('runnable');
  for (const want of ['wendlefox', 'make_pack', 'wf_art', 'packs', 'wf_assets']) assert.ok(targets.has(want), `${want} is built`);
  for (const not of ['native_tests', 'native_bench', 'kill_writer', 'wendlefox_testkey', 'wendlefox_update_test',
    'wendlefox_pack_test', 'wf_assets_test', 'shell_probe']) {
    assert.ok(!targets.has(not), `${not} is not built`);
  }
});
