// The butterfly: one rig and mesh for every species, head +X, up +Y, the left wings along +Z. A
// model unit is half the wing picture's width: the picture is the butterfly seen from above with
// its wings spread (u across the span, v from head to tail), and every part takes its colour from
// where it lies in that picture, so a species is its picture alone (the wing shape is its alpha).
import * as THREE from 'three';
import { makeRig, MeshBuilder, lerp } from '../flock/rig.mjs';

// The line between fore- and hindwing: forewing pixels lie in front of it, hindwing pixels behind.
export const split = (z) => -0.04 - 0.14 * Math.abs(z);
// Picture coordinates of a model point (x along the body, z across).
export const uvOf = (x, z) => [0.5 + z / 2, (1 - x) / 2];

const SIDES = [['L', 1], ['R', -1]];
// Legs per side: hip, knee, foot (model units).
export const LEGS = [0, 1, 2].map((k) => {
  const hip = [0.045 - 0.04 * k, -0.035, 0.012];
  return { hip, knee: [hip[0] + 0.035 - 0.04 * k, hip[1] + 0.035, 0.085], foot: [hip[0] + 0.06 - 0.09 * k, hip[1] - 0.13, 0.12] };
});

const table = [
  ['body', null, [0, 0, 0]],
  ['abdomen', 'body', [-0.05, 0, 0]],
  ['head', 'body', [0.12, 0.005, 0]],
];
for (const [s, z] of SIDES) {
  table.push([`ant_${s}`, 'head', [0.15, 0.025, 0.012 * z]], [`antt_${s}`, `ant_${s}`, [0.42, 0.025, 0.012 * z]]);
  table.push([`fore1_${s}`, 'body', [0.03, 0.02, 0.02 * z]], [`fore2_${s}`, `fore1_${s}`, [0.03, 0.02, 0.5 * z]]);
  table.push([`hind1_${s}`, 'body', [-0.03, 0.02, 0.02 * z]], [`hind2_${s}`, `hind1_${s}`, [-0.03, 0.02, 0.45 * z]]);
  LEGS.forEach((l, k) => {
    const m = (p) => [p[0], p[1], p[2] * z];
    table.push([`leg${k}1_${s}`, 'body', m(l.hip)], [`leg${k}2_${s}`, `leg${k}1_${s}`, m(l.knee)], [`leg${k}3_${s}`, `leg${k}2_${s}`, m(l.foot)]);
  });
}
export const rig = makeRig(table);

// The wings: per side a forewing in front of the split line and a hindwing behind it, flat at the
// wing roots' height, their outer parts on the second wing bones. The picture draws the outline,
// so the sheet needs rows only where the wing bends; two across the chord suffice (every vertex
// is skinned, and where WebGL draws in software the vertices are most of a frame's cost).
function wings(mb) {
  const y = 0.02;
  for (const [s, sg] of SIDES) {
    const part = (name, x0f, x1f, outer) => mb.grid(2, 16, (i, j) => {
      const z = sg * lerp(0.012, 1, j);
      const x = lerp(x0f(z), x1f(z), i);
      const w = Math.min(1, Math.max(0, (Math.abs(z) - outer[0]) / (outer[1] - outer[0])));
      return { p: [x, y, z], n: [0, 1, 0], uv: uvOf(x, z), bones: w <= 0 ? [[`${name}1_${s}`, 1]] : w >= 1 ? [[`${name}2_${s}`, 1]] : [[`${name}1_${s}`, 1 - w], [`${name}2_${s}`, w]] };
    }, { flip: sg < 0 });
    part('fore', split, () => 0.62, [0.45, 0.6]);
    part('hind', () => -1, split, [0.38, 0.52]);
  }
}

// An ellipsoid along x, coloured from the picture's body strip.
function blob(mb, c, r, bones, n = 10) {
  mb.grid(n, n, (u, v) => {
    const th = Math.PI * u, ph = 2 * Math.PI * v;
    const d = [-Math.cos(th), Math.sin(th) * Math.cos(ph), Math.sin(th) * Math.sin(ph)];
    const p = [c[0] + r[0] * d[0], c[1] + r[1] * d[1], c[2] + r[2] * d[2]];
    return { p, n: [d[0] / r[0], d[1] / r[1], d[2] / r[2]], uv: uvOf(p[0], Math.max(-0.035, Math.min(0.035, p[2]))), bones: bones(p) };
  });
}

function tube(mb, a, b, r0, r1, bone) {
  const A = new THREE.Vector3(...a), B = new THREE.Vector3(...b);
  const d = B.clone().sub(A).normalize();
  const e1 = new THREE.Vector3().crossVectors(d, Math.abs(d.y) > 0.9 ? new THREE.Vector3(1, 0, 0) : new THREE.Vector3(0, 1, 0)).normalize();
  const e2 = new THREE.Vector3().crossVectors(d, e1);
  mb.grid(5, 1, (u, s) => {
    const nr = e1.clone().multiplyScalar(Math.cos(2 * Math.PI * u)).addScaledVector(e2, Math.sin(2 * Math.PI * u));
    return { p: A.clone().lerp(B, s).addScaledVector(nr, lerp(r0, r1, s)).toArray(), n: nr.toArray(), uv: uvOf(0.02, 0), bones: [[bone, 1]] };
  });
}

// The body (head, thorax, abdomen) and the six legs.
function body(mb, { abdomen = 0.42 } = {}) {
  blob(mb, [0.135, 0.005, 0], [0.035, 0.032, 0.032], () => [['head', 1]]);
  blob(mb, [0.04, 0, 0], [0.085, 0.045, 0.042], () => [['body', 1]]);
  blob(mb, [-0.05 - abdomen / 2, -0.005, 0], [abdomen / 2, 0.035, 0.032], (p) => (p[0] > -0.07 ? [['body', 0.5], ['abdomen', 0.5]] : [['abdomen', 1]]));
  for (const [s, z] of SIDES) {
    LEGS.forEach((l, k) => {
      const m = (p) => [p[0], p[1], p[2] * z];
      tube(mb, m(l.hip), m(l.knee), 0.007, 0.006, `leg${k}1_${s}`);
      tube(mb, m(l.knee), m(l.foot), 0.006, 0.0035, `leg${k}2_${s}`);
    });
  }
}

export function butterflyMesh(opts = {}) {
  const mb = new MeshBuilder(rig);
  wings(mb);
  body(mb, opts);
  return mb.build();
}
