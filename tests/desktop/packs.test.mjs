// The pack path of the real program against a loopback HTTPS pack host: the signed list verified,
// the files downloaded, counted, hashed and moved into the store, the art state going out to the bar
// ("Downloading…", then out), the pet's page fetching its files from the store; and the faults:
// lists and files that must never be taken, a host that is down, a program killed mid-file.
//
// The program is wendlefox_pack_test: the real program trusting the test list key (seed 5a), with
// the probe pet's page built in as lion-c2's, this run's CA and host, its pack thread's clock
// 1000 times faster (60 s between passes is 60 ms, the 30-minute rest of a failed pet 1.8 s), and
// each art state it sends written to its standard error. The tests run side by side: each has its
// own display, store and host, and most of their time is waiting.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, scaled } from './lib/xenv.mjs';
import { makeAuthority, startPackHost } from './lib/packhost.mjs';

const program = path.join(buildDir, 'wendlefox_pack_test');
const makePack = path.join(buildDir, 'make_pack');
const skip = fs.existsSync(program) && fs.existsSync(makePack) ? false : 'wendlefox_pack_test or make_pack is not built';

const PET = 'lion-c2';  // the probe pet: its page is built into the test builds
const OTHER = 'cat-bombay';  // named only by lists that must be refused
const SEED = '5a'.repeat(32);
const FOREIGN_SEED = '6b'.repeat(32);
const TOKEN = 'pack-token-1';
const SCALE = 1000;

const stageLog = (x) => path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
const readLog = (x) => (fs.existsSync(stageLog(x)) ? fs.readFileSync(stageLog(x), 'utf8') : '');
const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
const storeOf = (x) => path.join(x.dirs.data, 'com.wendlefox.app', 'art');

// The probe pet's pack: its designs.json (a text unique to this run, which its page logs) and a
// model of some size, so a download takes a while and can be cut in the middle.
function petFolder(dir, pets = [PET]) {
  const root = fs.mkdtempSync(path.join(dir, 'pets-'));
  const files = {};
  for (const id of pets) {
    const designs = Buffer.from(JSON.stringify({ designs: [], probe: crypto.randomBytes(6).toString('hex') }));
    const model = crypto.randomBytes(3 << 20);
    fs.mkdirSync(path.join(root, id));
    fs.writeFileSync(path.join(root, id, 'designs.json'), designs);
    fs.writeFileSync(path.join(root, id, 'model.bin'), model);
    files[id] = { designs, model, designsFp: sha256(designs), modelFp: sha256(model) };
  }
  return { root, files };
}

async function pack(x, pets, out, { seed = SEED, serial } = {}) {
  const args = ['--pets', pets, '--out', out, '--key-seed', seed];
  if (serial) args.push('--serial', String(serial));
  await x.run(makePack, args);
  return out;
}

// The art states the program sent, parsed, in order.
function artSent(app) {
  return app.err.split('\n').filter((l) => l.startsWith('art sent: ')).map((l) => JSON.parse(l.slice(10)));
}
const petArt = (app) => artSent(app).map((a) => a.pets[PET]);

async function world(t) {
  const x = await startX();
  const dir = fs.mkdtempSync(path.join(x.dirs.home, 'packs-'));
  const authority = makeAuthority(dir);
  const { root, files } = petFolder(dir);
  const served = await pack(x, root, path.join(dir, 'served'));
  const host = await startPackHost(authority, served);
  const start = () => x.spawn(program, [], {
    env: { ...host.env, WF_TEST_TIME_SCALE: String(SCALE), WENDLEFOX_PACK_TOKEN: ` ${TOKEN} ` },
  });
  t.after(async () => {
    await host.close();
    await x.close();
  });
  return { x, dir, host, files: files[PET], start, store: storeOf(x) };
}

const fileRequests = (host, fp) => host.requests.filter((r) => r.path === `/packs/${fp}`);
const stored = (w, fp) => fs.existsSync(path.join(w.store, 'files', fp));
const frameAdded = (x) => readLog(x).includes(`stage: ${PET} frame added`);

// Once the pet is out: its page read designs.json from the store, byte for byte.
async function petServedFromStore(w, app) {
  const line = `${PET}: designs.json ${w.files.designs.toString()}`;
  await waitFor(() => readLog(w.x).includes(line), { what: () => `"${line}" in the stage log: ${readLog(w.x).slice(-2000)}\n${app.err.slice(-2000)}` });
  for (const [fp, bytes] of [[w.files.designsFp, w.files.designs], [w.files.modelFp, w.files.model]]) {
    assert.equal(sha256(fs.readFileSync(path.join(w.store, 'files', fp))), sha256(bytes));
  }
}

describe('the pack path of the real program', { concurrency: true }, () => {
test('the whole path: list, files counted and hashed into the store, the bar told, the pet out from the store', { skip, timeout: scaled(120000) }, async (t) => {
  const w = await world(t);
  // designs.json comes by way of the www host; the model stops half way until the test lets it go.
  w.host.plan = (r) => {
    if (r.host === 'download.mossbright.example' && r.path === `/packs/${w.files.designsFp}`) {
      return { redirect: `https://www.mossbright.example/packs/${w.files.designsFp}` };
    }
    if (r.path === `/packs/${w.files.modelFp}`) return { body: w.files.model, stall: w.files.model.length >> 1 };
    return null;
  };
  const app = w.start();

  // Downloading: designs.json stored and counted, the model coming into its part file only.
  const part = path.join(w.store, 'files', `${w.files.modelFp}.part`);
  await waitFor(() => fs.existsSync(part) && fs.statSync(part).size >= w.files.model.length >> 1, { what: 'half the model in its part file' });
  const arriving = await waitFor(() => petArt(app).find((p) => p && p.got === w.files.designs.length), { what: 'the art state with designs.json counted' });
  assert.deepEqual(arriving, { all: w.files.designs.length + w.files.model.length, designs: [], got: w.files.designs.length, ready: false });
  assert.ok(stored(w, w.files.designsFp));
  assert.ok(!stored(w, w.files.modelFp), 'the model is stored before its last byte came');
  assert.ok(!frameAdded(w.x), 'the pet came out before its files');
  assert.equal(fs.readFileSync(path.join(w.store, 'list'), 'utf8'), fs.readFileSync(path.join(w.host.folder, 'list'), 'utf8'));

  w.host.release();
  await waitFor(() => petArt(app).some((p) => p?.ready), { what: 'the art state with the pet ready' });
  const ready = petArt(app).find((p) => p?.ready);
  assert.deepEqual(ready, { all: ready.all, designs: ['default'], got: ready.all, ready: true });
  await waitFor(() => frameAdded(w.x), { what: 'the pet on the stage' });
  await petServedFromStore(w, app);
  assert.ok(!fs.existsSync(part));

  // The token, trimmed, went to the download host only; the list went without it.
  const byHost = (h) => w.host.requests.filter((r) => r.host === h);
  assert.ok(byHost('www.mossbright.example').length >= 1);
  for (const r of byHost('www.mossbright.example')) assert.equal(r.auth, '', `the token reached ${r.host}${r.path}`);
  for (const r of fileRequests(w.host, w.files.modelFp)) assert.equal(r.auth, `Bearer ${TOKEN}`);
  for (const r of w.host.requests.filter((q) => q.path === '/packs/list')) assert.equal(r.auth, '');
  assert.equal(app.exitCode, null, app.err);
});

test('a file that is not the listed one is never stored or served; a later good answer completes the pet', { skip, timeout: scaled(120000) }, async (t) => {
  const w = await world(t);
  const model = w.files.model;
  const changed = Buffer.from(model);
  changed[12345] ^= 1;
  const wrong = [
    { body: changed },                               // same size, other bytes
    { body: model.subarray(0, model.length - 1) },   // one byte short
    { body: Buffer.concat([model, Buffer.from('x')]) }, // one byte long
    { body: model, cut: model.length >> 1 },         // the connection breaks in the middle
    { status: 500 },
    { status: 404 },
  ];
  const seenBefore = [];
  let app;
  w.host.plan = (r) => {
    if (r.path !== `/packs/${w.files.modelFp}`) return null;
    const k = fileRequests(w.host, w.files.modelFp).length - 1;
    // What the earlier answers left: never a stored model, never the pet ready or out.
    seenBefore.push({ k, stored: stored(w, w.files.modelFp), ready: petArt(app).some((p) => p.ready), out: frameAdded(w.x) });
    return wrong[k] ?? null;
  };
  app = w.start();
  await waitFor(() => frameAdded(w.x), { what: 'the pet on the stage after the good answer' });
  await petServedFromStore(w, app);
  assert.equal(fileRequests(w.host, w.files.modelFp).length, wrong.length + 1);
  for (const s of seenBefore) assert.deepEqual(s, { k: s.k, stored: false, ready: false, out: false });
  assert.equal(app.exitCode, null, app.err);
});

test('a host that is down: the program backs off, and once the host is up the download completes', { skip, timeout: scaled(120000) }, async (t) => {
  const w = await world(t);
  w.host.down = true;
  const app = w.start();
  await waitFor(() => w.host.connections.length >= 5, { what: 'five tries at the host' });
  w.host.down = false;
  // Each wait at least doubles, from 30 s: at the test's clock 30, 60, 120 and 240 ms.
  const [a, b, c, d, e] = w.host.connections;
  const gaps = [b - a, c - b, d - c, e - d];
  gaps.forEach((gap, i) => assert.ok(gap >= 0.9 * (30000 << i) / SCALE, `back-off ${i + 1} was ${gap} ms: ${gaps}`));
  await waitFor(() => frameAdded(w.x), { what: 'the pet on the stage' });
  await petServedFromStore(w, app);
  assert.equal(app.exitCode, null, app.err);
});

test('lists signed by another key, changed by a byte or older than the stored one are refused; the stored list stays', { skip, timeout: scaled(120000) }, async (t) => {
  const w = await world(t);
  // The store already holds the pet, from a list of serial 5 (as an installed pack would be).
  const own = petFolder(w.dir);
  w.files = own.files[PET];
  await pack(w.x, own.root, w.store, { serial: 5 });
  fs.writeFileSync(path.join(w.store, 'files', 'leftover'), 'named by no list');
  const storedList = fs.readFileSync(path.join(w.store, 'list'));

  // What the host offers instead: the pet and another one.
  const next = petFolder(w.dir, [PET, OTHER]);
  const foreign = await pack(w.x, next.root, path.join(w.dir, 'foreign'), { seed: FOREIGN_SEED, serial: 9 });
  const newer = await pack(w.x, next.root, path.join(w.dir, 'newer'), { serial: 9 });
  const older = await pack(w.x, next.root, path.join(w.dir, 'older'), { serial: 4 });
  const listOf = (folder) => fs.readFileSync(path.join(folder, 'list'));
  const flipped = Buffer.from(listOf(newer));
  flipped[flipped.length - 3] ^= 1;
  const lists = [listOf(foreign), flipped, listOf(older)];
  w.host.folder = older;
  const checks = [];
  w.host.plan = (r) => {
    if (r.path !== '/packs/list') return null;
    const k = w.host.requests.filter((q) => q.path === '/packs/list').length - 1;
    checks.push({ k, list: fs.readFileSync(path.join(w.store, 'list')).equals(storedList), leftover: fs.existsSync(path.join(w.store, 'files', 'leftover')) });
    return { body: lists[Math.min(k, lists.length - 1)] };
  };
  const app = w.start();
  await waitFor(() => frameAdded(w.x), { what: 'the stored pet on the stage' });
  // The older list is a good answer though not taken: the clean-up that follows one removes the leftover.
  await waitFor(() => !fs.existsSync(path.join(w.store, 'files', 'leftover')), { what: 'the clean-up after the older list' });
  // (A slow run may see the six-hour check again: the older list once more.)
  assert.ok(checks.length >= 3, JSON.stringify(checks));
  assert.deepEqual(checks.slice(0, 3), [{ k: 0, list: true, leftover: true }, { k: 1, list: true, leftover: true }, { k: 2, list: true, leftover: true }]);
  assert.ok(checks.every((c) => c.list), JSON.stringify(checks));
  assert.ok(fs.readFileSync(path.join(w.store, 'list')).equals(storedList));
  await petServedFromStore(w, app);
  const otherFiles = Object.values(next.files[OTHER]).filter((v) => typeof v === 'string');
  assert.ok(!w.host.requests.some((r) => otherFiles.some((fp) => r.path.endsWith(fp))), 'a file of a refused list was asked for');
  assert.ok(!readLog(w.x).includes(`stage: ${OTHER} frame added`));
  assert.ok(artSent(app).every((a) => a.pets[OTHER].all === 0));
  assert.equal(app.exitCode, null, app.err);
});

test('killed in the middle of a file: after a restart no partial file is served and the download completes', { skip, timeout: scaled(120000) }, async (t) => {
  const w = await world(t);
  const half = w.files.model.length >> 1;
  w.host.plan = (r) => {
    if (r.path !== `/packs/${w.files.modelFp}`) return null;
    return fileRequests(w.host, w.files.modelFp).length === 1 ? { body: w.files.model, stall: half } : null;
  };
  let app = w.start();
  const part = path.join(w.store, 'files', `${w.files.modelFp}.part`);
  await waitFor(() => fs.existsSync(part) && fs.statSync(part).size >= half, { what: 'half the model in its part file' });
  app.kill('SIGKILL');
  await app.exited;
  w.host.release(true);
  assert.ok(!stored(w, w.files.modelFp));
  assert.ok(!frameAdded(w.x));

  const seen = [];
  w.host.plan = (r) => {
    if (r.path === `/packs/${w.files.modelFp}`) seen.push(stored(w, w.files.modelFp));
    return null;
  };
  app = w.start();
  await waitFor(() => frameAdded(w.x), { what: 'the pet on the stage after the restart' });
  await petServedFromStore(w, app);
  assert.deepEqual(seen, [false]);
  assert.ok(!fs.existsSync(part));
  assert.equal(app.exitCode, null, app.err);
});
});
