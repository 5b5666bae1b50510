// The Hoop's director: where a hoop may stand, who jumps when, the orders and their clock, skill,
// streaks, looks, a course's time and score, and the profile it keeps. It draws nothing and moves
// no pet: it answers every call with a list of events the stage applies. Points are page points,
// y up. The clock, the random numbers and the profile are handed in.
(function (root) {
  'use strict';

  const R = 64;
  const RX = 20;
  const BASE_GAP = 36;
  const HEIGHT_PT = Object.freeze([0, 24, 48]);
  const HEIGHT_MAX = 2;
  const TILT_MAX = 35;
  const MAX_HOOPS = 2;
  const HANDLE = 16;
  const SNAP_PT = 70;
  const EDGE_PT = 14;
  const LEVEL_PT = 30;
  const PAD = R + HANDLE + 4;
  const EDGE_JUMP_PT = 7 * R;
  const GAP_PT = 2 * R + 30;
  const JUMP_GAP_PT = 8 * R;
  const VERT_PT = 2 * R + 36 + 48;
  const ABOVE_FLOOR = 8;
  const NARROW_WIN = 38;

  const LEAD_MS = 400;
  const ASK_MS = 6000;
  const RUN_MS = 25000;
  const COUNT_MS = 3000;
  const COURSE_CAP_MS = 90000;
  const CLIP_MS = 2000;
  const NEXT_MS = 150;
  const BEHIND_MS = 900;
  const ROUND_GAP_MS = 1500;

  const PLAY_MIN_MS = 2000;
  const PLAY_SPAN_MS = 3000;
  const NO_MIN_MS = 20000;
  const NO_SPAN_MS = 20000;
  const LAPS_MIN = 2;
  const LAPS_MIN_TWO = 3;
  const LAPS_SPAN = 3;
  const STAND_MIN_MS = 1000;
  const STAND_SPAN_MS = 1000;
  const PACE_STEP = 0.1;
  const PACE_MAX = 1.2;
  const LOOK_MIN_MS = 1000;
  const LOOK_SPAN_MS = 1000;
  const TOGETHER = 0.3;
  const MIX = 0.5;
  const BEHIND_CHANCE = 0.5;

  const LEVELS = Object.freeze(['shy', 'learning', 'clean', 'flourish']);
  const LEARNING_AT = 3;
  const CLEAN_AT = 15;
  const CLEAN_DAYS = 2;
  const FLOURISH_AT = 40;
  const FLOURISH_DAYS = 5;
  const CLIP_CHANCE = Object.freeze({ shy: 0.2, learning: 0.35, clean: 0, flourish: 0 });
  const FIRE_AT = 3;
  const SPARKLE_AT = 6;
  const GOLD_AT = 10;
  const GLOW_MS = 25000;
  const LOOKS = Object.freeze(['classic', 'twig', 'neon', 'gold']);
  const TWIG_AT = 25;
  const NEON_AT = 100;
  const DAYS_KEPT = 60;
  const PETS_KEPT = 40;
  const STATES = Object.freeze(['ready', 'clipped', 'jumped', 'refused']);
  const NEVER_ASKED = Object.freeze(['horse-', 'lion-', 'birds-', 'bats-', 'bfly-']);
  const NO_JUMP = Object.freeze(['horse-', 'lion-']);
  const JUMP_KINDS = Object.freeze(['cat', 'dog']);
  const IDS = Object.freeze(['h1', 'h2', 'h3']);
  const PET_KEY = /^[a-z][a-z0-9-]{0,31}$/;
  const DAY = /^\d{4}-\d{2}-\d{2}$/;

  const num = (v) => typeof v === 'number' && Number.isFinite(v);
  const isPlain = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const starts = (id, list) => typeof id === 'string' && list.some((p) => id.startsWith(p));
  const neverAsked = (id) => starts(id, NEVER_ASKED);
  const jumper = (p) => !!p && JUMP_KINDS.includes(p.kind) && !starts(p.id, NO_JUMP) && !neverAsked(p.id);
  const whole = (v, cap) => (num(v) && v > 0 ? Math.min(cap, Math.floor(v)) : 0);
  const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

  // ---- geometry ----

  function sides(screen) {
    const s = isPlain(screen) ? screen : {};
    const w = num(s.w) ? s.w : 1000;
    return { lo: num(s.left) ? s.left : 0, hi: num(s.right) ? s.right : w, w, floor: num(s.floor) ? s.floor : 0 };
  }

  function clampRange(screen) {
    const { lo, hi } = sides(screen);
    return lo + PAD <= hi - PAD ? [lo + PAD, hi - PAD] : [(lo + hi) / 2, (lo + hi) / 2];
  }

  function clampX(x, screen) {
    const [a, b] = clampRange(screen);
    return num(x) ? clamp(x, a, b) : a;
  }

  // The floor stretch a hoop the stage places itself stands on: a jump's room from each side.
  function floorRange(screen) {
    const { lo, hi } = sides(screen);
    const [a, b] = clampRange(screen);
    const f0 = Math.max(a, lo + EDGE_JUMP_PT);
    const f1 = Math.min(b, hi - EDGE_JUMP_PT);
    return f0 <= f1 ? [f0, f1] : [(a + b) / 2, (a + b) / 2];
  }

  function floorX(x, screen) {
    const [a, b] = floorRange(screen);
    return clamp(clampX(x, screen), a, b);
  }

  const heightPt = (h) => HEIGHT_PT[clamp(Math.round(num(h) ? h : 0), 0, HEIGHT_MAX)];
  function ringCentre(h) {
    return { x: h.x, y: h.y + BASE_GAP + R + heightPt(h.height) };
  }

  function orderGeom(h) {
    const c = ringCentre(h);
    return { x: c.x, y: c.y, tilt: h.tilt || 0, r: R, h: h.height || 0 };
  }

  function layoutOrder(hoops) {
    return { op: 'layout', hoops: (hoops || []).slice(0, MAX_HOOPS).map((h) => ({ ...orderGeom(h), foot: h.y })) };
  }

  function bodyBox(h) {
    const c = ringCentre(h);
    const a = (Math.abs(h.tilt || 0) * Math.PI) / 180;
    const hw = Math.hypot(RX * Math.cos(a), R * Math.sin(a));
    const hh = Math.hypot(RX * Math.sin(a), R * Math.cos(a));
    return [Math.min(c.x - hw - 4, h.x - 18), Math.max(c.x + hw + 28, h.x + 18), h.y - 2, c.y + hh + 6];
  }

  const goodWin = (w) => isPlain(w) && num(w.x0) && num(w.x1) && num(w.top);

  // The window top a hoop dropped at (x, y) stands on, or null.
  function snapWindow(x, y, windows, screen) {
    const floor = sides(screen).floor;
    let best = null;
    for (const w of Array.isArray(windows) ? windows : []) {
      if (!goodWin(w) || w.top <= floor + ABOVE_FLOOR) continue;
      if (x < w.x0 + EDGE_PT || x > w.x1 - EDGE_PT || Math.abs(y - w.top) > SNAP_PT) continue;
      if (!best || Math.abs(y - w.top) < Math.abs(y - best.top)) best = w;
    }
    return best;
  }

  function place(hoop, x, y, windows, screen) {
    const w = snapWindow(x, y, windows, screen);
    if (w) {
      const px = clampX(clamp(x, w.x0 + EDGE_PT, w.x1 - EDGE_PT), screen);
      return { ...hoop, x: px, y: w.top, surface: w.id, ox: px - w.x0 };
    }
    return { ...hoop, x: clampX(x, screen), y: sides(screen).floor, surface: 'floor', ox: 0 };
  }

  function rangeOn(p, windows, screen) {
    const [a, b] = clampRange(screen);
    if (p.surface === 'floor') return [a, b];
    const w = (windows || []).find((v) => goodWin(v) && v.id === p.surface);
    return w ? [Math.max(a, w.x0 + EDGE_PT), Math.min(b, w.x1 - EDGE_PT)] : [a, b];
  }

  // Where x lies clear (GAP_PT) of every near hoop, nearest x; null when nowhere in range.
  function clearSpot(x, near, range) {
    const cands = [x];
    for (const o of near) cands.push(o.x - GAP_PT, o.x + GAP_PT);
    let best = null;
    for (const c of cands) {
      if (c < range[0] - 1e-9 || c > range[1] + 1e-9) continue;
      if (!near.every((o) => Math.abs(c - o.x) >= GAP_PT - 1e-9)) continue;
      if (best === null || Math.abs(c - x) < Math.abs(best - x)) best = c;
    }
    return best;
  }

  // A drop clear of the other hoops, or null (the hoop stays where it was).
  function placeClear(hoop, others, x, y, windows, screen) {
    const p = place(hoop, x, y, windows, screen);
    const near = (others || []).filter((o) => o.id !== hoop.id && Math.abs(o.y - p.y) <= VERT_PT);
    const cx = clearSpot(p.x, near, rangeOn(p, windows, screen));
    if (cx === null) return null;
    return { ...p, x: cx, ox: p.surface === 'floor' ? 0 : p.ox + (cx - p.x) };
  }

  // One hoop with its window: {hoop, dropped}.
  function follow(h, windows, screen) {
    const floor = sides(screen).floor;
    if (h.surface === 'floor') return { hoop: { ...h, x: clampX(h.x, screen), y: floor }, dropped: false };
    const w = (Array.isArray(windows) ? windows : []).find((v) => isPlain(v) && v.id === h.surface);
    if (!goodWin(w) || w.x1 - w.x0 < NARROW_WIN) {
      return { hoop: { ...h, x: clampX(h.x, screen), y: floor, surface: 'floor', ox: 0 }, dropped: true };
    }
    const x = clampX(clamp(w.x0 + h.ox, w.x0 + EDGE_PT, w.x1 - EDGE_PT), screen);
    return { hoop: { ...h, x, y: w.top, ox: x - w.x0 }, dropped: false };
  }

  // Every hoop with the windows: {hoops, dropped: [ids], gone: [ids], moved}.
  function followAll(hoops, windows, screen) {
    const dropped = [];
    let list = [];
    for (const h of hoops) {
      const f = follow(h, windows, screen);
      if (f.dropped) dropped.push(h.id);
      list.push(f.hoop);
    }
    for (let i = 0; i < list.length; i++) {
      const h = list[i];
      if (h.surface === 'floor') continue;
      const before = list.slice(0, i).filter((o) => o.surface === h.surface);
      if (before.every((o) => Math.abs(o.x - h.x) >= GAP_PT)) continue;
      const cx = clearSpot(h.x, before, rangeOn(h, windows, screen));
      if (cx !== null) list[i] = { ...h, x: cx, ox: h.ox + (cx - h.x) };
      else {
        list[i] = { ...h, y: sides(screen).floor, surface: 'floor', ox: 0 };
        dropped.push(h.id);
      }
    }
    const gone = [];
    const floors = list.filter((h) => h.surface === 'floor');
    const byX = floors.slice().sort((a, b) => a.x - b.x || (a.id < b.id ? -1 : 1));
    const tight = byX.some((h, i) => i > 0 && h.x - byX[i - 1].x < GAP_PT);
    if (tight) {
      const [lo, hi] = floorRange(screen);
      const n = Math.max(1, Math.floor((hi - lo) / JUMP_GAP_PT) + 1);
      const kept = floors.slice(0, n);
      for (const h of floors.slice(n)) gone.push(h.id);
      const row = kept.slice().sort((a, b) => a.x - b.x || (a.id < b.id ? -1 : 1));
      const mid = (lo + hi) / 2;
      const at = new Map(row.map((h, i) => [h.id, mid + (i - (row.length - 1) / 2) * JUMP_GAP_PT]));
      list = list.filter((h) => !gone.includes(h.id)).map((h) => (at.has(h.id) ? { ...h, x: at.get(h.id) } : h));
    }
    const moved = list.length !== hoops.length || list.some((h, i) => {
      const o = hoops[i];
      return !o || o.id !== h.id || o.x !== h.x || o.y !== h.y || o.surface !== h.surface;
    });
    return { hoops: list, dropped, gone, moved };
  }

  // A hoop the stage puts out itself: on the floor, a jump's room from the sides and the others.
  function newHoop(hoops, screen, look = 'classic') {
    const list = Array.isArray(hoops) ? hoops : [];
    if (list.length >= MAX_HOOPS) return null;
    const id = IDS.find((i) => !list.some((h) => h.id === i));
    const [lo, hi] = floorRange(screen);
    const floors = list.filter((h) => h.surface === 'floor');
    const free = (x) => floors.every((h) => Math.abs(h.x - x) >= JUMP_GAP_PT - 1e-9);
    const n = Math.max(1, Math.min(2, Math.floor((hi - lo) / JUMP_GAP_PT) + 1));
    const mid = (lo + hi) / 2;
    const spots = Array.from({ length: n }, (_, i) => mid + (i - (n - 1) / 2) * JUMP_GAP_PT);
    // from the middle outwards, the left first
    spots.sort((a, b) => Math.abs(a - mid) - Math.abs(b - mid) || a - b);
    let x = spots.find(free);
    if (x === undefined) {
      const cands = [lo, hi];
      for (const h of floors) cands.push(h.x - JUMP_GAP_PT, h.x + JUMP_GAP_PT);
      const half = sides(screen).w / 2;
      const ok = cands.filter((c) => c >= lo - 1e-9 && c <= hi + 1e-9 && free(c));
      if (!ok.length) return null;
      x = ok.reduce((b, c) => (Math.abs(c - half) < Math.abs(b - half) ? c : b));
    }
    return { id, x, y: sides(screen).floor, surface: 'floor', ox: 0, tilt: 0, height: 0, look: LOOKS.includes(look) ? look : 'classic' };
  }

  function sanitizeHoop(h, screen) {
    if (!isPlain(h) || typeof h.id !== 'string') return null;
    const surface = typeof h.surface === 'string' || num(h.surface) ? h.surface : 'floor';
    return {
      id: h.id, x: clampX(h.x, screen), y: num(h.y) ? h.y : sides(screen).floor, surface,
      ox: num(h.ox) ? h.ox : 0,
      tilt: num(h.tilt) ? clamp(Math.round(h.tilt), -TILT_MAX, TILT_MAX) : 0,
      height: num(h.height) ? clamp(Math.round(h.height), 0, HEIGHT_MAX) : 0,
      look: LOOKS.includes(h.look) ? h.look : 'classic',
    };
  }

  // ---- skill, streaks, looks ----

  // The level a pet's record earns; it never drops below the one it holds.
  function levelOf(rec) {
    const jumps = rec && num(rec.jumps) ? rec.jumps : 0;
    const days = rec && Array.isArray(rec.days) ? new Set(rec.days).size : 0;
    let i = 0;
    if (jumps >= LEARNING_AT) i = 1;
    if (jumps >= CLEAN_AT && days >= CLEAN_DAYS) i = 2;
    if (jumps >= FLOURISH_AT && days >= FLOURISH_DAYS) i = 3;
    const had = rec ? LEVELS.indexOf(rec.level) : -1;
    return LEVELS[Math.max(i, had)];
  }

  function glowOf(streak) {
    if (streak >= GOLD_AT) return 'gold';
    if (streak >= SPARKLE_AT) return 'sparkle';
    if (streak >= FIRE_AT) return 'fire';
    return null;
  }

  function unlockedLooks(profile) {
    const p = profile || {};
    const out = ['classic'];
    if ((p.jumpsAll || 0) >= TWIG_AT) out.push('twig');
    if ((p.jumpsAll || 0) >= NEON_AT) out.push('neon');
    if (p.gold === true) out.push('gold');
    return out;
  }

  function emptyProfile() {
    return { v: 1, pets: {}, jumpsAll: 0, bestAll: 0, gold: false };
  }

  function sanitizeProfile(v) {
    const out = emptyProfile();
    if (!isPlain(v)) return out;
    const pets = isPlain(v.pets) ? v.pets : {};
    for (const key of Object.keys(pets).slice(0, PETS_KEPT)) {
      if (!PET_KEY.test(key)) continue;
      const p = isPlain(pets[key]) ? pets[key] : {};
      const days = [...new Set((Array.isArray(p.days) ? p.days : []).filter((d) => typeof d === 'string' && DAY.test(d)))].slice(-DAYS_KEPT);
      out.pets[key] = {
        jumps: whole(p.jumps, 1e6), days, level: LEVELS.includes(p.level) ? p.level : 'shy',
        streak: whole(p.streak, 1e6), best: whole(p.best, 1e7),
      };
    }
    out.jumpsAll = whole(v.jumpsAll, 1e7);
    out.bestAll = whole(v.bestAll, 1e7);
    out.gold = v.gold === true;
    return out;
  }

  // ---- courses and rounds ----

  const byXId = (a, b) => a.x - b.x || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

  // The hoops' ids in the order a pet at petX runs them (a hoop may be named twice).
  function courseOrder(hoops, petX) {
    const list = (hoops || []).slice().sort(byXId);
    const floors = list.filter((h) => h.surface === 'floor');
    const leftF = floors.filter((h) => h.x < petX);
    const rightF = floors.filter((h) => h.x >= petX);
    if (leftF.length && rightF.length) {
      const left = list.filter((h) => h.x < petX).reverse();
      const right = list.filter((h) => h.x >= petX);
      const nearL = petX - left[0].x;
      const nearR = right[0].x - petX;
      const leftFirst = left.length < right.length || (left.length === right.length && nearL <= nearR);
      const [first, rest] = leftFirst ? [left, right] : [right, left];
      return [...first, ...first.slice().reverse(), ...rest].map((h) => h.id);
    }
    const mean = list.reduce((s, h) => s + h.x, 0) / Math.max(1, list.length);
    return (petX > mean ? list.reverse() : list).map((h) => h.id);
  }

  const courseTime = (elapsed, clips) => Math.round(elapsed + CLIP_MS * clips);
  const courseScore = (ms, clips) => Math.max(0, Math.round((120 - ms / 1000) * 10)) + (clips ? 0 : 50);

  // Keeps the lower times; none (0) always counts as beaten.
  function recordBest(profile, pet, ms) {
    const rec = profile.pets[pet];
    const newPet = !!rec && (!rec.best || ms < rec.best);
    const newAll = !profile.bestAll || ms < profile.bestAll;
    if (newPet) rec.best = ms;
    if (newAll) profile.bestAll = ms;
    return { newPet, newAll };
  }

  // One turn per pet: the one whose own play is oldest first, each at the hoop nearest it.
  function togetherTurns(pets, hoops, lastPlay, rnd) {
    if (!Array.isArray(pets) || pets.length < 2 || !hoops || !hoops.length) return [];
    const when = (id) => (lastPlay && lastPlay.has(id) ? lastPlay.get(id) : -Infinity);
    const order = pets.slice().sort((a, b) => (when(a.id) === when(b.id) ? (a.id < b.id ? -1 : 1) : when(a.id) - when(b.id)));
    return order.map((p, i) => {
      const h = hoops.slice().sort((a, b) => Math.abs(a.x - p.x) - Math.abs(b.x - p.x) || (a.id < b.id ? -1 : 1))[0];
      return { pet: p.id, hoop: h.id, behind: i === 1 && rnd() < BEHIND_CHANCE };
    });
  }

  function sanitizeReport(v) {
    if (!Array.isArray(v) || v.length < 2) return null;
    const [id, state] = v;
    if (!Number.isInteger(id) || id < 1 || !STATES.includes(state)) return null;
    const out = [id, state];
    if (state === 'jumped' && v.length > 2 && Number.isInteger(v[2]) && v[2] >= 0 && v[2] <= 7) out.push(v[2]);
    return out;
  }

  function localDay(t) {
    const d = new Date(t);
    const p = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
  }

  // ---- the director ----

  // The director's state and its steps: `D` (directorState) holds what the steps share, and each
  // step below adds its functions to it for the later ones. load gives the stored profile as it is
  // now (null: none, or unreadable).
  function create({ rnd = Math.random, now: clock = Date.now, dayOf = localDay, profile = null, save = () => {}, load = null } = {}) {
    const D = directorState({ rnd, clock, dayOf, profile, save, load });
    addStreaks(D);
    addJobs(D);
    addStarts(D);
    addOwnPlay(D);
    addLaps(D);
    addReports(D);
    addTick(D);
    const { prof, jobs, hoopOf, levelNow, userJob, report, jump, startCourse, startRound, abort, removeHoop, tick } = D;

    return {
      get hoops() { return D.hoops.map((h) => ({ ...h })); },
      setHoops(list) { D.hoops = (Array.isArray(list) ? list : []).slice(0, MAX_HOOPS).map((h) => ({ ...h })); },
      get profile() { return prof; },
      hoop: (id) => { const h = hoopOf(id); return h ? { ...h } : null; },
      level: (pet) => levelNow(pet),
      looks: () => unlockedLooks(prof),
      active: () => !!D.course || !!D.round || jobs.size > 0,
      userActive: () => !!D.course || !!D.round || userJob(),
      liveIds: () => [...jobs.values()].map((j) => j.id),
      job: (pet) => { const j = jobs.get(pet); return j ? { id: j.id, kind: j.kind, state: j.state, k: j.k, rings: j.rings.slice() } : null; },
      why: () => D.whyNot,
      report, jump, startCourse, startRound, abort, removeHoop, tick,
    };
  }

  // What the director's steps share: what create was handed (rnd, clock, dayOf, save, load); the
  // hoops; the order count; the profile `prof`; the live jobs by pet; the running course and the
  // together round (or null); when pets next look for a play of their own (lookAt) and why none
  // did (whyNot); each pet's last play, rest and laps (lastPlay, restUntil, plays); which pet lit
  // each hoop's glow (litBy); the stage's last word on the pets (ctx); and the small helpers.
  function directorState({ rnd, clock, dayOf, profile, save, load }) {
    const D = {
      rnd, clock, dayOf, save, load, hoops: [], count: 0, prof: sanitizeProfile(profile), jobs: new Map(),
      course: null, round: null, lookAt: -Infinity, lastPlay: new Map(), restUntil: new Map(), plays: new Map(),
      litBy: new Map(), whyNot: null, ctx: { pets: [] },
    };
    const { prof, restUntil } = D;
    const hoopOf = (id) => D.hoops.find((h) => h.id === id) || null;
    const petOf = (id) => (D.ctx.pets || []).find((p) => p.id === id) || null;
    const recOf = (pet) => {
      if (!prof.pets[pet]) prof.pets[pet] = { jumps: 0, days: [], level: 'shy', streak: 0, best: 0 };
      return prof.pets[pet];
    };
    const levelNow = (pet) => (prof.pets[pet] ? levelOf(prof.pets[pet]) : 'shy');
    const keep = () => { try { save(JSON.parse(JSON.stringify(prof))); } catch { /* the profile stays in memory */ } };
    // Each screen's stage has a director of its own over the one stored profile: a change is laid
    // over what is stored now, so the other screen's jumps are not written over.
    const refresh = () => {
      let stored = null;
      try { stored = load ? load() : null; } catch { stored = null; }
      if (stored === null || stored === undefined) return;
      const fresh = sanitizeProfile(stored);
      prof.pets = fresh.pets;
      prof.jumpsAll = fresh.jumpsAll;
      prof.bestAll = fresh.bestAll;
      prof.gold = fresh.gold;
    };
    const rest = (pet, ok) => {
      const t = clock();
      restUntil.set(pet, t + (ok ? PLAY_MIN_MS + rnd() * PLAY_SPAN_MS : NO_MIN_MS + rnd() * NO_SPAN_MS));
    };
    Object.assign(D, { hoopOf, petOf, recOf, levelNow, keep, refresh, rest });
    return D;
  }

  // Streaks, glows and the counts a landed ring adds to the profile.
  function addStreaks(D) {
    const { clock, dayOf, prof, litBy, hoopOf, recOf, keep, refresh } = D;
    function breakStreak(pet, ev, glowOff = true) {
      if (prof.pets[pet] && prof.pets[pet].streak) refresh();
      const rec = prof.pets[pet];
      if (rec && rec.streak) { rec.streak = 0; keep(); }
      if (!glowOff) return;
      for (const [hid, who] of [...litBy]) {
        if (who !== pet) continue;
        litBy.delete(hid);
        ev.push({ type: 'glow', hoop: hid, kind: null, until: 0 });
      }
    }

    // A ring landed: counts, days, streak, level, looks, glow; saved.
    function complete(pet, hid, clean, ev) {
      const t = clock();
      refresh();
      const rec = recOf(pet);
      const before = levelOf(rec);
      const looksBefore = unlockedLooks(prof);
      rec.jumps = Math.min(1e6, rec.jumps + 1);
      prof.jumpsAll = Math.min(1e7, prof.jumpsAll + 1);
      const day = dayOf(t);
      rec.days = [...rec.days.filter((d) => d !== day), day].slice(-DAYS_KEPT);
      rec.streak = clean ? Math.min(1e6, rec.streak + 1) : 0;
      const level = levelOf(rec);
      rec.level = level;
      if (level !== before) ev.push({ type: 'level', pet, level });
      if (rec.streak >= GOLD_AT) prof.gold = true;
      for (const look of unlockedLooks(prof)) if (!looksBefore.includes(look)) ev.push({ type: 'unlock', look });
      ev.push({ type: 'jumped', pet, hoop: hid, streak: rec.streak, clean });
      const kind = glowOf(rec.streak);
      if (kind && hoopOf(hid)) {
        litBy.set(hid, pet);
        ev.push({ type: 'glow', hoop: hid, kind, until: t + GLOW_MS });
      }
      keep();
    }
    Object.assign(D, { breakStreak, complete });
  }

  // Jobs: asking a pet, and ending a job, a course or a round.
  function addJobs(D) {
    const { rnd, clock, prof, jobs, plays, hoopOf, recOf, levelNow, keep, refresh, rest, breakStreak } = D;
    // Asks a pet for a jump (any kind of job): the order event, or null when it cannot be asked.
    function ask(pet, hid, kind, ev, { petX, at, from, rings = null, pace = 1, lap = null } = {}) {
      const h = hoopOf(hid);
      if (!h || jobs.has(pet) || neverAsked(pet)) return null;
      const t = clock();
      const c = ringCentre(h);
      const x = num(petX) ? petX : c.x - 1;
      const level = levelNow(pet);
      D.count += 1;
      const order = {
        id: D.count, op: 'hoop', hoop: orderGeom(h), from: from || (x <= c.x ? 'L' : 'R'),
        clip: rnd() < CLIP_CHANCE[level], level, at: num(at) ? at : t + LEAD_MS, shyRefuse: 0,
      };
      if (rings) {
        order.chain = true;
        order.course = rings.map((id) => orderGeom(hoopOf(id)));
        order.i = 0;
        if (level !== 'shy') { order.together = TOGETHER; order.mix = MIX; }
      }
      if (pace > 1) order.pace = pace;
      const job = {
        id: order.id, pet, hoop: hid, kind, state: 'asked', sent: t, at: order.at, clips: 0, order,
        rings: rings || [hid], k: 0, lap, mark: order.at, clipped: false,
      };
      jobs.set(pet, job);
      ev.push({ type: 'order', pet, order });
      return job;
    }

    // Ends a job: a take-back event when asked, the streak broken when it failed.
    function endJob(job, ev, { takeBack = false, failed = false, glowOff = true } = {}) {
      if (jobs.get(job.pet) !== job) return;
      jobs.delete(job.pet);
      if (takeBack) ev.push({ type: 'end', pet: job.pet, order: { id: job.id, op: 'end' } });
      if (failed) breakStreak(job.pet, ev, glowOff);
      if (job.kind === 'self') {
        if (failed) { plays.delete(job.pet); rest(job.pet, false); }
      }
      if (job.kind === 'round' && D.round) D.round.gapAt = clock() + ROUND_GAP_MS;
    }

    function endCourse(ok, why, ev) {
      const c = D.course;
      if (!c) return;
      D.course = null;
      const job = jobs.get(c.pet);
      if (job && job.kind === 'course') endJob(job, ev, { takeBack: !ok, failed: !ok });
      const out = { type: 'course-end', pet: c.pet, ok, why, ms: 0, clips: c.clips, score: 0, newPet: false, newAll: false };
      if (ok) {
        out.ms = courseTime(clock() - c.go, c.clips);
        out.score = courseScore(out.ms, c.clips);
        refresh();
        recOf(c.pet);
        Object.assign(out, recordBest(prof, c.pet, out.ms));
        keep();
      }
      ev.push(out);
    }

    function endRound(ev) {
      if (!D.round) return;
      D.round = null;
      ev.push({ type: 'round-end' });
    }

    // Takes back every play the pets started on their own.
    function takeBackOwn(ev, pet = null) {
      for (const job of [...jobs.values()]) {
        if (job.kind === 'self' && (pet === null || job.pet === pet)) {
          plays.delete(job.pet);
          endJob(job, ev, { takeBack: true, failed: true });
        }
      }
    }

    const userJob = () => [...jobs.values()].some((j) => j.kind !== 'self');
    Object.assign(D, { ask, endJob, endCourse, endRound, takeBackOwn, userJob });
  }

  // What the user starts: a course, one jump, a together round.
  function addStarts(D) {
    const { rnd, clock, jobs, hoopOf, petOf, lastPlay, ask, takeBackOwn, userJob } = D;
    function startCourse(pet, { petX } = {}) {
      const ev = [];
      if (D.course || D.round || D.hoops.length < 2 || neverAsked(pet)) return ev;
      const own = jobs.get(pet);
      if (own && own.kind !== 'self') return ev;
      const rings = courseOrder(D.hoops, num(petX) ? petX : 0);
      takeBackOwn(ev);
      const t = clock();
      const go = t + COUNT_MS;
      const first = hoopOf(rings[0]);
      const x = num(petX) ? petX : first.x - 1;
      const job = ask(pet, rings[0], 'course', ev, { petX: x, at: go, from: x <= first.x ? 'L' : 'R', rings });
      if (!job) return ev;
      D.course = { pet, rings, k: 0, go, clips: 0, shown: 3 };
      ev.splice(ev.length - 1, 0, { type: 'count', n: 3 });
      ev.push({ type: 'log', text: `hoop course for ${pet}: ${rings.join(' ')}` });
      return ev;
    }

    function jump(pet, hid, { petX } = {}) {
      const ev = [];
      if (D.course || D.round) return ev;
      takeBackOwn(ev, pet);
      ask(pet, hid, 'manual', ev, { petX });
      return ev;
    }

    function askTurn(turn, ev, at) {
      const p = petOf(turn.pet);
      if (!p || p.ready !== true || p.grab === true || jobs.has(turn.pet) || !hoopOf(turn.hoop)) return null;
      const x = Array.isArray(p.rect) ? (p.rect[0] + p.rect[1]) / 2 : undefined;
      return ask(turn.pet, turn.hoop, 'round', ev, { petX: x, at });
    }

    // Asks the next turn that can be asked; false when none is left.
    function nextTurn(ev) {
      while (D.round.next < D.round.turns.length) {
        const turn = D.round.turns[D.round.next];
        D.round.next += 1;
        const job = askTurn(turn, ev);
        if (job) { D.round.firstJob = job; return true; }
      }
      return false;
    }

    function startRound({ pets } = {}) {
      const ev = [];
      if (D.course || D.round || userJob()) return ev;
      if (Array.isArray(pets)) D.ctx = { ...D.ctx, pets };
      const list = (D.ctx.pets || []).filter((p) => jumper(p) && p.ready === true && p.grab !== true)
        .map((p) => ({ id: p.id, x: Array.isArray(p.rect) ? (p.rect[0] + p.rect[1]) / 2 : 0 }));
      const turns = togetherTurns(list, D.hoops, lastPlay, rnd);
      if (!turns.length) return ev;
      takeBackOwn(ev);
      D.round = { turns, next: 0, gapAt: -Infinity, firstJob: null };
      if (!nextTurn(ev)) { D.round = null; return ev; }
      ev.push({ type: 'log', text: `hoop together round: ${turns.map((t) => t.pet).join(', ')}` });
      return ev;
    }
    Object.assign(D, { startCourse, jump, askTurn, nextTurn, startRound });
  }

  // The pets' own play: who may, and the start of it.
  function addOwnPlay(D) {
    const { rnd, jobs, lastPlay, restUntil, plays, ask } = D;
    // Who may play on its own now: {pick, why}.
    function candidates(t) {
      const skip = [];
      let pick = null;
      for (const p of D.ctx.pets || []) {
        if (!jumper(p)) continue;
        let why = null;
        const feet = Array.isArray(p.rect) ? p.rect[2] : null;
        const level = feet === null ? [] : D.hoops.filter((h) => Math.abs(h.y - feet) <= LEVEL_PT);
        if (p.ready !== true) why = 'not ready';
        else if (p.busy === true) why = 'busy with a move';
        else if (p.grab === true) why = 'held';
        else if (jobs.has(p.id)) why = 'playing';
        else if (feet === null) why = 'no place';
        else if ((restUntil.get(p.id) ?? -Infinity) > t) why = 'resting';
        else if (!level.length) why = `not on a hoop's level (feet ${Math.round(feet)})`;
        if (why) { skip.push(`${p.id} ${why}`); continue; }
        const x = (p.rect[0] + p.rect[1]) / 2;
        const near = Math.min(...level.map((h) => Math.abs(h.x - x)));
        const last = lastPlay.get(p.id) ?? -Infinity;
        if (!pick || last < pick.last || (last === pick.last && near < pick.near)) pick = { pet: p.id, x, last, near, level };
      }
      let why = null;
      if (!pick) {
        if (!skip.length) why = 'no pet out';
        else if (skip.every((s) => s.endsWith(' resting'))) why = 'resting';
        else why = skip.join(', ');
      }
      return { pick, why };
    }

    function ownPlay(t, ev) {
      if (t < D.lookAt) return;
      D.lookAt = t + LOOK_MIN_MS + rnd() * LOOK_SPAN_MS;
      const gate = !D.hoops.length ? 'no hoop' : D.ctx.menu ? 'menu' : D.ctx.grab ? 'held' : D.ctx.play ? 'chase or playtime'
        : D.ctx.chill ? 'chill' : D.ctx.quiet ? 'quiet' : D.course || D.round || jobs.size ? 'busy' : null;
      if (gate) { D.whyNot = gate; return; }
      const { pick, why } = candidates(t);
      D.whyNot = why;
      if (!pick) return;
      const rings = courseOrder(pick.level, pick.x);
      const job = ask(pick.pet, rings[0], 'self', ev, { petX: pick.x, rings: rings.length > 1 ? rings : null });
      if (!job) return;
      lastPlay.set(pick.pet, t);
      plays.set(pick.pet, { lap: 0, of: 0 });
      ev.push({ type: 'log', text: `${pick.pet} goes to play with the hoop${rings.length > 1 ? 's' : ''}` });
    }
    Object.assign(D, { candidates, ownPlay });
  }

  // The laps of a pet's own play.
  function addLaps(D) {
    const { rnd, clock, lastPlay, plays, hoopOf, petOf, rest, breakStreak, ask, candidates } = D;
    const lapsFor = (rings) => (new Set(rings).size > 1 ? LAPS_MIN_TWO : LAPS_MIN) + Math.floor(rnd() * LAPS_SPAN);

    // After the last ring of a pet's own play landed: the next lap, a new play, or rest.
    function lapOn(job, ev) {
      const t = clock();
      const play = plays.get(job.pet) || { lap: 0, of: 0 };
      if (!play.of) play.of = lapsFor(job.rings);
      play.lap += 1;
      let over = false;
      if (play.lap >= play.of) {
        ev.push({ type: 'log', text: `${job.pet} played ${plural(play.lap, 'lap')}` });
        breakStreak(job.pet, ev, false);
        over = true;
      }
      const me = petOf(job.pet);
      if (D.ctx.menu || D.ctx.grab || D.ctx.play || D.ctx.chill || D.ctx.quiet || !me || me.ready !== true || me.grab === true) {
        plays.delete(job.pet);
        if (!over) breakStreak(job.pet, ev);
        rest(job.pet, true);
        return;
      }
      if (over && candidates(t).pick && candidates(t).pick.pet !== job.pet) {
        plays.delete(job.pet);
        D.lookAt = t;
        rest(job.pet, true);
        return;
      }
      const last = hoopOf(job.rings[job.rings.length - 1]);
      if (!last) { plays.delete(job.pet); breakStreak(job.pet, ev); return; }
      const prev = job.rings.length > 1 ? hoopOf(job.rings[job.rings.length - 2]) : null;
      const dir = prev && prev.x !== last.x ? Math.sign(last.x - prev.x) : job.order.from === 'L' ? 1 : -1;
      const petX = last.x + dir;
      const level = D.hoops.filter((h) => Math.abs(h.y - last.y) <= LEVEL_PT);
      const rings = courseOrder(level, petX);
      let next;
      if (over) {
        next = { lap: 0, of: lapsFor(rings) };
        ev.push({ type: 'log', text: `${job.pet} stands a moment and plays again (${next.of} laps)` });
      } else {
        // One ring left: no longer than a play over one ring, but not short of the lap it turns for.
        if (new Set(rings).size < 2) play.of = Math.max(play.lap + 1, Math.min(play.of, LAPS_MIN + LAPS_SPAN - 1));
        next = play;
        ev.push({ type: 'log', text: `${job.pet} turns for lap ${play.lap + 1} of ${play.of}` });
      }
      const pace = over ? 1 : Number(Math.min(PACE_MAX, 1 + PACE_STEP * play.lap).toFixed(2));
      const at = over ? t + STAND_MIN_MS + rnd() * STAND_SPAN_MS : t + NEXT_MS;
      const made = ask(job.pet, rings[0], 'self', ev, { petX, at, rings: rings.length > 1 ? rings : null, pace });
      if (!made) { plays.delete(job.pet); breakStreak(job.pet, ev); return; }
      if (over) lastPlay.set(job.pet, t);
      plays.set(job.pet, next);
    }
    Object.assign(D, { lapOn });
  }

  // What the pets report, and what stops a jump.
  function addReports(D) {
    const { clock, jobs, plays, litBy, hoopOf, breakStreak, complete, endJob, endCourse, endRound, lapOn } = D;
    function report(pet, raw) {
      const ev = [];
      const r = sanitizeReport(raw);
      const job = jobs.get(pet);
      if (!r || !job || job.id !== r[0]) return ev;
      const t = clock();
      const state = r[1];
      if (state === 'ready') {
        if (job.state === 'asked') job.state = 'ready';
      } else if (state === 'clipped') {
        job.state = 'ready';
        job.clips += 1;
        job.clipped = true;
        job.mark = t;
        if (D.course && D.course.pet === pet && job.kind === 'course') D.course.clips += 1;
        ev.push({ type: 'clip', hoop: job.rings[Math.min(job.k, job.rings.length - 1)] });
        breakStreak(pet, ev);
      } else if (state === 'jumped') {
        if (job.order.chain) {
          // A chain's landing names its ring; one that does not is not taken for the expected one.
          const k = r[2];
          if (k !== job.k) return ev;
          complete(pet, job.rings[k], !job.clipped, ev);
          job.clipped = false;
          job.k += 1;
          job.mark = t;
          if (D.course && D.course.pet === pet && job.kind === 'course') D.course.k = job.k;
          if (job.k < job.rings.length) return ev;
        } else {
          complete(pet, job.hoop, !job.clipped, ev);
        }
        jobs.delete(pet);
        if (job.kind === 'course') endCourse(true, 'done', ev);
        else if (job.kind === 'round' && D.round) D.round.gapAt = t + ROUND_GAP_MS;
        else if (job.kind === 'self') lapOn(job, ev);
      } else if (state === 'refused') {
        ev.push({ type: 'log', text: `${pet} refused the hoop` });
        endJob(job, ev, { failed: true });
        if (D.course && D.course.pet === pet) endCourse(false, 'refused', ev);
      }
      return ev;
    }

    function abort(reason, pet) {
      const ev = [];
      let any = false;
      if (D.course && (!pet || D.course.pet === pet)) { endCourse(false, reason, ev); any = true; }
      for (const job of [...jobs.values()]) {
        if (pet && job.pet !== pet) continue;
        plays.delete(job.pet);
        endJob(job, ev, { takeBack: true, failed: true });
        any = true;
      }
      if (D.round && (!pet || ![...jobs.values()].some((j) => j.kind === 'round'))) { endRound(ev); any = true; }
      if (any) ev.push({ type: 'log', text: `hoop stopped (${reason})` });
      return ev;
    }

    function removeHoop(id) {
      const ev = [];
      if (!hoopOf(id)) return ev;
      D.hoops = D.hoops.filter((h) => h.id !== id);
      litBy.delete(id);
      if (D.course && (D.course.rings.slice(D.course.k).includes(id) || D.hoops.length < 2)) endCourse(false, 'hoop-removed', ev);
      for (const job of [...jobs.values()]) {
        if (job.rings.slice(job.k).includes(id)) { plays.delete(job.pet); endJob(job, ev, { takeBack: true, failed: true }); }
      }
      if (D.round && !D.hoops.length) endRound(ev);
      return ev;
    }
    Object.assign(D, { report, abort, removeHoop });
  }

  // The tick: late answers, the course's count and cap, the round's turns, the own play.
  function addTick(D) {
    const { clock, jobs, endJob, endCourse, endRound, askTurn, nextTurn, ownPlay } = D;
    function tick(c) {
      const ev = [];
      D.ctx = isPlain(c) ? c : { pets: [] };
      const t = num(D.ctx.now) ? D.ctx.now : clock();
      for (const job of [...jobs.values()]) {
        const late = job.state === 'asked' ? t > Math.max(job.sent, job.at) + ASK_MS : t > Math.max(job.at, job.mark) + RUN_MS;
        if (!late) continue;
        ev.push({ type: 'log', text: `${job.pet} did not answer the hoop order in time (refused)` });
        endJob(job, ev, { takeBack: true, failed: true });
        if (D.course && D.course.pet === job.pet) endCourse(false, 'timeout', ev);
      }
      if (D.course) {
        const left = Math.ceil((D.course.go - t) / 1000);
        if (left >= 1 && left < D.course.shown) { D.course.shown = left; ev.push({ type: 'count', n: left }); }
        if (t - D.course.go > COURSE_CAP_MS) endCourse(false, 'cap', ev);
        else if (!jobs.has(D.course.pet)) endCourse(false, 'no-order', ev);
      }
      if (D.round) {
        const out = [...jobs.values()].filter((j) => j.kind === 'round');
        const turn2 = D.round.turns[1];
        if (out.length && D.round.next === 1 && turn2 && turn2.behind && D.round.firstJob && D.round.firstJob.state === 'ready') {
          D.round.next = 2;
          askTurn(turn2, ev, D.round.firstJob.at + BEHIND_MS);
        } else if (!out.length) {
          if (D.round.next >= D.round.turns.length) endRound(ev);
          else if (t >= D.round.gapAt && !nextTurn(ev)) endRound(ev);
        }
      }
      if (!D.course && !D.round) ownPlay(t, ev);
      else D.whyNot = 'busy';
      return ev;
    }
    Object.assign(D, { tick });
  }

  const api = {
    R, RX, BASE_GAP, HEIGHT_PT, HEIGHT_MAX, TILT_MAX, MAX_HOOPS, HANDLE, SNAP_PT, EDGE_PT, LEVEL_PT, PAD,
    EDGE_JUMP_PT, GAP_PT, JUMP_GAP_PT, VERT_PT, LEAD_MS, ASK_MS, RUN_MS, COUNT_MS, COURSE_CAP_MS, CLIP_MS,
    NEXT_MS, BEHIND_MS, ROUND_GAP_MS, PLAY_MIN_MS, PLAY_SPAN_MS, NO_MIN_MS, NO_SPAN_MS, LAPS_MIN,
    LAPS_MIN_TWO, LAPS_SPAN, STAND_MIN_MS, STAND_SPAN_MS, PACE_STEP, PACE_MAX, LOOK_MIN_MS, LOOK_SPAN_MS,
    LEVELS, LEARNING_AT, CLEAN_AT, CLEAN_DAYS, FLOURISH_AT, FLOURISH_DAYS, CLIP_CHANCE, FIRE_AT, SPARKLE_AT,
    GOLD_AT, GLOW_MS, LOOKS, TWIG_AT, NEON_AT, DAYS_KEPT,
    clampX, floorX, floorRange, ringCentre, orderGeom, layoutOrder, bodyBox, snapWindow, place, placeClear,
    follow, followAll, newHoop, sanitizeHoop, levelOf, glowOf, unlockedLooks, sanitizeProfile, courseOrder,
    courseTime, courseScore, recordBest, togetherTurns, sanitizeReport, jumper, neverAsked, localDay, create,
    // the stage's side (drawing, menu, tick) lives in the drawing script, loaded after this one
    onStage: (live) => (root.WendlefoxHoopArt && typeof root.WendlefoxHoopArt.onStage === 'function' ? root.WendlefoxHoopArt.onStage(live) : null),
  };
  root.WendlefoxHoop = Object.freeze(api);
})(typeof window !== 'undefined' ? window : globalThis);
