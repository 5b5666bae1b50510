// The art generator is deterministic: a fresh run writes every file (Dodozir's, the pack pets' packs,
// pet.json files and faces, the pictures drawn in code) byte for byte as before.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { repo, buildDir } from '../web/lib/pages.mjs';

function sources(dir, out = []) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) sources(p, out); else out.push(p);
  }
  return out;
}

const generate = (out) => execFileSync(process.execPath, [path.join(repo, 'art/generate.mjs'), '--out', out, '--fresh'], { cwd: repo, stdio: 'pipe' });
// Every generated file under a run's output, but the generator's own cache and the build's stamp.
const outputs = (dir) => sources(dir).map((f) => path.relative(dir, f)).filter((f) => !f.startsWith('.cache') && f !== '.stamp').sort();

// scripts/test starts this test beside the build and marks the build's end in this file.
const builtMark = process.env.WF_BUILT_MARK;

async function builtYet(deadlineMs) {
  const end = Date.now() + deadlineMs;
  while (!fs.existsSync(builtMark)) {
    if (Date.now() > end) throw new Error(`the build did not end within ${deadlineMs / 1000} s`);
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

test('two runs of the generator write the same bytes', { timeout: 1800000 }, async () => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'wf-art-'));
  try {
    const second = path.join(tmp, 'b');
    generate(second);
    if (builtMark) await builtYet(1500000);
    // the build's own output counts as the first run when no art source changed since
    const stamp = path.join(buildDir, 'art', '.stamp');
    const fresh = fs.existsSync(stamp) && sources(path.join(repo, 'art')).every((f) => fs.statSync(f).mtimeMs <= fs.statSync(stamp).mtimeMs);
    let first = path.join(buildDir, 'art');
    if (!fresh) { first = path.join(tmp, 'a'); generate(first); }
    const files = outputs(second);
    assert.ok(files.length > 100, `${files.length} files`);
    assert.deepEqual(outputs(first), files);
    const differ = files.filter((f) => !fs.readFileSync(path.join(first, f)).equals(fs.readFileSync(path.join(second, f))));
    assert.deepEqual(differ, []);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});
