// Peer spacing: pets keep from standing, sitting or landing on each other. Each page reports its
// body and the spot it heads for; the stage relays the others' reports four times a second; the page
// asks here before it picks a spot to rest or land on. Walking past another pet is never held up.
(function (root) {
  'use strict';

  const M = 16;
  const QUIET = 1500;
  const LIVE_MS = 2500;
  const MOVED_PT = 3;
  const ARRIVED_PT = 6;
  const CLAIM_MS = 20000;
  const HIST_MS = 30000;
  const SPOT_STEP = 6;
  const SIDES = ['left', 'right', 'below', 'above'];

  const num = (v) => typeof v === 'number' && Number.isFinite(v);
  const isBox = (v) => Array.isArray(v) && v.length === 4 && v.every(num) && v[0] < v[1] && v[2] < v[3];

  function overlaps(a, b, m = 0) {
    return !!a && !!b && a[0] < b[1] + m && b[0] < a[1] + m && a[2] < b[3] + m && b[2] < a[3] + m;
  }
  function area(a, b) {
    return Math.max(0, Math.min(a[1], b[1]) - Math.max(a[0], b[0])) * Math.max(0, Math.min(a[3], b[3]) - Math.max(a[2], b[2]));
  }

  // One page's spacing state. `clock` must count epoch milliseconds: since and claimT are compared
  // with other frames' values, and every frame has its own performance.now origin.
  function create(clock, send) {
    const a = {
      M, QUIET, name: '', peers: [], peersT: -Infinity, rect: null, foot: null, since: 0, goal: null,
      claimT: 0, goalFoot: null, env: { left: 0, right: 0, below: 0, above: 0 }, hist: [],
      overlaps, area, create,
    };

    a.apartPeers = (list) => {
      if (!Array.isArray(list)) return;
      a.peers = list.filter((p) => p && isBox(p.rect) && p.name !== a.name).map((p) => ({
        name: typeof p.name === 'string' && p.name ? p.name : '?',
        rect: p.rect.slice(), goal: isBox(p.goal) ? p.goal.slice() : null,
        since: num(p.since) ? p.since : 0, claimT: num(p.claimT) ? p.claimT : 0,
      }));
      a.peersT = clock();
    };

    a.live = () => (clock() - a.peersT <= LIVE_MS ? a.peers : []);

    a.mine = (rect, x, y) => {
      if (!isBox(rect) || !num(x) || !num(y)) return;
      const now = clock();
      if (!a.foot || Math.abs(x - a.foot[0]) > MOVED_PT || Math.abs(y - a.foot[1]) > MOVED_PT) {
        a.since = now;
        a.foot = [x, y];
      }
      a.rect = rect.slice();
      if (a.goal && ((a.goalFoot && Math.abs(x - a.goalFoot[0]) <= ARRIVED_PT && Math.abs(y - a.goalFoot[1]) <= ARRIVED_PT)
        || now - a.claimT >= CLAIM_MS)) a.goal = null;
      // ten times a second in every pet's page: the envelope is read in place, not from copies of
      // the history made for each side, and what is too old is dropped in batches
      a.hist.push({ t: now, left: x - rect[0], right: rect[1] - x, below: y - rect[2], above: rect[3] - y });
      let old = 0;
      while (old < a.hist.length && now - a.hist[old].t > HIST_MS) old++;
      for (const k of SIDES) {
        let most = 0;
        for (let i = old; i < a.hist.length; i++) if (a.hist[i][k] > most) most = a.hist[i][k];
        a.env[k] = most;
      }
      if (old >= 64) a.hist.splice(0, old);
      send('apart', { rect: a.rect.slice(), goal: a.goal ? a.goal.slice() : null, since: a.since, claimT: a.claimT });
    };

    a.box = (x, y) => {
      const h = Math.max(a.env.left, a.env.right, 20);
      return [x - h, x + h, y - Math.max(a.env.below, 0), y + Math.max(a.env.above, 40)];
    };

    a.free = (x, y, m = M) => {
      const b = a.box(x, y);
      return !a.live().some((p) => overlaps(b, p.rect, m) || (p.goal && overlaps(b, p.goal, m)));
    };

    a.spot = (x, y, lo, hi) => {
      if (!num(x)) return x;
      if (!(hi >= lo)) return a.free(x, y) ? x : null;
      const at = Math.max(lo, Math.min(x, hi));
      if (a.free(at, y)) return at;
      for (let d = SPOT_STEP; d <= hi - lo + SPOT_STEP; d += SPOT_STEP) {
        if (at - d >= lo && a.free(at - d, y)) return at - d;
        if (at + d <= hi && a.free(at + d, y)) return at + d;
      }
      return null;
    };

    // Where no spot is free (a floor too short for every pet spaced): the place between lo and hi
    // where her box overlaps the others least, nearest x among equals; null unless it halves the
    // overlap she has at x, so that a pet stands close to the others rather than on one of them.
    a.roomiest = (x, y, lo, hi) => {
      if (!num(x) || !num(y) || !(hi >= lo)) return null;
      const crowd = (at) => {
        const b = a.box(at, y);
        return a.live().reduce((t, p) => t + area(b, p.rect) + (p.goal ? area(b, p.goal) : 0), 0);
      };
      const here = crowd(x);
      let best = null;
      let least = Infinity;
      for (let at = lo; at <= hi; at += SPOT_STEP) {
        const c = crowd(at);
        if (c < least - 1e-6 || (Math.abs(c - least) <= 1e-6 && Math.abs(at - x) < Math.abs(best - x))) { least = c; best = at; }
      }
      return best !== null && least <= here / 2 ? best : null;
    };

    a.claim = (x, y) => {
      a.goal = num(x) && num(y) ? a.box(x, y) : null;
      a.claimT = clock();
      a.goalFoot = [x, y];
    };
    a.release = () => { a.goal = null; };

    const earlier = (p) => p.claimT < a.claimT || (p.claimT === a.claimT && p.name < a.name);

    a.goalTaken = () => {
      if (!a.goal) return false;
      return a.live().some((p) => (p.goal && overlaps(a.goal, p.goal, M / 2) && earlier(p)) || overlaps(a.goal, p.rect, M / 2));
    };

    a.newer = (p) => a.since > p.since || (a.since === p.since && a.name > p.name);
    a.moving = () => clock() - a.since < QUIET;
    // the first live peer on whose body this one stands, there before this pet, moving or not
    a.crowding = () => (a.rect ? a.live().find((p) => overlaps(a.rect, p.rect, M / 4) && a.newer(p)) || null : null);
    a.crowded = () => (a.moving() ? null : a.crowding());
    a.touching = () => (a.rect ? a.live().filter((p) => area(a.rect, p.rect) > 0).map((p) => p.name) : []);

    return a;
  }

  const epoch = () => (root.performance && num(root.performance.timeOrigin)
    ? root.performance.timeOrigin + root.performance.now() : Date.now());
  const send = (name, v) => { if (root.__deskHost) root.__deskHost.post(name, v); };
  const apart = create(epoch, send);
  root.apart = apart;
  root.apartPeers = apart.apartPeers;
})(typeof window !== 'undefined' ? window : globalThis);
