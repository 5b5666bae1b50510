// Clips: the page asks for clips by its own names; the table finds the model's clip behind each,
// one action per model clip, and `play` fades between them on the page's own clock.
import * as THREE from '../three.module.js';
import * as C from '../core/petcore.js';
import { calmTurns, holdJaw } from './clipfix.js';

export function installClips(P, gltf) {
  const { V, pet, S, model, holder } = P;
  const mixer = new THREE.AnimationMixer(model);
  const clips = new Map();
  for (const c of gltf.animations) {
    if (C.dropsEarTracks(c.name)) c.tracks = c.tracks.filter((t) => !C.EAR_TRACK_BONES.includes(t.name.split('.')[0]));
    clips.set(c.name, c);
  }
  if (!V.exactClips) { calmTurns(clips, pet); holdJaw(clips, pet); }
  if (V.makeClips) V.makeClips(clips);
  const table = C.makeClipTable([...clips.keys()], V.exactClips ? {} : { alias: V.alias, chain: V.chain, turn: pet.turn && pet.turn.clips });
  const actions = new Map();
  const clipAction = (name) => {
    const c = table.clipOf(name);
    if (!c) return null;
    if (!actions.has(c)) {
      const a = mixer.clipAction(clips.get(c));
      const loop = V.looping.some((n) => table.clipOf(n) === c);
      a.setLoop(loop ? THREE.LoopRepeat : THREE.LoopOnce, Infinity);
      a.clampWhenFinished = true;
      a.userData = { loop, names: new Set() };
      actions.set(c, a);
    }
    const a = actions.get(c);
    a.userData.names.add(name);
    return a;
  };
  const poseAt = (name, t) => {
    const a = clipAction(name);
    mixer.stopAllAction();
    if (!a) return;
    a.reset(); a.setEffectiveWeight(1); a.play(); a.time = t; mixer.update(0);
    holder.updateMatrixWorld(true);
  };

  const moverLast = new Map();   // action -> page name that last played it
  const weightOf = (a) => (a && a.isScheduled() ? a.getEffectiveWeight() : 0);
  function play(name, fade = 0.3, ts = 1) {
    const climb = P.climb;
    if (climb && !climb.guard(name)) return 0.3;
    const a = clipAction(name);
    if (!a) { P.log(`missing clip ${name}`); return 0.5; }
    const len = a.getClip().duration;
    if (S.cur === a && a.isScheduled() && !a.userData.fadeOut && (a.userData.loop || V.looping.includes(name))) {
      a.setEffectiveTimeScale(ts);
      if (S.curName === name) return len;
      // another page name holds the same clip: the asked one takes it over where it runs, and one
      // held on its last frame starts its loop
      const held = !a.userData.loop && a.paused && a.time >= len - 1e-3;
      if (!a.userData.loop) { a.setLoop(THREE.LoopRepeat, Infinity); a.userData.loop = true; }
      if (held) { a.reset(); a.play(); }
      return took(a, name, len);
    }
    let other = false;
    for (const b of actions.values()) {
      if (b === a) continue;
      const w = weightOf(b);
      if (w <= 0) continue;
      other = true;
      if (w < 0.002 || fade === 0) b.stop();
      else { b.userData.fadeFrom = w; b.userData.fadeT = 0; b.userData.fadeLen = fade; b.userData.fadeOut = true; }
    }
    const w0 = weightOf(a);
    const keepTime = a.userData.loop && a.userData.fadeOut && w0 > 0;
    a.userData.fadeOut = false;
    if (!keepTime) { a.reset(); }
    a.enabled = true;
    a.setEffectiveTimeScale(ts);
    a.play();
    if (other && fade > 0) { a.userData.fadeIn = { from: keepTime ? w0 : 0, t: 0, len: fade }; a.setEffectiveWeight(keepTime ? w0 : 0); }
    else { a.userData.fadeIn = null; a.setEffectiveWeight(1); }
    return took(a, name, len);
  }
  // The asked name is the playing clip now.
  function took(a, name, len) {
    const climb = P.climb;
    S.cur = a;
    S.curName = name;
    S.curAt = S.clock;
    if (C.MOVERS.includes(name)) moverLast.set(a, name);
    P.log(`clip ${name}  [${P.tasks.label}] climb ${climb ? climb.state : 'none'} pose ${S.pose} at ${Math.round(S.pos.x)},${Math.round(S.pos.y)}`);
    return len;
  }
  // Fades run on our own clock so a fade never restarts from full weight.
  function fades(dt) {
    for (const a of actions.values()) {
      const u = a.userData;
      if (u.fadeOut) {
        u.fadeT += dt;
        const w = u.fadeFrom * (1 - Math.min(1, u.fadeT / u.fadeLen));
        if (w <= 0.002) { a.stop(); u.fadeOut = false; } else a.setEffectiveWeight(w);
      } else if (u.fadeIn) {
        u.fadeIn.t += dt;
        const k = Math.min(1, u.fadeIn.t / u.fadeIn.len);
        a.setEffectiveWeight(u.fadeIn.from + (1 - u.fadeIn.from) * k);
        if (k >= 1) u.fadeIn = null;
      }
    }
  }
  const clipWeight = (name) => weightOf(clipAction(name));
  const playingName = () => S.curName || '';
  const moverPlaying = () => C.MOVERS.some((n) => clipWeight(n) > 0.05);
  // The ground speed of the movers playing, in points a second: each clip once, at the speed of the
  // move that last played it.
  function gaitPace() {
    let pace = 0;
    const seen = new Set();
    for (const n of C.MOVERS) {
      const a = clipAction(n);
      if (!a || seen.has(a)) continue;
      seen.add(a);
      const w = weightOf(a);
      if (w > 0) pace += (P.SPEED[moverLast.get(a) || n] || 0) * w * Math.abs(a.getEffectiveTimeScale());
    }
    return pace * P.U;
  }
  // The weight of the clip behind a name, counting only an action that already exists.
  const heldWeight = (name) => {
    const c = table.clipOf(name);
    return c && actions.has(c) ? weightOf(actions.get(c)) : 0;
  };
  // The greatest weight among the actions some page name of which passes the test, and their
  // summed weight (at most 1: a fade between two such clips keeps it whole). Asked every frame, so
  // no arrays are made for it.
  const passes = (a, test) => { for (const n of a.userData.names) if (test(n)) return true; return false; };
  const namedWeight = (test) => {
    let most = 0;
    for (const a of actions.values()) if (passes(a, test)) most = Math.max(most, weightOf(a));
    return most;
  };
  const namedSum = (test) => {
    let sum = 0;
    for (const a of actions.values()) if (passes(a, test)) sum += weightOf(a);
    return Math.min(1, sum);
  };
  Object.assign(P, { mixer, table, clipAction, poseAt, play, fades, weightOf, clipWeight, playingName, moverPlaying,
    gaitPace, heldWeight, namedWeight, namedSum });
}
