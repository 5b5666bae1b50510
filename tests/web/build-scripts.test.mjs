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

test('scripts/setup installs the npm packages when they differ from the lock, never through a linked folder', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wf-setup-script-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const said = path.join(dir, 'said');
  fs.mkdirSync(path.join(dir, 'scripts'));
  fs.mkdirSync(path.join(dir, 'bin'));
  fs.copyFileSync(path.join(repo, 'scripts/setup'), path.join(dir, 'scripts/setup'));
  fs.chmodSync(path.join(dir, 'scripts/setup'), 0o755);
  // every Debian package counts as installed (any apt-get would be noted beside npm); npm only notes that it ran
  fs.writeFileSync(path.join(dir, 'bin/dpkg-query'), `#!/bin/sh\nfor p in "$@"; do case "$p" in -*) ;; *) echo "$p ii ";; esac; done\n`, { mode: 0o755 });
  for (const cmd of ['npm', 'apt-get']) fs.writeFileSync(path.join(dir, 'bin', cmd), `#!/bin/sh\necho "${cmd} $*" >> "${said}"\n`, { mode: 0o755 });
  const lock = (three) => JSON.stringify({ packages: { '': { name: 'x' }, 'node_modules/three': { version: three } } });
  fs.writeFileSync(path.join(dir, 'package-lock.json'), lock('0.170.0'));
  const others = path.join(dir, 'other-checkout-modules');
  fs.mkdirSync(others);
  const run = () => {
    fs.rmSync(said, { force: true });
    const out = execFileSync(path.join(dir, 'scripts/setup'), [], {
      encoding: 'utf8', env: { ...process.env, PATH: `${path.join(dir, 'bin')}:${process.env.PATH}` },
    });
    return { out, npm: fs.existsSync(said) ? fs.readFileSync(said, 'utf8').trim() : '' };
  };
  const modules = path.join(dir, 'node_modules');
  assert.equal(run().npm, 'npm ci --no-audit --no-fund', 'none installed');
  fs.mkdirSync(modules);
  fs.writeFileSync(path.join(modules, '.package-lock.json'), lock('0.170.0'));
  // a checkout made after the install is newer than it, and still up to date
  fs.utimesSync(modules, new Date(2000, 0, 1), new Date(2000, 0, 1));
  assert.equal(run().npm, '', 'installed as locked');
  fs.writeFileSync(path.join(modules, '.package-lock.json'), lock('0.169.0'));
  assert.equal(run().npm, 'npm ci --no-audit --no-fund', 'another version installed');
  fs.rmSync(modules, { recursive: true });
  fs.writeFileSync(path.join(others, '.package-lock.json'), lock('0.169.0'));
  fs.symlinkSync(others, modules);
  const linked = run();
  assert.equal(linked.npm, '', 'a link to another checkout is left alone');
  assert.match(linked.out, /differ from package-lock\.json; left alone/);
});
