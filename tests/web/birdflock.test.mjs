// The bird flock's pure part with a fixed seed: perches, spots and their shifts, paths, the
// landing that ends on its spot, and birds taking off when their window goes.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createFlock, makeBird, SIZE_PT, packIds, spotsOf, bodyNow } from '../../web/3d/lib/flocks/birdflock.js';
import { randomSource, chaikin, pathOf, along } from '../../web/3d/lib/flocks/flockmath.js';

const B = 56;
const W = 1000, H = 600;

function flockWith(windows, { seed = 1, birds = 5, floor = 40, others = [], line = false } = {}) {
  const f = createFlock({ W, H, B, rand: randomSource(seed), others: () => others, line });
  for (let i = 0; i < birds; i++) f.birds.push(makeBird(`b${i}`, i, B, { scale: B }));
  f.setScreen({ floor });
  f.windows = windows;
  f.desk();
  return f;
}
// A window in page points (y up) from its frame box.
const win = (id, x, y, w, h) => ({ id, x0: x, x1: x + w, top: H - y, bottom: H - y - h });
const run = (f, s) => { for (let k = 0; k < Math.round(s * 30); k++) f.tick(1 / 30); };

test('the size word sets the bird height; a pack keeps ids of lowercase letters only', () => {
  assert.deepEqual(['s', 'l', '', 'm', 'x'].map(SIZE_PT), [46, 66, 56, 56, 56]);
  assert.deepEqual(packIds({ birds: [{ id: 'robin' }, { id: 'tit2' }, { id: 'Wren' }, { id: '' }, {}, { id: 'goldcrest' }] }), ['robin', 'goldcrest']);
  assert.deepEqual(packIds(null), []);
});

test('perches: window tops wider than 200 and taller than 150, below the screen top band, cut by windows in front', () => {
  const cases = [
    ['a window 200 wide is no perch', [win(1, 100, 200, 200, 300)], []],
    ['201 wide is', [win(1, 100, 200, 201, 300)], [['w1', 100 + 0.35 * B, 301 - 0.35 * B, 200]]],
    ['150 tall is no perch', [win(1, 100, 200, 400, 150)], []],
    ['top within 1.3 B of the screen top', [win(1, 100, 1.3 * B - 1, 400, 300)], []],
    ['a window in front covering the edge cuts it 0.45 B wide', [win(2, 300, 150, 300, 300), win(1, 100, 200, 700, 300)],
      [['w2', 300 + 0.35 * B, 600 - 0.35 * B, 150], ['w1', 100 + 0.35 * B, 300 - 0.45 * B, 200], ['w1', 600 + 0.45 * B, 800 - 0.35 * B, 200]]],
  ];
  for (const [what, wins, want] of cases) {
    const f = flockWith(wins);
    const got = f.segs.filter((s) => s.wid !== 'floor').map((s) => [s.wid, +s.x0.toFixed(3), +s.x1.toFixed(3), s.y]);
    assert.deepEqual(got, want.map((r) => [r[0], +r[1].toFixed(3), +r[2].toFixed(3), r[3]]), what);
  }
});

test('the floor under a window reaching down to the floor line is cut 0.45 B beyond each side', () => {
  const f = flockWith([win(1, 300, 100, 300, 470)]);
  const floor = f.segs.filter((s) => s.wid === 'floor').map((s) => [+s.x0.toFixed(2), +s.x1.toFixed(2), s.y, s.wt]);
  assert.deepEqual(floor, [[+(0.6 * B).toFixed(2), +(300 - 0.45 * B).toFixed(2), 560, 0.35], [+(600 + 0.45 * B).toFixed(2), +(W - 0.6 * B).toFixed(2), 560, 0.35]]);
});

test('a spot follows its window: narrowed from the right it stays, from the left it keeps its screen place, moved it moves', () => {
  const f = flockWith([win(1, 100, 200, 600, 300)]);
  const spot = { wid: 'w1', ox: 150, wx: 100, ww: 600, sh: 0 };
  assert.deepEqual(f.where(spot).slice(0, 2), [250, 200]);
  f.windows = [win(1, 100, 200, 500, 300)]; f.desk();
  assert.deepEqual(f.where(spot).slice(0, 2), [250, 200]);
  f.windows = [win(1, 180, 200, 420, 300)]; f.desk();
  assert.deepEqual(f.where(spot).slice(0, 2), [250, 200]);
  assert.equal(spot.sh, -80);
  f.windows = [win(1, 230, 180, 420, 300)]; f.desk();
  assert.deepEqual(f.where(spot).slice(0, 2), [300, 180]);
  f.windows = []; f.desk();
  assert.equal(f.where(spot), null);
});

test('picked spots keep MINGAP from each other and from the other pages\' birds', () => {
  const others = spotsOf([[400, 200, 1], [430, 200], ['x', 1], [1]]);
  assert.equal(others.length, 2);
  for (const seed of [1, 2, 3, 4, 5]) {
    const f = flockWith([win(1, 300, 200, 300, 300)], { seed, others });
    const spots = f.groupSpots(f.birds, null);
    const pts = spots.filter(Boolean).map((s) => f.where(s));
    assert.ok(pts.length >= 3, `seed ${seed}: ${pts.length} spots`);
    const all = pts.map((p) => [p[0], p[1]]).concat(others.map((o) => [o[0], o[1]]));
    for (let i = 0; i < all.length; i++) {
      for (let j = i + 1; j < all.length; j++) {
        const close = Math.abs(all[i][0] - all[j][0]) < 0.62 * B && Math.abs(all[i][1] - all[j][1]) < B;
        assert.ok(!close || (i >= pts.length && j >= pts.length), `seed ${seed}: ${all[i]} and ${all[j]}`);
      }
    }
  }
});

test('a bird hopping along its perch holds both ends of the hop for this page and the other pages', () => {
  for (const seed of [1, 3, 4]) {
    const f = flockWith([win(1, 300, 300, 420, 200)], { seed });
    run(f, 20);
    let k = 0;
    while (!f.birds.some((b) => b.hop) && k++ < 3000) f.tick(1 / 30);
    const o = f.birds.find((b) => b.hop);
    assert.ok(o, `seed ${seed}: no hop`);
    const r = f.where(o.tgt);
    const ends = [o.hop.from, o.hop.to].map((ox) => r[0] + ox - o.tgt.ox);
    const held = spotsOf(f.spots()).filter((e) => e[1] === r[1]).map((e) => e[0]);
    for (const x of ends) assert.ok(held.some((h) => Math.abs(h - x) < 1e-6), `seed ${seed}: ${x} not in ${held}`);
    const other = flockWith([win(1, 300, 300, 420, 200)], { seed: seed + 7, birds: 1, others: spotsOf(f.spots()) });
    for (const x of ends) {
      for (const dx of [-0.6, -0.3, 0, 0.3, 0.6]) assert.ok(f.taken(other.birds[0], x + dx * B, r[1]), `seed ${seed}: ${x + dx * B} free`);
      for (let t = 0; t < 50; t++) {
        const p = other.where(other.pickSpot(other.birds[0], [r[0], r[1], r[2]]) || { wid: 'none' });
        assert.ok(!p || Math.abs(p[1] - r[1]) >= B || Math.abs(p[0] - x) >= 0.62 * B, `seed ${seed}: picked ${p && p[0]} by ${x}`);
      }
    }
  }
});

test('a group settles near its anchor: later birds pick close to an earlier one', () => {
  const f = flockWith([win(1, 50, 200, 900, 300)], { seed: 9 });
  const pts = f.groupSpots(f.birds.slice(0, 3), null).map((s) => f.where(s));
  const xs = pts.map((p) => p[0]).sort((a, b) => a - b);
  assert.ok(xs[2] - xs[0] < 4 * B, `spread ${xs}`);
});

test('corner cutting keeps the ends and smooths the corners; along is clamped to the path', () => {
  const P = chaikin([{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }], 5);
  assert.equal(P.length, 3 * 2 ** 5); // each round doubles the points
  assert.deepEqual([P[0], P[P.length - 1]], [{ x: 0, y: 0 }, { x: 100, y: 100 }]);
  const path = pathOf(P);
  assert.ok(path.len < 200 && path.len > 141);
  assert.deepEqual(along(path, -5), { x: 0, y: 0 });
  assert.deepEqual(along(path, 1e9), { x: 100, y: 100 });
  // no corner: every turn between neighbouring segments is small
  for (let i = 1; i < P.length - 1; i++) {
    const a = Math.atan2(P[i].y - P[i - 1].y, P[i].x - P[i - 1].x), b = Math.atan2(P[i + 1].y - P[i].y, P[i + 1].x - P[i].x);
    assert.ok(Math.abs(b - a) < 0.2, `turn ${b - a} at ${i}`);
  }
});

test('a path starts at the start, stays between top and low, and ends beside and above the perch', () => {
  for (const seed of [1, 2, 3, 4]) {
    for (const [S, E, tour, entering] of [[{ x: 100, y: 560 }, { x: 800, y: 200 }, 0, false], [{ x: 500, y: 200 }, { x: 560, y: 200 }, 0, false],
      [{ x: -112, y: 150 }, { x: 400, y: 560 }, 0, true], [{ x: 300, y: 560 }, { x: 320, y: 560 }, 2, false]]) {
      const f = flockWith([win(1, 300, 200, 300, 300)], { seed });
      const p = f.makePath(S, E, tour, entering);
      assert.deepEqual(p.P[0], S);
      const end = p.P[p.P.length - 1];
      assert.ok(Math.abs(Math.abs(end.x - E.x) - 1.2 * B) < 1e-6 || end.x === B || end.x === W - B, `seed ${seed} end x ${end.x} vs ${E.x}`);
      assert.equal(end.y, Math.max(E.y - 1.3 * B, 0.95 * B));
      const lo = Math.min(0.9 * B, S.y) - 1e-6, hi = Math.max(H - 2.4 * B, S.y, end.y) + 1e-6;
      for (const q of p.P) assert.ok(q.y >= lo && q.y <= hi, `seed ${seed}: y ${q.y}`);
    }
  }
});

test('birds come in, fly and land with their feet exactly on their spots', () => {
  const f = flockWith([win(1, 200, 200, 500, 300)], { seed: 4 });
  run(f, 20);
  const perched = f.birds.filter((b) => b.state === 'perch');
  assert.ok(perched.length >= 3, `${perched.length} perched`);
  assert.ok(f.flights >= 1 && f.landings >= perched.length);
  for (const b of perched) {
    const r = f.where(b.tgt);
    assert.ok(Math.abs(b.x - r[0]) < 0.5 && Math.abs(b.y - r[1]) < 0.5, `${b.id} at ${b.x},${b.y} spot ${r}`);
  }
});

test('the landing curve leaves where the approach ended and ends on the landing point', () => {
  const f = flockWith([win(1, 200, 200, 500, 300)], { seed: 6 });
  const samples = [];
  for (let k = 0; k < 30 * 20; k++) {
    f.tick(1 / 30);
    for (const b of f.birds) if (b.state === 'land') samples.push({ id: b.id, lt: b.lt, p: { ...b.p }, ps: b.ps, tgt: f.where(b.tgt) });
  }
  const first = samples.find((s) => s.lt > 0 && s.lt < 0.05);
  assert.ok(first, 'a landing began');
  assert.ok(Math.hypot(first.p.x - first.ps.x, first.p.y - first.ps.y) < 0.3 * B);
  const b = f.birds.find((o) => o.id === first.id);
  assert.equal(b.state, 'perch');
  const r = f.where(b.tgt);
  assert.deepEqual([b.x, b.y], [r[0], r[1]]);
});

test('a bird whose window closes takes off with its perched neighbours, at most four to a group', () => {
  const f = flockWith([win(1, 200, 200, 600, 300)], { seed: 4, birds: 6 });
  run(f, 40);
  const onIt = f.birds.filter((b) => b.state === 'perch' && b.tgt.wid === 'w1');
  assert.ok(onIt.length >= 2, `${onIt.length} on the window`);
  const groupsBefore = f.gid;
  f.windows = []; f.desk();
  for (const b of onIt) assert.equal(b.state, 'up', b.id);
  const groups = new Map();
  for (const b of onIt) groups.set(b.G.id, (groups.get(b.G.id) || 0) + 1);
  assert.ok([...groups.values()].every((n) => n <= 4));
  assert.ok(f.gid > groupsBefore);
  run(f, 30);
  for (const b of onIt) assert.ok(b.state === 'away' || (b.tgt && b.tgt.wid === 'floor') || b.state !== 'perch', `${b.id} ${b.state}`);
});

test('a window jumping more than 2 B sends its birds off; a small move carries them along', () => {
  const f = flockWith([win(1, 200, 200, 600, 300)], { seed: 4 });
  run(f, 30);
  const onIt = f.birds.filter((b) => b.state === 'perch' && b.tgt.wid === 'w1');
  assert.ok(onIt.length >= 1);
  const xs = onIt.map((b) => b.x);
  f.windows = [win(1, 240, 200, 600, 300)]; f.desk();
  run(f, 1);
  onIt.forEach((b, i) => { assert.equal(b.state, 'perch'); assert.ok(Math.abs(b.x - xs[i] - 40) < 1, `${b.x} vs ${xs[i]}`); });
  f.windows = [win(1, 240 + 3 * B, 200, 600, 300)]; f.desk();
  for (const b of onIt) assert.equal(b.state, 'up');
});

test('with no perch at all the flock stays away; a window filling the screen sends them all off', () => {
  const f = flockWith([win(1, 0, 0, W, H)], { seed: 2, floor: 0 });
  assert.equal(f.segs.length, 0);
  run(f, 30);
  assert.ok(f.birds.every((b) => b.state === 'away'));
});

test('the body point of a perched bird sits above its feet by the pelvis height', () => {
  const b = makeBird('x', 0, B, { scale: 100, land: { x: 0, y: 0.5, z: 0 } });
  b.x = 10; b.y = 100;
  assert.deepEqual(bodyNow(b), { x: 10, y: 50 });
});

// line: the whole flock on one perch, in a row 0.5 to 0.68 B apart.
function lineOf(f) {
  const perched = f.birds.filter((b) => b.state === 'perch');
  if (perched.length !== f.birds.length) return null;
  const wids = new Set(perched.map((b) => b.tgt.wid));
  const xs = perched.map((b) => f.where(b.tgt)[0]).sort((a, c) => a - c);
  const gaps = xs.slice(1).map((x, i) => x - xs[i]);
  return { wid: [...wids].join(), mid: (xs[0] + xs.at(-1)) / 2, gaps };
}

test('line: the flock sits in one close line and only ever moves as a whole, to a new line', () => {
  const wids = [];
  for (const seed of [1, 2, 3, 4, 5, 6]) {
    const f = flockWith([win(1, 100, 200, 500, 300), win(2, 640, 330, 300, 200)], { seed, line: true, others: [[420, 200, null, 1]] });
    const launched = [];
    const launch = f.launch;
    f.launch = (birds, ...rest) => { launched.push(birds.length); return launch(birds, ...rest); };
    const lines = [];
    for (let k = 0; k < 30 * 120; k++) {
      f.tick(1 / 30);
      const now = lineOf(f);
      if (now && (!lines.length || lines.at(-1).mid !== now.mid || lines.at(-1).wid !== now.wid)) lines.push(now);
    }
    assert.ok(lines.length >= 4, `seed ${seed}: ${lines.length} lines in two minutes`);
    for (const l of lines) {
      assert.ok(!l.wid.includes(','), `seed ${seed}: one perch, not ${l.wid}`);
      for (const g of l.gaps) assert.ok(g >= 0.5 * B - 1e-6 && g <= 0.68 * B + 1e-6, `seed ${seed}: a gap of ${g / B} B`);
      // clear of the other page's bird at 420 on the first window's top
      if (l.wid === 'w1') assert.ok(Math.abs(l.mid - 420) > 0.62 * B, `seed ${seed}: over the other page's bird`);
    }
    assert.ok(launched.every((n) => n === f.birds.length), `seed ${seed}: groups of ${launched}`);
    wids.push(...lines.map((l) => l.wid));
  }
  assert.ok(wids.filter((w) => w !== 'floor').length > wids.length / 2, wids.join());
  assert.ok(wids.includes('floor'), wids.join());
});

test('line: when its window closes the whole line moves to a new one', () => {
  const f = flockWith([win(1, 200, 200, 600, 300)], { seed: 3, line: true });
  let k = 0;
  while (!(lineOf(f)?.wid === 'w1') && k++ < 30 * 300) f.tick(1 / 30);
  assert.equal(lineOf(f)?.wid, 'w1');
  f.windows = []; f.desk();
  assert.equal(new Set(f.birds.map((b) => b.G && b.G.id)).size, 1);
  assert.ok(f.birds.every((b) => b.state === 'up' && b.tgt.wid === 'floor'));
  run(f, 15);
  assert.equal(lineOf(f)?.wid, 'floor');
});
