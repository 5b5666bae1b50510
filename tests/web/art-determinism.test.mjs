// The art generator is deterministic: a fresh run writes Dodozir's model, coats, pet.json, the
// pictures drawn in code and the packs' models and pictures byte for byte as before.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { repo, buildDir } from './lib/pages.mjs';

// Paths below the generator's output folder: the asset root's files, then the packs' files.
const FILES = [...['3d/cat-dodozir/catsimple_fur.glb', '3d/cat-dodozir/pet.json',
  ...['bold_tuxedo', 'bold_bw_photo', 'coat_live', 'bold_solidwhite', 'bold_solidblack', 'normal', 'normal_smooth'].map((f) => `3d/cat-dodozir/coats/${f}.webp`),
  'bar-cat-dodozir.webp', 'bar-cat-dodozir-orange.webp', 'stage-coat-tuxedo.webp', 'stage-coat-black.webp'].map((f) => `web/${f}`),
  'packs/birds-europe/bird.glb', 'packs/birds-europe/bluetit-body.webp', 'packs/birds-bright/scarlettanager-wings.webp',
  'packs/bats-colony/bat.glb', 'packs/bats-colony/designs.json', 'packs/bats-colony/designs/ghost/coat.webp'];

function sources(dir, out = []) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) sources(p, out); else out.push(p);
  }
  return out;
}

const generate = (out) => execFileSync(process.execPath, [path.join(repo, 'art/generate.mjs'), '--out', out], { cwd: repo, stdio: 'pipe' });

test('two runs of the generator write the same bytes', { timeout: 240000 }, () => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'wf-art-'));
  try {
    // the build's own output counts as the first run when no art source changed since
    const stamp = path.join(buildDir, 'art', '.stamp');
    const fresh = fs.existsSync(stamp) && sources(path.join(repo, 'art')).every((f) => fs.statSync(f).mtimeMs <= fs.statSync(stamp).mtimeMs);
    let first = path.join(buildDir, 'art');
    if (!fresh) { first = path.join(tmp, 'a'); generate(first); }
    const second = path.join(tmp, 'b');
    generate(second);
    const differ = FILES.filter((f) => !fs.readFileSync(path.join(first, f)).equals(fs.readFileSync(path.join(second, f))));
    assert.deepEqual(differ, []);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});
