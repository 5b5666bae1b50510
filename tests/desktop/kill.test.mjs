// Kills during writes: a writer that saves the program's state files whole and downloads a pack
// file into the store, over and over, is killed at random moments. After every kill each file is a
// whole file of some generation no older than the one seen before, and every stored pack file is
// exactly the file its name fingerprints; a partial download stays a part file. The real program
// then starts on the files so left, and starts cleanly.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, deadlineMs, scaled } from './lib/xenv.mjs';
import { lockHeld, lockFileIn } from './lib/lock.mjs';

const writer = path.join(buildDir, 'kill_writer');
const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(writer) && fs.existsSync(program) ? false : 'kill_writer or wendlefox is not built';

// The kills go on for this long.
const BUDGET_MS = 20000;

const padLength = (n) => 1000 + ((n * 7919) % 60000);

// The generation a state file holds, checking that it is whole; none when it is not there yet.
function generationOf(file, read) {
  if (!fs.existsSync(file)) return undefined;
  const text = fs.readFileSync(file, 'utf8');
  let v;
  try {
    v = JSON.parse(text);
  } catch {
    assert.fail(`${path.basename(file)} is not a whole file: ${text.length} bytes, ending ${JSON.stringify(text.slice(-40))}`);
  }
  return read(v, file);
}

const padded = (v, file) => {
  assert.equal(v.pad.length, padLength(v.n), `${path.basename(file)} of generation ${v.n} is whole`);
  return v.n;
};
const updates = (v) => v.last_check;

function checkStore(files) {
  if (!fs.existsSync(files)) return;
  for (const name of fs.readdirSync(files)) {
    if (!/^[0-9a-f]{64}$/.test(name)) {
      assert.match(name, /^[0-9a-f]{64}\.part$/, `only stored files and part files in the store: ${name}`);
      continue;
    }
    const hash = crypto.createHash('sha256').update(fs.readFileSync(path.join(files, name))).digest('hex');
    assert.equal(hash, name, 'a stored file is exactly the file its name fingerprints');
  }
}

test('state files and downloads killed at random moments leave whole files, and the program starts on them', { skip }, async () => {
  const x = await startX();
  try {
    const data = path.join(x.dirs.data, 'com.wendlefox.app');
    fs.mkdirSync(data, { recursive: true });
    const seen = { 'bar-place.json': 0, 'stay-off.json': 0, 'updates.json': 0 };
    const readers = { 'bar-place.json': padded, 'stay-off.json': padded, 'updates.json': updates };
    let kills = 0;
    let generations = 0;
    // Kills land at random up to `window` ms after the writer said it began; a loaded machine that
    // lets no generation finish in time widens the window, so the writer always gets somewhere.
    let window = 60;
    const end = Date.now() + BUDGET_MS;
    const giveUp = Date.now() + scaled(deadlineMs);
    while (Date.now() < end || generations < 3) {
      assert.ok(Date.now() < giveUp, `the writer got nowhere (${kills} kills, ${generations} generations)`);
      const w = x.spawn(writer, [data]);
      await waitFor(() => w.out.startsWith('begin\n') || w.exitCode !== null, { what: 'the writer to begin' });
      await new Promise((r) => setTimeout(r, Math.random() * window));
      w.kill('SIGKILL');
      const exit = await w.exited;
      assert.equal(exit.signal, 'SIGKILL', `the writer failed on its own: ${w.err}`);
      kills += 1;
      const done = w.out.split('\n').filter((l) => /^\d+$/.test(l)).length;
      generations += done;
      if (!done) window = Math.min(window * 1.5, 5000);
      for (const [name, last] of Object.entries(seen)) {
        const n = generationOf(path.join(data, name), readers[name]);
        if (n === undefined) continue;
        assert.ok(n >= last, `${name} went back from generation ${last} to ${n}`);
        seen[name] = n;
      }
      checkStore(path.join(data, 'art', 'files'));
    }
    assert.ok(kills > 0 && seen['bar-place.json'] > 0, `the writer wrote (${kills} kills, ${generations} generations)`);

    // The program starts once on what is left: it takes the lock and stays up.
    const app = x.spawn(program);
    await waitFor(() => lockHeld(lockFileIn(x.dirs.data)) || app.exitCode !== null, { what: 'the running lock' });
    await waitFor(async () => {
      if (app.exitCode !== null) return true;
      return (await x.run('xdotool', ['search', '--name', '^Mossbright stage$']).catch(() => '')).trim();
    }, { what: 'the stage window' });
    assert.equal(app.exitCode, null, `the program ended: ${app.err}`);
    assert.doesNotMatch(app.err, /Gtk-CRITICAL|error while building|terminate called|Aborted/i);
  } finally {
    await x.close();
  }
});
