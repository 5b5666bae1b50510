// Development aid: renders frames of clips side by side with the software renderer into one PNG,
// and prints where paws fall short of their targets.
import fs from 'node:fs';
import { buildDodozir } from '../pets/cat-dodozir.mjs';
import { bakeLayout, paintCoat, COATS } from '../quadruped/paint.mjs';
import { posed, picture } from '../pets/cat-dodozir-pictures.mjs';
import { encodePng } from '../lib/image.mjs';
import { resolve } from '../quadruped/motion.mjs';
import { Pose, LEGS, solveLeg } from '../quadruped/rig.mjs';

const args = process.argv.slice(2);
const out = args[0] || '/tmp/look.png';
const spec = (args[1] || 'Idle_1:0,Walk_F_IP:0,Walk_F_IP:0.2,Sit_loop_1:0,Lie_side_loop_1:0').split(',');
const yaw = Number(args[2] ?? 1.57), tilt = Number(args[3] ?? 0.14);
const d = buildDodozir();
const bake = bakeLayout(d.mesh, 512);
const coat = paintCoat(bake, COATS[process.env.COAT || 'tuxedo'], d.params, d.mesh.charts);
const S = 220;
const img = new Uint8Array(S * spec.length * S * 4);
spec.forEach((s, i) => {
  const [clip, t] = s.split(':');
  const shape = posed(d, clip, Number(t));
  const px = picture(d, shape, { N: 512, rgba: coat }, { width: S, height: S, view: { yaw, tilt }, frame: { center: [0, 0.25, -0.1], scale: S / 1.0 } });
  for (let y = 0; y < S; y++) for (let x = 0; x < S; x++) {
    const a = px[4 * (y * S + x) + 3] / 255;
    const o = 4 * (y * S * spec.length + i * S + x);
    const bg = (y > S * 0.75) ? 200 : 235;
    for (let c = 0; c < 3; c++) img[o + c] = Math.round(px[4 * (y * S + x) + c] * a + bg * (1 - a));
    img[o + 3] = 255;
  }
});
fs.writeFileSync(out, encodePng(S * spec.length, S, img));
if (process.env.MISS) {
  for (const [name, clip] of Object.entries(d.table)) {
    const worst = {};
    for (let k = 0; k <= 60; k++) {
      const t = clip.len * k / 60;
      const c = clip.fn(t);
      const pose = new Pose(d.rig);
      resolve(d.rig, c, pose);
      for (const l of LEGS) {
        const m = pose.worldPos(`claw_${l}`).distanceTo({ x: c.legs[l].p[0], y: c.legs[l].p[1], z: c.legs[l].p[2] });
        if (m > (worst[l]?.[0] ?? 0.002)) worst[l] = [m, t];
      }
    }
    const w = Object.entries(worst).map(([l, [m, t]]) => `${l} ${m.toFixed(3)}@${t.toFixed(2)}`);
    if (w.length) console.log(name.padEnd(20), w.join('  '));
  }
}
