// The bowl's neck lift: the angle that holds the mouth at its height over the bowl, whichever
// way the pet faces, eased and dropped when tiny.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as B from '../../web/3d/lib/pet/bowlcore.js';

// Turns a point about the x axis through `about` by angle a (y toward z for a positive angle).
const turnX = (p, about, a) => {
  const y = p.y - about.y;
  const z = p.z - about.z;
  return { x: p.x, y: about.y + y * Math.cos(a) - z * Math.sin(a), z: about.z + y * Math.sin(a) + z * Math.cos(a) };
};
// The mouth after a lift of `a` about side axis sx (+1 or -1 along x): the neck by a, the head back by half.
function lifted({ neck, head, mouth }, sx, a) {
  const h = turnX(head, neck, sx * a);
  const m1 = turnX(mouth, neck, sx * a);
  return turnX(m1, h, -sx * a * B.DIP_HEAD);
}

test('the lift puts the mouth at its height whichever way the side axis points', () => {
  // a neck reaching forward and down, the muzzle near the ground; facing +z and facing -z
  for (const fz of [1, -1]) {
    const pose = { neck: { x: 0, y: 60, z: 0 }, head: { x: 0, y: 30, z: 30 * fz }, mouth: { x: 0, y: 5, z: 45 * fz } };
    for (const sx of [1, -1]) {
      const s = B.dipSolve({ ...pose, axis: { x: sx, y: 0, z: 0 }, targetY: B.DIP_Y });
      assert.ok(s.angle > 0.2 && s.angle < B.DIP_MAX, `angle ${s.angle}`);
      const m = lifted(pose, s.axis.x, s.angle);
      assert.ok(Math.abs(m.y - B.DIP_Y) < 0.01, `facing ${fz}, axis ${sx}: mouth at ${m.y}`);
      assert.ok(m.y > pose.mouth.y, 'lifted, never pushed down');
    }
  }
});

test('no lift when the mouth is high enough; at most the largest lift when it is far too low', () => {
  const pose = { neck: { x: 0, y: 60, z: 0 }, head: { x: 0, y: 55, z: 30 }, mouth: { x: 0, y: 50, z: 45 } };
  assert.equal(B.dipSolve({ ...pose, axis: { x: 1, y: 0, z: 0 }, targetY: 40 }).angle, 0);
  const deep = { neck: { x: 0, y: 20, z: 0 }, head: { x: 0, y: 0, z: 10 }, mouth: { x: 0, y: -30, z: 12 } };
  assert.equal(B.dipSolve({ ...deep, axis: { x: 1, y: 0, z: 0 }, targetY: 40 }).angle, B.DIP_MAX);
});

test('the lift moves at most 2.5 rad a second and is dropped under 0.003 rad', () => {
  assert.equal(B.dipStep(0, 1, 0.1), 0.25);
  assert.equal(B.dipStep(0.5, 0.52, 0.1), 0.52);
  assert.ok(Math.abs(B.dipStep(0.25, 0, 1 / 30) - (0.25 - 2.5 / 30)) < 1e-12);
  assert.equal(B.dipStep(0.002, 0.001, 0.001), 0);
  // held at a steady goal it settles there, it does not keep climbing
  let d = 0;
  for (let i = 0; i < 120; i++) d = B.dipStep(d, 0.4, 1 / 30);
  assert.equal(d, 0.4);
});
