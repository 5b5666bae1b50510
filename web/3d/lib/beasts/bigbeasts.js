// The horse's and the lion's own rigs and clips as the quadruped page reads them: their bones' names
// turned into the page's, the page's clip names on their few clips, the lion's tail mesh split into
// tail and tuft, and the moves they refuse. Pure: no page, no three.js.

// Each kind's bone prefix, the leg suffixes after the side letter, and its tail bones.
const RIGS = {
  horse: { prefix: 'bip01_horse_', hand: ['_upperarm', '_forearm', '_hand', '_finger01'], foot: ['_thigh', '_calf', '_foot', '_toe01'],
    tail: ['bip01_horse_tail', 'bip01_horse_tail1', 'bip01_horse_tail2', 'bip01_horse_tail3'] },
  lion: { prefix: 'bip001_', hand: ['_upperarm', '_forearm', '_hand', '_finger0'], foot: ['_thigh', '_calf', '_foot', '_toe0'],
    tail: ['bone003', 'bone004', 'bone005', 'bone006'] },
};

// The model's bone name -> the page's, for a kind.
export function rigTable(kind) {
  const r = RIGS[kind];
  if (!r) return {};
  const t = { [`${r.prefix}head`]: 'head', [`${r.prefix}neck`]: 'neck', [`${r.prefix}pelvis`]: 'Spine_base', [`${r.prefix}spine1`]: 'spine_04' };
  for (const [side, S] of [['l', 'L'], ['r', 'R']]) {
    ['hip_f', 'leg_f', 'foot_f', 'claw_f'].forEach((p, i) => { t[`${r.prefix}${side}${r.hand[i]}`] = `${p}${S}`; });
    ['hip_b', 'leg_b', 'foot_b', 'claw_b'].forEach((p, i) => { t[`${r.prefix}${side}${r.foot[i]}`] = `${p}${S}`; });
  }
  r.tail.forEach((n, i) => { t[n] = `tail_0${i + 1}`; });
  return t;
}

// [model name, page name] pairs for the bones a model has (only where the page's name is free).
export function rigRenames(kind, names) {
  const have = new Set(names);
  return Object.entries(rigTable(kind)).filter(([from, to]) => have.has(from) && !have.has(to));
}

const JUMPS = ['JumpAir_Horiz', 'JumpAir_Up', 'JumpAir_Up_F', 'JumpAir_high_F', 'JumpAir_horiz', 'JumpAir_low_F', 'JumpAir_up',
  'JumpAir_up_F', 'JumpLand', 'JumpLand_F_IP', 'JumpLand_Place', 'JumpRun_IP', 'JumpStart_Down_IP', 'JumpStart_F_IP', 'JumpStart_Place',
  'JumpStart_place_IP', 'JumpUp3_end_IP', 'JumpUp_End_IP', 'Jump_Run_IP', 'Digging_start', 'Digging_loop', 'Digging_end'];
const ATTACKS = ['Attack_F', 'Attack_Crouch_IP', 'Attack_down', 'Attack_J', 'Attack_Bite'];

// Page name -> [the model's clip] from rows of [page names, clip].
const rows = (list) => Object.fromEntries(list.flatMap(([names, clip]) => names.map((n) => [n, [clip]])));

export const HORSE_ALIAS = rows([
  [['Idle_1'], 'Idle1'], [['Idle_2'], 'idle2'], [['Idle_3'], 'Lookaround'], [['Idle_4'], 'Idle4'], [['Idle_5'], 'Stand2'],
  [['Idle_6'], 'Stand7'], [['Idle_7'], 'Stand8'],
  [['Walk_F_IP'], 'Walk1'], [['Walk_L_IP'], 'RunL'], [['Walk_R_IP'], 'RunR'], [['Crouch_F_IP'], 'Walk2'], [['Trot_F_IP'], 'Run1'], [['Run_F_IP'], 'Runfast'],
  [['Sit_start'], 'Stand2'], [['Sit_loop_1'], 'Idle1'], [['Sit_loop_2'], 'Stand7'], [['Sit_loop_3', 'Sit_end'], 'Stand8'],
  [['CrouchIdle_start'], 'Stand7'], [['CrouchIdle_loop_1', 'CrouchIdle_loop_2'], 'Idle1'], [['CrouchIdle_end'], 'Stand8'],
  [['Lie_side_start', 'Lie_belly_start', 'Lie_Sleep_start'], 'Stand2'], [['Lie_side_loop_1', 'Lie_belly_loop_1', 'Lie_Sleep_loop'], 'Idle1'],
  [['Lie_side_end', 'Lie_belly_end', 'Lie_Sleep_end'], 'Stand8'],
  [['Eating', 'Drinking'], 'Eat1'], [['EatDrink_start'], 'Stand7'], [['EatDrink_end'], 'Stand8'],
  [['Bark'], 'Play1'], [['Lick'], 'idle2'], [['Scratching'], 'Idle4'], [['SharpenClaws_Horiz', 'SharpenClaws_Vert'], 'Stand8'],
  [ATTACKS, 'Atk'], [['Hit_F'], 'Injured1'],
  [['Caress_idle', 'Caress_sit', 'Caress_lie'], 'Idle1'], [['Idle_5_loop'], 'Stand2'], [['Walk_R_RM'], 'WalkR'],
  [JUMPS, 'Stand1'],
]);

// The page names the lion's two idles stand for; everything else of sitting, crouching, lying,
// eating, sharpening, caressing, jumping and digging is its plain idle.
const LION_REST = ['Sit_loop_1', 'Sit_loop_3', 'Sit_end', 'CrouchIdle_start', 'CrouchIdle_loop_1', 'CrouchIdle_loop_2', 'CrouchIdle_end',
  'Lie_side_loop_1', 'Lie_side_end', 'Lie_belly_loop_1', 'Lie_belly_end', 'Lie_Sleep_loop', 'Lie_Sleep_end',
  'Eating', 'Drinking', 'EatDrink_start', 'EatDrink_end', 'SharpenClaws_Horiz', 'SharpenClaws_Vert', 'Caress_idle', 'Caress_sit', 'Caress_lie'];
export const LION_ALIAS = rows([
  [['Idle_1', 'Idle_4', 'Idle_6'], 'Idle'], [['Idle_2', 'Idle_3', 'Idle_5', 'Idle_7'], 'Idle_LR'],
  [['Walk_F_IP', 'Crouch_F_IP'], 'Walk'], [['Walk_L_IP'], 'Walk_L'], [['Walk_R_IP', 'Walk_R_RM'], 'Walk_R'], [['Trot_F_IP', 'Run_F_IP'], 'Run'],
  [['Sit_start', 'Sit_loop_2', 'Lie_side_start', 'Lie_belly_start', 'Lie_Sleep_start', 'Lick', 'Scratching', 'Hit_F', 'Idle_5_loop'], 'Idle_LR'],
  [['Bark', ...ATTACKS], 'Roar'],
  [[...LION_REST, ...JUMPS], 'Idle'],
]);

// The lion's Tail mesh: its vertices alternate between tail and tuft in these runs, tail first.
export const TUFT_RUNS = [3175, 6, 18, 65, 10, 937, 58, 18, 60, 15, 10, 8, 24, 3328, 16, 6, 2605];

// Splits a Tail mesh's triangles (a flat index list) into the tail's and the tuft's by the runs: a
// triangle is the tuft's when its first corner is. `fits` says the runs cover the mesh exactly.
export function tuftSplit(vertexCount, index) {
  const total = TUFT_RUNS.reduce((a, b) => a + b, 0);
  const tuft = new Uint8Array(vertexCount);
  let at = 0;
  TUFT_RUNS.forEach((n, k) => { if (k % 2) tuft.fill(1, Math.min(at, vertexCount), Math.min(at + n, vertexCount)); at += n; });
  const tail = [], tufts = [];
  for (let t = 0; t + 2 < index.length; t += 3) (tuft[index[t]] ? tufts : tail).push(index[t], index[t + 1], index[t + 2]);
  return { tail, tuft: tufts, fits: total === vertexCount };
}

// Whether a word is one the horse or the lion does not do (sitting, climbing, jumping, sleeping,
// lying down), to be answered with its dead end; a climb on the floor goes to the wall run when it
// is live; quiet, a lock and the air leave every word to the page's usual handler.
export function notTheirMove({ word, args = [] }, { quiet = false, locked = false, air = false, wallrunLive = false, onFloor = false } = {}) {
  if (quiet || locked || air) return false;
  if (word === 'climb' && wallrunLive && onFloor) return false;
  if (['sit', 'climb', 'jump', 'leap', 'sleep'].includes(word)) return true;
  return word === 'clip' && /sleep|lie|lying|die/i.test(args.join(' '));
}

export const notMoveLine = (kind, c) => `command: ${c}: not a ${kind} move`;

// A hoop order the horse or the lion refuses at once: {post, log}; null for any other order.
export function hoopRefusal(kind, order) {
  if (!order || order.op !== 'hoop' || !Number.isInteger(order.id) || order.id < 1) return null;
  return { post: ['hoop', [order.id, 'refused']], log: `hoop: refused, the ${kind} stays out of the hoop` };
}
