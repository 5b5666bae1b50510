// The bat colony's pure part with a fixed seed: designs and their slot words, the edges under
// windows and the work area's top, landing places, and the flock's states: it comes in, lands,
// rests, drops and flies, and takes off when its window closes.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createColony, designsOf, designSlot, firstCoat, lidsOnlyInBlink, SIZE_PT, N } from '../../web/3d/lib/flocks/batcolony.js';
import { randomSource } from '../../web/3d/lib/flocks/flockmath.js';

const W = 1000, H = 600, S = 96;
const win = (id, x, y, w, h) => ({ id, x0: x, x1: x + w, top: H - y, bottom: H - y - h });
function colony(windows, { seed = 1, screen = { floor: 40, menu: 25 } } = {}) {
  const c = createColony({ W, H, S, rand: randomSource(seed), blinkRand: randomSource(seed + 1000) });
  for (let i = 0; i < N; i++) c.makeBat(i);
  c.setScreen(screen);
  c.windows = windows;
  c.desk();
  return c;
}
const run = (c, s, every) => { for (let k = 0; k < Math.round(s * 30); k++) { c.step(1 / 30); if (every) every(c); } };

test('design words: only "design N" with N 1 to 99 and no leading zero; the designs kept and the coat at load', () => {
  assert.deepEqual(['design 3', 'design 0', 'design 03', 'design 100', 'coat 3', 'design 99', 'design  3', 3].map(designSlot), [3, null, null, null, null, 99, null, null]);
  const ds = designsOf({ designs: [{ id: 'black', name: 'Black', coat: 'coats/black.webp' }, { id: 'Bad', name: 'x' }, { id: 'brown', name: 'Brown' }, { id: 'grey', name: 5 }] });
  assert.deepEqual(ds.map((d) => [d.id, d.coat]), [['black', 'coats/black.webp'], ['brown', null]]);
  assert.deepEqual(designsOf(null), [{ id: 'painted', name: 'Painted Bat', coat: null }]);
  assert.deepEqual(designsOf({ designs: [] }).map((d) => d.id), ['painted']);
  assert.equal(firstCoat(ds, 'brown'), 'brown');
  assert.equal(firstCoat(ds, 'gone'), 'black');
  assert.equal(firstCoat([{ id: 'a' }, { id: 'b' }], null), 'a');
  assert.deepEqual(['s', 'l', ''].map(SIZE_PT), [78, 116, 96]);
});

test('eyelid tracks stay only in "blink", and "blink" keeps only them', () => {
  const clip = (name, ...tracks) => ({ name, tracks: tracks.map((t) => ({ name: t })) });
  const clips = lidsOnlyInBlink([
    clip('groom', 'head.quaternion', 'lid_L.scale', 'lid_R.scale', 'hand_L.quaternion'),
    clip('blink', 'lid_L.scale', 'lid_R.scale', 'head.quaternion', 'lid_Lx.scale'),
    clip('fly', 'wing_L.quaternion', 'lid_L.quaternion'),
    clip('hang', 'lidless.scale', 'lid_M.scale'),
  ]);
  assert.deepEqual(clips.map((c) => [c.name, c.tracks.map((t) => t.name)]), [
    ['groom', ['head.quaternion', 'hand_L.quaternion']],
    ['blink', ['lid_L.scale', 'lid_R.scale']],
    ['fly', ['wing_L.quaternion']],
    ['hang', ['lidless.scale', 'lid_M.scale']],
  ]);
});

test('edges under window bottoms and the work area\'s top', () => {
  const cases = [
    ['a window 160 wide gives no edge', [win(1, 100, 100, 160, 200)], 0],
    ['161 wide does', [win(1, 100, 100, 161 + 0.7 * S, 200)], 1],
    ['a bottom within 1.3 S of the floor line gives none', [win(1, 100, 100, 400, 560 - 1.3 * S - 99)], 0],
    ['a bottom above 0.4 S gives none', [win(1, 100, -200, 400, 200 + 0.4 * S - 1)], 0],
  ];
  for (const [what, wins, n] of cases) assert.equal(colony(wins).segs.length, n, what);
  const c = colony([win(1, 200, 150, 400, 200)]);
  assert.deepEqual(c.segs.map((e) => [e.x0, e.x1, e.y]), [[200 + 0.35 * S, 600 - 0.35 * S, 350]]);
  assert.deepEqual(c.tops.map((e) => [e.x0, e.x1, e.y]), [[0.5 * S, W - 0.5 * S, 25]]);
  // a window whose top reaches into the band under the work area's top cuts it 0.3 S beyond its sides
  const d = colony([win(1, 300, 60, 300, 200)]);
  assert.deepEqual(d.tops.map((e) => [e.x0, e.x1]), [[0.5 * S, 300 - 0.3 * S], [600 + 0.3 * S, W - 0.5 * S]]);
});

test('a landing place fits the bats side by side on one edge, 0.62 S apart', () => {
  const c = colony([win(1, 200, 100, 600, 200)], { seed: 3, screen: { floor: 40, menu: 0 } });
  c.F.L = { x: 500, y: 400 };
  const choice = c.landSpots();
  assert.ok(choice);
  const spots = c.bats.filter((b) => b.spot).map((b) => b.spot);
  assert.equal(spots.length, choice.k);
  const xs = spots.map((s) => s.x).sort((a, b) => a - b);
  for (let i = 1; i < xs.length; i++) assert.ok(Math.abs(xs[i] - xs[i - 1] - 0.62 * S) <= 0.16 * S + 1e-9, `${xs}`);
  for (const s of spots) assert.ok(c.onEdge(s.x, s.y));
});

test('the colony comes in, lands under an edge, rests and drops off again', () => {
  const c = colony([win(1, 200, 100, 600, 200)], { seed: 5 });
  const seen = new Set();
  run(c, 120, (cc) => seen.add(cc.F.state));
  for (const s of ['tour', 'land', 'rest']) assert.ok(seen.has(s), `state ${s} in ${[...seen]}`);
  const states = new Set();
  c.F.state = 'rest'; c.F.restT = 0.01;
  run(c, 3, (cc) => cc.bats.forEach((b) => states.add(b.state)));
  assert.ok(states.has('drop') || states.has('fall'));
});

test('hanging bats hold their edge: their bodies hang below it', () => {
  const c = colony([win(1, 200, 100, 600, 200)], { seed: 5 });
  run(c, 60, () => {});
  for (let k = 0; k < 600 && !c.bats.some((b) => b.state === 'hang'); k++) c.step(1 / 30);
  const hanging = c.bats.filter((b) => b.state === 'hang');
  assert.ok(hanging.length >= 2, `${hanging.length} hanging`);
  for (const b of hanging) {
    assert.ok(c.onEdge(b.spot.x, b.spot.y));
    assert.ok(Math.abs(b.p.y - (b.spot.y + c.HANGTOP * b.size)) < 1e-6);
  }
});

test('a landing flip pulls the feet onto the edge and swings the body round them', () => {
  // feet that turn from behind the body (flying) to above it (hanging) as the flip goes on
  const footH = { x: 0.012, y: -0.26 };
  const turnOf = (u) => (Math.PI / 2) * (1 - Math.min(1, Math.max(0, (u - 0.2) / 0.6)));
  const feet = (b) => {
    const a = -b.sd * turnOf(b.u), fx = footH.x * b.size, fy = footH.y * b.size;
    return { x: fx * Math.cos(a) - fy * Math.sin(a), y: fx * Math.sin(a) + fy * Math.cos(a) };
  };
  const c = createColony({ W, H, S, rand: randomSource(5), blinkRand: randomSource(1005), hooks: { feet } });
  for (let i = 0; i < N; i++) c.makeBat(i);
  c.HANGTOP = 0.27;
  c.footH = footH;
  c.setScreen({ floor: 40, menu: 25 });
  c.windows = [win(1, 200, 100, 600, 200)];
  c.desk();
  const last = new Map();
  let flips = 0, held = 0, hung = 0;
  for (let k = 0; k < 30 * 120 && hung < 2; k++) {
    c.step(1 / 30);
    for (const b of c.bats) {
      const was = last.get(b);
      if (b.state === 'flip') {
        if (was && was.state === 'flip') assert.ok(Math.hypot(b.p.x - was.x, b.p.y - was.y) < 0.25 * S, `bat ${b.i} jumped at u ${b.u}`);
        const hp = c.hangPos(b), f = feet(b);
        const gx = b.p.x + f.x - (hp.x + footH.x * b.size), gy = b.p.y + f.y - (hp.y + footH.y * b.size);
        if (b.u >= 0.37) { assert.ok(Math.hypot(gx, gy) < 1e-6, `bat ${b.i} feet off the edge by ${gx}, ${gy} at u ${b.u}`); held += 1; }
        flips += b.u < 0.05 ? 1 : 0;
      }
      if (b.state === 'hang' && was && was.state === 'flip') {
        hung += 1;
        const hp = c.hangPos(b);
        assert.deepEqual([b.p.x, b.p.y], [hp.x, hp.y]);
        assert.ok(Math.hypot(b.p.x - was.x, b.p.y - was.y) < 0.25 * S, `bat ${b.i} jumped onto its hanging place`);
        // hanging as measured, the feet are on the edge
        assert.ok(Math.abs(hp.y + footH.y * b.size - b.spot.y) < 0.02 * b.size);
      }
      last.set(b, { state: b.state, x: b.p.x, y: b.p.y });
    }
  }
  assert.ok(flips >= 2 && held > 20 && hung >= 2, `${flips} flips, ${held} frames held, ${hung} hung`);
});

test('closing the window the colony hangs from makes it take off', () => {
  const c = colony([win(1, 200, 100, 600, 200)], { seed: 7, screen: { floor: 40, menu: 0 } });
  for (let k = 0; k < 30 * 200 && c.F.state !== 'rest'; k++) c.step(1 / 30);
  assert.equal(c.F.state, 'rest');
  const under = c.bats.filter((b) => b.state === 'hang' && b.spot.y === 300);
  c.windows = []; c.desk();
  if (under.length) {
    assert.equal(c.F.state, 'tour');
    assert.ok(under.every((b) => b.state === 'drop'));
  }
});

test('after two landings a take-off now and then leaves the screen; a screen with no edge keeps them away', () => {
  let off = 0;
  for (let seed = 1; seed <= 40; seed++) {
    const c = colony([win(1, 200, 100, 600, 200)], { seed });
    c.F.landings = 2;
    c.takeOff();
    if (c.F.way.includes('off')) off += 1;
  }
  assert.ok(off > 5 && off < 25, `${off} of 40`);
  const c = colony([win(1, 0, 0, W, H)], { seed: 2, screen: { floor: 0, menu: 0 } });
  assert.equal(c.segs.length + c.tops.length, 0);
  run(c, 20);
  assert.equal(c.F.state, 'away');
  assert.ok(c.bats.every((b) => !b.shown));
});
