// The art checks of the generated horse and lion, as their page reads them: the model's own bone
// names (renamed by the page's table), every clip their clip tables name, the meshes (body, hair,
// the lion's tail in its tuft runs, eyes), loops that close, movers that plant their paws at
// pet.json's speeds, still poses that stand level, pet.json's own turn and jaw, and designs.json's
// part pictures in the pack.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import * as THREE from 'three';
import path from 'node:path';
import { buildDir, assetRoot } from './lib/pages.mjs';
import { loadModel, poseClip, seams, slideShare, levelCheck, webpSize, PAWS } from './lib/artmodel.mjs';
import { makeClipTable, LOOPING } from '../../web/3d/lib/core/petcore.js';
import { rigTable, rigRenames, HORSE_ALIAS, LION_ALIAS, TUFT_RUNS, tuftSplit } from '../../web/3d/lib/beasts/bigbeasts.js';
import { BEASTS } from '../../art/pets/index.mjs';

const art = path.join(buildDir, 'art');
const skip = fs.existsSync(path.join(art, 'packs', BEASTS[0], 'designs.json')) ? false : 'no generated packs (run scripts/build)';
const MOVERS = ['Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Crouch_F_IP', 'Run_F_IP'];
const STILLS = ['Idle_1', 'Idle_2', 'Idle_3', 'Idle_4', 'Idle_5', 'Idle_6', 'Idle_7', 'CrouchIdle_loop_1', 'CrouchIdle_loop_2'];
const KIND = { 'horse-g10': 'horse', 'lion-c2': 'lion' };
const ALIAS = { horse: HORSE_ALIAS, lion: LION_ALIAS };
const readJson = (f) => JSON.parse(fs.readFileSync(f, 'utf8'));
const wallrunFile = path.join(assetRoot, '3d/lib/wallrun/wallrun.js');
// the wall run's own clips for the family ('Landing_Over' the lion's page makes from Landing)
const wallClips = async (kind) => (fs.existsSync(wallrunFile)
  ? Object.values((await import(wallrunFile)).CLIPS[kind]).filter((c) => c && !/_IP$|^Idle_1$|^Landing_Over$/.test(c)) : []);

// The model as the page has it after its renames: bones and tracks under the page's names.
async function renamed(file, kind) {
  const m = await loadModel(file);
  const pairs = rigRenames(kind, [...m.bones.keys()]);
  for (const [from, to] of pairs) {
    m.bones.get(from).name = to;
    for (const c of m.clips.values()) for (const t of c.tracks) if (t.name.split('.')[0] === from) t.name = to + t.name.slice(from.length);
  }
  m.bones = new Map([...m.bones.values()].map((b) => [b.name, b]));
  m.scene.traverse((o) => { if (o.isSkinnedMesh && o.name === 'Body') m.mesh = o; });
  return { m, pairs };
}

for (const id of BEASTS) {
  const kind = KIND[id];
  const pack = path.join(art, 'packs', id);
  test(`${id}: its own bones and clips, and its paws`, { skip }, async () => {
    const dj = readJson(path.join(pack, 'designs.json'));
    const pet = readJson(path.join(art, 'web', '3d', id, 'pet.json'));
    const raw = await loadModel(path.join(pack, dj.model));
    // the model's own names: every bone of the table is there, none of the page's yet
    assert.deepEqual(Object.keys(rigTable(kind)).filter((b) => !raw.bones.has(b)), [], 'bones of the table missing');
    assert.deepEqual(Object.values(rigTable(kind)).filter((b) => raw.bones.has(b)), [], 'page names in the model');
    for (const b of kind === 'horse' ? ['bip01_horse_neck3'] : ['bip001_neck1', 'bone001']) assert.ok(raw.bones.has(b), b);
    assert.equal(raw.bones.has('mouth'), false, 'no mouth bone: the page adds it');
    const own = new Set([...Object.values(ALIAS[kind]).flat(), ...(pet.turn?.clips ? Object.values(pet.turn.clips) : []), ...await wallClips(kind)]);
    assert.deepEqual([...own].filter((c) => !raw.clips.has(c)), [], 'clips the tables name');

    const { m, pairs } = await renamed(path.join(pack, dj.model), kind);
    assert.equal(pairs.length, Object.keys(rigTable(kind)).length);
    const table = makeClipTable([...m.clips.keys()], { alias: ALIAS[kind], turn: pet.turn && pet.turn.clips });
    const loops = [...new Set(LOOPING.map((n) => table.clipOf(n)).filter(Boolean))];
    assert.deepEqual(seams(m, loops), []);
    for (const name of MOVERS) {
      const clip = table.clipOf(name);
      const { share, planted } = slideShare(m, clip, pet.speed[name]);
      assert.ok(share < 0.02, `${clip} at ${pet.speed[name]}: planted paws slide ${(share * 100).toFixed(2)} % of the stride`);
      assert.ok(planted > 0.1, `${clip}: paws are down only ${(planted * 100).toFixed(0)} % of the time`);
    }
    const { level, bad } = levelCheck(m, table.clipOf('Idle_1'), [...new Set(STILLS.map((n) => table.clipOf(n)))]);
    assert.ok(Math.abs(level[0]) < 0.1 && Math.abs(level[1]) < 0.1, `standing level turn ${level.map((x) => x.toFixed(3))}`);
    assert.deepEqual(bad, []);
    // the lion's catch over a window top is its landing from 0.95 s on
    if (kind === 'lion') assert.ok(m.clips.get('Landing').duration > 1.2);
  });

  test(`${id}: its meshes, pet.json and designs.json with the parts' pictures`, { skip }, async () => {
    const dj = readJson(path.join(pack, 'designs.json'));
    const pet = readJson(path.join(art, 'web', '3d', id, 'pet.json'));
    const m = await loadModel(path.join(pack, dj.model));
    const meshes = new Map();
    m.scene.traverse((o) => { if (o.isSkinnedMesh) meshes.set(o.name, o); });
    assert.deepEqual([...meshes.keys()].sort(), (kind === 'lion' ? ['Body', 'Eye', 'Hair', 'Tail'] : ['Body', 'Eye', 'Hair']).sort());
    const skeleton = meshes.get('Body').skeleton;
    for (const o of meshes.values()) assert.equal(o.skeleton.bones.length, skeleton.bones.length, `${o.name} on the body's skeleton`);
    const tris = [...meshes.values()].reduce((a, o) => a + o.geometry.index.count / 3, 0);
    assert.ok(tris < 20000, `${tris} triangles`);
    if (kind === 'lion') {
      const g = meshes.get('Tail').geometry;
      const n = g.attributes.position.count;
      assert.equal(n, TUFT_RUNS.reduce((a, b) => a + b, 0));
      const split = tuftSplit(n, g.index.array);
      assert.ok(split.fits && split.tuft.length > 0 && split.tail.length > 0);
      // every triangle lies wholly in the tail or wholly in the tuft
      const inTuft = new Uint8Array(n);
      let at = 0;
      TUFT_RUNS.forEach((r, k) => { if (k % 2) inTuft.fill(1, at, at + r); at += r; });
      const mixed = [];
      for (let t = 0; t < g.index.count; t += 3) {
        const s = inTuft[g.index.array[t]] + inTuft[g.index.array[t + 1]] + inTuft[g.index.array[t + 2]];
        if (s % 3) mixed.push(t / 3);
      }
      assert.deepEqual(mixed, []);
    }

    assert.equal(pet.pet, id);
    assert.deepEqual(Object.keys(pet.speed), MOVERS);
    assert.equal(pet.wallrunLive, true);
    assert.equal(pet.wallrun.family, kind);
    assert.deepEqual(pet.ears, { kind: 'prick' });
    // the whole model stands 0.70 tall (the page's rescale leaves it be), the body within it
    const box = new THREE.Box3();
    for (const o of meshes.values()) { o.geometry.computeBoundingBox(); box.union(o.geometry.boundingBox); }
    assert.ok(Math.abs(box.max.y - box.min.y - 0.7) < 0.002, `model ${box.max.y - box.min.y} tall`);
    assert.ok(pet.wallrun.height > 0.5 && pet.wallrun.height <= 0.701, `body ${pet.wallrun.height} tall`);
    if (kind === 'horse') {
      assert.equal(pet.stillOnLine, false);
      assert.deepEqual(pet.turn, { rate: 0.8, step: 1, clips: { L: 'Walk1', R: 'Walk1' } });
    } else {
      assert.deepEqual(pet.turn, { rate: 1.1, step: 0.7, clips: { L: 'Run_L', R: 'Run_R' }, calm: { to: 'Walk', by: 0.45, bones: { bone001: 1 } } });
      assert.deepEqual(pet.mouth, { bone: 'bone001', shut: 'Walk', open: ['Roar'] });
      // one clip behind two movers: the same speed for both
      assert.equal(pet.speed.Trot_F_IP, pet.speed.Run_F_IP);
      assert.equal(pet.speed.Crouch_F_IP, pet.speed.Walk_F_IP);
    }

    const order = fs.readFileSync(path.join(pack, '.designs'), 'utf8').trim().split('\n');
    assert.deepEqual(dj.designs.map((d) => d.id), order);
    assert.ok(order.length >= 3);
    const there = (f) => fs.existsSync(path.join(pack, f));
    assert.ok(there(dj.maps.normal) && there(dj.maps.eye), 'shared maps');
    assert.deepEqual(Object.keys(dj.eye).sort(), ['metalness', 'roughness', 'specularColor']);
    for (const d of dj.designs) {
      const parts = kind === 'lion' ? ['hair', 'tail', 'tuft'] : ['hair'];
      for (const p of parts) {
        assert.ok(d[p] && there(d[p].albedo), `${d.id} ${p}`);
        assert.ok(d[p].albedo.startsWith(`designs/${d.id}/`));
        for (const k of ['roughness', 'metalness', 'specularIntensity', 'sheen', 'sheenRoughness']) assert.equal(typeof d[p][k], 'number', `${d.id} ${p}.${k}`);
      }
      const [w, h] = webpSize(fs.readFileSync(path.join(pack, d.coat)));
      assert.ok(w === h && w <= 512);
    }
    assert.deepEqual(webpSize(fs.readFileSync(path.join(art, 'web', `bar-${id}.webp`))), [108, 108]);
  });
}

// The horse's leap off a bank, as its clips draw it (every 0.02 s): never rearing (the pelvis-to-
// shoulders line at most 0.15 rad nose up of its standing angle), all four hooves off by the end of
// its start clip, and in the air clip its front hooves down again after its highest pelvis while
// the hind ones are still up.
test('horse-g10: its leap clips gather and go out level, and land on the front hooves first', { skip }, async () => {
  const dj = readJson(path.join(art, 'packs', 'horse-g10', 'designs.json'));
  const { m } = await renamed(path.join(art, 'packs', 'horse-g10', dj.model), 'horse');
  const { CLIPS } = await import(wallrunFile);
  const at = (n) => m.bones.get(n).getWorldPosition(new THREE.Vector3());
  const read = (clip, t) => {
    poseClip(m, clip, t);
    const pel = at('Spine_base');
    const fore = at('hip_fL').add(at('hip_fR')).multiplyScalar(0.5);
    return { line: Math.atan2(fore.y - pel.y, fore.z - pel.z), pelvis: pel.y, paws: PAWS.map((n) => at(n).y) };
  };
  const stand = read(makeClipTable([...m.clips.keys()], { alias: HORSE_ALIAS }).clipOf('Idle_1'), 0);
  const off = 0.04 * at('hip_bL').distanceTo(at('claw_bL'));
  const up = (s, i) => s.paws[i] - stand.paws[i] > off;
  const scan = (clip) => {
    const T = m.clips.get(clip).duration;
    return Array.from({ length: Math.round(T / 0.02) + 1 }, (_, k) => read(clip, Math.min(T, k * 0.02)));
  };
  const { start, air } = CLIPS.horse;
  for (const clip of [start, air]) {
    const most = Math.max(...scan(clip).map((s) => s.line - stand.line));
    assert.ok(most <= 0.15, `${clip}: rears ${most.toFixed(2)} rad nose up`);
  }
  const s = scan(start);
  assert.ok([0, 1, 2, 3].every((i) => up(s.at(-1), i)), `${start} ends with its hooves ${s.at(-1).paws.map((y, i) => (y - stand.paws[i]).toFixed(3))} over standing`);
  const a = scan(air);
  let top = 0;
  a.forEach((x, k) => { if (x.pelvis > a[top].pelvis) top = k; });
  const down = a.findIndex((x, k) => k > top && (!up(x, 0) || !up(x, 1)));
  assert.ok(down > top, `${air}: no front hoof down after its top (sample ${top})`);
  assert.ok(up(a[down], 2) && up(a[down], 3), `${air}: a hind hoof down as the front ones land (sample ${down})`);
});
