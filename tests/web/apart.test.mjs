// Peer spacing with an injected clock: spots clear of the others, claims, who makes room.
import test from 'node:test';
import assert from 'node:assert/strict';
import { load, plain } from './lib/load.mjs';

function make() {
  const clock = { t: 1e12 };
  const posts = [];
  const { apart } = load('3d/lib/pet/apart.js');
  const a = apart.create(() => clock.t, (name, v) => posts.push([name, v]));
  a.name = 'dog';
  return { a, clock, posts };
}

test('spot: nearest clear spot on a stretch, or none', () => {
  const { a } = make();
  a.apartPeers([{ name: 'cat-dodozir', rect: [100, 160, 0, 50] }]);
  // Own box half-width 20 and the margin 16: feet are clear at 64 and below, 196 and above.
  assert.equal(a.spot(150, 0, 135, 165), null, 'a stretch 30 long fully covered');
  assert.equal(a.spot(76, 0, 0, 300), 64, 'a free gap 12 points to the left');
  assert.equal(a.spot(190, 0, 0, 300), 196, 'else the first free step to the right');
  assert.equal(a.spot(500, 0, 0, 300), 300, 'clamped into the stretch');
  assert.equal(a.spot(20, 0, 50, 10), 20, 'an empty stretch: x when free');
  assert.ok(Number.isNaN(a.spot(NaN, 0, 0, 100)));
});

test('roomiest: where no spot is clear, the least overlap nearest her, only if it halves hers', () => {
  const { a } = make();
  // a gap of 20 between two pets, narrower than her box of 40: nothing on the stretch is clear
  a.apartPeers([{ name: 'dog-pug', rect: [0, 100, 0, 50] }, { name: 'dog-boxer', rect: [120, 300, 0, 50] }]);
  assert.equal(a.spot(50, 0, 20, 300), null);
  assert.equal(a.roomiest(50, 0, 20, 300), 104, 'across the gap, half of her over each: half the overlap she has on the pug');
  assert.equal(a.roomiest(110, 0, 20, 300), null, 'already where she overlaps least');
  assert.equal(a.roomiest(50, 0, 300, 0), null, 'an empty stretch');
});

test('a peer not heard from for 2.6 s is no longer avoided', () => {
  const { a, clock } = make();
  a.apartPeers([{ name: 'dog-pug', rect: [0, 100, 0, 50] }, { name: 'dog', rect: [0, 1, 0, 1] }, { name: 'x', rect: [5, 1, 0, 1] }, 'junk']);
  assert.deepEqual(plain(a.live().map((p) => p.name)), ['dog-pug'], 'itself and bad boxes are left out');
  assert.equal(a.free(50, 0), false);
  clock.t += 2500;
  assert.equal(a.free(50, 0), false);
  clock.t += 100;
  assert.equal(a.free(50, 0), true);
  a.apartPeers('nope');
  assert.equal(a.peers.length, 1, 'a non-list is ignored');
});

test('mine: reports apart, tracks the feet, drops a claim on arrival or after 20 s', () => {
  const { a, clock, posts } = make();
  a.mine([0, 60, 0, 80], 30, 0);
  assert.equal(a.since, clock.t);
  assert.deepEqual(plain(posts.at(-1)), ['apart', { rect: [0, 60, 0, 80], goal: null, since: clock.t, claimT: 0 }]);
  assert.deepEqual(plain(a.box(100, 10)), [70, 130, 10, 90]);
  a.claim(300, 0);
  const claimed = clock.t;
  clock.t += 1000;
  a.mine([1, 61, 0, 80], 32, 0);
  assert.equal(a.since, claimed, 'feet moved 2 points: not a move');
  assert.ok(a.goal);
  clock.t += 1000;
  a.mine([270, 330, 0, 80], 296, 0);
  assert.equal(a.goal, null, 'arrived within 6 points');
  a.claim(900, 0);
  clock.t += 19999;
  a.mine([270, 330, 0, 80], 300, 0);
  assert.ok(a.goal);
  clock.t += 1;
  a.mine([270, 330, 0, 80], 300, 0);
  assert.equal(a.goal, null, 'an abandoned trip after 20 s');
  const before = posts.length;
  a.mine([5, 1, 0, 1], 3, 0);
  assert.equal(posts.length, before, 'a bad box is ignored');
});

test('box: the widest body of the last 30 s on each side, no side below zero', () => {
  const { a, clock } = make();
  a.mine([0, 100, 10, 90], 50, 0);              // 50 to each side, 90 above, -10 below
  clock.t += 10000;
  a.mine([40, 60, 0, 30], 50, 0);
  assert.deepEqual(plain(a.box(500, 0)), [450, 550, 0, 90], 'the wide body 10 s ago still counts');
  clock.t += 20000;
  a.mine([40, 60, 0, 30], 50, 0);
  assert.deepEqual(plain(a.box(500, 0)), [450, 550, 0, 90], 'exactly 30 s old: still in');
  clock.t += 1;
  a.mine([45, 70, 0, 30], 50, 0);
  assert.deepEqual(plain(a.box(500, 0)), [480, 520, 0, 40], 'then the narrow ones (at least 20 wide, 40 up)');
  for (let i = 0; i < 400; i++) { clock.t += 100; a.mine([45, 70, 0, 30], 50, 0); }
  assert.ok(a.hist.length <= 64 + 301, `what is older than 30 s is dropped (${a.hist.length} kept)`);
  assert.deepEqual(plain(a.box(500, 0)), [480, 520, 0, 40]);
});

test('two pets resting on one spot: only the later arrival is crowded, and not while moving', () => {
  const { a, clock } = make();
  a.mine([0, 60, 0, 80], 30, 0);
  const mine = a.since;
  a.apartPeers([{ name: 'cat-dodozir', rect: [10, 70, 0, 80], since: mine - 5000 }]);
  assert.equal(a.crowded(), null, 'it moved within 1.5 s');
  clock.t += 1500;
  a.apartPeers([{ name: 'cat-dodozir', rect: [10, 70, 0, 80], since: mine - 5000 }]);
  assert.equal(a.crowded().name, 'cat-dodozir');
  a.apartPeers([{ name: 'cat-dodozir', rect: [10, 70, 0, 80], since: mine + 10 }]);
  assert.equal(a.crowded(), null, 'the other came later and makes room');
  assert.deepEqual(plain(a.touching()), ['cat-dodozir']);
});

test('crowding names the pet she has just come to rest on before the quiet time says crowded', () => {
  const { a, clock } = make();
  a.mine([0, 60, 0, 80], 30, 0);
  const peer = (since) => a.apartPeers([{ name: 'cat-dodozir', rect: [10, 70, 0, 80], since }]);
  peer(a.since - 5000);
  assert.equal(a.crowded(), null, 'still moving');
  assert.equal(a.crowding().name, 'cat-dodozir', 'yet she stands on him');
  peer(a.since + 10);
  assert.equal(a.crowding(), null, 'he came later');
  clock.t += 1500;
  peer(a.since - 5000);
  assert.equal(a.crowded().name, a.crowding().name, 'once still, the same pet');
});

test('a goal claimed earlier by a peer is taken; a later claim is not', () => {
  const { a, clock } = make();
  a.mine([0, 60, 0, 80], 30, 0);
  a.claim(500, 0);
  a.apartPeers([{ name: 'dog-pug', rect: [0, 1, 900, 901], goal: [480, 520, 0, 80], claimT: clock.t - 1 }]);
  assert.equal(a.goalTaken(), true);
  a.apartPeers([{ name: 'dog-pug', rect: [0, 1, 900, 901], goal: [480, 520, 0, 80], claimT: clock.t + 1 }]);
  assert.equal(a.goalTaken(), false);
  a.apartPeers([{ name: 'cat', rect: [0, 1, 900, 901], goal: [480, 520, 0, 80], claimT: a.claimT }]);
  assert.equal(a.goalTaken(), true, 'same time: the name that sorts first keeps it');
});
