// Clips several page names share: a looping name asked while another name holds the clip takes it
// over where it runs (with its log line), the same name asked again changes nothing, and a name of
// another clip fades over as usual.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';
import { LOOPING } from '../../web/3d/lib/core/petcore.js';

// the staged copies, which find three.js beside them
const lib = (f) => import(path.join(assetRoot, '3d/lib', f));
const THREE = await lib('three.module.js');
const { installClips } = await lib('pet/petclips.js');

function page() {
  const model = new THREE.Object3D();
  const bone = new THREE.Bone();
  bone.name = 'b';
  model.add(bone);
  const track = (len) => new THREE.VectorKeyframeTrack('b.position', [0, len], [0, 0, 0, 1, 0, 0]);
  const animations = [new THREE.AnimationClip('Idle', 2, [track(2)]), new THREE.AnimationClip('Roar', 1, [track(1)])];
  const logs = [];
  const P = {
    V: { alias: { Idle_1: ['Idle'], Idle_4: ['Idle'], Sit_loop_1: ['Idle'], Bark: ['Roar'], Attack_F: ['Roar'] }, chain: {}, looping: LOOPING },
    pet: {}, S: { clock: 0, pos: { x: 0, y: 0 }, pose: 'stand' }, model, holder: model, tasks: { label: 'life' }, log: (l) => logs.push(l),
  };
  installClips(P, { animations });
  const step = (dt) => { P.S.clock += dt; P.fades(dt); P.mixer.update(dt); };
  return { P, logs, step, clipLines: () => logs.filter((l) => l.startsWith('clip ')).map((l) => l.split(' ')[1]) };
}

test('a looping name on a clip another name holds takes it over where it runs', () => {
  const { P, step, clipLines } = page();
  P.play('Idle_1', 0);
  step(0.7);
  const a = P.S.cur;
  for (const name of ['Sit_loop_1', 'Sit_loop_1', 'Idle_4']) P.play(name, 0.3);
  assert.equal(P.S.cur, a, 'the same action');
  assert.ok(Math.abs(a.time - 0.7) < 1e-9, `goes on where it is (${a.time})`);
  assert.equal(a.getEffectiveWeight(), 1, 'no fade from itself');
  assert.equal(P.playingName(), 'Idle_4');
  // each new name its line, the same name asked twice one
  assert.deepEqual(clipLines(), ['Idle_1', 'Sit_loop_1', 'Idle_4']);
});

test('a one-shot name of a shared clip still starts it over, and another clip fades over', () => {
  const { P, step, clipLines } = page();
  P.play('Bark', 0);
  step(1.5);
  const roar = P.S.cur;
  assert.ok(roar.paused, 'the one-shot is held on its last frame');
  P.play('Attack_F', 0);
  assert.equal(roar.time, 0, 'started over');
  step(0.2);
  P.play('Idle_1', 0.3);
  assert.notEqual(P.S.cur, roar);
  assert.ok(roar.userData.fadeOut, 'the roar fades out');
  assert.deepEqual(clipLines(), ['Bark', 'Attack_F', 'Idle_1']);
});
