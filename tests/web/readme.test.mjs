// The README is read as plain text in a terminal as often as rendered: its lines stay short.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const MOST = 100;

test(`every line of the README is at most ${MOST} characters long`, () => {
  const lines = fs.readFileSync(path.join(repo, 'README.md'), 'utf8').split('\n');
  const long = lines.map((l, i) => [i + 1, [...l].length]).filter(([, n]) => n > MOST);
  assert.deepEqual(long, [], `lines [number, length] over ${MOST}`);
});
