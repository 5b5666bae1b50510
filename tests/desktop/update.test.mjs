// The self-update of the real program: a program of one version, installed in a folder of its own,
// finds the next version on a loopback HTTPS update host, downloads and verifies it, installs it once
// the user has been idle for 20 minutes and restarts as the new version. A package whose signature
// does not verify is never installed. The keys, the certificate and the packages are made here; the
// program built for this test (wendlefox_update_test) takes them, its clocks' speed-up and its idle
// time from the environment, and its version from the file "test-version" in its folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { startX, waitFor, buildDir } from './lib/xenv.mjs';

const program = path.join(buildDir, 'wendlefox_update_test');
const hasTool = (cmd, arg) => spawnSync(cmd, [arg], { stdio: 'ignore' }).status === 0;
const skip = !fs.existsSync(program)
  ? 'build/wendlefox_update_test is not built'
  : !hasTool('minisign', '-v') ? 'minisign is not installed' : false;

// A tmpfs mounted in the program's own mount namespace (root as CI runs, else a user namespace's).
const mountArgs = process.getuid() === 0 ? ['--mount'] : ['--map-root-user', '--mount'];
const noMount = spawnSync('unshare', [...mountArgs, 'true'], { stdio: 'ignore' }).status !== 0
  ? 'no mount namespace can be made here' : false;

const NEXT = '1.0.44';
const PACKAGE_NAME = `Wendlefox_${NEXT}_linux-x86_64.tar.gz`;
const IDLE_ENOUGH = 1200000;

function must(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'utf8' });
  assert.equal(r.status, 0, `${cmd} ${args.join(' ')}: ${r.stderr}`);
}

// A minisign key pair for this run; the program gets the public key as base64 of its file.
function makeKey(dir) {
  must('minisign', ['-G', '-W', '-p', path.join(dir, 'k.pub'), '-s', path.join(dir, 'k.key')]);
  return { pub: fs.readFileSync(path.join(dir, 'k.pub')).toString('base64'), secret: path.join(dir, 'k.key') };
}

function makeCertificate(dir) {
  const cert = path.join(dir, 'cert.pem');
  const key = path.join(dir, 'key.pem');
  must('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '1',
    '-subj', '/CN=mossbright.example', '-addext',
    'subjectAltName=DNS:download.mossbright.example,DNS:mossbright.example,DNS:www.mossbright.example',
    '-keyout', key, '-out', cert]);
  return { cert, key };
}

// The installed program: its executable in a folder of its own, with a version file when given, and
// the list of the folder's files that marks it as the program's own.
function installFolder(folder, version, executable = program) {
  fs.mkdirSync(folder, { recursive: true });
  fs.copyFileSync(executable, path.join(folder, 'wendlefox'));
  fs.chmodSync(path.join(folder, 'wendlefox'), 0o755);
  if (version) fs.writeFileSync(path.join(folder, 'test-version'), `${version}\n`);
  fs.writeFileSync(path.join(folder, 'wendlefox.files'), 'wendlefox\ntest-version\n');
  return folder;
}

// The release: an archive of the next version's folder "Mossbright" with its files' sums, as
// scripts/package makes it, signed by minisign under its release name. `files`: more files in it,
// by name.
function makeRelease(dir, key, executable, files = {}) {
  const top = installFolder(path.join(dir, 'release', 'Mossbright'), NEXT, executable);
  for (const [name, text] of Object.entries(files)) {
    fs.writeFileSync(path.join(top, name), text);
    fs.appendFileSync(path.join(top, 'wendlefox.files'), `${name}\n`);
  }
  fs.appendFileSync(path.join(top, 'wendlefox.files'), 'wendlefox.sums\n');
  const sums = ['test-version', 'wendlefox', 'wendlefox.files', ...Object.keys(files)].map((name) => {
    const bytes = fs.readFileSync(path.join(top, name));
    return `${crypto.createHash('sha256').update(bytes).digest('hex')} ${bytes.length} ${name}\n`;
  });
  fs.writeFileSync(path.join(top, 'wendlefox.sums'), sums.join(''));
  const archive = path.join(dir, PACKAGE_NAME);
  must('tar', ['-czf', archive, '-C', path.join(dir, 'release'), 'Mossbright']);
  must('minisign', ['-S', '-s', key.secret, '-m', archive]);
  return { bytes: fs.readFileSync(archive), signature: fs.readFileSync(`${archive}.minisig`).toString('base64') };
}

// The update host for the site and download names: the feed offers the release (until `offering`
// is set false: then no update), the download host serves `served`.
async function startHost(certificate, release, served) {
  const requests = [];
  const host = { requests, offering: true };
  const server = https.createServer(
    { cert: fs.readFileSync(certificate.cert), key: fs.readFileSync(certificate.key) },
    (req, res) => {
      requests.push(`${req.headers.host}${req.url}`);
      if (req.url.startsWith('/api/update?') && !host.offering) {
        res.statusCode = 204;
        res.end();
      } else if (req.url.startsWith('/api/update?')) {
        res.setHeader('content-type', 'application/json');
        res.end(JSON.stringify({
          version: NEXT,
          notes: 'the next one',
          url: `https://download.mossbright.example/${PACKAGE_NAME}`,
          signature: release.signature,
        }));
      } else if (req.url === `/${PACKAGE_NAME}`) {
        res.end(served);
      } else {
        res.statusCode = 404;
        res.end();
      }
    });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return Object.assign(host, { server, port: server.address().port });
}

function updateState(x) {
  try {
    return JSON.parse(fs.readFileSync(path.join(x.dirs.data, 'com.wendlefox.app', 'updates.json'), 'utf8'));
  } catch {
    return null;
  }
}

// Processes running the executable at this path (the relaunched copy is no child of the test).
function runningFrom(exe) {
  const pids = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) === exe) pids.push(Number(entry));
    } catch { /* gone or not ours */ }
  }
  return pids;
}

// The environment a process was started with.
function startEnvironment(pid) {
  const entries = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean);
  return Object.fromEntries(entries.map((e) => [e.slice(0, e.indexOf('=')), e.slice(e.indexOf('=') + 1)]));
}

const running = (child) => child.exitCode === null && child.signalCode === null;

// `served`: what the download host serves instead of the release; `releaseProgram`: the text of the
// release's executable instead of the program; `releaseFiles`: more files in the release, by name;
// `folder`: makes the installed folder instead of the test.
async function world(t, { served, releaseProgram, releaseFiles, folder: makeFolder } = {}) {
  const x = await startX();
  const dir = fs.mkdtempSync(path.join(x.dirs.home, 'update-'));
  const key = makeKey(dir);
  const certificate = makeCertificate(dir);
  let releaseExecutable;
  if (releaseProgram) {
    releaseExecutable = path.join(dir, 'release-program');
    fs.writeFileSync(releaseExecutable, releaseProgram, { mode: 0o755 });
  }
  const release = makeRelease(dir, key, releaseExecutable, releaseFiles);
  const host = await startHost(certificate, release, served ?? release.bytes);
  const folder = (makeFolder ?? installFolder)(path.join(dir, 'installed', 'Mossbright'));
  const idleFile = path.join(dir, 'idle');
  fs.writeFileSync(idleFile, '0');
  const env = {
    WF_TEST_UPDATE_KEYS: `${key.pub} ${key.pub}`,
    WF_TEST_CA: certificate.cert,
    WF_TEST_CONNECT_TO: ['mossbright.example', 'download.mossbright.example']
      .map((h) => `${h}:443:127.0.0.1:${host.port}`).join(','),
    WF_TEST_TIME_SCALE: '100',
    WF_TEST_IDLE_FILE: idleFile,
  };
  const exe = path.join(folder, 'wendlefox');
  t.after(async () => {
    for (const pid of runningFrom(exe)) {
      try { process.kill(pid, 'SIGKILL'); } catch { /* already gone */ }
    }
    host.server.close();
    await x.close();
  });
  return { x, folder, exe, idleFile, host, env, release };
}

test('a program finds, downloads and verifies the next version, installs it when idle and restarts as it', { skip }, async (t) => {
  const w = await world(t);
  const first = w.x.spawn(w.exe, [], { env: w.env });
  await waitFor(() => updateState(w.x)?.pending?.version === NEXT || !running(first), { what: 'the package to be kept' });
  assert.ok(running(first), `the program ended before the user was idle: ${first.err}`);
  assert.equal(updateState(w.x).boot_version, '1.0.43');
  assert.ok(w.host.requests.some((r) => r.startsWith('mossbright.example/api/update?c=stable&t=linux&a=x86_64&v=1.0.43&b=')));
  assert.ok(w.host.requests.includes(`download.mossbright.example/${PACKAGE_NAME}`));
  assert.ok(!fs.existsSync(path.join(w.folder, 'test-version')), 'installed before the user was idle');

  fs.writeFileSync(w.idleFile, String(IDLE_ENOUGH));
  await waitFor(() => !running(first), {
    what: () => `the old version to end: ${JSON.stringify(updateState(w.x))} ${first.err}`,
  });
  // Its exit code, not `exited`: the new copy inherited its output pipes and keeps them open.
  assert.deepEqual({ code: first.exitCode, signal: first.signalCode }, { code: 0, signal: null });
  const state = await waitFor(() => {
    const s = updateState(w.x);
    return s?.boot_version === NEXT && !s.pending && s;
  }, { what: () => `the next version to start: ${JSON.stringify(updateState(w.x))}` });
  assert.equal(fs.readFileSync(path.join(w.folder, 'test-version'), 'utf8').trim(), NEXT);
  const now = runningFrom(w.exe);
  assert.deepEqual(now.length, 1, `the new version runs from the installed folder: ${first.err}`);
  // The test gives no session bus, so the old version ran one of its own, which ended with it: a new
  // version started on that bus would end a moment later.
  assert.equal(startEnvironment(now[0]).DBUS_SESSION_BUS_ADDRESS, undefined, 'the new version was given the old one\'s bus');
  assert.ok(!fs.existsSync(path.join(w.x.dirs.data, 'com.wendlefox.app', 'update.pkg')));
  // The new version removes the old one once it is up: it held the lock for (scaled) 30 s and its
  // main loop answered.
  await waitFor(() => fs.readdirSync(path.dirname(w.folder)).length === 1, {
    what: () => `the old program to go: ${fs.readdirSync(path.dirname(w.folder))} ${first.err}`,
  });
  assert.deepEqual(fs.readdirSync(path.dirname(w.folder)), ['Mossbright']);
  assert.ok(!fs.existsSync(path.join(w.x.dirs.data, 'com.wendlefox.app', 'install.json')), 'the install record stays');
  assert.deepEqual(runningFrom(w.exe), now, 'the new version runs on');
  assert.equal(state.download_fails, undefined);
});

test('a package whose signature does not verify is never installed', { skip }, async (t) => {
  const w = await world(t, { served: Buffer.from('not the signed release') });
  fs.writeFileSync(path.join(w.folder, 'test-version'), '1.0.43\n');
  const first = w.x.spawn(w.exe, [], { env: w.env });
  fs.writeFileSync(w.idleFile, String(IDLE_ENOUGH));
  await waitFor(() => (updateState(w.x)?.download_fails ?? 0) >= 2 || !running(first), { what: 'two refused downloads' });
  assert.ok(running(first), `the program ended: ${first.err}`);
  const state = updateState(w.x);
  assert.equal(state.pending, undefined);
  assert.equal(state.boot_version, '1.0.43');
  assert.equal(fs.readFileSync(path.join(w.folder, 'test-version'), 'utf8').trim(), '1.0.43');
  assert.ok(!fs.existsSync(path.join(w.x.dirs.data, 'com.wendlefox.app', 'update.pkg')));
  assert.deepEqual(runningFrom(w.exe), [first.pid]);
});

// Every entry below a folder with its size, and the bytes of the small files.
function treeOf(folder) {
  return fs.readdirSync(folder, { recursive: true }).sort().map((name) => {
    const stat = fs.lstatSync(path.join(folder, name));
    const small = stat.isFile() && stat.size < 4096;
    return [name, stat.isDirectory() ? 'folder' : stat.size, small ? fs.readFileSync(path.join(folder, name), 'utf8') : ''];
  });
}

test('a program unpacked among other files is not updated there: it says why, keeps running and loses nothing', { skip }, async (t) => {
  const w = await world(t, {
    folder: (folder) => {
      fs.mkdirSync(path.join(folder, 'photos'), { recursive: true });
      fs.copyFileSync(program, path.join(folder, 'wendlefox'));
      fs.chmodSync(path.join(folder, 'wendlefox'), 0o755);
      fs.writeFileSync(path.join(folder, 'thesis.odt'), 'chapter 1');
      fs.writeFileSync(path.join(folder, 'photos', 'holiday.jpg'), 'the sea');
      return folder;
    },
  });
  const before = treeOf(w.folder);
  const first = w.x.spawn(w.exe, [], { env: w.env });
  fs.writeFileSync(w.idleFile, String(IDLE_ENOUGH));
  await waitFor(() => first.err.includes(`${NEXT} not downloaded`) || !running(first), {
    what: () => `the refusal: ${first.err}`,
  });
  assert.ok(running(first), `the program ended: ${first.err}`);
  assert.match(first.err, /holds no wendlefox\.files/);
  assert.ok(w.host.requests.some((r) => r.startsWith('mossbright.example/api/update?')));
  assert.ok(!w.host.requests.includes(`download.mossbright.example/${PACKAGE_NAME}`), 'the package was fetched');
  assert.deepEqual(treeOf(w.folder), before);
  assert.deepEqual(fs.readdirSync(path.dirname(w.folder)), ['Mossbright']);
  assert.equal(updateState(w.x).pending, undefined);
  assert.deepEqual(runningFrom(w.exe), [first.pid]);
});

test('a release whose program cannot start is swapped back, and the old version runs on', { skip }, async (t) => {
  const w = await world(t, { releaseProgram: '#!/bin/sh\nexit 0\n' });
  const before = treeOf(w.folder);
  const first = w.x.spawn(w.exe, [], { env: w.env });
  fs.writeFileSync(w.idleFile, String(IDLE_ENOUGH));
  // Three attempts, each swapped back, then the version is given up.
  const state = await waitFor(() => {
    const s = updateState(w.x);
    return (s?.gave_up?.version === NEXT || !running(first)) && s;
  }, { what: () => `the version to be given up: ${JSON.stringify(updateState(w.x))} ${first.err}` });
  assert.ok(running(first), `the old version ended: ${first.err}`);
  assert.equal(state.gave_up.version, NEXT);
  assert.equal(state.boot_version, '1.0.43');
  assert.match(first.err, /update: not installed: the new program ended before it took over/);
  assert.deepEqual(treeOf(w.folder), before);
  assert.deepEqual(fs.readdirSync(path.dirname(w.folder)), ['Mossbright']);
  assert.deepEqual(runningFrom(w.exe), [first.pid]);
});

// The installed folder on a disk with room for half another program: the new program is cut short
// while it is unpacked, nothing is swapped in, and the old version runs on from its folder, whole.
test('an update onto a disk that fills up is not installed, and the old version runs on', { skip: skip || noMount }, async (t) => {
  const w = await world(t);
  const dir = path.dirname(path.dirname(w.folder));
  fs.cpSync(w.folder, path.join(dir, 'seed', 'Mossbright'), { recursive: true });
  const before = treeOf(w.folder);
  const disk = Math.ceil((fs.statSync(program).size * 1.5) / 4096) * 4096 + 64 * 1024;
  const script = 'mount -t tmpfs -o size=$2 tmpfs "$1/installed" && cp -a "$1/seed/Mossbright" "$1/installed/" '
    + '&& exec "$1/installed/Mossbright/wendlefox"';
  fs.writeFileSync(w.idleFile, String(IDLE_ENOUGH));
  const first = w.x.spawn('unshare', [...mountArgs, '--propagation', 'private', 'sh', '-c', script, 'sh', dir, String(disk)],
    { env: w.env });
  // What the program sees: its own mount namespace.
  const inside = (p) => path.join('/proc', String(first.pid), 'root', p);
  await waitFor(() => first.err.includes('update: not installed') || !running(first), {
    what: () => `a failed install: ${JSON.stringify(updateState(w.x))} ${first.err}`,
  });
  assert.ok(running(first), `the old version ended: ${first.err}`);
  assert.match(first.err, /update: not installed: cannot write Mossbright\/wendlefox: /);
  assert.equal(updateState(w.x).boot_version, '1.0.43');
  assert.deepEqual(treeOf(inside(w.folder)), before);
  assert.deepEqual(fs.readdirSync(inside(path.dirname(w.folder))), ['Mossbright'], 'nothing left beside the folder');
  assert.deepEqual(runningFrom(w.exe), [first.pid]);
});

// A release that starts, takes the running lock and ends 3 s later never came up: the watch the old
// version left puts the old program back and starts it again; after three such attempts the version
// is given up, and the old version runs on from its folder as it was.
test('a release that takes the lock and then ends is swapped back, and the old version runs again', { skip }, async (t) => {
  const w = await world(t, {
    releaseProgram: '#!/bin/sh\nexec flock -n "$XDG_DATA_HOME/com.wendlefox.app/running.lock" sleep 3\n',
  });
  const before = treeOf(w.folder);
  const first = w.x.spawn(w.exe, [], { env: w.env });
  fs.writeFileSync(w.idleFile, String(IDLE_ENOUGH));
  await waitFor(() => !running(first), { what: () => `the old version to hand over: ${first.err}` });
  const state = await waitFor(() => {
    const s = updateState(w.x);
    return s?.gave_up?.version === NEXT && runningFrom(w.exe).length === 1 && s;
  }, { what: () => `the version to be given up: ${JSON.stringify(updateState(w.x))} ${first.err}` });
  assert.equal(state.boot_version, '1.0.43');
  assert.match(first.err, /update: not installed: the new program ended before it came up; the old one is back/);
  assert.deepEqual(treeOf(w.folder), before);
  assert.deepEqual(fs.readdirSync(path.dirname(w.folder)), ['Mossbright']);
  assert.ok(!fs.existsSync(path.join(w.x.dirs.data, 'com.wendlefox.app', 'install.json')));
});

// The old version cannot start its watch, so nothing but the new version can say it is up: the old
// program is kept beside it. The new version (on clocks ten times slower, so it is not up for 300 s)
// is killed before it is up; the next start of the program puts the old one back and runs it.
test('with no watch, a release killed before it is up is swapped back at the next start', { skip }, async (t) => {
  const w = await world(t, { releaseFiles: { 'test-time-scale': '0.1' } });
  const before = treeOf(w.folder);
  const record = path.join(w.x.dirs.data, 'com.wendlefox.app', 'install.json');
  const first = w.x.spawn(w.exe, [], { env: { ...w.env, WF_TEST_NO_WATCH: '1' } });
  fs.writeFileSync(w.idleFile, String(IDLE_ENOUGH));
  await waitFor(() => !running(first), { what: () => `the old version to hand over: ${first.err}` });
  assert.deepEqual({ code: first.exitCode, signal: first.signalCode }, { code: 0, signal: null });
  assert.match(first.err, /update: the new program is not watched: no watch in this test/);
  w.host.offering = false;  // the old version, back, must not install it again
  const [next] = await waitFor(() => {
    const now = runningFrom(w.exe);
    return now.length === 1 && now;
  }, { what: () => `the new version to run: ${first.err}` });
  assert.equal(fs.readFileSync(path.join(w.folder, 'test-version'), 'utf8').trim(), NEXT);
  assert.equal(fs.readdirSync(path.dirname(w.folder)).length, 2, 'the old program is not kept beside the new one');
  const kept = JSON.parse(fs.readFileSync(record, 'utf8'));
  assert.deepEqual([kept.stage, kept.watcher], ['swapped', next]);

  process.kill(next, 'SIGKILL');
  await waitFor(() => runningFrom(w.exe).length === 0, { what: 'the new version to end' });
  assert.equal(fs.readdirSync(path.dirname(w.folder)).length, 2, 'the old program went with the new one');

  const again = w.x.spawn(w.exe, [], { env: w.env });
  const state = await waitFor(() => {
    const s = updateState(w.x);
    return s?.boot_version === '1.0.43' && !s.pending && runningFrom(w.exe).length === 1 && s;
  }, { what: () => `the old version to run again: ${JSON.stringify(updateState(w.x))} ${again.err}` });
  assert.match(again.err, /update: not installed: the new program did not come up; the old one is back/);
  assert.deepEqual(treeOf(w.folder), before);
  assert.deepEqual(fs.readdirSync(path.dirname(w.folder)), ['Mossbright']);
  assert.ok(!fs.existsSync(record));
  assert.equal(state.pending, undefined);
});
