// Changes a pet's pet.json makes to its clips once at load: a calmer own turn, a jaw held shut.
import * as THREE from '../three.module.js';

const byTail = (clips, name) => [...clips.values()].find((c) => c.name.split('|').pop() === name) || null;
const share = (v) => (typeof v === 'number' && v >= 0 && v <= 1 ? v : null);

// The pet's own turn clips, each drawn toward the first frame of a calm clip.
export function calmTurns(clips, pet) {
  const t = pet.turn || {};
  const calm = t.calm;
  const to = calm && byTail(clips, calm.to);
  if (!to || !t.clips) return;
  const first = new Map(to.tracks.map((tr) => [tr.name, tr.values.slice(0, tr.getValueSize())]));
  for (const side of ['L', 'R']) {
    const c = byTail(clips, t.clips[side]);
    if (!c) continue;
    const copy = c.clone();
    for (const tr of copy.tracks) {
      const goal = first.get(tr.name);
      if (!goal) continue;
      const bone = tr.name.split('.')[0];
      const k = share(calm.bones && calm.bones[bone]) ?? share(calm.by) ?? 0;
      const n = tr.getValueSize();
      const v = tr.values;
      for (let i = 0; i < v.length; i += n) {
        if (n === 4) {
          const q = new THREE.Quaternion().fromArray(v, i).slerp(new THREE.Quaternion().fromArray(goal), k);
          q.toArray(v, i);
        } else for (let j = 0; j < n; j++) v[i + j] += (goal[j] - v[i + j]) * k;
      }
    }
    clips.set(c.name, copy);
  }
}

// A jaw held shut: the bone's rotation in every clip but the open ones is the shut clip's first key.
export function holdJaw(clips, pet) {
  const m = pet.mouth;
  const shut = m && byTail(clips, m.shut);
  const track = shut && shut.tracks.find((tr) => tr.name === `${m.bone}.quaternion`);
  if (!track) return;
  const q = track.values.slice(0, 4);
  const open = new Set(Array.isArray(m.open) ? m.open : []);
  for (const c of clips.values()) {
    if (open.has(c.name.split('|').pop())) continue;
    for (const tr of c.tracks) {
      if (tr.name !== `${m.bone}.quaternion`) continue;
      for (let i = 0; i < tr.values.length; i += 4) tr.values.set(q, i);
    }
  }
}

// A clip made of another's end: `source` from `at` seconds on, as `name` (each track's value at `at`
// its first key at time 0, the later keys moved back by `at`). The lion's catch over a window top is
// its landing's end. Answers the new clip, or null when there is no source or nothing after `at`.
export function clipFrom(clips, source, name, at) {
  const c = byTail(clips, source);
  if (!c || !(at >= 0) || at >= c.duration) return null;
  const tracks = c.tracks.map((tr) => {
    const n = tr.getValueSize();
    const first = tr.createInterpolant().evaluate(at).slice(0, n);
    const times = [0], values = [...first];
    tr.times.forEach((t, i) => {
      if (t <= at) return;
      times.push(t - at);
      for (let j = 0; j < n; j++) values.push(tr.values[i * n + j]);
    });
    return new tr.constructor(tr.name, times, values, tr.getInterpolation());
  });
  const out = new THREE.AnimationClip(name, c.duration - at, tracks);
  clips.set(name, out);
  return out;
}
