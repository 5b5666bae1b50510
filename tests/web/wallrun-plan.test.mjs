// The wall-run planner: which wall a pet runs up or down, from where, and the word it gives when
// none will do.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as W from '../../web/3d/lib/wallrun/wallrun-plan.js';

const SCREEN = { w: 1000, h: 600, floor: 40, menu: 25, left: 0, right: 1000 };
// a dog of 100 points, in round numbers
const DOG = { px: 1, family: 'dog', height: 100, body: 75, shoulder: 70, hip: 68, legFront: 84, legHind: 86, catchReach: 84,
  pushReach: 86, tallest: 170, restTall: 110, runUp: 200, stride: 200, speed: 490, cycle: 0.54 };
const LION = { ...DOG, family: 'lion' };
const win = (id, x0, x1, top, bottom = SCREEN.floor) => ({ id, x0, x1, top, bottom });
const up = (o) => W.planUp({ pet: DOG, pos: { x: 500 }, screen: SCREEN, ...o });

test('the pet record scales the block to points and keeps the cycle in seconds', () => {
  const block = { family: 'cat', height: 0.5, body: 0.4, shoulder: 0.35, hip: 0.34, legFront: 0.36, legHind: 0.4, catchReach: 0.36,
    pushReach: 0.4, tallest: 0.77, runUp: 0.96, run: { cycle: 0.4, speed: 2.4, stride: 0.96 } };
  const p = W.petIn(block, 200);
  assert.equal(p.height, 100); assert.equal(p.tallest, 154); assert.equal(p.speed, 480); assert.equal(p.stride, 192);
  assert.equal(p.cycle, 0.4); assert.equal(p.restTall, 0); assert.equal(p.family, 'cat');
  assert.equal(W.headroom(p), 154);
  assert.equal(W.headroom({ ...p, restTall: 170 }), 170);
});

test('a wall under 1.5 heights gets the one-stride short form, higher ones at least two', () => {
  for (const [h, n] of [[140, 1], [149.9, 1], [150, 2], [300, 2], [600, 3], [1000, 5]]) assert.equal(W.strideCount(h, DOG), n, `height ${h}`);
  const p = up({ wins: [win(1, 400, 700, SCREEN.floor + 140)] });
  assert.equal(p.ok, true); assert.equal(p.strides, 1); assert.equal(p.short, true);
  const q = up({ wins: [win(1, 400, 700, SCREEN.floor + 150)] });
  assert.equal(q.strides, 2); assert.equal(q.short, false);
});

test('each refusal word where its test first fails, in the order a side is tested', () => {
  const cases = [
    ['too-low', [win(1, 400, 700, SCREEN.floor + 90)]],
    ['cut-off', [win(1, 400, 700, 406)]],
    ['out-of-reach', [win(1, 400, 700, 300, SCREEN.floor + 71)]],
    // both sides' strips leave the screen
    ['no-free-side', [win(1, 50, 950, 300)]],
    // a window in front covers all of the top where the pet would stand
    ['no-free-side', [win(2, 300, 800, 330, 250), win(1, 400, 700, 300)]],
    // the free stretches by the sides are 40 points, narrower than the body
    ['too-narrow', [win(2, 440, 660, 330, 250), win(1, 400, 700, 300)]],
    // both run-up lanes run into windows standing on the floor behind it
    ['lane-blocked', [win(1, 400, 700, 300), win(2, 250, 380, 200), win(3, 720, 850, 200)]],
    ['busy', [win(1, 400, 700, 300)], ['1:L', '1:R']],
  ];
  for (const [word, wins, busy = []] of cases) {
    const w = wins.find((o) => o.id === 1);
    for (const side of ['L', 'R']) {
      assert.deepEqual(W.sideUp(w, side, DOG, wins, SCREEN, busy), { ok: false, why: word }, `${word} ${side}: ${JSON.stringify(wins)}`);
    }
  }
});

test('of several refused windows the highest-priority word is reported', () => {
  const wins = [win(1, 400, 700, 300), win(2, 760, 900, SCREEN.floor + 60)];
  assert.equal(up({ wins, busy: ['1:L', '1:R'] }).why, 'busy');
  assert.equal(up({ wins: [win(5, 400, 700, SCREEN.floor + 60, SCREEN.floor)] }).why, 'too-low');
  assert.equal(up({ wins: [] }).why, 'no-free-side');
});

test('a side plan: mark, landing and the lane shrinking toward half a run-up', () => {
  const p = up({ wins: [win(1, 600, 900, 300)], pos: { x: 100 } });
  assert.equal(p.side, 'L'); assert.equal(p.wallX, 600); assert.equal(p.topY, 300);
  assert.equal(p.mark, 600 - (200 + 75));
  assert.equal(p.landX, 600 + 85);
  // the floor left of the wall holds only 3/4 of the run-up: 0.75 x 200 + 75 back from the wall, 85 behind it
  const tight = W.sideUp(win(1, 320, 700, 300), 'L', DOG, [win(1, 320, 700, 300)], SCREEN);
  assert.equal(tight.mark, 320 - (0.75 * 200 + 75));
  assert.equal(W.lane(250, 'L', DOG, [], SCREEN), null, 'less than half a run-up: no lane');
});

test('the run-up mark lies where her walk can take her: near a screen side the lane shrinks, else that side is refused and the other serves', () => {
  const w = win(1, 400, 700, 300);
  const on = (walk) => ({ ...SCREEN, walk });
  // the right side's full mark (975) leaves the screen with the 85 behind it: 5/8 of a run-up fits
  const cases = [
    // [walk bounds, the right side's mark or refusal, the left side's mark]
    [null, 700 + 0.625 * 200 + 75, 400 - 275],
    [[60, 880], 700 + 0.5 * 200 + 75, 400 - 275],
    [[60, 874], 'lane-blocked', 400 - 275],
    [[140, 940], 700 + 0.625 * 200 + 75, 400 - (0.875 * 200 + 75)],
  ];
  for (const [walk, right, left] of cases) {
    const r = W.sideUp(w, 'R', DOG, [w], on(walk));
    assert.deepEqual(r.ok ? r.mark : r.why, right, `R within ${walk}`);
    assert.equal(W.sideUp(w, 'L', DOG, [w], on(walk)).mark, left, `L within ${walk}`);
  }
  // asked up to a spot by the right end, she comes up the left side when the right has no room
  const p = up({ wins: [w], pos: { x: 100 }, at: 680, screen: on([60, 874]) });
  assert.equal(p.side, 'L'); assert.equal(p.mark, 125);
  // wherever the window stands, a plan's mark is one her walk reaches
  const walk = [107, 893];
  for (let x0 = 0; x0 <= 700; x0 += 25) {
    const ws = [win(1, x0, x0 + 300, 300)];
    for (const at of [null, x0, x0 + 300]) {
      const q = up({ wins: ws, pos: { x: 500 }, at, screen: on(walk) });
      if (q.ok) assert.ok(q.mark >= walk[0] && q.mark <= walk[1], `window at ${x0}, asked ${at}: ${JSON.stringify(q)}`);
    }
  }
  assert.equal(W.lane(700, 'R', DOG, [w], on([60, 860]), [w]), null);
});

test('a lion builds speed three run-ups back on a free floor and shrinks by eighths on a short one', () => {
  const wide = { ...SCREEN, w: 2000, right: 2000 };
  const wins = [win(1, 1500, 1800, 300)];
  assert.equal(W.lane(1500, 'L', LION, wins, wide, [wins[0]]), 1500 - (3 * 200 + 75));
  assert.equal(W.lane(1500, 'L', DOG, wins, wide, [wins[0]]), 1500 - (200 + 75), 'others take at most their full run-up');
  // the lane's back end, the mark less 85 + 1.5 x 75, must stay on the screen
  const k = (x) => (1500 - x - 75) / 200;
  assert.equal(k(W.lane(1500, 'L', LION, wins, { ...wide, left: 940 }, [wins[0]])), 1.375);
  assert.equal(k(W.lane(1500, 'L', LION, wins, { ...wide, left: 1127 }, [wins[0]])), 0.5);
  assert.equal(W.lane(1500, 'L', LION, wins, { ...wide, left: 1130 }, [wins[0]]), null);
});

test('the nearer mark wins between two free sides, and equal distances keep L', () => {
  const wins = [win(1, 400, 600, 300)];
  assert.equal(up({ wins, pos: { x: 100 } }).side, 'L');
  assert.equal(up({ wins, pos: { x: 900 } }).side, 'R');
  assert.equal(up({ wins, pos: { x: 500 } }).side, 'L');
});

test('asked for a spot on the top, the way landing nearest it wins, wherever she stands', () => {
  const wins = [win(1, 400, 600, 300)];
  const cases = [
    // [she stands at, spot asked, walls held, the side she comes up]
    [100, null, [], 'L'],
    [100, 580, [], 'R'],
    [100, 510, [], 'R'],
    [900, 420, [], 'L'],
    [900, 490, [], 'L'],
    [100, 580, ['1:R'], 'L'],
  ];
  for (const [x, at, busy, side] of cases) {
    const p = up({ wins, pos: { x }, at, busy });
    assert.equal(p.side, side, `from ${x} asked for ${at} with ${busy}`);
    assert.equal(p.landX, side === 'L' ? 400 + 85 : 600 - 85);
  }
  // a free side still beats an edge landing nearer the spot
  const byEdge = [win(1, 60, 400, 300)];
  assert.equal(up({ wins: byEdge, pos: { x: 700 }, at: 100 }).kind, 'side');
});

test('a side beats the screen edge unless the variety roll says otherwise', () => {
  // the left side's strip is off screen, the right side is free, the edge is in kick range
  const wins = [win(1, 60, 400, 300)];
  const side = up({ wins, pos: { x: 700 } });
  assert.equal(side.kind, 'side'); assert.equal(side.side, 'R');
  assert.equal(up({ wins, pos: { x: 700 }, rand: 0.5, variety: 0.3 }).kind, 'side');
  const edge = up({ wins, pos: { x: 700 }, rand: 0.2, variety: 0.3 });
  assert.equal(edge.kind, 'edge'); assert.equal(edge.side, 'L'); assert.equal(edge.wallX, 0);
  assert.equal(edge.fromX, 60); assert.equal(edge.farX, 400); assert.equal(edge.landX, 60 + 85);
  assert.equal(edge.mark, 0 + 200 + 75);
  // with the right side busy the edge is the only way
  assert.equal(up({ wins, pos: { x: 700 }, busy: ['1:R'] }).kind, 'edge');
  // a window floating out of reach can still be reached off the edge
  const high = [win(1, 60, 400, 300, 200)];
  assert.equal(up({ wins: high, pos: { x: 700 } }).kind, 'edge');
  // too far from the edge for the kick: the window's sides' words count, the edge's no-free-side does not
  assert.equal(up({ wins: [win(1, 400, 700, 300, 200)] }).why, 'out-of-reach');
});

test('a low top is jumped plainly from a body length out', () => {
  const p = up({ wins: [win(1, 600, 900, SCREEN.floor + 150)], pos: { x: 100 }, lowH: 200 });
  assert.equal(p.hop, true); assert.equal(p.mark, 600 - (85 + 75)); assert.equal(p.farX, 900);
  assert.equal(p.strides, undefined);
  // lower than a pet height but within lowH: still jumped
  assert.equal(up({ wins: [win(1, 600, 900, SCREEN.floor + 60)], pos: { x: 100 }, lowH: 200 }).hop, true);
});

test('a landing the caller cannot stand on refuses that way with its word: another side, the edge, or the word', () => {
  // she stands only right of x 450 on this top (as where a window in front would leave her no walk)
  const stand = (p) => (p.landX > 450 ? null : 'too-narrow');
  const wins = [win(1, 300, 600, 300)];
  assert.equal(up({ wins, pos: { x: 100 } }).side, 'L');
  const p = up({ wins, pos: { x: 100 }, stand });
  assert.equal(p.ok, true); assert.equal(p.side, 'R');
  assert.deepEqual(up({ wins, pos: { x: 100 }, stand: () => 'too-low' }), { ok: false, why: 'too-low' });
  // a busy side still says busy first
  assert.deepEqual(up({ wins: [win(1, 400, 700, 300)], busy: ['1:L', '1:R'], stand: () => 'too-low' }), { ok: false, why: 'busy' });
});

test('a landing the caller answers with a spot keeps it as the spot she settles on; a top refused as full leaves another window the way', () => {
  const wins = [win(1, 300, 600, 300), win(2, 700, 950, 300)];
  const p = up({ wins, pos: { x: 400 }, stand: (q) => q.landX + 40 });
  assert.equal(p.winId, 1); assert.equal(p.spot, p.landX + 40);
  // the first window's top is full: no way onto it, the second serves
  const full = (q) => (q.winId === 1 ? 'busy' : q.landX);
  const q = up({ wins, pos: { x: 400 }, stand: full });
  assert.equal(q.winId, 2); assert.equal(q.spot, q.landX);
  assert.deepEqual(up({ wins, pos: { x: 400 }, target: 1, stand: full }), { ok: false, why: 'busy' });
  // a plain null keeps the plan as it was, with no spot
  assert.equal(up({ wins, pos: { x: 400 }, stand: () => null }).spot, undefined);
});

test('a window with a non-finite number is ignored going up and answers stay going down', () => {
  const bad = { id: 9, x0: 400, x1: NaN, top: 300, bottom: 40 };
  assert.equal(up({ wins: [bad] }).why, 'no-free-side');
  assert.deepEqual(W.planDown({ pet: DOG, pos: { x: 450 }, win: 9, wins: [bad], screen: SCREEN }), { ok: false, why: 'stay' });
  assert.deepEqual(W.planDown({ pet: DOG, pos: { x: 450 }, win: 3, wins: [bad], screen: SCREEN }), { ok: false, why: 'stay' });
});

test('the way down starts on the stretch the pet stands on, by a side, else stay', () => {
  const w = win(1, 300, 700, 300);
  const near = W.planDown({ pet: DOG, pos: { x: 650 }, win: 1, wins: [w], screen: SCREEN });
  // the floor right of it holds only 5/8 of the run-up with the lane's back end on the screen
  assert.equal(near.side, 'R'); assert.equal(near.mark, 700 + 0.625 * 200 + 75);
  // a window in front splits the top: from the left part only the left side counts
  const front = win(2, 450, 550, 330, 250);
  const left = W.planDown({ pet: DOG, pos: { x: 350 }, win: 1, wins: [front, w], screen: SCREEN });
  assert.equal(left.side, 'L');
  const right = W.planDown({ pet: DOG, pos: { x: 680 }, win: 1, wins: [front, w], screen: SCREEN });
  assert.equal(right.side, 'R');
  // both sides blocked: a way offered only by the screen edge answers stay
  const wide = win(1, 60, 940, 300);
  const edgeOnly = W.planDown({ pet: DOG, pos: { x: 100 }, win: 1, wins: [wide], screen: SCREEN });
  assert.equal(edgeOnly.ok, true, 'the planner itself offers the edge');
  assert.equal(edgeOnly.kind, 'edge');
  const none = W.planDown({ pet: DOG, pos: { x: 500 }, win: 1, wins: [win(1, 60, 940, 300, 200)], screen: { ...SCREEN, h: 440 } });
  assert.deepEqual(none, { ok: false, why: 'stay' });
});

test('busy walls: a body off the floor on a wall or a claimed spot holds it, a pet passing on the floor does not', () => {
  const wins = [win(1, 400, 700, 300)];
  const busy = (peers) => W.busyWalls({ pet: DOG, wins, screen: SCREEN, peers });
  assert.deepEqual(busy([{ rect: [330, 400, 100, 200] }]), ['1:L']);
  assert.deepEqual(busy([{ rect: [330, 400, 40, 150] }]), [], 'its bottom on the floor: passing');
  assert.deepEqual(busy([{ rect: [0, 10, 40, 150], goal: [700, 760, 100, 200] }]), ['1:R']);
  assert.deepEqual(busy([{ rect: [5, 60, 100, 200] }]), ['edge:L']);
  // two pets: the claim of one is the other's busy wall
  const plan = W.sideUp(wins[0], 'L', DOG, wins, SCREEN);
  const c = W.wallClaim(plan, DOG, SCREEN);
  assert.deepEqual(c, { x: 350, y: 170 });
  const other = busy([{ rect: [800, 900, 40, 140], goal: [c.x - 20, c.x + 20, c.y, c.y + 40] }]);
  assert.deepEqual(other, ['1:L']);
  assert.equal(W.planUp({ pet: DOG, pos: { x: 100 }, wins, screen: SCREEN, busy: other, target: 1 }).side, 'R');
  // a short wall's claim never sits so low that a standing pet is in it
  assert.equal(W.wallClaim({ kind: 'side', side: 'R', wallX: 700, topY: 150 }, DOG, SCREEN).y, 140);
  assert.equal(W.wallClaim({ kind: 'edge', side: 'R', wallX: 1000, topY: 300 }, DOG, SCREEN).x, 950);
});
