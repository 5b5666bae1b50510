// The art checks of the pack pets' generated files, as their pages read them: every clip the page
// asks for (through its alias table), loops that close, movers that plant their paws at pet.json's
// speeds, still poses that stand level, pet.json, designs.json in the pack's order, the
// accessories' bones and how they stay on the skin in bent poses, the pictures' sizes, and no page
// among the pack files. The dogs and the cats
// run as two test files, side by side.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { buildDir } from './pages.mjs';
import { loadModel, seams, slideShare, levelCheck, mouthAhead, webpSize, accessoryDrift } from './artmodel.mjs';
import { makeClipTable, LOOPING, DOG_ALIAS, DOG_CHAIN, CAT_ALIAS } from '../../../web/3d/lib/core/petcore.js';
import { PACK_PETS } from '../../../art/pets/index.mjs';

const art = path.join(buildDir, 'art');
const skip = fs.existsSync(path.join(art, 'packs', PACK_PETS[0], 'designs.json')) ? false : 'no generated packs (run scripts/build)';
const MOVERS = ['Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Crouch_F_IP', 'Run_F_IP'];
const EARS = {
  hang: ['dog-beagle', 'dog-dalmatian', 'dog-labrador'],
  fold: ['dog-boxer', 'dog-jrterrier', 'dog-pitbull', 'dog-pug', 'dog-rottweiler'],
  prick: ['dog-bullterrier', 'dog-doberman', 'dog-frenchie', 'dog-toyterrier'],
};
const earKind = (id) => (id.startsWith('cat-') ? 'cat' : Object.keys(EARS).find((k) => EARS[k].includes(id)));
// Every name the quadruped page plays, and the clips the wall run and the Hoop ask for by the
// dog models' own names.
const PAGE_NAMES = [...new Set([...LOOPING, 'Idle_2', 'Idle_3', 'Idle_4', 'Idle_5', 'Idle_6', 'Idle_7',
  'Sit_start', 'Sit_loop_2', 'Sit_loop_3', 'Sit_end', 'Lie_side_start', 'Lie_side_end', 'Lie_belly_start', 'Lie_belly_end',
  'Lie_Sleep_start', 'Lie_Sleep_end', 'CrouchIdle_start', 'CrouchIdle_end', 'EatDrink_start', 'EatDrink_end', 'Bark', 'Lick', 'Scratching',
  'SharpenClaws_Horiz', 'SharpenClaws_Vert', 'Attack_F', 'Attack_Crouch_IP', 'Attack_down', 'Hit_F', 'Trans_Sit_LieSide', 'Trans_Sit_LieBelly',
  'Trans_LieSide_Sit', 'Trans_LieBelly_Sit', 'JumpAir_up_F', 'JumpAir_horiz', 'JumpUp3_end_IP', 'JumpStart_place_IP', 'JumpLand'])];
const DOG_OWN = ['JumpAir_Up_F', 'JumpAir_Horiz', 'JumpAir_low_F', 'JumpStart_F_IP', 'JumpUp_End_IP', 'Jump_Run_IP', 'Hit_F', 'JumpLand_F_IP', 'JumpLand',
  'Bark', 'Digging_loop', 'Lie_Sleep_start', 'Lie_Sleep_loop', 'Lie_Sleep_end'];
const CAT_OWN = ['Lie_side_sleep_start', 'Lie_side_sleep', 'Lie_side_sleep_end', 'SharpenClaws_Horiz', 'JumpAir_low'];
// (the collar, a band kept whole, cannot follow the skin's stretch at both its edges)
const BENT_DRIFT = { collar: 0.35, bandana: 0.2 };
const STILLS = ['Idle_1', 'Idle_2', 'Idle_3', 'Idle_4', 'Idle_5', 'Idle_6', 'Idle_7', 'CrouchIdle_loop_1', 'CrouchIdle_loop_2'];

const readJson = (f) => JSON.parse(fs.readFileSync(f, 'utf8'));
const files = (dir, base = dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
  const p = path.join(dir, e.name);
  return e.isDirectory() ? files(p, base) : [path.relative(base, p)];
});

export function castArtTests(test, family) {
  for (const id of PACK_PETS.filter((x) => x.startsWith(`${family}-`))) {
    const pack = path.join(art, 'packs', id);
    const cat = id.startsWith('cat-');
    test(`${id}: the model, its clips and its paws`, { skip }, async () => {
      const dj = readJson(path.join(pack, 'designs.json'));
      const pet = readJson(path.join(art, 'web', '3d', id, 'pet.json'));
      const m = await loadModel(path.join(pack, dj.model));
      const table = makeClipTable([...m.clips.keys()], { alias: cat ? { ...DOG_ALIAS, ...CAT_ALIAS } : DOG_ALIAS, chain: DOG_CHAIN });
      assert.deepEqual(PAGE_NAMES.filter((n) => !table.has(n)), [], 'page names without a clip');
      assert.deepEqual((cat ? CAT_OWN : DOG_OWN).filter((n) => !m.clips.has(n)), [], 'clips missing by their own names');
      for (const b of ['root', 'Spine_base', 'spine_05', 'neck', 'head', 'mouth', 'eyeL', 'eyeR', 'ear_1L', 'ear_2R', 'tail_01', 'tail_05',
        ...['fL', 'fR', 'bL', 'bR'].flatMap((l) => [`hip_${l}`, `leg_${l}`, `foot_${l}`, `claw_${l}`])]) assert.ok(m.bones.has(b), `bone ${b}`);
      assert.equal(m.bones.get('ear_2L').parent.name, 'ear_1L');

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
      for (const t of [0.2, 1.0]) {
        const { ahead, high } = mouthAhead(m, table.clipOf('Eating'), t);
        assert.ok(Math.abs(ahead - 0.492) < 0.05 && high < 0.13, `eating mouth ${ahead.toFixed(3)} ahead, ${high.toFixed(3)} high`);
      }
    });

    test(`${id}: pet.json, designs.json in the pack's order, accessories and pictures`, { skip }, async () => {
      const dj = readJson(path.join(pack, 'designs.json'));
      const pet = readJson(path.join(art, 'web', '3d', id, 'pet.json'));
      assert.equal(pet.pet, id);
      assert.deepEqual(Object.keys(pet.speed), MOVERS);
      assert.equal(pet.crouchCycle, cat ? 1.208 : 1.375);
      assert.equal(pet.ears.kind, earKind(id));
      assert.equal(pet.wallrunLive, true);
      assert.equal(pet.wallrun.family, cat ? 'cat' : 'dog');
      assert.ok(Math.abs(pet.wallrun.height - 0.49) < 0.02, `height ${pet.wallrun.height}`);
      assert.ok(Math.abs(pet.wallrun.run.speed - pet.speed.Run_F_IP) < 0.05);
      if (id === 'cat-donskoy') assert.deepEqual(pet.plantHind, ['CrouchIdle_loop_1', 'CrouchIdle_loop_2']);

      // slot N is the N-th design in designs.json and in the pack list (make_pack reads .designs)
      assert.equal(dj.pet, id);
      assert.ok(dj.designs.length >= 3);
      const order = fs.readFileSync(path.join(pack, '.designs'), 'utf8').trim().split('\n');
      assert.deepEqual(dj.designs.map((d) => d.id), order);
      assert.equal(dj.default, order[0]);
      const listed = new Set(files(pack));
      for (const d of dj.designs) {
        assert.ok(d.coat.startsWith(`designs/${d.id}/`), `${d.id}'s coat lies in its design's folder`);
        assert.ok(listed.has(d.coat), d.coat);
        const [w, h] = webpSize(fs.readFileSync(path.join(pack, d.coat)));
        assert.ok(w === h && w <= 512, `${d.coat} ${w}x${h}`);
      }
      assert.ok(listed.has(dj.maps.normal));
      assert.deepEqual([...listed].filter((f) => /\.(html|js|mjs|svg)$/.test(f)), [], 'a pack holds no page');

      const m = await loadModel(path.join(pack, dj.model));
      assert.deepEqual(dj.accessories.map((a) => a.id), ['collar', 'bandana']);
      for (const a of dj.accessories) {
        const acc = await loadModel(path.join(pack, a.file));
        const bones = [];
        acc.scene.traverse((o) => {
          if (o.userData.bone) bones.push(o.userData.bone);
          if (o.isSkinnedMesh) bones.push(...o.skeleton.bones.map((b) => b.name));
        });
        assert.ok(bones.length > 0, `${a.id} names its bones`);
        assert.deepEqual(bones.filter((b) => !m.bones.has(b)), [], `${a.id}'s bones are the pet's`);
      }
      assert.deepEqual(webpSize(fs.readFileSync(path.join(art, 'web', `bar-${id}.webp`))), [108, 108]);

      // a pet with fur: the sidecar (built into its page folder) is for this body, its data with the pack
      if (dj.fur) {
        const sc = readJson(path.join(art, 'web', '3d', id, dj.fur));
        const n = m.mesh.geometry.attributes.position.count;
        assert.equal(sc.verts, n, 'the sidecar is for the body as drawn');
        for (const [key, per] of [['len', 4], ['tb', 24], ['w', 4]]) assert.equal(fs.statSync(path.join(pack, sc[key])).size, per * n, key);
        assert.ok(listed.has(sc.uvflow));
        const len = new Float32Array(fs.readFileSync(path.join(pack, sc.len)).buffer.slice(0));
        assert.ok(len.every((x) => Number.isFinite(x) && x >= 0) && len.some((x) => x > 0));
        assert.equal(sc.options.shells, 48);
      }
      if (dj.eyes) assert.ok(listed.has(dj.eyes.mask), 'the eyes\' mask comes with the pack');
    });

    // Head down to eat or drink, sitting and lying, the collar and the bandana keep to the skin
    // (on the neck bone alone a collar sank into the chest on one side and stood off the neck on
    // the other, and the bandana's cloth went into the chest, by up to half their size).
    test(`${id}: the collar and the bandana stay on the skin in bent poses`, { skip }, async () => {
      const dj = readJson(path.join(pack, 'designs.json'));
      for (const a of dj.accessories) {
        const m = await loadModel(path.join(pack, dj.model));
        const table = makeClipTable([...m.clips.keys()], { alias: cat ? { ...DOG_ALIAS, ...CAT_ALIAS } : DOG_ALIAS, chain: DOG_CHAIN });
        const poses = [['Eating', 1], ['Drinking', 1], ['Sit_loop_1', 1], ['Lie_side_loop_1', 2], ['Lie_belly_loop_1', 2]].map(([n, t]) => [table.clipOf(n), t]);
        const drift = accessoryDrift(m, await loadModel(path.join(pack, a.file)), poses);
        drift.forEach((d, k) => assert.ok(d < BENT_DRIFT[a.id], `${a.id} in ${poses[k][0]}: ${d.toFixed(2)} of its size nearer or farther from the skin than at rest`));
      }
    });
  }
}
