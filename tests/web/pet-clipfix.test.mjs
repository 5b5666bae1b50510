// pet.json's changes to the clips: the calmed own turn and the jaw held shut.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';

const lib = (f) => import(path.join(assetRoot, '3d/lib', f));

test('a calmed turn is drawn toward the calm clip\'s first frame, per bone or by the default share', async () => {
  const THREE = await lib('three.module.js');
  const { calmTurns } = await lib('pet/clipfix.js');
  const q = (a) => new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(1, 0, 0), a).toArray();
  const clip = (name, tracks) => new THREE.AnimationClip(name, 1, tracks);
  const turn = clip('Arm|TurnL', [new THREE.QuaternionKeyframeTrack('neck.quaternion', [0, 1], [...q(1), ...q(1)]),
    new THREE.VectorKeyframeTrack('root.position', [0, 1], [0, 0, 0, 10, 0, 0])]);
  const calm = clip('Idle_1', [new THREE.QuaternionKeyframeTrack('neck.quaternion', [0, 1], [...q(0), ...q(0.5)]),
    new THREE.VectorKeyframeTrack('root.position', [0, 1], [2, 0, 0, 2, 0, 0])]);
  const clips = new Map([[turn.name, turn], [calm.name, calm]]);
  calmTurns(clips, { turn: { clips: { L: 'TurnL' }, calm: { to: 'Idle_1', by: 0.5, bones: { neck: 0.25, root: 7 } } } });
  const out = clips.get('Arm|TurnL');
  assert.notEqual(out, turn, 'a calmed copy');
  const neck = new THREE.Quaternion().fromArray(out.tracks[0].values, 0);
  assert.ok(Math.abs(2 * Math.acos(neck.w) - 0.75) < 1e-6, 'a quarter of the way to the calm pose');
  assert.deepEqual([...out.tracks[1].values].map((v) => +v.toFixed(6)), [1, 0, 0, 6, 0, 0], 'an out-of-range share falls back to by');
  assert.equal(turn.tracks[1].values[3], 10, "the model's own clip is left alone");
});

test('a jaw is held shut in every clip but the open ones', async () => {
  const THREE = await lib('three.module.js');
  const { holdJaw } = await lib('pet/clipfix.js');
  const track = (vals) => new THREE.QuaternionKeyframeTrack('jaw.quaternion', [0, 1], vals);
  const shut = new THREE.AnimationClip('Shut', 1, [track([0, 0, 0.1, 0.995, 0, 0, 0.3, 0.954])]);
  const eat = new THREE.AnimationClip('Eating', 1, [track([0, 0, 0.5, 0.866, 0, 0, 0.6, 0.8])]);
  const walk = new THREE.AnimationClip('Walk_F_IP', 1, [track([0, 0, 0.5, 0.866, 0, 0, 0.6, 0.8])]);
  const clips = new Map([['Shut', shut], ['Eating', eat], ['Walk_F_IP', walk]]);
  holdJaw(clips, { mouth: { bone: 'jaw', shut: 'Shut', open: ['Eating'] } });
  assert.deepEqual([...walk.tracks[0].values].map((v) => +v.toFixed(3)), [0, 0, 0.1, 0.995, 0, 0, 0.1, 0.995]);
  assert.deepEqual([...shut.tracks[0].values].map((v) => +v.toFixed(3)), [0, 0, 0.1, 0.995, 0, 0, 0.1, 0.995]);
  assert.equal(+eat.tracks[0].values[2].toFixed(3), 0.5);
});

test('a clip made of another\'s end starts from the value at the cut and keeps the later keys', async () => {
  const THREE = await lib('three.module.js');
  const { clipFrom } = await lib('pet/clipfix.js');
  const q = (a) => new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 1, 0), a).toArray();
  const landing = new THREE.AnimationClip('Armature|Landing', 1.5, [
    new THREE.VectorKeyframeTrack('root.position', [0, 0.5, 1, 1.5], [0, 0, 0, 0, 10, 0, 0, 20, 0, 0, 0, 0]),
    new THREE.QuaternionKeyframeTrack('head.quaternion', [0, 1.5], [...q(0), ...q(1.5)]),
  ]);
  const clips = new Map([[landing.name, landing]]);
  const over = clipFrom(clips, 'Landing', 'Landing_Over', 0.95);
  assert.equal(clips.get('Landing_Over'), over);
  assert.ok(Math.abs(over.duration - 0.55) < 1e-6);
  const pos = over.tracks[0];
  assert.deepEqual([...pos.times].map((t) => +t.toFixed(4)), [0, 0.05, 0.55]);
  assert.deepEqual([...pos.values].map((v) => +v.toFixed(4)), [0, 19, 0, 0, 20, 0, 0, 0, 0]);
  // a rotation cut between its keys is the turn so far
  const head = new THREE.Quaternion().fromArray(over.tracks[1].values, 0);
  assert.ok(Math.abs(2 * Math.acos(head.w) - 0.95) < 1e-4);
  assert.equal(landing.tracks[0].times.length, 4, 'the source is left as it is');
  assert.equal(clipFrom(clips, 'Landing', 'X', 2), null);
  assert.equal(clipFrom(clips, 'Roar', 'X', 0.5), null);
});
