// Generated models as the pages read them, in node: three.js's glTF loader over the file, clips
// posed by a mixer, and the measures the art checks make (paw slide, loop seams, the level turn).
import fs from 'node:fs';
import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';

export const LIFE_YAW = Math.PI / 2 - 0.35;
export const TILT = (8 * Math.PI) / 180;
export const PAWS = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'];

export const loadModel = (file) => parseModel(fs.readFileSync(file));

// A model from its bytes (a glb made in the test, as the fixture pets are).
export async function parseModel(buf) {
  const loader = new GLTFLoader();
  // node has no image decoder: pictures are checked as files, the model's own stay unread
  loader.register(() => ({ name: 'no-images', loadTexture: () => Promise.resolve(new THREE.Texture()) }));
  const gltf = await new Promise((res, rej) => loader.parse(buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength), '', res, rej));
  const bones = new Map();
  let mesh;
  gltf.scene.traverse((o) => { if (o.isBone) bones.set(o.name, o); if (o.isSkinnedMesh) mesh = o; });
  const clips = new Map(gltf.animations.map((c) => [c.name, c]));
  return { gltf, scene: gltf.scene, bones, mesh, clips, mixer: new THREE.AnimationMixer(gltf.scene) };
}

export function poseClip(m, name, t) {
  m.mixer.stopAllAction();
  const a = m.mixer.clipAction(m.clips.get(name));
  a.reset().play();
  a.time = t;
  m.mixer.update(0);
  m.scene.updateMatrixWorld(true);
}

// Tracks of the named clips whose last key differs from the first.
export function seams(m, names) {
  const out = [];
  for (const name of names) {
    for (const tr of m.clips.get(name).tracks) {
      const n = tr.getValueSize(), v = tr.values, last = v.length - n;
      let gap = 0;
      if (n === 4) gap = 1 - Math.abs(v[0] * v[last] + v[1] * v[last + 1] + v[2] * v[last + 2] + v[3] * v[last + 3]);
      else for (let k = 0; k < n; k++) gap = Math.max(gap, Math.abs(v[k] - v[last + k]));
      if (gap > 1e-4) out.push(`${name} ${tr.name}`);
    }
  }
  return out;
}

// The paws over a clip at 241 even times, and whether each is planted at each: within 0.003
// units of its own lowest (as the art generator reads its footfalls).
export function pawTrack(m, name, steps = 240) {
  const clip = m.clips.get(name);
  const paws = PAWS.map((n) => m.bones.get(n));
  const track = [];
  for (let s = 0; s <= steps; s++) {
    const t = (s / steps) * clip.duration;
    poseClip(m, name, t);
    track.push({ t, p: paws.map((b) => b.getWorldPosition(new THREE.Vector3())) });
  }
  const lows = paws.map((_, j) => Math.min(...track.map((s) => s.p[j].y)));
  for (const s of track) s.down = s.p.map((p, j) => p.y - lows[j] < 0.003);
  return track;
}

// The worst ground slide of a planted paw in a mover, as a share of its stride (speed x cycle),
// and the share of the time the paws are down.
export function slideShare(m, name, speed) {
  const clip = m.clips.get(name);
  const track = pawTrack(m, name);
  let worst = 0;
  let planted = 0;
  PAWS.forEach((_, j) => {
    let start = null;
    for (const s of track) {
      const g = new THREE.Vector2(s.p[j].x, s.p[j].z + speed * s.t);
      if (s.down[j]) {
        planted++;
        if (!start) start = g;
        worst = Math.max(worst, g.distanceTo(start));
      } else start = null;
    }
  });
  return { share: worst / (speed * clip.duration), planted: planted / (4 * track.length) };
}

// The level turn as the pet page measures it: the lowest vertices of the front and of the hind
// paws, seen turned by the three-quarter yaw and the tilt. Answers the standing turn and the
// still poses that stray from it.
export function levelCheck(m, stand, names) {
  const holder = new THREE.Group();
  holder.add(m.scene);
  const v = new THREE.Vector3();
  const world = (i) => m.mesh.getVertexPosition(i, v).applyMatrix4(m.mesh.matrixWorld).clone();
  poseClip(m, stand, 0);
  holder.updateMatrixWorld(true);
  const count = m.mesh.geometry.attributes.position.count;
  const ys = Array.from({ length: count }, (_, i) => world(i).y);
  const lo = Math.min(...ys), hi = Math.max(...ys);
  const kept = ys.map((y, i) => [y, i]).filter(([y]) => y <= lo + 0.35 * (hi - lo)).map(([, i]) => i);
  const lv = (yaw) => {
    holder.quaternion.setFromEuler(new THREE.Euler(TILT, yaw, 0, 'XYZ'));
    holder.updateMatrixWorld(true);
    const cx = (ns) => ns.reduce((a, n) => a + m.bones.get(n).getWorldPosition(new THREE.Vector3()).x, 0) / ns.length;
    const fx = cx(['claw_fL', 'claw_fR']), hx = cx(['claw_bL', 'claw_bR']);
    let front = null, hind = null;
    for (const i of kept) {
      const p = world(i);
      if (Math.abs(p.x - fx) < Math.abs(p.x - hx)) { if (!front || p.y < front.y) front = p; } else if (!hind || p.y < hind.y) hind = p;
    }
    const dx = hind.x - front.x;
    return Math.abs(dx) < 1e-6 ? 0 : -Math.atan((hind.y - front.y) / dx);
  };
  const measure = () => [lv(LIFE_YAW), lv(-LIFE_YAW)];
  holder.quaternion.identity();
  const level = measure();
  const bad = [];
  for (const name of names) {
    const d = m.clips.get(name).duration;
    const samples = [0.25, 0.5, 0.75].map((f) => { holder.quaternion.identity(); poseClip(m, name, f * d); return measure(); });
    const spread = Math.max(...[0, 1].map((k) => Math.max(...samples.map((s) => s[k])) - Math.min(...samples.map((s) => s[k]))));
    const mean = [0, 1].map((k) => samples.reduce((a, s) => a + s[k], 0) / 3);
    if (!(spread < 0.025 && Math.abs(mean[0] - level[0]) < 0.07 && Math.abs(mean[1] - level[1]) < 0.07)) {
      bad.push(`${name} spread ${spread.toFixed(3)} mean ${mean.map((x) => x.toFixed(3))}`);
    }
  }
  holder.remove(m.scene);
  m.scene.updateMatrixWorld(true);
  return { level, bad };
}

// The mouth's place ahead of the model's centre (the page centres the model on its box as loaded).
export function mouthAhead(m, clip, t) {
  const box = new THREE.Box3();
  const v = new THREE.Vector3();
  const pos = m.mesh.geometry.attributes.position;
  for (let i = 0; i < pos.count; i++) box.expandByPoint(v.fromBufferAttribute(pos, i));
  const centre = box.getCenter(new THREE.Vector3());
  poseClip(m, clip, t);
  const mouth = m.bones.get('mouth').getWorldPosition(new THREE.Vector3());
  return { ahead: mouth.z - centre.z, high: mouth.y };
}

export function webpSize(buf) {
  if (buf.toString('ascii', 0, 4) !== 'RIFF' || buf.toString('ascii', 8, 12) !== 'WEBP') throw new Error('not a WebP');
  const kind = buf.toString('ascii', 12, 16);
  if (kind === 'VP8X') return [1 + buf.readUIntLE(24, 3), 1 + buf.readUIntLE(27, 3)];
  if (kind === 'VP8L') { const b = buf.readUInt32LE(21); return [1 + (b & 0x3fff), 1 + ((b >> 14) & 0x3fff)]; }
  return [buf.readUInt16LE(26) & 0x3fff, buf.readUInt16LE(28) & 0x3fff];
}

// How far an accessory (its file's model) comes off the skin at each [clip, t]: bound to the pet's
// bones as the page binds it, each of its vertices' distance to the nearest body vertex, less that
// distance at rest; the largest change, as a share of the accessory's size (its vertices' mean
// distance from their middle at rest). m: a model as loaded, not yet posed.
export function accessoryDrift(m, acc, poses) {
  const parts = [];
  acc.scene.traverse((o) => { if (o.isMesh) parts.push(o); });
  for (const o of parts) {
    if (o.isSkinnedMesh) {
      o.removeFromParent();
      o.bind(new THREE.Skeleton(o.skeleton.bones.map((b) => m.bones.get(b.name)), o.skeleton.boneInverses), new THREE.Matrix4());
      m.scene.add(o);
    } else {
      let top = o;
      while (top.parent && !(top.userData && typeof top.userData.bone === 'string')) top = top.parent;
      m.bones.get(top.userData.bone).add(top);
    }
  }
  const at = (mesh, i) => mesh.getVertexPosition(i, new THREE.Vector3()).applyMatrix4(mesh.matrixWorld);
  const body = m.mesh.geometry.attributes.position.count;
  // each accessory vertex's distance to the nearest body vertex as posed now
  const gaps = () => {
    m.scene.updateMatrixWorld(true);
    const b = Array.from({ length: body }, (_, i) => at(m.mesh, i));
    const a = parts.flatMap((o) => Array.from({ length: o.geometry.attributes.position.count }, (_, i) => at(o, i)));
    return { a, d: a.map((p) => Math.sqrt(b.reduce((best, q) => Math.min(best, p.distanceToSquared(q)), Infinity))) };
  };
  const rest = gaps();
  const mid = rest.a.reduce((s, p) => s.add(p), new THREE.Vector3()).multiplyScalar(1 / rest.a.length);
  const size = rest.a.reduce((s, p) => s + p.distanceTo(mid), 0) / rest.a.length;
  return poses.map(([clip, t]) => {
    poseClip(m, clip, t);
    const now = gaps();
    return now.d.reduce((worst, d, k) => Math.max(worst, Math.abs(d - rest.d[k])), 0) / size;
  });
}
