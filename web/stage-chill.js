// The stage's seating director: TimeOut seats on the windows' tops, each pet's home rhythm, the
// floor director (one still pet at a time), quiet while a program fills the screen, and the front
// glance. It moves no pet: it tells each page a seat message or a command word and the page goes.
(function (root) {
  'use strict';

  const OFF = Object.freeze({ on: false, mode: 'win', win: null, x: 0, need: 0 });
  const NO_SEAT = Object.freeze({ on: true, mode: 'win', win: null, x: 0, need: 0 });
  const MAX_W = 600;
  const MAX_WAYS = 64;
  const PITCH = 1.1;
  const STICKY_SLACK = 40;
  const HOME_CAP = 2;
  const HOME_S = Object.freeze([120, 300]);
  const TRIP_S = Object.freeze([40, 90]);
  const FIRST_S = Object.freeze([20, 90]);
  const LATE_HOME_S = Object.freeze([300, 600]);
  const LATE_TRIP_S = Object.freeze([30, 60]);
  const DAY = Object.freeze({
    ARRIVE_AWAY_S: 300, BACK_S: 2, WAKE_GAP_MS: 60000, CALM_KEY_S: 10, CALM_IN_S: 60, CALM_OUT_S: 30,
    LATE_FROM: 22, LATE_TO: 5,
  });
  const STILL_MS = 6000;
  const FLOOR_NEAR = 0.15;
  const STILL_NEAR = 0.25;
  const QUIET = Object.freeze({ HOLD_MS: 4000, OUT_GAP_MS: 4000, CLEAR_MS: 8000, IN_GAP_MS: Object.freeze([4000, 8000]) });
  const QUIET_KEEP = Object.freeze(['cat', 'dog']);
  const FRONT = Object.freeze({ SETTLE_MS: 1500, CAST_MS: 20000, PET_MS: 60000, NEAR: 160 });
  const CLOSED_HOLD_MS = 3000;
  const QUADS = Object.freeze(['cat', 'dog']);
  // Two seats count as clear of each other when they are this close to the pitch (float sums).
  const EPS = 1e-6;

  const num = (v) => typeof v === 'number' && Number.isFinite(v);
  const isPlain = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const isBox = (v) => Array.isArray(v) && v.length === 4 && v.every(num) && v[0] <= v[1] && v[2] <= v[3];
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const span = ([a, b], random) => (a + random() * (b - a)) * 1000;

  // A page's chill report {w, ways, at, busy}, checked and copied; null when it is bad.
  function sanitizeReport(v) {
    if (!isPlain(v) || !num(v.w) || v.w <= 0 || v.w > MAX_W) return null;
    if (v.ways !== undefined && !Array.isArray(v.ways)) return null;
    const ways = [];
    for (const w of (v.ways || []).slice(0, MAX_WAYS)) {
      if (Array.isArray(w) && w.length === 3 && w.every(num) && w[1] <= w[2]) ways.push([w[0], w[1], w[2]]);
    }
    const at = Array.isArray(v.at) && v.at.length === 2 && v.at.every(num) ? [v.at[0], v.at[1]] : null;
    return { w: v.w, ways, at, stuck: v.stuck === true, busy: v.busy === true };
  }

  // ---- the seat plan ----

  const gap = (w1, w2) => (PITCH * (w1 + w2)) / 2;
  const clear = (x, w, seated) => seated.every((o) => Math.abs(x - o.x) >= gap(w, o.w) - EPS);

  // One pass over the pets. sticky: sitting pets keep their seats first. Returns {seats, out}.
  function pass(pets, winIds, cap, sticky) {
    const onWin = new Map(winIds.map((id) => [id, []]));
    const seats = {};
    const full = (win) => onWin.get(win).length >= cap;
    const seat = (p, win, x) => { seats[p.id] = { win, x }; onWin.get(win).push({ x, w: p.w }); };
    const sits = (p) => p.at && onWin.has(p.at[0]);
    if (sticky) {
      for (const p of pets) {
        if (!sits(p)) continue;
        const [win, x] = p.at;
        const fits = p.ways.some((w) => w[0] === win
          && x - p.w / 2 >= w[1] - STICKY_SLACK && x + p.w / 2 <= w[2] + STICKY_SLACK);
        if (fits && !full(win) && clear(x, p.w, onWin.get(win))) seat(p, win, x);
      }
    }
    const rest = pets.filter((p) => !seats[p.id]).map((p, i) => [p, i])
      .sort((a, b) => b[0].w - a[0].w || a[1] - b[1]).map(([p]) => p);
    let out = 0;
    for (const p of rest) {
      let done = false;
      const byWin = new Map();
      for (const way of p.ways) {
        if (!byWin.has(way[0])) byWin.set(way[0], []);
        byWin.get(way[0]).push(way);
      }
      for (const win of winIds) {
        if (done) break;
        if (full(win) || !byWin.has(win)) continue;
        const seated = onWin.get(win);
        for (const way of byWin.get(win)) {
          const lo = way[1] + p.w / 2;
          const hi = way[2] - p.w / 2;
          if (lo > hi) continue;
          const ref = sticky && p.at && p.at[0] === win ? p.at[1] : lo;
          const cands = [lo, hi, (lo + hi) / 2, ref];
          for (const o of seated) cands.push(o.x - gap(p.w, o.w), o.x + gap(p.w, o.w));
          let best = null;
          for (const c of cands.map((v) => clamp(v, lo, hi))) {
            if (!clear(c, p.w, seated)) continue;
            if (best === null || Math.abs(c - ref) < Math.abs(best - ref)) best = c;
          }
          if (best !== null) { seat(p, win, best); done = true; break; }
        }
      }
      if (!done) out += 1;
    }
    return { seats, out };
  }

  // Seats for pets [{id, w, ways, at}] (cast order) on windows (front to back), at most cap a window.
  // Returns {id: {win, x}} for the pets that got one.
  function plan(pets, windows, cap) {
    const limit = num(cap) ? cap : Infinity;
    const winIds = (windows || []).filter((w) => w && num(w.id)).map((w) => w.id);
    const listed = new Set(winIds);
    const list = pets.map((p) => {
      const ways = (p.ways || []).map((w) => w.slice());
      const at = Array.isArray(p.at) && listed.has(p.at[0]) ? p.at.slice() : null;
      // A page lists only the ways up from where it is: its own seat would otherwise be lost.
      if (at && !ways.some((w) => w[0] === at[0])) ways.push([at[0], at[1] - p.w / 2, at[1] + p.w / 2]);
      return { id: p.id, w: p.w, ways, at };
    });
    const first = pass(list, winIds, limit, true);
    if (first.out > 0 && list.some((p) => p.at)) {
      const again = pass(list, winIds, limit, false);
      if (again.out < first.out) return again.seats;
    }
    return first.seats;
  }

  const seatMsg = (s, home) => (s ? { on: true, mode: 'win', win: s.win, x: s.x, need: 0, ...(home ? { home: true } : {}) } : null);

  // TimeOut: every pet with a report gets a seat, or TimeOut with no seat.
  function decide(pets, windows) {
    const seats = plan(pets, windows);
    const out = {};
    for (const p of pets) out[p.id] = seatMsg(seats[p.id], false) || { ...NO_SEAT };
    return out;
  }

  // ---- homes and the daily rhythm ----

  function homePhase(state, now, random, { homeS = HOME_S, tripS = TRIP_S, hold = false } = {}) {
    if (!state) return { phase: 'trip', until: now + span(FIRST_S, random), dropped: false };
    if (now < state.until) return state;
    if (hold && state.phase === 'home') return state;
    if (state.phase === 'home') return { phase: 'trip', until: now + span(tripS, random), dropped: false };
    return { phase: 'home', until: now + span(homeS, random), dropped: false };
  }

  const homeNow = (now, random, homeS = HOME_S) => ({ phase: 'home', until: now + span(homeS, random), dropped: false });

  // Home seats for the members (at most two a window); every other pet is off.
  function homeMsgs(members, windows, others = []) {
    const seats = plan(members, windows, HOME_CAP);
    const out = {};
    for (const p of members) out[p.id] = seatMsg(seats[p.id], true) || { ...OFF };
    for (const id of others) out[id] = { ...OFF };
    return out;
  }

  const isLate = (hour) => num(hour) && (hour >= DAY.LATE_FROM || hour < DAY.LATE_TO);

  // The daily rhythm: away and back, typing calm, late hours. Returns the new state and what it asks.
  function dayTick(state, { idleS = null, keysS = null, hour = NaN } = {}, now) {
    const late = isLate(hour);
    const spans = { late, homeS: late ? LATE_HOME_S : HOME_S, tripS: late ? LATE_TRIP_S : TRIP_S };
    if (!state || !(now >= state.t)) {
      return { state: { t: now, away: false, typingAt: null, calm: false, restartDue: false }, ...spans, hold: false, restart: false };
    }
    const s = { ...state };
    if (now - s.t >= DAY.WAKE_GAP_MS) { s.away = true; s.typingAt = null; s.calm = false; }
    s.t = now;
    if (!num(idleS)) s.away = false;
    else if (idleS >= DAY.ARRIVE_AWAY_S) s.away = true;
    else if (s.away && idleS < DAY.BACK_S) { s.away = false; s.restartDue = !late; }
    if (num(keysS) && keysS < DAY.CALM_KEY_S) {
      if (s.typingAt === null) s.typingAt = now;
      if (now - s.typingAt >= DAY.CALM_IN_S * 1000) s.calm = true;
    } else {
      s.typingAt = null;
      if (!num(keysS) || keysS >= DAY.CALM_OUT_S) s.calm = false;
    }
    return { state: s, ...spans, hold: s.calm, restart: s.restartDue && !late };
  }

  const dayRestarted = (state) => (state ? { ...state, restartDue: false } : state);

  // ---- the floor director ----

  // bodies [{id, box, onWin, busy}] in cast order. Returns {track, cut}: every still pet on the floor
  // but the one that settled first is cut (sent home early when that fits).
  function floorDirector(track, bodies, floorY, now) {
    if (!num(floorY)) return { track: {}, cut: [] };
    const next = {};
    const still = [];
    for (const b of bodies) {
      if (!b || !isBox(b.box) || b.onWin || b.busy) continue;
      const h = b.box[3] - b.box[2];
      if (Math.abs(b.box[2] - floorY) > FLOOR_NEAR * h) continue;
      const cx = (b.box[0] + b.box[1]) / 2;
      const was = track && track[b.id];
      next[b.id] = was && Math.abs(cx - was.x) <= STILL_NEAR * h ? was : { x: cx, since: now };
      if (now - next[b.id].since >= STILL_MS) still.push(b.id);
    }
    let keep = null;
    for (const id of still) if (keep === null || next[id].since < next[keep].since) keep = id;
    return { track: next, cut: still.filter((id) => id !== keep) };
  }

  // ---- quiet ----

  // Whether one window covers this whole screen, edge to edge (a maximised window does not).
  function fullScreen(windows, screen) {
    if (!Array.isArray(windows) || !isPlain(screen) || !num(screen.w) || !num(screen.h)) return false;
    return windows.some((w) => w && w.x0 <= 2 && w.x1 >= screen.w - 2 && w.top >= screen.h - 2 && w.bottom <= 2);
  }

  // Whether a window fills the room between the menu bar and the taskbar (everyday work).
  function maximised(windows, screen) {
    if (!Array.isArray(windows) || !isPlain(screen) || !num(screen.w) || !num(screen.h)) return false;
    const room = screen.h - (num(screen.menu) ? screen.menu : 0) - (num(screen.floor) ? screen.floor : 0);
    return windows.some((w) => w && num(w.x0) && num(w.x1) && num(w.top) && num(w.bottom)
      && Math.abs(w.x1 - w.x0 - screen.w) <= 2 && Math.abs(w.top - w.bottom - room) <= 4);
  }

  // The side a pet leaves by: the nearer open side of the work area, or null when both are shut.
  function quietSide(box, screen) {
    if (!isBox(box) || !isPlain(screen) || !num(screen.w)) return null;
    const left = num(screen.left) ? screen.left : 0;
    const right = num(screen.right) ? screen.right : screen.w;
    const leftShut = screen.seamL === 1 || left > 1;
    const rightShut = screen.seamR === 1 || right < screen.w - 1;
    const cx = (box[0] + box[1]) / 2;
    const near = cx - left <= right - cx ? 'left' : 'right';
    const far = near === 'left' ? 'right' : 'left';
    const shut = { left: leftShut, right: rightShut };
    if (!shut[near]) return near;
    return shut[far] ? null : far;
  }

  // One quiet step. pets [{id, kind, ready, box}] is the cast in order. Returns {state, lines, words}.
  function quietTick(state, { full, pets, screen }, now, random) {
    const lines = [];
    const words = [];
    let s = state ? { ...state, out: state.out ? state.out.map((o) => ({ ...o })) : state.out } : null;
    if (!s) return { state: full ? { phase: 'hold', since: now } : null, lines, words };
    if (s.phase === 'hold') {
      if (!full) return { state: null, lines, words };
      if (now - s.since < QUIET.HOLD_MS) return { state: s, lines, words };
      let keeper = null;
      for (const kind of QUIET_KEEP) {
        const p = pets.find((q) => q.ready && q.kind === kind);
        if (p) { keeper = p.id; break; }
      }
      lines.push(`stage: quiet: an app fills the screen; ${keeper ? `${keeper} stays` : 'nobody up to stay'}`);
      s = { phase: 'out', keeper, out: [], next: now, clear: null };
    }
    const cast = new Set(pets.map((p) => p.id));
    s.out = s.out.filter((o) => cast.has(o.id));
    if (s.phase === 'in' && full) {
      lines.push('stage: quiet: the screen is filled again; the rest stay out');
      s = { phase: 'out', keeper: s.keeper, out: s.out, next: now, clear: null };
    }
    if (s.phase === 'out') {
      s.clear = full ? null : s.clear === null ? now : s.clear;
      if (s.clear !== null && now - s.clear >= QUIET.CLEAR_MS) {
        lines.push('stage: quiet: the screen is clear; they come back');
        s = { phase: 'in', keeper: s.keeper, out: s.out, next: now };
      } else {
        if (full && now >= s.next) {
          for (const p of pets) {
            if (!p.ready || p.id === s.keeper || s.out.some((o) => o.id === p.id)) continue;
            const side = quietSide(p.box, screen);
            if (!side) continue;
            s.out.push({ id: p.id, side });
            words.push([p.id, `quiet out ${side}`]);
            s.next = now + QUIET.OUT_GAP_MS;
            break;
          }
        }
        return { state: s, lines, words };
      }
    }
    if (s.out.length === 0) {
      lines.push('stage: quiet over');
      return { state: null, lines, words };
    }
    if (now >= s.next) {
      const o = s.out.shift();
      words.push([o.id, `quiet in ${o.side}`]);
      s.next = now + span([QUIET.IN_GAP_MS[0] / 1000, QUIET.IN_GAP_MS[1] / 1000], random);
    }
    return { state: s, lines, words };
  }

  // ---- the front glance ----

  const freshFront = () => ({ due: null, castAt: -Infinity, petAt: {} });

  // A new window list: a raise (not a close or a minimise) makes a glance due after the settle time.
  function frontSeen(front, prev, list, now) {
    const f = front ? { ...front, petAt: { ...front.petAt } } : freshFront();
    const a = Array.isArray(prev) && prev[0] ? prev[0].id : null;
    const b = Array.isArray(list) && list[0] ? list[0].id : null;
    if (a === null || b === null || a === b || !list.some((w) => w && w.id === a)) return f;
    if (f.due && f.due.from === b) f.due = null;
    else f.due = { id: b, at: now + FRONT.SETTLE_MS, from: a };
    return f;
  }

  // pets [{id, x}]. Returns {front, word: [id, text] or null, line or null}.
  function frontTick(front, { free, windows, pets }, now) {
    const f = front ? { ...front, petAt: { ...front.petAt } } : freshFront();
    if (f.castAt > now) f.castAt = now;
    const none = { front: f, word: null, line: null };
    if (!f.due || now < f.due.at) return none;
    const due = f.due;
    f.due = null;
    if (!free) return { ...none, line: 'stage: front: not now' };
    const w = Array.isArray(windows) ? windows[0] : null;
    if (!w || w.id !== due.id || now - f.castAt < FRONT.CAST_MS) return none;
    let best = null;
    let bestD = Infinity;
    for (const p of pets) {
      if (!num(p.x) || now - (num(f.petAt[p.id]) ? f.petAt[p.id] : -Infinity) < FRONT.PET_MS) continue;
      const d = p.x < w.x0 ? w.x0 - p.x : p.x > w.x1 ? p.x - w.x1 : 0;
      if (d <= FRONT.NEAR && d < bestD) { best = p; bestD = d; }
    }
    if (!best) return none;
    f.castAt = now;
    f.petAt[best.id] = now;
    return {
      front: f,
      word: [best.id, `glance ${Math.round((w.x0 + w.x1) / 2)} ${Math.round(w.top)}`],
      line: `stage: front: window ${w.id} came to the front, ${best.id} looks over`,
    };
  }

  // ---- TimeOut in the 3-D settings ----

  const S3 = () => root.WendlefoxSettings3d || null;
  const OFF_STATE = Object.freeze({ on: false, timed: false, left: 0, until: 0, expired: false, picked: null });
  function chillState(store, now) {
    const s = S3();
    if (!store || !s) return { ...OFF_STATE };
    try { return s.chillState(store, now); } catch { return { ...OFF_STATE }; }
  }
  const readOn = (store, now) => chillState(store, now).on;
  const startFor = (store, minutes, now) => !!(S3() && S3().startChill(store, minutes, now));
  const stop = (store) => !!(S3() && S3().stopChill(store));
  const extendBy = (store, was, gap) => !!(S3() && S3().extendChill(store, was, gap));

  // ---- the page part ----

  let page = null;

  function onStage(live, { random = Math.random, clock = Date.now, hour = () => new Date().getHours() } = {}) {
    const m = {
      was: false, pausedAt: null, pausedUntil: 0, home: new Map(), floor: {}, noCut: new Set(),
      front: freshFront(), closed: new Map(), day: null, dayLate: null, dayCalm: null, quiet: null, ticked: false,
    };
    page = m;
    const pets = live.pets;
    const quad = (s) => s && QUADS.includes(s.kind);
    const held = () => [...pets.values()].some((s) => s.grab === true);
    const playing = () => {
      const T = root.WendlefoxTogether && root.WendlefoxTogether.live;
      try { return !!(T && T.running()); } catch { return false; }
    };
    const pointerPlay = () => {
      const W = root.WendlefoxWiggle;
      try { return !!(W && typeof W.playing === 'function' && W.playing()); } catch { return false; }
    };
    const keysAge = (now) => (num(live.input.keys) ? live.input.keys + (num(live.input.keysAt) ? (now - live.input.keysAt) / 1000 : 0) : null);
    const tell = (id, word) => { live.log(`stage: ${id} told: ${word}`); live.call(id, 'command', word); };

    function tick(now) {
      const store = live.store();
      const play = playing();
      // TimeOut's clock stands still while Playtime runs.
      if (play && m.pausedAt === null) {
        const st = chillState(store, now);
        m.pausedAt = now;
        m.pausedUntil = st.on && st.timed ? st.until : 0;
      } else if (!play && m.pausedAt !== null) {
        if (m.pausedUntil > 0) extendBy(store, m.pausedUntil, now - m.pausedAt);
        m.pausedAt = null;
        m.pausedUntil = 0;
      }
      const isHeld = held();
      let st = chillState(store, now);
      if (st.expired && !isHeld && !play) { stop(store); st = chillState(store, now); }
      const on = (st.on || (st.expired && isHeld)) && !play;

      const order = live.order();
      const ready = order.filter((id) => pets.get(id) && pets.get(id).ready);
      const screen = live.input.screen;
      const windows = Array.isArray(live.input.windows) ? live.input.windows : [];

      // Quiet watches only while TimeOut is off and the user did not let the pets stay; a spell
      // already under way then winds down as if the screen were clear, so nobody stays out for good.
      const watch = !on && !live.prefs.overFullscreen;
      if (!watch && m.quiet && m.quiet.phase === 'hold') m.quiet = null;
      if (watch || m.quiet) {
        const q = quietTick(m.quiet, {
          full: watch && fullScreen(windows, screen),
          pets: order.map((id) => { const s = pets.get(id); return { id, kind: s && s.kind, ready: !!(s && s.ready), box: s && s.rect }; }),
          screen,
        }, now, random);
        m.quiet = q.state;
        q.lines.forEach(live.log);
        for (const [id, w] of q.words) tell(id, w);
      }

      const day = dayTick(m.day, { idleS: live.input.idle, keysS: keysAge(now), hour: hour() }, now);
      m.day = day.state;
      if (m.ticked && m.dayLate !== null && day.late !== m.dayLate) live.log(`stage: day: ${day.late ? 'late, everyone settles' : 'morning'}`);
      if (m.ticked && m.dayCalm !== null && day.hold !== m.dayCalm) live.log(`stage: day: ${day.hold ? 'typing, everyone stays home' : 'typing over'}`);
      m.dayLate = day.late;
      m.dayCalm = day.hold;

      const reported = ready.filter((id) => quad(pets.get(id)) && pets.get(id).chill);
      const member = (id) => { const r = pets.get(id).chill; return { id, w: r.w, ways: r.ways, at: r.at }; };
      let msgs = {};
      if (!on) {
        const free = !play && !pointerPlay() && !(m.quiet && m.quiet.phase !== 'hold');
        if (day.restart && free) {
          m.home.clear(); m.floor = {}; m.noCut.clear();
          live.log('stage: day: the user is back, everyone out one by one');
          m.day = dayRestarted(m.day);
        }
        const cuts = free ? floorDirector(m.floor, reported.map((id) => {
          const s = pets.get(id);
          return { id, box: s.rect, onWin: !!s.chill.at, busy: s.chill.busy };
        }), screen && num(screen.floor) ? screen.floor : screen ? 0 : NaN, now) : { track: m.floor, cut: [] };
        m.floor = cuts.track;
        const members = [];
        for (const id of reported) {
          const s = pets.get(id);
          const was = m.home.get(id);
          let ph = homePhase(was, now, random, { homeS: day.homeS, tripS: day.tripS, hold: day.hold });
          if (was && was.phase === 'trip' && ph.phase === 'home') m.noCut.delete(id);
          if (s.homeOff) {
            s.homeOff = false;
            let last = null;
            try { last = s.lastChill ? JSON.parse(s.lastChill) : null; } catch { last = null; }
            if (last && last.home === true) {
              m.noCut.add(id);
              if (ph.phase === 'home') ph = { ...ph, dropped: true };
              live.log(`stage: home ${id} given up, none until its next home`);
            }
          }
          if (!was || was.phase !== ph.phase) live.log(`stage: home ${id} ${ph.phase}`);
          m.home.set(id, ph);
          if (ph.phase === 'home' && !ph.dropped) members.push(member(id));
        }
        for (const id of cuts.cut) {
          const ph = m.home.get(id);
          if (!reported.includes(id) || !ph || ph.phase !== 'trip' || m.noCut.has(id)) continue;
          const before = plan(members, windows, HOME_CAP);
          const after = plan([...members, member(id)], windows, HOME_CAP);
          const moved = members.some((p) => JSON.stringify(before[p.id] || null) !== JSON.stringify(after[p.id] || null));
          if (!after[id] || moved) continue;
          m.home.set(id, homeNow(now, random, day.homeS));
          members.push(member(id));
          live.log(`stage: director sends ${id} home (one still on the floor at a time)`);
        }
        const others = ready.filter((id) => quad(pets.get(id)) && !members.some((p) => p.id === id));
        if (free) msgs = homeMsgs(members, windows, others);
        else for (const id of ready) if (quad(pets.get(id))) msgs[id] = { ...OFF };
      } else {
        m.floor = {};
        m.noCut.clear();
        msgs = decide(reported.map(member), windows);
        for (const id of ready) if (quad(pets.get(id)) && !msgs[id]) msgs[id] = { ...NO_SEAT };
      }

      const glance = frontTick(m.front, {
        free: !on && !m.was && !play && !isHeld && !m.quiet && !maximised(windows, screen) && !pointerPlay(),
        windows,
        pets: ready.filter((id) => { const s = pets.get(id); return quad(s) && !s.grab && !(s.chill && s.chill.busy); })
          .map((id) => {
            const s = pets.get(id);
            const x = isBox(s.rect) ? (s.rect[0] + s.rect[1]) / 2 : s.chill && s.chill.at ? s.chill.at[1] : NaN;
            return { id, x };
          }),
      }, now);
      m.front = glance.front;
      if (glance.line) live.log(glance.line);
      if (glance.word) live.call(glance.word[0], 'command', glance.word[1]);

      for (const id of ready) {
        const s = pets.get(id);
        if (!quad(s)) continue;
        const msg = msgs[id] || { ...OFF };
        const text = JSON.stringify(msg);
        if (text === s.lastChill) continue;
        if (s.lastChill === '' && msg.on === false) continue;
        const c = m.closed.get(id);
        if (msg.home && c && now - c.at < CLOSED_HOLD_MS && s.chill && s.chill.at && s.chill.at[0] === c.win) continue;
        live.call(id, 'chill', msg);
        s.lastChill = text;
      }
      order.forEach((id, i) => {
        const s = pets.get(id);
        if (s && s.frame && s.frame.style && s.frame.style.zIndex !== String(i + 1)) s.frame.style.zIndex = String(i + 1);
      });
      if (on !== m.was) live.log(`stage: chill ${on ? 'on' : 'off'}`);
      m.was = on;
      m.ticked = true;
    }

    return {
      tick,
      windows(list, previous) {
        const now = clock();
        m.front = frontSeen(m.front, previous, list, now);
        const ids = new Set((Array.isArray(list) ? list : []).map((w) => w && w.id));
        for (const [id, s] of pets) {
          if (s.chill && s.chill.at && !ids.has(s.chill.at[0])) m.closed.set(id, { win: s.chill.at[0], at: now });
        }
      },
      ready(id) {
        if (m.quiet && Array.isArray(m.quiet.out)) m.quiet = { ...m.quiet, out: m.quiet.out.filter((o) => o.id !== id) };
      },
      away(id) {
        m.home.delete(id);
        m.noCut.delete(id);
        m.closed.delete(id);
        if (m.floor[id]) { m.floor = { ...m.floor }; delete m.floor[id]; }
      },
    };
  }

  root.WendlefoxChill = Object.freeze({
    OFF, PITCH, STICKY_SLACK, HOME_CAP, HOME_S, TRIP_S, FIRST_S, LATE_HOME_S, LATE_TRIP_S, DAY, QUIET, FRONT,
    STILL_MS, MAX_W, MAX_WAYS, CLOSED_HOLD_MS,
    sanitizeReport, plan, decide, homePhase, homeMsgs, homeNow, dayTick, dayRestarted, floorDirector, quietSide,
    quietTick, frontSeen, frontTick, fullScreen, maximised, readOn, chillState, startFor, stop, extendBy,
    onStage,
    quietRunning: () => !!(page && page.quiet && page.quiet.phase !== 'hold'),
    // TimeOut as the last tick had it: an expired one still on while a pet is held.
    onAtLastTick: () => !!(page && page.was),
  });
})(typeof window !== 'undefined' ? window : globalThis);
