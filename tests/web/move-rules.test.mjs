// The move rules over the climb library: what they ban, what they switch off, the step off the
// end of a top, and the gait blend the wall run shares with the Hoop.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { POUNCE, banned, installMoveRules } from '../../web/3d/lib/climb/move-rules.js';
import { blendTime, blendDistance, makeGaitBlend } from '../../web/3d/lib/core/gait-blend.js';
import { assetRoot } from './lib/pages.mjs';

const lib = (f) => import(path.join(assetRoot, '3d/lib', f));
const run = (gen) => { for (let i = 0; i < 10000; i++) { const r = gen.next(); if (r.done) return r.value; } throw new Error('did not end'); };

test('banned: jump clips by name or behind an alias unless the hoop owns the pet, pounces always', () => {
  const cases = [
    ['Walk_F_IP', 'Walk_F_IP', false, false],
    ['JumpAir_low_F', 'JumpAir_low_F', false, true],
    ['JumpAir_low_F', 'JumpAir_low_F', true, false],
    ['Climb_up', 'JumpUp3_end_IP', false, true],
    ['Climb_up', 'JumpUp3_end_IP', true, false],
    ['Attack_J', 'Attack_J', true, true],
    ['Pounce', 'Attack_Crouch_IP', true, true],
    ['Idle_1', null, false, false],
    [null, undefined, false, false],
  ];
  for (const [asked, real, hoop, want] of cases) assert.equal(banned(asked, real, hoop), want, `${asked}/${real} hoop ${hoop}`);
  assert.ok(Object.isFrozen(POUNCE));
});

// The page side the rules read, with steps that act at once.
function page({ label = 'cmd down', x = 500, win = true, aliases = {} } = {}) {
  const lines = [];
  const S = {
    CAT_PX: 100, U: 200, clock: 3.14159, lines, log: (l) => lines.push(l), post() {},
    task: { label }, pos: { x, y: win ? 300 : 40 }, face: 1, locked: false,
    support: win ? { kind: 'win', id: 7, top: 300 } : { kind: 'floor' },
    clipName: (n) => aliases[n] || n,
    topSegments: () => [{ id: 3, a: 0, b: 100, top: 200 }, { id: 7, a: 200, b: 800, top: 300 }],
    *toStand() {}, *turnTo(f) { S.face = f; }, *walkTo(x2) { S.pos.x = x2; },
    *drop(D) { S.dropped = D; S.support = { kind: 'floor' }; S.lockedInDrop = S.locked; },
  };
  return S;
}

test('the guard refuses jumps and pounces, the hoop widens it, the base rules still hold', async () => {
  const { installClimb } = await lib('climb/climb.js');
  const S = page({ aliases: { Climb_up: 'JumpUp3_end_IP' } });
  const climb = installClimb(S);
  const rules = installMoveRules(climb, S);
  assert.equal(S.lines.at(-1), 'moves: installed');
  assert.equal(climb.guard('Climb_up'), false);
  assert.equal(S.lines.at(-1), 'guard: refused Climb_up, no jumping or pouncing on this pet');
  assert.equal(climb.guard('Walk_F_IP'), true);
  climb.runOk = () => false;
  assert.equal(climb.guard('Run_F_IP'), false, 'the library\'s run rule still applies');
  climb.hoopOwns = () => true;
  assert.equal(climb.guard('JumpAir_low_F'), true);
  assert.equal(climb.jumpAllowed('JumpAir_low_F'), true);
  assert.equal(climb.guard('Attack_J'), false, 'no pounce even for the hoop');
  climb.hoopOwns = () => false;
  assert.equal(climb.jumpAllowed('JumpAir_low_F'), false);
  assert.deepEqual(rules.refused.map((v) => v.clip), ['Climb_up', 'Run_F_IP', 'Attack_J']);
  rules.refused.length = 0;
  assert.equal(climb.violations.length, 3, 'a read-only copy');
});

test('the climb library\'s ways are off: nothing up, step off down only when asked', async () => {
  const { installClimb } = await lib('climb/climb.js');
  const S = page({ label: 'life' });
  const climb = installClimb(S);
  const rules = installMoveRules(climb, S);
  assert.equal(climb.wallWaysOnly, true);
  assert.deepEqual([climb.leapUpTargets(), climb.leapTargets(), climb.jumpPlan({ all: true })], [[], [], []]);
  assert.equal(climb.jumpPlan({}), null);
  assert.deepEqual([climb.pickGap('up'), climb.pickLeap(), climb.hopPlan({})], [null, null, null]);
  assert.equal(climb.gapFor(99), null, 'her idle life gets no way down: she stays up');
  S.task = { label: 'away' };
  assert.equal(climb.gapFor(99), null);
  S.task = { label: 'cmd down' };
  assert.deepEqual(climb.gapFor(99), { kind: 'stepoff', on: 'floor', id: 7, lx: 500, H: -1, mode: 'step' });
  assert.deepEqual(climb.forcedFloorJump(), climb.gapFor(7));
  assert.equal(run(climb.over({})), 'refused');
  assert.equal(run(climb.upTo(7, 300, {})), false);
  assert.equal(climb.noWay, true);
  run(climb.up({ kind: 'leap' }));
  run(climb.down({ kind: 'jump' }));
  assert.deepEqual(rules.events.map((e) => [e.k, e.kind, e.t]), [['refused', 'leap', 3.14], ['refused', 'jump', 3.14]]);
  assert.ok(S.lines.includes('moves: refused {"kind":"leap"}'));
  run(climb.bail(1));
  assert.equal(S.dropped, 60);
  const off = page({ win: false });
  const c2 = installClimb(off);
  installMoveRules(c2, off);
  assert.equal(c2.gapFor(), null);
  assert.equal(c2.forcedFloorJump(), null);
});

test('the step off walks to the nearer end (the right from the middle) and drops in the crouch', async () => {
  const { installClimb } = await lib('climb/climb.js');
  for (const [x, face, spot] of [[500, 1, 720], [499, -1, 280], [700, 1, 720]]) {
    const S = page({ x });
    const climb = installClimb(S);
    const rules = installMoveRules(climb, S);
    run(climb.down(climb.gapFor()));
    assert.equal(S.face, face, `from ${x}`);
    assert.equal(S.pos.x, spot);
    assert.equal(S.dropped, 90);
    assert.equal(S.lockedInDrop, true);
    assert.equal(S.locked, false);
    assert.deepEqual(rules.events.map((e) => [e.k, e.from]), [['step off', 7]]);
  }
});

test('the rules keep their last 400 events', async () => {
  const { installClimb } = await lib('climb/climb.js');
  const S = page();
  const climb = installClimb(S);
  const rules = installMoveRules(climb, S);
  for (let i = 0; i < 450; i++) run(climb.up({ kind: `k${i}` }));
  const ev = rules.events;
  assert.equal(ev.length, 400);
  assert.equal(ev[0].kind, 'k50');
  assert.equal(ev.at(-1).kind, 'k449');
});

test('the gait blend changes speed evenly within the room and moves the feet itself', () => {
  assert.equal(blendTime(50, 250, 1000, 1 / 30), 0.3);
  assert.ok(Math.abs(blendTime(50, 250, 30, 1 / 30) - 0.16) < 1e-12, 'a short room shortens the blend');
  assert.equal(blendTime(50, 250, 0, 1 / 30), 1 / 30, 'never under one frame');
  assert.ok(Math.abs(blendDistance(0.3, 50, 250, 0.3) - 45) < 1e-9);
  assert.ok(Math.abs(blendDistance(0.5, 50, 250, 0.3) - 95) < 1e-9);
  const played = [];
  const S = { dt: 0.05, face: -1, pose: 'stand', pos: { x: 500 }, play: (c, f, ts) => played.push([c, f, ts]) };
  const poses = [];
  const gen = makeGaitBlend(S)({ clip: 'Trot_F_IP', vA: 0, vB: 100, room: 500, each: () => poses.push(S.pose) });
  const moved = run(gen);
  assert.deepEqual(played, [['Trot_F_IP', 0.3, 1]]);
  assert.ok(poses.every((p) => p === 'air'), 'the page\'s walk does not carry her meanwhile');
  assert.equal(S.pose, 'stand');
  assert.ok(Math.abs(moved - 15) < 1e-9 && Math.abs(S.pos.x - 485) < 1e-9, `moved ${moved}`);
});
