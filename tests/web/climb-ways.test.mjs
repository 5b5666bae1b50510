// Dodozir's ways between the floor and window tops, as pure geometry over a table-fed world: the
// arc's numbers, the ceiling, the outline against windows and pets, and each planner's choice.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as FL from '../../web/3d/lib/climb/flight.js';
import { makeLeapPlans } from '../../web/3d/lib/climb/leaps.js';
import { makeJumpPlans, KS } from '../../web/3d/lib/climb/jumpdown.js';
import { makeSpringPlans, CATCH_H } from '../../web/3d/lib/climb/spring.js';
import { topSegments, floorBounds, targetBounds, curSeg } from '../../web/3d/lib/core/petcore.js';

const G = 2600;
const C = 100;
const SCR = { w: 1000, h: 600, floor: 40, menu: 25, left: 0, right: 1000 };
const near = (a, b, eps, what = '') => assert.ok(Math.abs(a - b) <= eps, `${what} ${a} is not near ${b}`);
const win = (id, x0, x1, top, bottom = 0) => ({ id, x0, x1, top, bottom });

// A page's worth of world for the planners: windows front first, the pet's place, other pets.
function world({ wins = [], x = 300, support = { kind: 'floor' }, peers = [], scr = SCR, face = 1, free = null, brace = true } = {}) {
  const S = {
    CAT_PX: C, G, scr, pos: { x, y: support.kind === 'win' ? support.top : scr.floor }, face, support,
    wins: () => wins, winById: (id) => wins.find((w) => w.id === id) || null,
    topSegments: () => topSegments(wins, scr, C), floorBounds: () => floorBounds(scr, C),
    rawBounds: () => targetBounds(scr, C, { support, seg: curSeg(topSegments(wins, scr, C), support, x, C), x }),
    apart: { M: 16, env: { left: 40, right: 40, below: 0, above: 60 }, live: () => peers,
      free: free || ((px, py) => !peers.some((p) => px + 40 > p.rect[0] - 16 && px - 40 < p.rect[1] + 16 && py < p.rect[3] + 16 && py + 60 > p.rect[2] - 16)) },
    pose: 'stand', locked: false, rnd: () => 0,
  };
  // a brace with the front claws ahead, the hind ones behind: leaning up brings the front ones above
  const proj = (p, f, q) => ({ x: f * (p.z * Math.cos(q) - p.y * Math.sin(q)), y: p.z * Math.sin(q) + p.y * Math.cos(q) });
  const claws = [{ x: 5, y: 0, z: 40 }, { x: -5, y: 0, z: 40 }, { x: 5, y: 0, z: -40 }, { x: -5, y: 0, z: -40 }];
  const climb = { CAT_W: 120, keyPoses: brace ? { brace: { claws } } : {}, proj, state: 'none' };
  const L = makeLeapPlans(climb, S);
  climb.curStretch = L.curStretch;
  const SP = makeSpringPlans(climb, S);
  climb.frontTargets = SP.frontTargets;
  climb.scalePitch = SP.scalePitch;
  climb.clawsNow = () => [];
  const J = makeJumpPlans(climb, S);
  return { S, climb, L, SP, J, F: L.F };
}
const onWin = (w) => ({ kind: 'win', id: w.id, x0: w.x0, top: w.top });

test('the ballistic arc: flight time when none is given, the speed that ends on the target, the apex', () => {
  near(FL.arcTime(234, G), Math.sqrt(234 / (0.3 * G)), 1e-12, 'a rise spends 0.3 G');
  assert.equal(FL.arcTime(-200, G), 0.34, 'a descent is brisk');
  for (const [dy, T] of [[200, 0.5], [-150, 0.34], [0, 0.4]]) {
    const vy = FL.arcVy(dy, T, G);
    near(vy * T - (G * T * T) / 2, dy, 1e-9, `ends on the target (dy ${dy})`);
  }
  // tApex: rise to ya, come back down to y1
  const T = FL.tApex(40, 300, 315, G);
  const vy = FL.arcVy(260, T, G);
  near(40 + (vy * vy) / (2 * G), 315, 1e-6, 'its apex is ya');
  near(FL.leapT(0, 0), 0.38, 1e-12);
  near(FL.leapT(2000, 2000), 0.62, 1e-12);
  near(FL.leapT(180, 120), 0.6, 1e-12);
});

test('the outline: corner points mirrored for a flight left; reach up 156 and 106', () => {
  assert.equal(FL.reachUp(FL.LEAP_REACH), 156);
  assert.equal(FL.reachUp(FL.JREACH), 106);
  const right = FL.corners(FL.LEAP_REACH, 0, 1);
  const left = FL.corners(FL.LEAP_REACH, 0, -1);
  assert.deepEqual(right[0], [37 + 6, -10]);
  assert.deepEqual(left[0], [-(37 + 6), -10]);
  assert.equal(right.length, 16 * 4);
});

test('HF_PROF keeps the fixed bins and its maximum past the last bin', () => {
  const P = FL.HF_PROF;
  assert.deepEqual(P.JumpAir_up_F.slice(0, 3), [85.3, 85.3, 91.2]);
  assert.equal(P.JumpAir_up_F.length, 49);
  assert.equal(P.JumpAir_up_F[9], 105.1);
  assert.equal(P.JumpAir_up_F.at(-1), 104.1);
  assert.equal(FL.HF_MAX.JumpAir_up_F, 105.1);
  assert.equal(P.JumpAir_up_F.indexOf(105.1), 9, 'the maximum is first reached at its bin');
  assert.deepEqual(P.JumpAir_low_F.slice(0, 29), P.JumpAir_up);
  assert.ok(P.JumpAir_low_F.slice(29).every((v) => v === 146));
  assert.equal(FL.HF_MAX.JumpDown, 92.1);
  const { F } = world();
  assert.equal(F.prof('JumpAir_horiz', 10), 83.8, 'past the last bin: the maximum');
});

test('the ceiling: a low leap keeps its time; a high one is cut to the longest that fits; a top under the edge is reached anyway', () => {
  const { F } = world();
  assert.equal(F.ceilFit(40, 200, 0.5, 'JumpAir_up_F'), 0.5);
  const T = F.ceilFit(40, 460, 0.8, 'JumpAir_up_F');
  assert.ok(T < 0.8, `cut (${T})`);
  assert.ok(F.furTop(40, 460, T, 'JumpAir_up_F') <= 600 + 1e-6, 'the fur stays under the edge');
  assert.ok(F.furTop(40, 460, T + 0.002, 'JumpAir_up_F') > 600, 'and it is the longest such time');
  // so close under the edge that even the least time breaks it: the least time that reaches it
  const lo = FL.tApex(40, 520, 520, G);
  near(F.ceilFit(40, 520, 0.9, 'JumpAir_up_F'), lo, 1e-12);
  // leapTime: the longest of the three times, then the ceiling
  near(F.leapTime(0, 40, 100, 40), 0.3 + 100 / 900, 1e-12);
  near(F.leapTime(0, 40, 1800, 40), Math.min(Math.sqrt((2 * 1800) / G), F.ceilFit(40, 40, Math.sqrt((2 * 1800) / G), 'JumpAir_horiz')), 1e-12);
});

test('the ceiling reads the pet\'s own profile where it stands higher than the table', () => {
  const { F, climb } = world();
  const table = F.ceilFit(40, 400, 0.8, 'JumpAir_up_F');
  // her clip measured 30 points over the table's maximum all through the flight
  climb.hfProf = { JumpAir_up_F: new Array(49).fill(FL.HF_MAX.JumpAir_up_F + 30) };
  const own = F.ceilFit(40, 400, 0.8, 'JumpAir_up_F');
  assert.ok(own < table, `a shorter flight (${own} against ${table})`);
  assert.ok(F.furTop(40, 400, own, 'JumpAir_up_F') <= 600 + 1e-6, 'her measured body stays under the edge');
  // a profile lower than the table changes nothing
  climb.hfProf = { JumpAir_up_F: new Array(49).fill(10) };
  assert.equal(F.ceilFit(40, 400, 0.8, 'JumpAir_up_F'), table);
});

test('the arc check: beside a window the leap clears, through a window side it does not, and no take-off straddles a side', () => {
  const w = win(1, 400, 800, 200);
  const { F } = world({ wins: [w] });
  // from the floor beside the window onto its left end
  assert.equal(F.arcClear(250, 40, 490, 200, F.leapTime(250, 40, 490, 200, 15)), true);
  // a second, nearer window whose side stands in the flight
  const tall = win(2, 330, 370, 330, 60);
  const { F: F2 } = world({ wins: [tall, w] });
  assert.equal(F2.arcClear(250, 40, 490, 200, F2.leapTime(250, 40, 490, 200, 15)), false);
  // a take-off astride the window's side
  assert.equal(F.arcClear(400, 40, 600, 200, 0.5), false);
  // a take-off wholly in front of the window's face, skipping it (the spring from in front)
  assert.equal(F.arcClear(600, 40, 630, 200, 0.5, 1), true);
});

test('pet clearance: a pet at the landing or under a low arc refuses it; one far below a high arc does not', () => {
  const under = { name: 'Pip', rect: [450, 520, 40, 120] };
  const { F } = world({ peers: [under] });
  assert.equal(F.petsClearArc(300, 40, 480, 40, 0.4), false, 'lands on him');
  assert.equal(F.petsClearArc(300, 40, 700, 40, 0.4), false, 'a flat arc passes him low');
  assert.equal(F.petsClearArc(300, 40, 700, 40, 0.7), true, 'a tall arc passes him high');
  // a seat fit uses a quarter margin and a wider body
  const side = { name: 'Pip', rect: [565, 640, 40, 120] };
  const { F: F3 } = world({ peers: [side] });
  assert.equal(F3.petsClearArc(300, 40, 480, 40, 0.4, true), true);
});

test('leaps from the floor: none onto a top under 0.6 CAT_PX; the first clear run-up at the lowest lip, each way round', () => {
  const low = win(1, 400, 800, 40 + 59);
  assert.deepEqual(world({ wins: [low] }).L.besideUp(), []);
  const w = win(1, 400, 700, 200);
  const { L, F } = world({ wins: [w] });
  const ways = L.besideUp();
  assert.deepEqual(ways.map((g) => [g.dir, g.id]), [[1, 1], [-1, 1]]);
  const right = ways[0];
  assert.equal(right.lx, 400 + 90);
  assert.equal(ways[1].lx, 700 - 90);
  // near the screen's side the run-up would straddle the window's side: no leap that way
  const byEdge = world({ wins: [win(1, 400, 800, 200)] }).L.besideUp();
  assert.deepEqual(byEdge.map((g) => g.dir), [1]);
  assert.equal(right.lip, 15);
  assert.ok(right.ox <= right.lx - 1.2 * C && right.ox >= 95);
  assert.equal(right.H, 160);
  assert.ok(F.clearAround(right.ox, 40, right.lx, 200, right.lip), 'every take-off the walk may stop at clears');
  // aimed at a seat: only that window, landing at the seat's x
  const aimed = L.besideUp({ id: 1, x: 600 });
  assert.ok(aimed.length >= 1 && aimed.every((g) => g.lx === 600));
  // another pet sits at the landing: no leap lands there
  const pet = { name: 'Pip', rect: [450, 530, 200, 280] };
  const crowded = world({ wins: [w], peers: [pet] }).L.besideUp();
  assert.ok(crowded.every((g) => g.dir !== 1), 'the landing at the left end is taken');
});

test('leaps between tops: across to a free stretch, up or down, from a take-off in from the end', () => {
  const a = win(1, 80, 420, 200);
  const b = win(2, 560, 920, 300);
  const { L } = world({ wins: [a, b], x: 250, support: onWin(a) });
  const ways = L.besideTops();
  assert.equal(ways.length, 1);
  const g = ways[0];
  assert.deepEqual([g.id, g.from, g.dir, g.H], [2, 1, 1, 100]);
  assert.ok(g.ox <= 420 - 0.85 * C && g.ox >= 80 + 0.8 * C);
  assert.ok(g.lx >= 560 + 0.9 * C - 1e-9 && g.lx <= 920 - 0.8 * C);
  // from the higher top back down to the lower one
  const back = world({ wins: [a, b], x: 700, support: onWin(b) }).L.besideTops();
  assert.deepEqual(back.map((w) => [w.id, w.dir, w.H]), [[1, -1, -100]]);
  // none from the floor
  assert.deepEqual(world({ wins: [a, b] }).L.besideTops(), []);
});

test('jump plans: a lower top 3 out beats the floor 1 out; a top under 0.4 CAT_PX lower is never a landing', () => {
  const hi = win(1, 300, 600, 360);
  const lowTop = win(2, 700, 1000, 200);
  const { J } = world({ wins: [hi, lowTop], x: 450, support: onWin(hi) });
  const all = J.jumpPlan({ all: true });
  assert.ok(all.length >= 2);
  const best = all[0];
  assert.equal(best.on, 'win');
  assert.equal(best.id, 2);
  assert.ok(best.score < 10, `score ${best.score}`);
  const fl = all.find((g) => g.on === 'floor');
  assert.ok(fl.score >= 11, `the floor scores 10 + its distance (${fl.score})`);
  assert.equal(J.jumpPlan({ floor: true }).on, 'floor');
  // a top only 0.39 CAT_PX lower is not a landing
  const flat = win(2, 870, 1000, 360 - 39);
  const { J: J2 } = world({ wins: [hi, flat], x: 450, support: onWin(hi) });
  assert.ok(J2.jumpPlan({ all: true }).every((g) => g.on === 'floor'));
  // the flight lands exactly on its target and never crosses faster than JUMP_VX
  const p = J.flightPath(548, 360, 848, 40);
  near(p.at(p.T).y, 40, 1e-9);
  near(p.at(p.T).x, 848, 1e-9);
  assert.ok(300 / p.T <= 800 + 1e-9);
  assert.equal(KS.length, 41);
});

test('the last resort: none off a window; back in, onto the floor 1.2 CAT_PX in, from a window as wide as the screen', () => {
  const wide = win(1, -20, 1020, 300);
  const { J } = world({ wins: [wide], x: 700, support: onWin(wide) });
  const g = J.forcedFloorJump();
  assert.equal(g.mode, 'forced');
  assert.equal(g.on, 'floor');
  assert.equal(g.dir, -1, 'back in from the right end');
  near(g.lx, Math.min(1000 - 1.2 * C, floorBounds(SCR, C)[1]), 1e-9);
  const mid = win(1, 300, 700, 300);
  const w2 = world({ wins: [mid], x: 400, support: onWin(mid) });
  const h = w2.J.forcedFloorJump();
  assert.equal(h.dir, -1, 'the nearer end first');
  assert.ok(h.lx >= 95 && h.lx < 300);
  assert.equal(world({ wins: [], x: 400, support: { kind: 'win', id: 9, x0: 0, top: 300 } }).J.forcedFloorJump(), null);
});

test('the hop over a pet: none over a pet too close, one with room lands past him with the feet over him', () => {
  const far = { name: 'Pip', rect: [500, 580, 40, 120] };
  const { J } = world({ peers: [far], x: 300 });
  const plan = J.hopPlan(far);
  assert.ok(plan, 'a hop over a pet ahead');
  assert.ok(plan.lx > 580 && plan.apex < J.ceilY());
  const vy = (G * plan.T) / 2;
  for (let t = 0; t <= plan.T; t += 1 / 60) {
    const x = plan.ox + ((plan.lx - plan.ox) * t) / plan.T;
    const y = plan.y0 + vy * t - (G * t * t) / 2;
    if (x + 0.4 * 120 > 500 - 16 && x - 0.4 * 120 < 580 + 16) assert.ok(y >= 120 + 15 - 1e-6, `feet over him at ${t.toFixed(2)}`);
  }
  const close = { name: 'Pip', rect: [330, 410, 40, 120] };
  assert.equal(world({ peers: [close], x: 300 }).J.hopPlan(close), null);
  const behind = { name: 'Pip', rect: [100, 180, 40, 120] };
  assert.equal(world({ peers: [behind], x: 300 }).J.hopPlan(behind), null);
  // no room on the far side
  const edge = { name: 'Pip', rect: [820, 900, 40, 120] };
  assert.equal(world({ peers: [edge], x: 600 }).J.hopPlan(edge), null);
});

test('the spring from in front: 3 CAT_PX up is one clean spring, higher with a face to hang on is the catch', () => {
  const wide = (top, bottom = 0) => win(1, -20, 1020, top, bottom);
  const clean = world({ wins: [wide(40 + CATCH_H * C)], x: 500 }).SP.frontTargets();
  assert.equal(clean.length, 1);
  assert.deepEqual([clean[0].kind, clean[0].front], ['leap', true]);
  near(clean[0].lx - clean[0].ox, 0.3 * C * clean[0].dir, 1e-9);
  const caught = world({ wins: [wide(40 + CATCH_H * C + 1)], x: 500 }).SP.frontTargets();
  assert.equal(caught[0].kind, 'front');
  assert.ok(caught[0].grabY < caught[0].top && caught[0].edgeX !== caught[0].ox);
  // the face too short below the lip for the hind paws: the clean spring again
  const short = world({ wins: [wide(40 + CATCH_H * C + 1, 40 + CATCH_H * C - 20)], x: 500 }).SP.frontTargets();
  assert.equal(short[0].kind, 'leap');
  // beside leaps that take off under the window give way to the spring in front of it
  const w = world({ wins: [wide(200)], x: 500 });
  w.climb.frontTargets = w.SP.frontTargets;
  const ups = w.L.leapUpTargets();
  assert.ok(ups.every((g) => g.front), 'only the spring from in front');
});

test('a take-off astride another window side is never used for a spring', () => {
  const wide = win(1, -20, 1020, 300);
  const side = win(2, 480, 700, 150, 60);
  const { SP } = world({ wins: [side, wide], x: 500 });
  const ways = SP.frontTargets().filter((g) => g.id === 1);
  for (const g of ways) assert.equal(SP.besideSide(g.ox, 40, g.dir), false);
  assert.equal(SP.besideSide(480 + 6 - 10, 40, 1), true);
});
