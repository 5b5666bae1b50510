// The horse's and the lion's rigs and clips as the page reads them: the bone renames, the clip
// tables, the lion's tail and tuft runs, the moves they refuse and the hoop they stay out of.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';

const file = path.join(assetRoot, '3d/lib/beasts/bigbeasts.js');
const skip = fs.existsSync(file) ? false : 'no staged pages (run scripts/build)';
const lib = () => import(file);
const core = () => import(path.join(assetRoot, '3d/lib/core/petcore.js'));

// the bones the quadruped page binds its layers, reaches and tail to
const PAGE_BONES = ['head', 'neck', 'Spine_base', 'spine_04', 'tail_01', 'tail_02', 'tail_03', 'tail_04',
  ...['fL', 'fR', 'bL', 'bR'].flatMap((l) => ['hip_', 'leg_', 'foot_', 'claw_'].map((p) => `${p}${l}`))];

test('each rig\'s bones take the page\'s names, the lion\'s tail bones without its prefix', { skip }, async () => {
  const { rigTable, rigRenames } = await lib();
  for (const kind of ['horse', 'lion']) assert.deepEqual(Object.values(rigTable(kind)).sort(), [...PAGE_BONES].sort(), kind);
  const rows = [
    ['horse', 'bip01_horse_pelvis', 'Spine_base'], ['horse', 'bip01_horse_spine1', 'spine_04'], ['horse', 'bip01_horse_l_upperarm', 'hip_fL'],
    ['horse', 'bip01_horse_r_finger01', 'claw_fR'], ['horse', 'bip01_horse_l_calf', 'leg_bL'], ['horse', 'bip01_horse_r_toe01', 'claw_bR'],
    ['horse', 'bip01_horse_tail', 'tail_01'], ['horse', 'bip01_horse_tail3', 'tail_04'],
    ['lion', 'bip001_head', 'head'], ['lion', 'bip001_r_forearm', 'leg_fR'], ['lion', 'bip001_l_finger0', 'claw_fL'],
    ['lion', 'bip001_l_foot', 'foot_bL'], ['lion', 'bip001_r_toe0', 'claw_bR'], ['lion', 'bone003', 'tail_01'], ['lion', 'bone006', 'tail_04'],
  ];
  for (const [kind, from, to] of rows) assert.equal(rigTable(kind)[from], to, `${kind} ${from}`);
  // the lion's jaw and the horse's upper neck keep their names; a page name already taken stays
  assert.equal(rigTable('lion').bone001, undefined);
  assert.deepEqual(rigRenames('lion', ['bip001_head', 'bone001', 'bone003', 'tail_01', 'bip001_neck1']), [['bip001_head', 'head']]);
  assert.deepEqual(rigRenames('cat', ['bip001_head']), []);
});

test('every name the page plays finds the horse\'s and the lion\'s own clip', { skip }, async () => {
  const { HORSE_ALIAS, LION_ALIAS } = await lib();
  const { makeClipTable, LOOPING, DOG_CHAIN } = await core();
  const names = [...new Set([...LOOPING, 'Idle_2', 'Idle_3', 'Idle_4', 'Idle_5', 'Idle_6', 'Idle_7', 'Sit_start', 'Sit_loop_2', 'Sit_loop_3',
    'Sit_end', 'Lie_side_start', 'Lie_side_end', 'Lie_belly_start', 'Lie_belly_end', 'Lie_Sleep_start', 'Lie_Sleep_end', 'CrouchIdle_start',
    'CrouchIdle_end', 'EatDrink_start', 'EatDrink_end', 'Bark', 'Lick', 'Scratching', 'SharpenClaws_Horiz', 'SharpenClaws_Vert', 'Attack_F',
    'Attack_Crouch_IP', 'Attack_down', 'Attack_J', 'Attack_Bite', 'Hit_F', 'Idle_5_loop', 'Walk_R_RM', 'JumpAir_up_F', 'JumpAir_horiz',
    'JumpUp3_end_IP', 'JumpStart_place_IP', 'JumpLand', 'JumpStart_F_IP', 'Jump_Run_IP', 'JumpLand_F_IP', 'Digging_start', 'Digging_end'])];
  const horse = makeClipTable(['Idle1', 'idle2', 'Lookaround', 'Idle4', 'Stand1', 'Stand2', 'Stand7', 'Stand8', 'Walk1', 'Walk2', 'WalkR',
    'RunL', 'RunR', 'Run1', 'Runfast', 'Eat1', 'Play1', 'Atk', 'Injured1'], { alias: HORSE_ALIAS, chain: DOG_CHAIN });
  const lion = makeClipTable(['Idle', 'Idle_LR', 'Walk', 'Walk_L', 'Walk_R', 'Run', 'Roar', 'Run_L', 'Run_R', 'Landing'], { alias: LION_ALIAS, chain: DOG_CHAIN });
  for (const [kind, table] of [['horse', horse], ['lion', lion]]) assert.deepEqual(names.filter((n) => !table.clipOf(n)), [], kind);
  const rows = [
    [horse, 'Walk_L_IP', 'RunL'], [horse, 'Sit_loop_1', 'Idle1'], [horse, 'Hit_F', 'Injured1'], [horse, 'Attack_J', 'Atk'],
    [horse, 'JumpLand', 'Stand1'], [horse, 'Digging_loop', 'Stand1'], [horse, 'Walk_R_RM', 'WalkR'], [horse, 'Eating', 'Eat1'],
    [lion, 'Bark', 'Roar'], [lion, 'Attack_down', 'Roar'], [lion, 'Sit_start', 'Idle_LR'], [lion, 'Sit_loop_1', 'Idle'],
    [lion, 'Idle_5_loop', 'Idle_LR'], [lion, 'Run_F_IP', 'Run'], [lion, 'Crouch_F_IP', 'Walk'], [lion, 'JumpAir_up', 'Idle'], [lion, 'Eating', 'Idle'],
  ];
  for (const [table, name, clip] of rows) assert.equal(table.clipOf(name), clip, name);
});

test('the lion\'s Tail mesh splits into tail and tuft by its runs, by each triangle\'s first corner', { skip }, async () => {
  const { TUFT_RUNS, tuftSplit } = await lib();
  assert.equal(TUFT_RUNS.reduce((a, b) => a + b, 0), 10359);
  // triangles starting on each side of the first three run ends, and one starting on the last vertex
  const index = [3174, 0, 1, 3175, 0, 1, 3180, 3181, 3182, 3181, 3180, 3179, 3199, 0, 1, 3263, 3264, 3265, 10358, 0, 1];
  const s = tuftSplit(10359, index);
  assert.equal(s.fits, true);
  assert.deepEqual(s.tail, [3174, 0, 1, 3181, 3180, 3179, 10358, 0, 1]);
  assert.deepEqual(s.tuft, [3175, 0, 1, 3180, 3181, 3182, 3199, 0, 1, 3263, 3264, 3265]);
  assert.equal(tuftSplit(10000, []).fits, false);
});

test('the horse and the lion refuse the moves that are not theirs unless quiet, locked or in the air', { skip }, async () => {
  const { notTheirMove, notMoveLine } = await lib();
  const floor = { wallrunLive: true, onFloor: true };
  const rows = [
    [['sit'], {}, true], [['sleep', '30'], {}, true], [['jump'], {}, true], [['leap'], {}, true],
    [['climb'], {}, true], [['climb'], floor, false], [['climb'], { wallrunLive: true, onFloor: false }, true], [['climb'], { onFloor: true }, true],
    [['clip', 'Lie_side_loop_1'], {}, true], [['clip', 'SLEEPY'], {}, true], [['clip', 'Lying'], {}, true], [['clip', 'Die'], {}, true],
    [['clip', 'Walk_F_IP'], {}, false], [['walk'], {}, false], [['feed'], {}, false],
    [['sit'], { quiet: true }, false], [['sit'], { locked: true }, false], [['sleep'], { air: true }, false],
  ];
  for (const [[word, ...args], s, want] of rows) assert.equal(notTheirMove({ word, args }, s), want, `${word} ${args.join(' ')} ${JSON.stringify(s)}`);
  assert.equal(notMoveLine('horse', 'sit 20'), 'command: sit 20: not a horse move');
});

test('a hoop order is refused at once with the pet\'s own line; any other order is left to the hoop', { skip }, async () => {
  const { hoopRefusal } = await lib();
  assert.deepEqual(hoopRefusal('lion', { op: 'hoop', id: 3 }), { post: ['hoop', [3, 'refused']], log: 'hoop: refused, the lion stays out of the hoop' });
  assert.equal(hoopRefusal('horse', { op: 'hoop', id: 1 }).log, 'hoop: refused, the horse stays out of the hoop');
  for (const o of [{ op: 'hoop', id: 0 }, { op: 'hoop', id: 1.5 }, { op: 'hoop', id: '2' }, { op: 'layout', id: 2 }, null]) assert.equal(hoopRefusal('lion', o), null, JSON.stringify(o));
});
