// The cast's contact sheet (art/cast-sheet.mjs) draws every pet whole in its cells, in headless
// Chromium from the built files; a pet reaching past its cell's edge fails the script.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { repo, buildDir } from './lib/pages.mjs';

test('the cast sheet draws every pet within its cells', async () => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'cast-sheet-'));
  try {
    const run = await new Promise((resolve) => {
      execFile(process.execPath, [path.join(repo, 'art/cast-sheet.mjs'), '--build', buildDir, '--out', out],
        { cwd: repo }, (error, stdout, stderr) => resolve({ code: error ? error.code : 0, stderr }));
    });
    assert.equal(run.code, 0, run.stderr);
    for (const name of ['cast.png', 'cast-large.png']) assert.ok(fs.statSync(path.join(out, name)).size > 0, name);
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
});
