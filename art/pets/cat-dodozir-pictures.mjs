// The pictures of Dodozir the menu and the bar show: her face (108 x 108) and her sitting figure
// in each coat, drawn from the model by the software renderer.
import fs from 'node:fs';
import path from 'node:path';
import * as THREE from 'three';
import { Pose } from '../quadruped/rig.mjs';
import { poseAt } from '../quadruped/sample.mjs';
import { render } from '../lib/raster.mjs';
import { encodeWebp } from '../lib/image.mjs';

// Every vertex (body, eyes, whiskers) and normal, skinned by a pose.
export function skinAll(rig, mesh, pose) {
  const n = mesh.pos.length / 3;
  const pos = new Float32Array(3 * n), nrm = new Float32Array(3 * n);
  const v = new THREE.Vector3(), w3 = new THREE.Vector3(), p = new THREE.Vector3(), q = new THREE.Vector3();
  for (let i = 0; i < n; i++) {
    p.set(0, 0, 0); q.set(0, 0, 0);
    for (let k = 0; k < 4; k++) {
      const w = mesh.weights[4 * i + k];
      if (!w) continue;
      const j = mesh.joints[4 * i + k];
      v.set(mesh.pos[3 * i], mesh.pos[3 * i + 1], mesh.pos[3 * i + 2]).sub(rig.bones[j].pos).applyQuaternion(pose.wq[j]).add(pose.wp[j]);
      p.addScaledVector(v, w);
      w3.set(mesh.nrm[3 * i], mesh.nrm[3 * i + 1], mesh.nrm[3 * i + 2]).applyQuaternion(pose.wq[j]);
      q.addScaledVector(w3, w);
    }
    pos.set([p.x, p.y, p.z], 3 * i); nrm.set([q.x, q.y, q.z], 3 * i);
  }
  return { pos, nrm };
}

export function posed(d, clip, t) {
  const s = d.sampled.find((c) => c.name === clip);
  const pose = poseAt(d.rig, s, t, new Pose(d.rig));
  return { pose, ...skinAll(d.rig, d.mesh, pose) };
}

export function picture(d, shape, texture, { width, height, view, frame }) {
  return render({ width, height, ss: 4, pos: shape.pos, nrm: shape.nrm, uv: d.mesh.uv, idx: d.mesh.idx, triKind: d.mesh.triPart,
    texture, view, frame });
}

export async function renderPictures(webRoot, d, coats, files) {
  const face = posed(d, 'Idle_1', 0);
  const sit = posed(d, 'Sit_loop_1', 0);
  const head = face.pose.worldPos('head');
  for (const f of files) {
    const texture = { N: 1024, rgba: coats[f.coat] };
    const bar = picture(d, face, texture, { width: 108, height: 108, view: { yaw: 0.45, tilt: 0.12 },
      frame: { center: [head.x, head.y + 0.032, head.z + 0.03], scale: 108 / 0.235 } });
    fs.writeFileSync(path.join(webRoot, f.bar), encodeWebp(108, 108, bar, { q: 90 }));
    const menu = picture(d, sit, texture, { width: 128, height: 128, view: { yaw: 0.75, tilt: 0.14 },
      frame: { center: [0, 0.27, -0.05], scale: 128 / 0.68 } });
    fs.writeFileSync(path.join(webRoot, f.stage), encodeWebp(128, 128, menu, { q: 90 }));
  }
}
