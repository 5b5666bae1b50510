// Pointer play: the user wiggles the pointer near a pet and, now and then, one pet answers with
// the word toy. Its page may refuse; then one other pet may be asked. It moves no pet.
(function (root) {
  'use strict';

  const WINDOW_MS = 900;
  const SAMPLES_MIN = 6;
  const PATH_MIN = 700;
  const TURNS_MIN = 3;
  const SWING_MIN = 90;
  const BOX_MAX = 360;
  const MOVE_PT = 3;
  const REST_MS = 1600;
  const BOX_LEAVE = 240;
  const PENDING_MS = 6000;
  const TYPING_S = 4;
  const AWAY_S = 90;
  const EDGE = 40;
  const GLOBAL_MS = 60000;
  const PET_MS = 240000;
  const HOUR_CAP = 6;
  const DAY_CAP = 24;
  const REFRACTORY_MS = 20000;
  const KINDS = Object.freeze(['cat', 'dog']);
  const NEAR_MIN = 140;
  const NEAR_MAX = 520;
  const LEVEL_BODIES = 2.2;
  const CHANCE = Object.freeze({ first: 0.4, later: 0.25 });
  const REPICK_MAX_MS = 4000;
  const TOY_S = 20;
  const KEY_STOP_S = 1.5;
  const TIE_PT = 5;
  const HOUR_MS = 3600000;
  const DAY_MS = 24 * HOUR_MS;

  const num = (v) => typeof v === 'number' && Number.isFinite(v);
  const isBox = (v) => Array.isArray(v) && v.length === 4 && v.every(num) && v[0] <= v[1] && v[2] <= v[3];

  // Turns along one coordinate: a swing of 90 from the extreme sets the direction; each swing of 90
  // back from the running extreme is a turn.
  function turnsOf(values) {
    if (!values.length) return 0;
    let dir = 0;
    let lo = values[0];
    let hi = values[0];
    let ext = values[0];
    let turns = 0;
    for (const v of values) {
      if (dir === 0) {
        lo = Math.min(lo, v);
        hi = Math.max(hi, v);
        if (v - lo >= SWING_MIN) { dir = 1; ext = v; } else if (hi - v >= SWING_MIN) { dir = -1; ext = v; }
      } else if (dir > 0) {
        if (v > ext) ext = v;
        else if (ext - v >= SWING_MIN) { turns += 1; dir = -1; ext = v; }
      } else if (v < ext) ext = v;
      else if (v - ext >= SWING_MIN) { turns += 1; dir = 1; ext = v; }
    }
    return turns;
  }

  // Whether the samples of the last 0.9 s are a wiggle: its box centre {cx, cy}, or null.
  function shape(samples, t) {
    const s = samples.filter((p) => t - p.t <= WINDOW_MS);
    if (s.length < SAMPLES_MIN) return null;
    let path = 0;
    for (let i = 1; i < s.length; i++) path += Math.hypot(s[i].x - s[i - 1].x, s[i].y - s[i - 1].y);
    if (path < PATH_MIN) return null;
    const xs = s.map((p) => p.x);
    const ys = s.map((p) => p.y);
    const x0 = Math.min(...xs);
    const x1 = Math.max(...xs);
    const y0 = Math.min(...ys);
    const y1 = Math.max(...ys);
    if (x1 - x0 > BOX_MAX || y1 - y0 > BOX_MAX) return null;
    if (turnsOf(xs) < TURNS_MIN && turnsOf(ys) < TURNS_MIN) return null;
    return { cx: (x0 + x1) / 2, cy: (y0 + y1) / 2 };
  }

  // The pet to ask: pets [{id, kind, box}] ready in cast order; played: id -> last play time.
  function pick(pets, wiggle, now, played = {}) {
    const found = [];
    for (const p of pets) {
      if (!p || !KINDS.includes(p.kind) || !isBox(p.box)) continue;
      if (num(played[p.id]) && now - played[p.id] < PET_MS) continue;
      const dx = Math.abs((p.box[0] + p.box[1]) / 2 - wiggle.cx);
      const h = p.box[3] - p.box[2];
      if (dx < NEAR_MIN || dx > NEAR_MAX || Math.abs(wiggle.cy - p.box[2]) > LEVEL_BODIES * h) continue;
      found.push({ id: p.id, dx, last: num(played[p.id]) ? played[p.id] : 0 });
    }
    if (!found.length) return null;
    found.sort((a, b) => a.dx - b.dx);
    let best = found[0];
    for (const f of found) if (f.dx - found[0].dx <= TIE_PT && f.last < best.last) best = f;
    return best.id;
  }

  // The live detector of one stage page.
  function create(random = Math.random) {
    let samples = [];
    let last = null;
    let movedAt = -Infinity;
    let pending = null;
    let lookAfter = -Infinity;
    let rolls = 0;
    let lastPlay = -Infinity;
    let played = {};
    let history = [];
    let undo = null;
    let why = null;

    function record(id, t) {
      const u = { id, t, lastPlay, petPrev: played[id] };
      lastPlay = t;
      played = { ...played, [id]: t };
      history.push(t);
      return u;
    }
    function unrecord(u) {
      lastPlay = u.lastPlay;
      played = { ...played };
      if (u.petPrev === undefined) delete played[u.id];
      else played[u.id] = u.petPrev;
      const i = history.lastIndexOf(u.t);
      if (i >= 0) history.splice(i, 1);
    }

    return {
      feed(x, y, t, down) {
        if (!num(x) || !num(y) || !num(t)) return;
        if (down === true) { pending = null; samples = []; }
        if (!last || Math.hypot(x - last.x, y - last.y) >= MOVE_PT) movedAt = t;
        last = { x, y };
        samples.push({ x, y, t });
        samples = samples.filter((p) => t - p.t <= WINDOW_MS);
        if (!pending && t >= lookAfter && down !== true) {
          const w = shape(samples, t);
          if (w) { pending = { t, cx: w.cx, cy: w.cy }; samples = []; }
        }
      },
      // ctx: {now, keysS, chill, menu, grab, idleS, screen, pets}. Returns {play: id}, {refused: why}
      // or null while it waits for the pointer to rest.
      poll(ctx) {
        if (!pending) return null;
        const now = ctx.now;
        const refuse = (r) => { why = r; return { refused: r }; };
        if (now - pending.t > PENDING_MS) { pending = null; return refuse('pp-pending-expired'); }
        const far = !last || Math.hypot(last.x - pending.cx, last.y - pending.cy) > BOX_LEAVE;
        if (now - movedAt < REST_MS) {
          if (far) { pending = null; return refuse('pp-leaves'); }
          return null;
        }
        const wiggle = pending;
        pending = null;
        if (far) return refuse('pp-rest-far');
        const gates = [];
        if (!num(ctx.keysS) || ctx.keysS < TYPING_S) gates.push('typing');
        if (ctx.chill) gates.push('chill');
        if (ctx.menu) gates.push('menu');
        if (ctx.grab) gates.push('grab');
        if (num(ctx.idleS) && ctx.idleS >= AWAY_S) gates.push('away');
        if (gates.length) return refuse(`pp-gates:${gates.join('+')}`);
        const sc = ctx.screen;
        if (!sc || !num(sc.w) || !num(sc.h)) return refuse('pp-no-screen');
        const menuDepth = num(sc.menu) ? sc.menu : 0;
        if (last.x < EDGE || last.x > sc.w - EDGE || last.y < EDGE || last.y > sc.h - menuDepth) return refuse('pp-edges');
        history = history.filter((t) => now - t < DAY_MS);
        if (now - lastPlay < GLOBAL_MS || history.length >= DAY_CAP
          || history.filter((t) => now - t < HOUR_MS).length >= HOUR_CAP) return refuse('pp-limits');
        const id = pick(ctx.pets || [], wiggle, now, played);
        if (!id) return refuse('pp-per-pet-or-range');
        lookAfter = now + REFRACTORY_MS;
        const chance = rolls === 0 ? CHANCE.first : CHANCE.later;
        rolls += 1;
        if (!(random() < chance)) return refuse('pp-chance');
        undo = { ...record(id, now), wiggle, repicked: false, pets: (ctx.pets || []).map((p) => p.id) };
        why = null;
        return { play: id };
      },
      refusedBy: () => why,
      // The asked pet's page refused the toy: the ask is undone (nothing spent) and, once per
      // wiggle, the nearest other pet is asked. Returns null when the refusal is not the answer to
      // the last ask, else {next: id or null}.
      refused(id, t, pets) {
        if (!undo || undo.id !== id || !(t - undo.t <= REPICK_MAX_MS)) return null;
        const u = undo;
        undo = null;
        unrecord(u);
        if (u.repicked) return { next: null };
        const others = (pets || []).filter((p) => p.id !== id);
        const next = pick(others, u.wiggle, t, played);
        if (!next) return { next: null };
        undo = { ...record(next, t), wiggle: u.wiggle, repicked: true, pets: others.map((p) => p.id) };
        return { next };
      },
      abort() { pending = null; samples = []; why = 'key'; },
      active: () => pending !== null,
    };
  }

  let detector = null;

  function onStage(stage, { random = Math.random, clock = Date.now } = {}) {
    const d = create(random);
    detector = d;
    let toy = null;
    const pets = stage.pets;
    const readyPets = () => stage.readyIds().map((id) => {
      const s = pets.get(id);
      return { id, kind: s.kind, box: s.rect };
    });
    function stopToy(why, now) {
      if (toy && now - toy.t < TOY_S * 1000 && pets.has(toy.id)) {
        stage.log(`stage: toy of ${toy.id} stopped (${why})`);
        stage.call(toy.id, 'command', 'toy off');
      }
      toy = null;
    }
    function ask(id, now) {
      toy = { id, t: now };
      stage.call(id, 'command', 'toy');
    }
    return {
      pointer(x, y, down, pressed) {
        const now = clock();
        if (pressed) stopToy('mouse press', now);
        d.feed(x, y, now, down);
      },
      keys(sec) {
        if (num(sec) && sec < KEY_STOP_S) { d.abort(); stopToy('key', clock()); }
      },
      tick(now) {
        if (!d.active()) return;
        const input = stage.input;
        let chill = false;
        const C = root.WendlefoxChill;
        try { chill = !!(C && C.readOn(stage.store(), now)); } catch { chill = false; }
        const menu = root.WendlefoxMenu && root.WendlefoxMenu.live;
        const r = d.poll({
          now,
          keysS: num(input.keys) ? input.keys + (num(input.keysAt) ? (now - input.keysAt) / 1000 : 0) : null,
          chill,
          menu: !!(menu && menu.id !== null && menu.id !== undefined),
          grab: [...pets.values()].some((s) => s.grab === true),
          idleS: input.idle,
          screen: input.screen,
          pets: readyPets(),
        });
        if (!r) return;
        if (r.refused) { stage.log(`stage: wiggle not played (${r.refused})`); return; }
        stage.log(`stage: wiggle, ${r.play} is asked to play`);
        ask(r.play, now);
      },
      post(id, name, taken) {
        if (name !== 'log' || !taken || typeof taken.log !== 'string' || !taken.log.includes('toy refused')) return;
        if (!toy || toy.id !== id) return;
        const now = clock();
        toy = null;
        const r = d.refused(id, now, readyPets());
        if (!r) return;
        if (r.next) {
          stage.log(`stage: ${id} refused the toy, ${r.next} is asked instead`);
          ask(r.next, now);
        } else {
          stage.log(`stage: ${id} refused the toy, nobody else to ask (nothing spent)`);
        }
      },
    };
  }

  root.WendlefoxWiggle = Object.freeze({
    WINDOW_MS, SAMPLES_MIN, PATH_MIN, TURNS_MIN, SWING_MIN, BOX_MAX, MOVE_PT, REST_MS, BOX_LEAVE, PENDING_MS,
    TYPING_S, AWAY_S, EDGE, GLOBAL_MS, PET_MS, HOUR_CAP, DAY_CAP, REFRACTORY_MS, KINDS, NEAR_MIN, NEAR_MAX,
    LEVEL_BODIES, CHANCE, REPICK_MAX_MS, TOY_S,
    turnsOf, shape, pick, create, onStage,
    // Pointer play is running while a wiggle waits for its look.
    playing: () => !!(detector && detector.active()),
  });
})(typeof window !== 'undefined' ? window : globalThis);
