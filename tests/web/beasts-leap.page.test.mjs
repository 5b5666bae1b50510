// The horse's wall-run page (tests/web/lib/beastwallpage.mjs): off a top by a leap, and onto a low
// top by a jump.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { assetRoot } from './lib/pages.mjs';
import { skip, WIN, open, move } from './lib/beastwallpage.mjs';

// The horse's leap off a top: through the gather the front hooves held where they stood, the hind
// ones held on spots that step in toward the edge by a quarter body length, each held hoof drawn on
// its spot; then out level, never rising, and on the way it faces as it lands.
function leapOff(down, f) {
  const coil = down.frames.filter((f0) => f0.ph === 'coil' && f0.hopHeld);
  assert.ok(coil.length > 4, `gather frames (${coil.length})`);
  const first = coil[0].hopHeld;
  assert.ok(first.every(Boolean), `every hoof held as the gather starts (${first})`);
  for (const fr of coil) {
    fr.hopHeld.forEach((h, i) => {
      if (!h) return;
      assert.ok(Math.hypot(fr.claws[i][0] - h[0], fr.claws[i][1] - h[1]) < 1, `hoof ${i} off its spot: ${fr.claws[i]} vs ${h}`);
      if (i < 2) assert.ok(Math.abs(h[0] - first[i][0]) < 1e-6, `front hoof ${i} held where it stood`);
    });
  }
  const body = coil[0].body;
  for (const i of [2, 3]) {
    const last = coil.filter((fr) => fr.hopHeld[i]).at(-1).hopHeld[i];
    const moved = f * (last[0] - first[i][0]);
    assert.ok(moved > 0.2 * body && moved <= 0.25 * body + 1e-6, `hind hoof ${i} stepped in ${moved.toFixed(1)} of a ${body.toFixed(1)}-point body`);
  }
  const air = down.frames.filter((f0) => f0.ph === 'spring' || f0.ph === 'flight');
  air.slice(1).forEach((f0, k) => assert.ok(f0.feet[1] <= air[k].feet[1] + 0.5, `${f0.ph}: risen from ${air[k].feet[1].toFixed(1)} to ${f0.feet[1].toFixed(1)}`));
  // and carried on the way it faces through the landing, never back over its hind legs
  const touch = down.frames.filter((f0) => f0.ph === 'touch');
  assert.ok(touch.length > 3, `landing frames (${touch.length})`);
  touch.slice(1).forEach((f0, k) => assert.ok(f * (f0.feet[0] - touch[k].feet[0]) > -0.5, `touch: carried back from ${touch[k].feet[0].toFixed(1)} to ${f0.feet[0].toFixed(1)} facing ${f}`));
}

// The horse's one leap clip over a flight: read at setup (leaves the ground, tops, lands in that
// order; its start clip used only up to where all four hooves are off), the clip is shown paused
// at leave + (land - leave) x the share of the flight flown, the share and the time going on
// together; through the spring the start clip goes from its crouch on to where its hooves leave.
function leapClipOver(move, L) {
  assert.ok(L && L.startOff && L.airOff && L.leave < L.top && L.top < L.land, `the leap read at setup ${JSON.stringify(L)}`);
  const spring = move.frames.filter((fr) => fr.ph === 'spring' && fr.start);
  assert.ok(spring.length > 1, `spring frames (${spring.length})`);
  spring.slice(1).forEach((fr, k) => assert.ok(fr.start[0] >= spring[k].start[0] && fr.start[0] <= L.startEnd + 1e-6, `the start clip at ${fr.start[0]} after ${spring[k].start[0]}, used to ${L.startEnd}`));
  const fl = move.frames.filter((fr) => fr.ph === 'flight');
  assert.ok(fl.length > 3, `flight frames (${fl.length})`);
  for (const fr of fl) {
    assert.ok(fr.leapClip && fr.air, `a flight frame without the leap clip: ${JSON.stringify(fr.leapClip)} ${JSON.stringify(fr.air)}`);
    const [t, w, paused] = fr.air;
    assert.ok(paused && w > 0, `the leap clip paused and shown (weight ${w}, paused ${paused})`);
    assert.ok(Math.abs(t - (L.leave + (L.land - L.leave) * fr.leapClip.share)) < 1e-6, `at share ${fr.leapClip.share} the clip at ${t}`);
  }
  fl.slice(1).forEach((fr, k) => assert.ok(fr.leapClip.share > fl[k].leapClip.share && fr.air[0] > fl[k].air[0], `share ${fl[k].leapClip.share} then ${fr.leapClip.share}`));
  assert.ok(fl[0].leapClip.share < 0.3 && fl.at(-1).leapClip.share > 0.7, `the flight's shares ${fl[0].leapClip.share} to ${fl.at(-1).leapClip.share}`);
  assert.ok(fl.at(-1).air[1] > 0.99, `the leap clip shown whole by the flight's end (weight ${fl.at(-1).air[1]})`);
}

// The horse's landing on the floor: the touch starts as a front hoof comes down on the floor line
// (not when the pelvis has fallen to its standing height, by then it would be sitting back on its
// rump), and from the last of the fall through the touch the body line (pelvis to shoulders) stays
// within the aim's bounds of its standing angle: at most `aim` nose down, `aimUp` nose up.
function landsOnHooves(down, f, { lineStand, ground, st }) {
  const frames = down.frames.filter((fr) => fr.ph === 'flight' || fr.ph === 'touch');
  const over = (fr) => fr.claws.map((c, i) => c[1] - (fr.floor + 2 + ground[i]));
  const t0 = frames.findIndex((fr) => fr.ph === 'touch');
  const k = frames.findIndex((fr) => over(fr).some((o) => o <= st('reach')));
  assert.ok(t0 > 0 && k >= 0, `flight and touch frames, a paw on the floor (${t0}, ${k})`);
  const at = over(frames[t0]).map((o) => o.toFixed(1));
  assert.ok(k === t0 || k === t0 - 1, `a paw first on the floor line in frame ${k} (${frames[k].ph}), the touch from frame ${t0} (paws over the line then: ${at})`);
  assert.ok(over(frames[k]).slice(0, 2).some((o) => o <= st('reach')), `a front hoof down first: ${over(frames[k]).map((o) => o.toFixed(1))}`);
  assert.ok(over(frames[t0]).slice(0, 2).some((o) => Math.abs(o) <= st('tol')), `a front hoof on the floor line at the touch: ${at}`);
  const noseDown = (fr) => lineStand - Math.atan2((fr.fore[0] + fr.fore[1]) / 2 - fr.pelvis[1], f * ((fr.foreX[0] + fr.foreX[1]) / 2 - fr.pelvis[0]));
  const fl = frames.slice(0, t0);
  for (const fr of [...fl.slice(Math.floor(0.7 * fl.length)), frames[t0]]) {
    const q = noseDown(fr);
    assert.ok(q >= -st('aimUp') - 0.05 && q <= st('aim') + 0.05, `${fr.ph}: the body line ${q.toFixed(3)} rad nose down (pelvis ${(fr.pelvis[1] - fr.floor).toFixed(1)} over the floor)`);
  }
}

test('the horse leaves a top by a leap: hind hooves stepped in, out level, down on its forelegs one after the other, shoulders held up, head following the forelegs', { skip, timeout: 600000 }, async () => {
  const { pet, close } = await open('horse-g10');
  try {
    const up = await move(pet, 'climb');
    assert.equal(up.phases.at(-2), 'done', up.phases.join(' '));
    // the shoulders' height over the feet in the standing pose, as drawn
    const { stand, lineStand, ground } = await pet.eval(() => {
      const { climb } = window.__pet;
      const b = climb.keyPoses.idle.bones;
      const fore = climb.proj(b.hip_fL.clone().add(b.hip_fR).multiplyScalar(0.5), 1, 0);
      const pel = climb.proj(climb.keyPoses.idle.spine, 1, 0);
      const g = window.__wallrun.pet.ground;
      return { stand: fore.y, lineStand: Math.atan2(fore.y - pel.y, fore.x - pel.x), ground: ['FL', 'FR', 'HL', 'HR'].map((k) => g[k] || 0) };
    });
    const down = await move(pet, 'down');
    assert.deepEqual(down.phases, ['see', 'edge', 'coil', 'spring', 'flight', 'touch', 'runout', 'done', 'release']);
    const side = (await pet.wall()).events.filter((e) => e.k === 'see').at(-1).side;
    const f = side === 'L' ? -1 : 1;
    leapOff(down, f);
    leapClipOver(down, await pet.eval(() => window.__wallrun.leap));
    const W = await import(path.join(assetRoot, '3d/lib', 'wallrun/wallrun.js'));
    landsOnHooves(down, f, { lineStand, ground, st: W.styleOf('horse') });
    // it stood with its front hooves near the edge: none past it until it springs
    const line = side === 'L' ? WIN.x0 : WIN.x1;
    for (const fr of down.frames.filter((f0) => f0.ph === 'coil')) {
      for (const c of fr.claws.slice(0, 2)) assert.ok(f * (c[0] - line) <= 1, `a front hoof past the edge in the gather: ${c[0].toFixed(1)} vs ${line}`);
    }
    // landing on the floor the shoulders are held up at nine tenths of their standing height
    // (until the landing hands the body back to the run clip)
    const landing = down.frames.filter((fr) => (fr.ph === 'flight' || fr.ph === 'touch') && fr.hand === 0);
    assert.ok(landing.length > 3, `landing frames (${landing.length})`);
    const low = Math.min(...landing.map((fr) => (fr.fore[0] + fr.fore[1]) / 2 - fr.floor));
    assert.ok(low >= 0.9 * stand - 0.5, `the shoulders down to ${low.toFixed(1)} pt over the floor, standing ${stand.toFixed(1)}`);
    // on its forelegs first, one after the other, then the hind legs
    const hooves = down.frames.filter((fr) => fr.ph === 'touch' && fr.hooves).at(-1)?.hooves;
    assert.ok(hooves && hooves.every((t) => t !== null), `every hoof planted (${hooves})`);
    const [a, b] = [Math.min(hooves[0], hooves[1]), Math.max(hooves[0], hooves[1])];
    assert.ok(b > a, `the forelegs down one after the other (${hooves})`);
    assert.ok(Math.min(hooves[2], hooves[3]) > b, `the hind legs after both forelegs (${hooves})`);
    // the head goes down with the reaching forelegs and back up
    const dips = landing.map((fr) => fr.headDip);
    assert.ok(Math.max(...dips) > 0.1 && Math.max(...dips) <= 0.15 + 1e-6, `the head's dip ${Math.max(...dips).toFixed(3)} rad`);
  } finally {
    await close();
  }
});

test('the horse jumping onto a low top holds its paws where they stand, its hind hooves from late in the gather; then leaves it by a leap', { skip, timeout: 600000 }, async () => {
  const { pet, close } = await open('horse-g10', [{ id: 5, x0: 480, x1: 800, top: 215, bottom: 60, app: 'editor' }]);
  try {
    const up = await move(pet, 'climb');
    assert.deepEqual(up.phases, ['see', 'coil', 'spring', 'flight', 'touch', 'settle', 'done', 'release']);
    const coil = up.frames.filter((f) => f.ph === 'coil' && f.hopHeld);
    assert.ok(coil.length > 4, `gather frames (${coil.length})`);
    // the front hooves held from the start, the hind ones not at first, held by the gather's end
    assert.ok(coil.every((f) => f.hopHeld[0] && f.hopHeld[1]), 'the front hooves held through the gather');
    assert.ok(!coil[0].hopHeld[2] && !coil[0].hopHeld[3], 'the hind hooves free early in the gather');
    assert.ok(coil.at(-1).hopHeld[2] && coil.at(-1).hopHeld[3], 'the hind hooves held late in the gather');
    // a held hoof is drawn on its spot
    for (const f of coil) {
      f.hopHeld.forEach((h, i) => {
        if (h) assert.ok(Math.hypot(f.claws[i][0] - h[0], f.claws[i][1] - h[1]) < 1, `hoof ${i} off its spot: ${f.claws[i]} vs ${h}`);
      });
    }
    // its leap clip runs over the flight up as over a flight down
    leapClipOver(up, await pet.eval(() => window.__wallrun.leap));
    // and off it again by a leap
    const down = await move(pet, 'down');
    assert.deepEqual(down.phases, ['see', 'edge', 'coil', 'spring', 'flight', 'touch', 'runout', 'done', 'release']);
    const side = (await pet.wall()).events.filter((e) => e.k === 'see').at(-1).side;
    leapOff(down, side === 'L' ? -1 : 1);
  } finally {
    await close();
  }
});
