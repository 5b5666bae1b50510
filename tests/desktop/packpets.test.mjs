// Pets of the build's own packs out on a real desktop (Xvfb, openbox, a compositor): a dog and a
// cat beside Dodozir; a bird flock on a window top and the bat colony under a window's bottom edge.
// The store is what make_pack writes from the generated pack folders, signed with the tests' list
// key, as an installed data package would leave it; the program is the one trusting that key.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir, deadlineMs, scaled } from './lib/xenv.mjs';
import { PACK_SEED } from './lib/probepack.mjs';
import { pixelsOf, boxWhere, unlike, masked, frameOf } from './lib/pixels.mjs';

const program = path.join(buildDir, 'wendlefox_testkey');
const makePack = path.join(buildDir, 'make_pack');
const packs = path.join(buildDir, 'art', 'packs');
const shots = path.join(buildDir, 'shots');
const have = (ids) => ids.every((id) => fs.existsSync(path.join(packs, id, 'designs.json')));
const skipFor = (ids) => (fs.existsSync(program) && fs.existsSync(makePack) ? (have(ids) ? false : `no generated packs for ${ids}`)
  : 'wendlefox_testkey or make_pack is not built');

// A store holding these pets only.
async function placePacks(x, ids) {
  const dir = fs.mkdtempSync(path.join(x.dirs.home, 'pets-'));
  for (const id of ids) fs.cpSync(path.join(packs, id), path.join(dir, id), { recursive: true });
  await x.run(makePack, ['--pets', dir, '--out', path.join(x.dirs.data, 'com.wendlefox.app', 'art'), '--key-seed', PACK_SEED]);
}

async function desktop(t, ids) {
  const x = await startX({ compositor: true, bare: true });
  t.after(() => x.close());
  await x.run('xsetroot', ['-solid', '#3b6d8f']).catch(() => {});
  await placePacks(x, ids);
  const file = path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
  const log = () => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '');
  fs.mkdirSync(shots, { recursive: true });
  const shot = async (name) => pixelsOf(await x.screenshot(path.join(shots, `desktop-packpets-${name}.png`)), x.width, x.height);
  return { x, log, shot };
}

describe('pets of the build\'s packs on a real desktop', { concurrency: true }, () => {
  const DOG = 'dog-dalmatian';
  const CAT = 'cat-abyssinian';
  test('a dog and a cat come out beside Dodozir and stand on the floor line', { skip: skipFor([DOG, CAT]), timeout: scaled(600000) }, async (t) => {
    const { x, log, shot } = await desktop(t, [DOG, CAT]);
    const app = x.spawn(program);
    const started = (id) => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
      const l = log().split('\n').find((v) => new RegExp(`^${id}: .*started: screen`).test(v));
      return l && { floor: Number(/ floor (\d+(\.\d+)?)/.exec(l)[1]) };
    };
    const floors = {};
    for (const id of ['cat-dodozir', DOG, CAT]) floors[id] = (await waitFor(() => started(id), { timeout: 2 * deadlineMs, what: `${id} started` })).floor;
    // Each on the floor line where its own log says it stands still: its pixels there, its paws on
    // the line.
    const at = (id) => {
      const m = [...log().matchAll(new RegExp(`^${id}: [\\d.]+ clip (\\S+) .* pose (\\w+) at (-?\\d+),(-?\\d+)$`, 'gm'))].at(-1);
      // a clip that takes her along leaves the logged place behind
      return m && m[2] !== 'air' && !/Walk|Trot|Run|Crouch_F|Jump/.test(m[1]) && { x: Number(m[3]), y: Number(m[4]) };
    };
    // (They come out at one spot and part as they go about their lives: each is looked for once it
    // stands clear of the others.)
    const seen = await waitFor(async () => {
      const ps = Object.keys(floors).map(at);
      if (ps.some((p, i) => !p || ps.some((q, j) => j !== i && q && Math.abs(p.x - q.x) < 90))) return null;
      const pic = await shot('dog-cat');
      const found = {};
      for (const id of Object.keys(floors)) {
        const p = at(id);
        if (!p || Math.abs(p.y - floors[id]) > 1) return null;
        const box = boxWhere(pic, unlike(pic.at(0, 0)), { x0: p.x - 40, x1: p.x + 40, y0: x.height - p.y - 160, y1: x.height - 1 });
        if (!box || box.count < 300 || Math.abs(x.height - 1 - box.bottom - p.y) > 8) return null;
        found[id] = { at: p, box };
      }
      return found;
    }, { timeout: 2 * deadlineMs, interval: 500, what: () => `the three on the floor line: ${JSON.stringify(Object.fromEntries(Object.keys(floors).map((id) => [id, at(id)])))}` });
    t.diagnostic(JSON.stringify(seen));
    const errors = log().split('\n').filter((l) => /error in a frame/.test(l));
    if (errors.length) t.diagnostic(`${errors.length} frame errors, the first: ${errors[0]}`);
    assert.equal(app.exitCode, null, app.err);
  });

  test('a bird flock perches on a window top and the bat colony hangs from an edge', { skip: skipFor(['birds-europe', 'bats-colony']), timeout: scaled(600000) }, async (t) => {
    const { x, log, shot } = await desktop(t, ['birds-europe', 'bats-colony']);
    // wide and tall enough to be a perch for birds, and an edge for bats under its bottom
    x.spawn('xlogo', ['-bg', '#1d262c', '-fg', '#9aa7b0', '-geometry', '640x260+320+260', '-title', 'Perch']);
    const perch = await waitFor(() => frameOf(x, 'Perch'), { what: 'the window' });
    const app = x.spawn(program);
    await waitFor(() => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
      return /birds-europe: birds: 5 of 5 up/.test(log()) && /bats-colony: bats: \d+ up/.test(log());
    }, { timeout: 2 * deadlineMs, what: () => `both pages up: ${log().slice(-1500)}` });
    t.diagnostic(log().split('\n').filter((l) => /^(birds-europe|bats-colony): /.test(l)).slice(0, 12).join('\n'));
    // Birds standing on its top line; bats hanging from its bottom edge or from the screen's top.
    // Each seen twice, two seconds apart, in the same place: not a bird or bat flying by.
    const find = async (name) => {
      const pic = await shot(name);
      const off = unlike(pic.at(0, 0));
      const bare = masked(pic, [perch]);
      const birds = boxWhere(bare, off, { x0: perch.left, x1: perch.right, y0: perch.top - 60, y1: perch.top - 1 });
      const under = boxWhere(bare, off, { x0: perch.left - 30, x1: perch.right + 30, y0: perch.bottom + 1, y1: perch.bottom + 70 });
      const high = boxWhere(bare, off, { y0: 0, y1: 70 });
      return {
        birds: birds && birds.count > 150 && perch.top - 1 - birds.bottom <= 3 ? birds : null,
        bats: (under && under.count > 150 && under.top - perch.bottom - 1 <= 3 && under)
          || (high && high.count > 150 && high.top <= 3 && high) || null,
      };
    };
    const same = (a, b) => a && b && ['left', 'right', 'top', 'bottom'].every((k) => Math.abs(a[k] - b[k]) <= 8);
    let since = null;
    const seen = await waitFor(async () => {
      const now = await find('flocks');
      const still = since && same(since.birds, now.birds) && same(since.bats, now.bats);
      if (!still) since = { ...now, at: Date.now() };
      return still && Date.now() - since.at >= 2000 && now;
    }, { timeout: 3 * deadlineMs, interval: 500, what: 'birds on the window top and bats hanging, both still' });
    t.diagnostic(JSON.stringify(seen));
    assert.equal(app.exitCode, null, app.err);
  });
  test('a butterfly group lands on a window top and sits there', { skip: skipFor(['bfly-garden']), timeout: scaled(600000) }, async (t) => {
    const { x, log, shot } = await desktop(t, ['bfly-garden']);
    x.spawn('xlogo', ['-bg', '#1d262c', '-fg', '#9aa7b0', '-geometry', '640x260+320+260', '-title', 'Perch']);
    const perch = await waitFor(() => frameOf(x, 'Perch'), { what: 'the window' });
    const app = x.spawn(program);
    await waitFor(() => {
      if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
      return /bfly-garden: butterflies: 5 of 5 up/.test(log());
    }, { timeout: 2 * deadlineMs, what: () => `the page up: ${log().slice(-1500)}` });
    // Butterflies sitting on its top line (or on the floor line, which the flock may choose),
    // seen twice, two seconds apart, in the same place: not a flock flying by.
    const find = async () => {
      const pic = await shot('butterflies');
      const off = unlike(pic.at(0, 0));
      const bare = masked(pic, [perch]);
      const top = boxWhere(bare, off, { x0: perch.left, x1: perch.right, y0: perch.top - 70, y1: perch.top - 1 });
      return top && top.count > 150 && perch.top - 1 - top.bottom <= 4 ? top : null;
    };
    const same = (a, b) => a && b && ['left', 'right', 'top', 'bottom'].every((k) => Math.abs(a[k] - b[k]) <= 8);
    let since = null;
    const seen = await waitFor(async () => {
      const now = await find();
      if (!now || !same(since && since.box, now)) { since = now && { box: now, at: Date.now() }; return null; }
      return Date.now() - since.at >= 2000 && now;
    }, { timeout: 4 * deadlineMs, interval: 500, what: 'butterflies still on the window top' });
    t.diagnostic(JSON.stringify(seen));
    assert.equal(app.exitCode, null, app.err);
  });
});
