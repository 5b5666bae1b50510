// Builds one quadruped from its parameters: skeleton, body, clips (sampled), and the measures
// pet.json carries.
import * as THREE from 'three';
import crypto from 'node:crypto';
import { buildBones, Pose, LEGS } from './rig.mjs';
import { buildBody } from './mesh.mjs';
import { restOf } from './motion.mjs';
import { sampleClip, poseAt, clawTrack, measureSpeed } from './sample.mjs';

export const MOVERS = ['Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Crouch_F_IP', 'Run_F_IP'];

// The bowl's reach ahead of the model's centre, in model units (the pages' constant).
export const MEAL_REACH = 0.492;

// `height`: when given, the finished model is scaled evenly to stand that tall (a breed is drawn in
// the cat's working size, where the clips' poses fit, and brought to its own size at the end);
// `speeds` are then the finished model's.
export function buildQuadruped({ params, shapes, clips, speeds, height = null, clipOpts = {} }) {
  const rig = buildBones(params);
  const mesh = buildBody(shapes(params), rig, params);
  const rest = restOf(rig);
  // the page centres the model on its box; meals reach from that centre
  // its height: the floor to the top of the head or ears (a tail held high does not count)
  const tail = (i) => rig.bones[mesh.joints[4 * i]].name.startsWith('tail');
  let z0 = Infinity, z1 = -Infinity, y0 = Infinity, y1 = -Infinity;
  for (let i = 0; i < mesh.bodyVerts; i++) {
    z0 = Math.min(z0, mesh.pos[3 * i + 2]); z1 = Math.max(z1, mesh.pos[3 * i + 2]);
    y0 = Math.min(y0, mesh.pos[3 * i + 1]);
    if (!tail(i)) y1 = Math.max(y1, mesh.pos[3 * i + 1]);
  }
  const k = height ? height / (y1 - y0) : 1;
  const own = k === 1 ? speeds : Object.fromEntries(Object.entries(speeds).map(([n, v]) => [n, v / k]));
  const opts = { ...clipOpts, centreZ: (z0 + z1) / 2 };
  if (k !== 1) { opts.reach = MEAL_REACH / k; opts.mealY = 0.075 / k; }
  const table = clips(rig, rest, own, opts);
  const sampled = [];
  const misses = [];
  for (const [name, clip] of Object.entries(table)) {
    const s = sampleClip(rig, name, clip);
    s.len = clip.len; s.loop = clip.loop;
    sampled.push(s);
    if (s.miss > 0.002) misses.push(`${name} ${s.miss.toFixed(4)}`);
  }
  if (k !== 1) scaleModel(rig, mesh, sampled, k);
  return { rig, mesh, rest, table, sampled, misses, scale: k };
}

// Scales a finished model evenly: rest places, vertices and the pelvis's travel.
function scaleModel(rig, mesh, sampled, k) {
  for (const b of rig.bones) { b.pos.multiplyScalar(k); b.offset.multiplyScalar(k); }
  for (let i = 0; i < mesh.pos.length; i++) mesh.pos[i] *= k;
  for (const s of sampled) for (const arr of s.trans.values()) for (let i = 0; i < arr.length; i++) arr[i] *= k;
}

// The body's vertices skinned by a pose (rest rotations are identity, so a bone's skinning
// transform is its world turn about its rest place).
export function skinned(rig, mesh, pose, upTo = mesh.bodyVerts) {
  const out = new Float32Array(upTo * 3);
  const v = new THREE.Vector3(), acc = new THREE.Vector3();
  for (let i = 0; i < upTo; i++) {
    acc.set(0, 0, 0);
    for (let k = 0; k < 4; k++) {
      const w = mesh.weights[4 * i + k];
      if (!w) continue;
      const j = mesh.joints[4 * i + k];
      v.set(mesh.pos[3 * i], mesh.pos[3 * i + 1], mesh.pos[3 * i + 2]).sub(rig.bones[j].pos)
        .applyQuaternion(pose.wq[j]).add(pose.wp[j]);
      acc.addScaledVector(v, w);
    }
    out.set([acc.x, acc.y, acc.z], 3 * i);
  }
  return out;
}

function extent(arr, sel, axis) {
  let lo = Infinity, hi = -Infinity;
  for (let i = 0; i < arr.length / 3; i++) {
    if (sel && !sel(i)) continue;
    lo = Math.min(lo, arr[3 * i + axis]); hi = Math.max(hi, arr[3 * i + axis]);
  }
  return [lo, hi];
}

const r4 = (x) => Math.round(x * 10000) / 10000;

// The wall run's block, measured on the model: sizes standing, sitting and stretched in the run,
// the lean that stands the body upright, and the run's footfalls.
export function measureWallrun(q, { family, runClip = 'Run_F_IP', sitClip = 'Sit_loop_1', fitted }) {
  const { rig, mesh } = q;
  const byName = new Map(q.sampled.map((s) => [s.name, s]));
  const pose = new Pose(rig);
  const dom = (i) => {
    let best = 0;
    for (let k = 1; k < 4; k++) if (mesh.weights[4 * i + k] > mesh.weights[4 * i + best]) best = k;
    return rig.bones[mesh.joints[4 * i + best]].name;
  };
  const doms = Array.from({ length: mesh.bodyVerts }, (_, i) => dom(i));
  const torso = (i) => doms[i] === 'Spine_base' || doms[i].startsWith('spine_');
  poseAt(rig, byName.get('Idle_1'), 0, pose);
  const stand = skinned(rig, mesh, pose);
  const [floor] = extent(stand, null, 1);
  const top = extent(stand, (i) => !doms[i].startsWith('tail'), 1)[1];
  const height = top - floor;
  const [tz0, tz1] = extent(stand, torso, 2);
  const body = tz1 - tz0;
  const near = (bone, span) => (i) => torso(i) && Math.abs(stand[3 * i + 2] - pose.worldPos(bone).z) < span;
  const shoulder = extent(stand, near('hip_fL', 0.03), 1)[1] - floor;
  const hip = extent(stand, near('hip_bL', 0.03), 1)[1] - floor;
  const chain = (l) => ['leg_', 'foot_', 'claw_'].reduce((a, p) => a + rig.bones[rig.index.get(`${p}${l}`)].offset.length(), 0);
  const legFront = chain('fL') + (shoulder + floor - pose.worldPos('hip_fL').y);
  const legHind = chain('bL') + (hip + floor - pose.worldPos('hip_bL').y);
  const spineDy = pose.worldPos('spine_05').y - pose.worldPos('Spine_base').y;
  const spineDz = pose.worldPos('spine_05').z - pose.worldPos('Spine_base').z;
  const uprightPitch = Math.PI / 2 - Math.atan2(spineDy, spineDz);

  poseAt(rig, byName.get(sitClip), 0, pose);
  const sit = skinned(rig, mesh, pose);
  const restTall = extent(sit, null, 1)[1] - extent(sit, null, 1)[0];

  const run = byName.get(runClip);
  let tallest = 0;
  for (let s = 0; s < 16; s++) {
    poseAt(rig, run, (s / 16) * run.len, pose);
    const v = skinned(rig, mesh, pose);
    const notTail = (i) => !doms[i].startsWith('tail');
    const [z0, z1] = extent(v, notTail, 2);
    tallest = Math.max(tallest, z1 - z0);
  }
  const speed = measureSpeed(rig, run, run.len);
  const track = clawTrack(rig, run, run.len, 240);
  const footfalls = {}, ground = {};
  const names = { fL: 'FL', fR: 'FR', bL: 'HL', bR: 'HR' };
  const planted = [];
  LEGS.forEach((l, j) => {
    const low = Math.min(...track.map((s) => s.claws[j].y));
    // the cycle's samples without its repeated last one, read round the loop
    const down = track.slice(0, -1).map((s) => s.claws[j].y - low < 0.003);
    const n = down.length;
    let a = down.findIndex((d, s) => d && !down[(s + n - 1) % n]);
    if (a < 0) a = 0;
    let b = a;
    while (down[(b + 1) % n] && b - a < n - 1) b++;
    footfalls[names[l]] = [r4(a / n), r4((b + 1) / n)];
    planted.push(low);
  });
  const meanLow = planted.reduce((x, y) => x + y, 0) / 4;
  LEGS.forEach((l, j) => { ground[names[l]] = r4(planted[j] - meanLow); });
  const stride = speed * run.len;
  const fp = crypto.createHash('sha256').update(Buffer.from(new Float32Array(mesh.pos).buffer)).digest('hex').slice(0, 16);
  return {
    family, fitted,
    model: fp, tool: 'mossbright-art quadruped 1',
    height: r4(height), body: r4(body), shoulder: r4(shoulder), hip: r4(hip),
    legFront: r4(legFront), legHind: r4(legHind), catchReach: r4(legFront), pushReach: r4(legHind),
    tallest: r4(tallest), restTall: r4(restTall), runUp: r4(stride),
    uprightPitch: r4(uprightPitch),
    run: { clip: runClip, cycle: r4(run.len), speed: r4(speed), stride: r4(stride), footfalls, ground },
  };
}
