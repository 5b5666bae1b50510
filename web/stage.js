// The stage page: one frame per pet of this screen's cast. It relays the desktop's state to the pet
// pages, takes their posts through the page bridge (`__stage`), sums them up for the native side as
// stage_post messages and runs the one 250 ms stage tick that drives every director.
(function (root) {
  'use strict';

  // Listener names each kind of pet page exposes; a listener a kind lacks is never called.
  const QUAD = Object.freeze({
    screen: 'catScreen', windows: 'catWindows', pointer: 'catMouse', idle: 'catIdle',
    command: 'catCommand', letGo: 'catLetGo', chill: 'chillPlan', hoop: 'hoopOrder',
  });
  const KINDS = Object.freeze({
    cat: QUAD,
    dog: QUAD,
    bird: Object.freeze({ screen: 'birdScreen', windows: 'birdWindows' }),
    bat: Object.freeze({ screen: 'batScreen', windows: 'batWindows', command: 'batCommand' }),
    butterfly: Object.freeze({
      screen: 'bflyScreen', windows: 'bflyWindows', pointer: 'bflyPointer', letGo: 'bflyRelease',
    }),
  });

  const pet = (kind) => (id) => Object.freeze({ id, kind });
  const ROSTER = Object.freeze([
    ...['cat-dodozir'].map(pet('cat')),
    ...['dog-doberman', 'dog-rottweiler', 'dog-dalmatian', 'dog-pitbull', 'dog-bullterrier',
      'dog-jrterrier', 'dog-boxer', 'dog-pug', 'dog-toyterrier', 'dog-beagle', 'dog-labrador',
      'dog-frenchie', 'cat-sphynx', 'cat-abyssinian', 'cat-mau', 'cat-bombay', 'cat-russianblue',
      'cat-bobtail', 'cat-panther', 'cat-donskoy', 'horse-g10', 'lion-c2'].map(pet('dog')),
    ...['birds-bluebirds', 'birds-backyard', 'birds-bright', 'birds-europe'].map(pet('bird')),
    ...['bats-colony'].map(pet('bat')),
    ...['bfly-garden', 'bfly-rainforest', 'bfly-tails', 'bfly-electric'].map(pet('butterfly')),
  ]);
  const KIND_OF = new Map(ROSTER.map((r) => [r.id, r.kind]));

  const GL_LIVE = 16;
  const MAX = Math.min(ROSTER.length, GL_LIVE);
  const MAX_RECTS = ROSTER.length;
  const START_S = 20;
  const LOAD_GAP_MS = 400;
  const ALIVE_MS = 60000;
  const PEERS_MS = 250;
  // The window shows a pet's frames some time after she drew them (up to a tenth of a second and
  // more on a busy machine): a press where it still shows her is hers for this long after she left.
  const REACH_MS = 250;
  const SAVER_FPS = 15;
  const SIZE_WAIT_MS = 8000;
  const SCREENS_EVERY = 8;
  const SETTINGS_KEY = 'wendlefox.settings';
  const SETTINGS3D_KEY = 'wendlefox.settings.3d';
  const SIZED = Object.freeze(['cat', 'dog', 'bird', 'bat']);
  const SIZE_WORDS = Object.freeze(['s', 'm', 'l']);
  const QUIET_WORDS = Object.freeze(['out', 'gone', 'in', 'back']);
  const SIDES = Object.freeze(['left', 'right']);
  const HOOP_STATES = Object.freeze(['ready', 'clipped', 'jumped', 'refused']);
  // The stage window shows its page only round what was drawn: each frame makes the shown part
  // anew, at a cost in its size, so past this share of the screen the whole window is shown.
  const PART_PAD = 8;
  const PART_MAX = 0.25;
  const PART_STEP = 64;
  // the marks of the parts asked run 1 to MARK_MAX (three 5-bit digits)
  const MARK_MAX = 0x7fff;
  // the longest the page is drawn clear waiting for the view's new size
  const CLEAR_MAX_MS = 100;
  const PICTURES_MS = 33;
  // how far past its box a blurred shadow still tints a pixel, in blur radii
  const SHADOW_REACH = 1.25;
  // One timer for all the pets' frames: the stage runs the frames of the pages that hand it theirs
  // in turns, those due within one display frame of each other together, so the page is painted
  // once for them all. A turn stops running frames past TURN_CAP_MS, so that the stage tick and
  // the input are not kept waiting; a frame that throws is asked again after FRAME_RETRY_MS.
  const DRIVES = true;
  const TURN_GATHER_MS = 1000 / 60;
  const TURN_CAP_MS = 50;
  const FRAME_RETRY_MS = 100;
  // While the pointer works on the stage page itself (a hoop carried, an item of the menu reached
  // for), it goes first: a turn stops after HAND_CAP_MS and the next waits HAND_REST_MS, or twice
  // as long as the turn took, so that the page's one thread takes the pointer's events and draws
  // what they change between the pets' frames, not behind them; a renewal of the part shown waits
  // HAND_PAINT_MS after the last one's new size, for the page to paint that one.
  const HAND_CAP_MS = 8;
  const HAND_REST_MS = 60;
  const HAND_PAINT_MS = 50;

  const num = (v) => typeof v === 'number' && Number.isFinite(v);
  const isPlain = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

  function isBox(v) {
    return Array.isArray(v) && v.length === 4 && v.every(num) && v[0] <= v[1] && v[2] <= v[3];
  }
  const copyBox = (v) => [v[0], v[1], v[2], v[3]];

  function castOf(list) {
    if (!Array.isArray(list)) return [];
    const asked = new Set(list.filter((v) => typeof v === 'string'));
    return ROSTER.filter((r) => asked.has(r.id)).map((r) => r.id).slice(0, MAX);
  }

  function loadAt(last, now) {
    return Math.min(Math.max(last + LOAD_GAP_MS, now), now + LOAD_GAP_MS * GL_LIVE);
  }

  // Whose page begins loading next, of the pets in cast order: {id, at}, or null while none waits
  // or a page's first load is still under way (neither ready nor START_S old). Every pet page runs
  // on the stage page's one thread, so pages loading together only slow each other past the start
  // watch, which then loads them all again; one at a time, each comes out as soon as it can.
  function nextTurn(recs, now) {
    let latest = -Infinity;
    let waiting = null;
    for (const s of recs) {
      if (!num(s.born)) { waiting = waiting || s; continue; }
      latest = Math.max(latest, s.born);
      if (!s.ready && !s.reloaded && !(now - s.born >= START_S * 1000)) return null;
    }
    return waiting ? { id: waiting.id, at: loadAt(latest, now) } : null;
  }

  // The start watch of one pet: null (nothing to do), 'reload' or 'stuck' (already loaded again).
  function startCheck(s, t) {
    if (s.ready || s.watched || !(t - s.born >= START_S * 1000)) return null;
    return s.reloaded ? 'stuck' : 'reload';
  }

  // The part of the stage window to show, {x, y, w, h} from its top left (y down), round the boxes
  // drawn (y up, as the pets post them); null: the whole window.
  function partFor(boxes, scr) {
    if (!scr || !num(scr.w) || !num(scr.h) || scr.w <= 0 || scr.h <= 0) return null;
    let u = null;
    for (const b of boxes) {
      if (!isBox(b)) continue;
      u = u ? [Math.min(u[0], b[0]), Math.max(u[1], b[1]), Math.min(u[2], b[2]), Math.max(u[3], b[3])] : copyBox(b);
    }
    const speck = { x: 0, y: 0, w: 2, h: 1 };  // nothing drawn
    if (!u) return speck;
    const x0 = Math.max(0, Math.floor(u[0] - PART_PAD)), x1 = Math.min(Math.ceil(scr.w), Math.ceil(u[1] + PART_PAD));
    const y0 = Math.max(0, Math.floor(scr.h - u[3] - PART_PAD)), y1 = Math.min(Math.ceil(scr.h), Math.ceil(scr.h - u[2] + PART_PAD));
    if (x1 - x0 < 2 || y1 - y0 < 1) return speck;
    if ((x1 - x0) * (y1 - y0) > PART_MAX * scr.w * scr.h) return null;
    return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
  }

  // The colour that paints a part's mark: alpha 128 of 255, each 5-bit digit d of the mark as
  // 4d + 2 in red, green and blue once premultiplied. Laid over an older mark it shows another
  // alpha, so the shell can tell a picture painted afresh from one laid over an older one.
  const MARK_ALPHA = 128 / 255;
  const markColour = (m) => {
    const c = (d) => Math.round((4 * d + 2) / MARK_ALPHA);
    return `rgba(${c((m >> 10) & 31)}, ${c((m >> 5) & 31)}, ${c(m & 31)}, ${MARK_ALPHA})`;
  };

  // The part to show next while a still picture of this page's own (a hoop) is in it, from the
  // part wanted round the boxes and the one shown now. Moving its top left corner shows the view
  // at its new place with a picture of the page drawn for an earlier one, for a while: the hoop
  // was seen aside for as long as a pet walked away from it. So that corner moves only in steps
  // of PART_STEP: out a step past what is wanted, in once a step and more of it is spare. Its far
  // sides follow at once. The part wanted where the steady one would pass a quarter of the
  // screen. (Without such a picture the part follows at once: a pet's own copy shifted by a step
  // lies outside what she drew.)
  function steadyPart(want, had, scr) {
    if (!want || !had || had.w <= 2 || want.w <= 2) return want;
    const corner = (w, h) => (w < h ? Math.max(0, w - PART_STEP) : w - h > 2 * PART_STEP ? w - PART_STEP : h);
    const x = corner(want.x, had.x);
    const y = corner(want.y, had.y);
    const out = { x, y, w: want.x + want.w - x, h: want.y + want.h - y };
    return out.w * out.h > PART_MAX * scr.w * scr.h ? want : out;
  }

  const inBox = (b, p) => p[0] >= b[0] && p[0] <= b[1] && p[1] >= b[2] && p[1] <= b[3];

  // Where a press is hers: her box, widened to her boxes of the last REACH_MS that touch it (one
  // she left by a jump is not joined to it by the band between).
  const reachOf = (s) => (isBox(s.reach) ? s.reach : s.rect);
  const touch = (a, b) => a[0] <= b[1] && b[0] <= a[1] && a[2] <= b[3] && b[2] <= a[3];
  const reachFrom = (seen, rect) => seen.reduce((u, [, b]) => (touch(b, rect)
    ? [Math.min(u[0], b[0]), Math.max(u[1], b[1]), Math.min(u[2], b[2]), Math.max(u[3], b[3])] : u), rect);

  function target(order, pets, p) {
    for (const id of order) {
      const s = pets.get(id);
      if (s && s.grab) return id;
    }
    if (!p) return null;
    for (let i = order.length - 1; i >= 0; i--) {
      const r = pets.has(order[i]) ? reachOf(pets.get(order[i])) : null;
      if (isBox(r) && inBox(r, p)) return order[i];
    }
    return null;
  }

  function summary(order, pets) {
    const out = { rects: [], grab: false, poll: false };
    for (const id of order) {
      const s = pets.get(id);
      if (!s) continue;
      const r = reachOf(s);
      if (isBox(r)) out.rects.push(copyBox(r));
      out.grab = out.grab || s.grab === true;
      out.poll = out.poll || s.poll === true;
    }
    return out;
  }

  function letGo(order, pets) {
    const ids = [];
    for (const id of order) {
      const s = pets.get(id);
      if (s && s.grab) { s.grab = false; ids.push(id); }
    }
    return ids;
  }

  function peersFor(id, order, pets) {
    const out = [];
    for (const other of order) {
      const s = pets.get(other);
      if (other === id || !s || !s.apart || !isBox(s.apart.rect)) continue;
      const a = s.apart;
      out.push({
        name: other, rect: copyBox(a.rect), goal: isBox(a.goal) ? copyBox(a.goal) : null,
        since: num(a.since) ? a.since : 0, claimT: num(a.claimT) ? a.claimT : 0,
      });
    }
    return out;
  }

  // Whether a post comes from the pet's current frame: a frame put away (a size reload) must never
  // write into the same pet brought back meanwhile.
  function fromCurrent(pets, id, from) {
    const s = pets.get(id);
    if (!s) return false;
    return from === undefined || from === null || (!!s.frame && from === s.frame.contentWindow);
  }

  // A page's chill report, checked by the seating director (loaded first); none without it.
  function chillReport(v) {
    const C = root.WendlefoxChill;
    return C && typeof C.sanitizeReport === 'function' ? C.sanitizeReport(v) : null;
  }

  // A page's hoop report [id, state] or [id, "jumped", k], checked and copied; null when bad.
  function hoopReport(v) {
    if (!Array.isArray(v) || v.length < 2) return null;
    const [id, state, k] = v;
    if (!Number.isInteger(id) || id < 1 || !HOOP_STATES.includes(state)) return null;
    if (state === 'jumped' && Number.isInteger(k) && k >= 0 && k <= 7) return [id, state, k];
    return [id, state];
  }

  // A pet's silhouette for the drawing benchmark's trace, {x, top, scale, w, h, runs}, as one line's
  // text "<x> <top> <scale> <w> <h> <runs>"; null when bad.
  function shapeText(v) {
    if (!isPlain(v) || ![v.x, v.top, v.scale, v.w, v.h].every(num) || typeof v.runs !== 'string' || !/^[\d,;]*$/.test(v.runs)) return null;
    return `${v.x} ${v.top} ${v.scale} ${v.w} ${v.h} ${v.runs}`;
  }

  // Takes one page post into the pet record. Returns null for a post that is dropped, else what the
  // stage has to do: stamp (it counts as a sign of life), tell (rects, grab or poll changed), line
  // (a log line), menu, ready, hoop (the checked report). `checks` lets the directors' own report
  // checks stand in for the built-in ones.
  function take(pets, id, name, v, checks = {}, now = Date.now()) {
    const s = pets.get(id);
    if (!s) return null;
    switch (name) {
      case 'rect':
        if (isBox(v)) s.rect = copyBox(v);
        else if (v === null) s.rect = null;
        s.rectsSeen = s.rect ? (s.rectsSeen || []).filter(([t]) => t >= now - REACH_MS && t <= now).concat([[now, s.rect]]) : [];
        s.reach = s.rect ? reachFrom(s.rectsSeen, s.rect) : null;
        return { stamp: true, tell: true, rect: true };
      case 'grab':
      case 'poll':
        s[name] = v === true;
        return { stamp: true, tell: true, held: name === 'grab' && s.grab };
      case 'hoop': {
        const report = (checks.hoop || hoopReport)(v);
        return report ? { stamp: true, hoop: report } : null;
      }
      case 'ready':
        s.ready = true;
        return { stamp: true, ready: true };
      case 'menu':
        return Array.isArray(v) ? null : { stamp: true, menu: true };
      case 'log':
        return typeof v === 'string' ? { stamp: true, line: `${id}: ${v}`, log: v } : null;
      case 'chill': {
        const report = (checks.chill || chillReport)(v);
        if (!report) return null;
        s.chill = report;
        return { chill: true };
      }
      case 'repaint':
        return { repaint: true };
      case 'drawn':
        s.patch = isBox(v) ? copyBox(v) : null;
        return { drawn: true };
      case 'shape': {
        const text = shapeText(v);
        return text ? { shape: text } : null;
      }
      case 'homeOff':
        if (v !== true) return null;
        s.homeOff = true;
        return { homeOff: true };
      case 'quiet':
        if (!Array.isArray(v) || !QUIET_WORDS.includes(v[0]) || !SIDES.includes(v[1])) return null;
        return { stamp: true, line: `${id}: quiet ${v[0]} (${v[1]})`, quiet: [v[0], v[1]] };
      case 'apart':
        if (!isPlain(v) || !isBox(v.rect)) return null;
        s.apart = {
          rect: copyBox(v.rect), goal: isBox(v.goal) ? copyBox(v.goal) : null,
          since: num(v.since) ? v.since : 0, claimT: num(v.claimT) ? v.claimT : 0,
        };
        return { apart: true };
      default:
        return null;
    }
  }

  function screensOf(raw) {
    try {
      const o = JSON.parse(raw);
      return isPlain(o) && o.screens === 'all' ? 'all' : 'main';
    } catch {
      return 'main';
    }
  }

  function sizeOf(store) {
    try {
      const o = JSON.parse(store.getItem(SETTINGS_KEY));
      return isPlain(o) && SIZE_WORDS.includes(o.size) ? o.size : 'l';
    } catch {
      return 'l';
    }
  }

  function pageUrl(id, size, x) {
    const base = `3d/${encodeURIComponent(id)}/index.html`;
    if (!SIZED.includes(KIND_OF.get(id))) return base;
    const q = [];
    if (size === 's' || size === 'l') q.push(`size=${size}`);
    if (num(x)) q.push(`x=${Math.round(x)}`);
    return q.length ? `${base}?${q.join('&')}` : base;
  }

  // Whether a pet whose size is wrong may be loaded again now: never in the user's hand, and not
  // mid-move unless it has kept the new size waiting for SIZE_WAIT_MS.
  function sizeDue(s, now) {
    return SIZED.includes(s.kind) && s.ready === true && s.grab !== true
      && (!(s.chill && s.chill.busy === true) || now - s.sizeAsked >= SIZE_WAIT_MS);
  }

  function sizeStep(s, size, now) {
    if (s.size === size) { s.sizeAsked = NaN; return false; }
    if (!num(s.sizeAsked)) s.sizeAsked = now;
    return sizeDue(s, now);
  }

  // One turn of the pets' frames over their entries in cast order, {id, at, pass, late}: due at `at`
  // on the stage's clock; `pass`, the ms of her own pace her frames so far have stood for (each adds
  // its beat, what it took and the wait it asked, FRAME_RETRY_MS at most); late when passed over last turn. Runs those due by
  // `now` (or within `gather` of it), the least served first (lowest pass, then cast order), until
  // the turn has lasted `cap`; the rest are marked late. While there is time for every frame asked,
  // each pet's pass grows as her clock does; when there is not, the time there is goes round in
  // proportion to each pet's pace, so a walking pet is not held to a resting one's few frames. One
  // new to the turns starts at the least pass of the others. run(id) runs one frame of hers and
  // returns the ms from its end until she wants the next, or null once her page is gone: she drops
  // out. One that throws is asked again later; the turn goes on. Her next frame keeps her beat, as
  // the page bridge keeps a page's own timer's, so lateness does not add up; `most` (Battery saver's
  // frames a second, 0: none) holds each to it. Returns {ran, gone, next}: the ids run and dropped,
  // and when the next turn is due (Infinity: nobody's).
  function frameTurn(entries, now, run, clock, { cap = TURN_CAP_MS, gather = TURN_GATHER_MS, most = 0 } = {}) {
    const passes = entries.filter((e) => num(e.pass)).map((e) => e.pass);
    const least = passes.length ? Math.min(...passes) : 0;
    for (const e of entries) if (!num(e.pass)) e.pass = least;
    const due = entries.filter((e) => e.at <= now + gather);
    const order = due.map((e, i) => [e, i]).sort((a, b) => a[0].pass - b[0].pass || a[1] - b[1]).map(([e]) => e);
    const ran = [];
    const gone = [];
    for (const e of order) {
      if (ran.length && clock() - now >= cap) { e.late = true; continue; }
      e.late = false;
      const began = clock();
      let asked;
      try { asked = run(e.id); } catch { asked = FRAME_RETRY_MS; }
      const end = clock();
      if (asked === null) { gone.push(e); continue; }
      let wait = num(asked) && asked >= 0 ? asked : FRAME_RETRY_MS;
      if (most > 0) wait = Math.max(wait, 1000 / most - (end - began));
      const beat = wait + (end - began);
      const onBeat = e.at + beat;
      e.at = onBeat >= end - beat ? Math.max(end, onBeat) : end + wait;
      e.pass += Math.min(beat, FRAME_RETRY_MS);
      ran.push(e.id);
    }
    let next = Infinity;
    for (const e of entries) if (!gone.includes(e)) next = Math.min(next, e.at);
    return { ran, gone: gone.map((e) => e.id), next };
  }

  // The directors plug into these slots; each tick runs them in this order. A director script loaded
  // before this one publishes `onStage(live)` on its global and returns its hooks, each optional:
  // tick(now, n), cast(ids), ready(id), away(id), windows(list, previous), pointer(x, y, down,
  // pressed), keys(seconds), letGo(), post(id, name, taken) after each page post the stage took,
  // boxes() (extra click boxes for the native side), carrying() (true while it holds the grab).
  const DIRECTORS = Object.freeze([
    ['play', 'WendlefoxTogether'], ['chill', 'WendlefoxChill'], ['wiggle', 'WendlefoxWiggle'],
    ['hoop', 'WendlefoxHoop'],
  ]);

  const api = {
    KINDS, ROSTER, MAX, GL_LIVE, MAX_RECTS, START_S, LOAD_GAP_MS, ALIVE_MS, PEERS_MS, REACH_MS, SAVER_FPS,
    SIZE_WAIT_MS, SETTINGS_KEY, SIZED, DIRECTORS,
    DRIVES, TURN_GATHER_MS, TURN_CAP_MS, FRAME_RETRY_MS, frameTurn,
    PART_PAD, PART_MAX, PART_STEP, MARK_MAX, markColour, partFor, shapeText, steadyPart, isBox, fromCurrent, loadAt, nextTurn, startCheck, castOf, target, summary, peersFor, take, letGo, chillReport,
    hoopReport, screensOf, sizeOf, pageUrl, sizeDue, sizeStep,
  };

  // ---- the page -------------------------------------------------------------------------------
  // The page is one state object `P` (pageState) that the steps below fill in, in this order; each
  // hangs its functions on P for the later ones:
  //   addCalls     asking the shell, posting to the native side, calling pet pages and directors
  //   addMenu      the pet menu
  //   addPart      the part of the page the window shows, and the repaint
  //   addTrace     the drawing benchmark's trace
  //   addPictures  the part made anew while the directors' pictures move
  //   addPets      the pets' frames: added, loaded by turns, stacked, told, put away
  //   addPosts     the pet pages' posts
  //   addFrames    the one timer that runs the pets' frames
  //   addTick      the stage tick
  // Then liveOf makes what the directors see and addEntries the native side's entry points and the
  // bridge; last the tick starts, the directors are plugged and the page tells it is ready.
  function startPage(win, S) {
    const P = pageState(win);
    addCalls(P);
    addMenu(P);
    addPart(P);
    addTrace(P);
    addPictures(P);
    addPets(P);
    addPosts(P);
    addFrames(P);
    addTick(P);
    const live = liveOf(P);
    addEntries(P);
    const { directors, post, postScreens, tick } = P;

    win.setInterval(tick, PEERS_MS);
    for (const [slot, global] of DIRECTORS) {
      const g = win[global];
      if (g && typeof g.onStage === 'function') {
        try { directors.set(slot, g.onStage(live)); } catch { /* that director stays out */ }
      }
    }
    postScreens();
    win.addEventListener('storage', postScreens);
    post('ready', 1);
    return live;
  }

  // What the steps share: the window, its document and the pets' container; each pet's record by
  // id (pets) and the cast in stacking order (order: one array, changed in place, so that a step may
  // hold it); the desktop's last word (input), the user's prefs, what was last posted to the native
  // side (sent), the plugged directors by slot; and the small helpers clone and store.
  function pageState(win) {
    const doc = win.document;
    const clone = (v) => (v === null || v === undefined ? v : JSON.parse(JSON.stringify(v)));
    const store = () => { try { return win.localStorage; } catch { return null; } };
    return {
      win, doc, container: doc.getElementById('stage'), pets: new Map(), order: [],
      input: { screen: null, screenText: '', windows: null, pointer: null, down: undefined, idle: null, keys: null, keysAt: NaN },
      prefs: { saver: false, overFullscreen: false },
      sent: { rects: '', grab: undefined, poll: undefined, screens: undefined },
      directors: new Map(), clone, store,
    };
  }

  // The ways out of the page: to the shell, the native side, the pet pages and the directors.
  function addCalls(P) {
    const { win, pets, order, directors } = P;
    // Asks the shell without waiting for its answer; a failed ask is not retried.
    function ask(command, args) {
      const shell = win.__shell;
      if (!shell || typeof shell.invoke !== 'function') return;
      try {
        Promise.resolve(shell.invoke(command, args)).catch(() => {});
      } catch {
        // not retried
      }
    }
    const post = (name, v) => ask('stage_post', { name, v: v === undefined ? null : v });
    const log = (line) => post('log', line);

    // Calls a pet page's listener; a page that is reloading or throws is skipped for this call.
    function call(id, what, ...args) {
      const s = pets.get(id);
      const fn = s && KINDS[s.kind][what];
      if (!fn || !s.frame) return;
      try {
        const w = s.frame.contentWindow;
        if (w && typeof w[fn] === 'function') w[fn](...args);
      } catch {
        // The page is not reachable now.
      }
    }
    const readyIds = () => order.filter((id) => pets.get(id) && pets.get(id).ready);

    // Runs one hook of every plugged director, in the fixed order; a failing director is skipped.
    function each(hook, ...args) {
      const out = [];
      for (const [slot] of DIRECTORS) {
        const d = directors.get(slot);
        if (d && typeof d[hook] === 'function') {
          try { out.push(d[hook](...args)); } catch { /* the others still run */ }
        }
      }
      return out;
    }
    Object.assign(P, { ask, post, log, call, readyIds, each });
  }

  // The pet menu (the menu script's live object, when it is loaded).
  function addMenu(P) {
    const { win, input, clone, log } = P;
    const menu = () => (win.WendlefoxMenu && win.WendlefoxMenu.live) || null;
    // The box of the menu open now, or null.
    function openMenuBox() {
      const m = menu();
      return m && m.id !== null && m.id !== undefined && isBox(m.box) ? m.box : null;
    }
    function closeMenu() {
      const m = menu();
      if (m && m.id !== null && m.id !== undefined) m.close();
    }

    function openMenu(id, s) {
      const m = menu();
      let word = 'has no menu script';
      if (m) {
        m.open(id, s.rect ? copyBox(s.rect) : null, input.screen ? clone(input.screen) : null);
        word = m.id === id ? 'open' : 'not open';
      }
      log(`stage: menu ${id} ${word}${s.rect ? '' : ', no body rect'}${input.screen ? '' : ', no screen'}`);
    }
    Object.assign(P, { menu, openMenuBox, closeMenu, openMenu });
  }

  // What the window shows of the page, and its repaint.
  function addPart(P) {
    const { win, doc, pets, order, input, ask, each, menu, openMenuBox } = P;
    // A pet whose picture moved in place: the window is painted anew, so nothing of where it was
    // stays on screen (the shell does it a few times a second at most).
    const repaint = () => ask('shell:repaint', {});

    // What the window shows of this page (where the shell can show a part of it), round what the
    // pets drew, their boxes, the open menu's and the directors' pictures (the hoops, their words):
    // the page is shifted so that the part shown keeps the screen's coordinates. Going whole for
    // the menu showed her at the window's corner until the view took its new place, and the menu
    // only after.
    let shown = null;
    const parts = !!(win.__shell && win.__shell.metadata && win.__shell.metadata.parts === true);
    const directorsDrew = () => each('boxes').concat(each('words')).flat().filter(isBox);
    // While a turn of the pets' frames runs, what they drew is shown once, after it: one renewal
    // of the view for all of them, and none shown a turn apart from the others.
    let holding = false;
    let heldDrew = null;
    function holdPart(run) {
      holding = true;
      heldDrew = null;
      try { run(); } finally {
        holding = false;
        if (heldDrew !== null) showPart(heldDrew);
      }
    }
    // The pointer's work: a picture of the page's own carried (a hoop), or the open menu with the
    // pointer at it (as near as keeps it from following its pet), an item being reached for.
    function handBusy() {
      if (each('carrying').some((v) => v === true)) return true;
      const b = openMenuBox();
      const p = input.pointer;
      const near = (win.WendlefoxMenu && win.WendlefoxMenu.NEAR_PX) || 0;
      return !!(b && p && p[0] >= b[0] - near && p[0] <= b[1] + near && p[1] >= b[2] - near && p[1] <= b[3] + near);
    }
    // Meanwhile one renewal at a time: a part asked before the page painted the last one clears
    // it again, and on a loaded machine the window then showed none of them until the asks let up
    // (a carried hoop stood still for seconds). What was drawn meanwhile is shown with the renewal
    // after it.
    let owed = false;
    let painting = false;
    function showPart(drew) {
      if (!parts) return;
      if (holding) { heldDrew = heldDrew === true || drew; return; }
      if ((clearing || painting) && handBusy()) { owed = owed || drew; return; }
      const whole = !input.screen;
      const boxes = directorsDrew();
      // the page's own pictures (a hoop) in the part keep its corner steady
      const ownPictures = boxes.length > 0;
      const mb = openMenuBox();
      if (mb) boxes.push(mb);
      const m = menu();
      if (m && isBox(m.fading)) boxes.push(m.fading);
      for (const id of order) {
        const s = pets.get(id);
        if (!s) continue;
        // its box too: a click the native side sends it must land in the view
        for (const b of [s.patch, s.rect]) if (isBox(b)) boxes.push(b);
      }
      const wanted = whole ? null : partFor(boxes, input.screen);
      const part = ownPictures ? steadyPart(wanted, shown, input.screen) : wanted;
      const same = part && shown ? part.x === shown.x && part.y === shown.y && part.w === shown.w && part.h === shown.h : part === shown;
      // what was drawn is shown from a copy of the view made anew, the whole window's too
      if (same && !drew) return;
      const body = doc.body.style;
      if (part) {
        body.width = `${input.screen.w}px`;
        body.height = `${input.screen.h}px`;
        body.transform = `translate(${-part.x}px, ${-part.y}px)`;
      } else {
        body.transform = '';
      }
      shown = part;
      ask('shell:part', { ...(part || {}), mark: nextMark(part) });
      clearUntilNewSize();
    }
    // The view's copy of the part shown so far is painted over with whatever the page paints
    // before the view takes the new size: so the page is drawn clear until then (painted over
    // with nothing, the copy stays as it was) and paints itself whole only at the new size. Clear,
    // not hidden: a press meanwhile still reaches the pet under it.
    let clearing = 0;
    function clearUntilNewSize() {
      if (!clearing) doc.body.style.opacity = '0';
      if (clearing) win.clearTimeout(clearing);
      clearing = win.setTimeout(show, CLEAR_MAX_MS);
    }
    function show() {
      if (!clearing) return;
      win.clearTimeout(clearing);
      clearing = 0;
      doc.body.style.opacity = '';
      // given a moment to be painted at its size (not an animation frame: those wait behind
      // everything else on a loaded machine); a renewal held back meanwhile is asked after it
      painting = true;
      win.setTimeout(() => {
        painting = false;
        if (owed) { owed = false; showPart(true); }
      }, HAND_PAINT_MS);
    }
    win.addEventListener('resize', show);
    // Each part asked is painted with a mark of its own in its top left pixel, so the shell can
    // tell the view's copy painted for it (or a later one) from an older, an empty or a blended
    // one, and show the last whole picture instead of those. The shell leaves that pixel out.
    let mark = 0;
    let markEl = null;
    function nextMark(part) {
      mark = (mark % MARK_MAX) + 1;
      if (!markEl) {
        markEl = doc.createElement('div');
        markEl.className = 'part-mark';
        Object.assign(markEl.style, { position: 'absolute', width: '1px', height: '1px', zIndex: '2147483647', pointerEvents: 'none' });
        doc.body.append(markEl);
      }
      Object.assign(markEl.style, { left: `${part ? part.x : 0}px`, top: `${part ? part.y : 0}px`, background: markColour(mark) });
      return mark;
    }
    Object.assign(P, { repaint, directorsDrew, showPart, holdPart, handBusy });
  }

  // For the drawing benchmark: each change of what is drawn (the pets' canvases, the directors'
  // boxes, the open menu) is logged with the page's time.
  function addTrace(P) {
    const { win, doc, pets, order, input, post, log, each, openMenuBox, directorsDrew } = P;
    const trace = !!(win.__shell && win.__shell.metadata && win.__shell.metadata.trace === true);
    let traced = '';
    let tracedHeld = '';
    function traceBoxes() {
      if (!trace) return;
      const drawn = [];
      for (const id of order) {
        const s = pets.get(id);
        if (s && isBox(s.patch)) drawn.push(s.patch);
      }
      const others = directorsDrew();
      const mb = openMenuBox();
      if (mb) others.push(mb);
      const text = `${JSON.stringify(drawn)} ${JSON.stringify(others)}`;
      if (text !== traced) { traced = text; log(`stage: drawn ${Date.now()} ${text}`); }
      // beside it, on the trace: whose box is whose, and the shapes the stage page draws itself
      const held = { pets: {}, shapes: each('shapes').flat().concat(menuShapes(), each('words').flat().filter(isBox).map((b) => ({ r: [...b, 0] }))) };
      for (const id of order) {
        const s = pets.get(id);
        if (s && isBox(s.patch)) held.pets[id] = s.patch;
      }
      const heldText = JSON.stringify(held, (k, v) => (typeof v === 'number' ? Math.round(v * 10) / 10 : v));
      if (heldText !== tracedHeld) { tracedHeld = heldText; post('trace', `held ${Date.now()} ${heldText}`); }
    }
    // The menus on the page, a fading one too, as drawn: each capsule's rounded box and the boxes its
    // shadows tint ({r: [x0, x1, y0, y1, corner radius]}), and a shown name over it (page points, y up).
    function menuShapes() {
      const out = [];
      const body = doc.body.getBoundingClientRect();
      const h = input.screen && num(input.screen.h) ? input.screen.h : win.innerHeight;
      const boxOf = (r) => [r.left - body.left, r.right - body.left, h - (r.bottom - body.top), h - (r.top - body.top)];
      for (const el of doc.querySelectorAll('.wf-capsule')) {
        const b = boxOf(el.getBoundingClientRect());
        const st = win.getComputedStyle(el);
        const radius = parseFloat(st.borderTopLeftRadius) || 0;
        out.push({ r: [...b, radius] });
        for (const sh of shadowsOf(st.boxShadow)) {
          const g = sh.spread + SHADOW_REACH * sh.blur;
          out.push({ r: [b[0] + sh.x - g, b[1] + sh.x + g, b[2] - sh.y - g, b[3] - sh.y + g, radius + g] });
        }
        for (const name of el.querySelectorAll('.wf-name.show')) {
          const n = boxOf(name.getBoundingClientRect());
          out.push({ r: [n[0] - 8, n[1] + 8, n[2] - 8, n[3] + 8, 0] });
        }
      }
      return out;
    }
    // A style's box shadows, "<colour> <x> <y> <blur> <spread>, ..." as computed.
    function shadowsOf(text) {
      if (!text || text === 'none') return [];
      return text.replace(/rgba?\([^)]*\)/g, '').split(',').map((one) => {
        const v = (one.match(/-?[\d.]+px/g) || []).map(parseFloat);
        return { x: v[0] || 0, y: v[1] || 0, blur: v[2] || 0, spread: v[3] || 0 };
      });
    }
    if (trace) win.requestAnimationFrame(function again() { traceBoxes(); win.requestAnimationFrame(again); });
    Object.assign(P, { trace, traceBoxes });
  }

  // While a director's pictures change by themselves (a hoop's wobble, a glow's pulse, a word
  // fading), the part shown is made anew as after a pet's drawn frame, at her pace at most:
  // each renewal repaints the whole part.
  function addPictures(P) {
    const { win, each, showPart, handBusy, traceBoxes } = P;
    let picturesMoving = false;
    let picturesAt = -Infinity;
    let menuUntil = -Infinity;
    function pictures(t) {
      picturesMoving = each('moving').some((v) => v === true) || Date.now() < menuUntil;
      // and once more when they stop, so their last picture is the one shown
      const due = !picturesMoving || !(t - picturesAt < PICTURES_MS);
      if (due) picturesAt = t;
      showPart(due);
      if (picturesMoving) win.requestAnimationFrame(pictures);
    }
    function picturesChanged() {
      // what the pointer carries is shown at once, not at the next animation frame
      if (handBusy()) { showPart(true); traceBoxes(); }
      if (picturesMoving) return;
      picturesMoving = true;
      win.requestAnimationFrame(pictures);
    }
    // The pet menu's picture changes without a pet's frame (opened, closed, an item lit): for as
    // long as its transition runs it is made anew as a director's pictures are.
    win.addEventListener('wf-menu-picture', (e) => {
      menuUntil = Math.max(menuUntil, Date.now() + (Number(e.detail) || 0));
      picturesChanged();
    });
    Object.assign(P, { picturesChanged });
  }

  // The pets' frames: stacked in cast order, added, loaded one at a time, put away, told the
  // desktop's state once ready; and what the native side hears of them.
  function addPets(P) {
    const { win, doc, container, pets, order, input, sent, clone, store, post, log, call, each } = P;
    function restack() {
      order.forEach((id, i) => {
        const s = pets.get(id);
        if (s) s.frame.style.zIndex = String(i + 1);
      });
    }

    function tellApp() {
      const s = summary(order, pets);
      const extra = each('boxes').flat().filter(isBox);
      const rects = s.rects.concat(extra.map(copyBox)).slice(0, MAX_RECTS);
      const grab = s.grab || each('carrying').some((v) => v === true);
      const text = JSON.stringify(rects);
      if (text !== sent.rects) { sent.rects = text; post('rects', rects); }
      if (grab !== sent.grab) { sent.grab = grab; post('grab', grab); }
      if (s.poll !== sent.poll) { sent.poll = s.poll; post('poll', s.poll); }
    }

    function route() {
      const t = target(order, pets, input.pointer);
      for (const [id, s] of pets) {
        const want = id === t ? 'auto' : 'none';
        if (s.frame.style.pointerEvents !== want) s.frame.style.pointerEvents = want;
      }
    }

    function addPet(id, x) {
      const now = Date.now();
      const frame = doc.createElement('iframe');
      frame.className = 'pet';
      frame.title = id;
      frame.style.pointerEvents = 'none';
      const size = sizeOf(store());
      const url = pageUrl(id, size, x);
      // born: when its load begins, at its turn (takeTurns)
      const s = {
        id, frame, url, kind: KIND_OF.get(id), size, sizeAsked: NaN, chill: null, lastChill: '',
        homeOff: false, rect: null, grab: false, poll: false, ready: false, apart: null, born: NaN,
        added: now, reloaded: false, watched: false, lastPost: NaN, beat: now, driven: null,
      };
      pets.set(id, s);
      frame.addEventListener('load', () => { if (frame.getAttribute('src')) log(`stage: ${id} frame loaded`); });
      frame.addEventListener('error', () => log(`stage: ${id} frame error`));
      const place = order.indexOf(id);
      if (place >= 0) frame.style.zIndex = String(place + 1);
      container.appendChild(frame);
      log(`stage: ${id} frame added`);
    }

    // Begins the next pet's load when its turn has come, or times it.
    let turnTimer = 0;
    function takeTurns() {
      const now = Date.now();
      const next = nextTurn(order.map((id) => pets.get(id)).filter(Boolean), now);
      if (!next) return;
      if (next.at > now) {
        if (!turnTimer) turnTimer = win.setTimeout(() => { turnTimer = 0; takeTurns(); }, next.at - now);
        return;
      }
      const s = pets.get(next.id);
      s.born = now;
      s.frame.src = s.url;
    }

    function putAway(id) {
      const s = pets.get(id);
      if (!s) return;
      pets.delete(id);
      each('away', id);
      s.frame.remove();
    }

    function readyPet(id, s) {
      const now = Date.now();
      if (s.reloaded && !s.watched) {
        s.watched = true;
        log(`stage: ${id} started after its page was loaded again (${((now - s.born) / 1000).toFixed(1)} s)`);
      }
      if (input.screen) call(id, 'screen', clone(input.screen));
      if (input.windows) call(id, 'windows', clone(input.windows));
      s.lastChill = '';
      each('ready', id);
      if (input.pointer) call(id, 'pointer', input.pointer[0], input.pointer[1]);
      if (input.idle !== null) call(id, 'idle', input.idle);
    }
    Object.assign(P, { restack, tellApp, route, addPet, takeTurns, putAway, readyPet });
  }

  // A pet page's post through the bridge.
  function addPosts(P) {
    const { win, pets, trace, post, log, each, menu, closeMenu, openMenu, showPart, repaint, traceBoxes } = P;
    const { tellApp, route, readyPet, takeTurns } = P;
    function onPost(id, name, v, from) {
      if (!fromCurrent(pets, id, from)) return;
      const s = pets.get(id);
      const checks = {};
      if (win.WendlefoxHoop && typeof win.WendlefoxHoop.sanitizeReport === 'function') checks.hoop = win.WendlefoxHoop.sanitizeReport;
      const r = take(pets, id, name, v, checks);
      if (!r) return;
      if (r.stamp) s.lastPost = Date.now();
      if (r.held) closeMenu();
      if (r.tell) { tellApp(); route(); }
      if (r.rect) {
        const m = menu();
        if (m && m.id === id && s.rect) m.follow(id, copyBox(s.rect));
      }
      if (r.menu) { openMenu(id, s); showPart(false); }
      if (r.repaint) repaint();
      if (r.drawn) showPart(true);
      if (r.drawn) traceBoxes();
      if (r.shape && trace) post('trace', `shape ${Date.now()} ${id} ${r.shape}`);
      if (r.line) log(r.line);
      each('post', id, name, r);
      if (r.ready) { readyPet(id, s); takeTurns(); }
    }
    Object.assign(P, { onPost });
  }

  // The pets' frames from one timer: a page the stage drives hands over her frame through the
  // bridge (frames), and each turn runs all those due (frameTurn) and is timed for the earliest
  // next. A page loaded again or put away drops out; its new page hands over its own.
  function addFrames(P) {
    const { win, pets, order, prefs, holdPart, handBusy } = P;
    const clock = () => win.performance.now();
    let timer = 0;
    let timerAt = Infinity;
    function arm(at) {
      if (at >= timerAt) return;
      if (timer) win.clearTimeout(timer);
      timerAt = at;
      timer = at === Infinity ? 0 : win.setTimeout(turn, Math.max(0, at - clock()));
    }
    function run(id) {
      const s = pets.get(id);
      const d = s && s.driven;
      let w = null;
      try { w = s.frame.contentWindow; } catch { w = null; }
      if (!d || !w || w !== d.win) return null;
      return d.step();
    }
    function turn() {
      timer = 0;
      timerAt = Infinity;
      const entries = order.map((id) => pets.get(id)).filter((s) => s && s.driven).map((s) => s.driven);
      let r = null;
      const hand = handBusy();
      const began = clock();
      holdPart(() => { r = frameTurn(entries, began, run, clock, { most: prefs.saver ? SAVER_FPS : 0, cap: hand ? HAND_CAP_MS : TURN_CAP_MS }); });
      for (const id of r.gone) {
        const s = pets.get(id);
        if (s && entries.includes(s.driven)) s.driven = null;
      }
      arm(hand ? Math.max(r.next, clock() + Math.max(HAND_REST_MS, 2 * (clock() - began))) : r.next);
    }
    // The bridge's frames(id, step, from): true when the stage takes her frames into its turns.
    function drive(id, step, from) {
      if (!DRIVES || typeof step !== 'function' || !from || !fromCurrent(pets, id, from)) return false;
      const s = pets.get(id);
      s.driven = { id, step, win: from, at: clock(), pass: NaN, late: false };
      arm(s.driven.at);
      return true;
    }
    Object.assign(P, { drive });
  }

  // The stage tick: the directors, the screens setting now and then, size changes, the pets' watch,
  // their turns and the part shown.
  function addTick(P) {
    const { pets, order, sent, store, post, log, each, menu, restack, tellApp, route, addPet, putAway, takeTurns, showPart } = P;
    let ticks = 0;

    function postScreens() {
      let raw = null;
      try { raw = store().getItem(SETTINGS3D_KEY); } catch { raw = null; }
      const v = screensOf(raw);
      if (v !== sent.screens) { sent.screens = v; post('screens', v); }
    }

    function sizeChanges(now) {
      const size = sizeOf(store());
      let changed = false;
      for (const id of order.slice()) {
        const s = pets.get(id);
        if (!s || !sizeStep(s, size, now)) continue;
        const x = s.rect ? (s.rect[0] + s.rect[1]) / 2 : NaN;
        log(`stage: ${id} size ${s.size} -> ${size}: its page is loaded again${num(x) ? ` at x ${Math.round(x)}` : ''}`);
        const m = menu();
        if (m && m.id === id) m.close();
        putAway(id);
        addPet(id, x);
        changed = true;
      }
      if (changed) { restack(); tellApp(); route(); }
    }

    function watchPets(now) {
      for (const id of order.slice()) {
        const s = pets.get(id);
        if (!s) continue;
        if (now - s.beat >= ALIVE_MS) {
          s.beat = now;
          const quiet = Math.floor((now - (num(s.lastPost) ? s.lastPost : num(s.born) ? s.born : s.added)) / 1000);
          log(`stage: ${id} alive, ${s.ready ? 'ready' : 'not ready'}, quiet ${quiet} s`);
        }
        const what = startCheck(s, now);
        if (what === 'reload') {
          log(`stage: ${id} not started after ${START_S} s, its page is loaded again`);
          s.reloaded = true;
          s.born = now;
          s.driven = null;
          s.frame.src = s.url;
        } else if (what === 'stuck') {
          s.watched = true;
          log(`stage: ${id} still not started ${START_S} s after its page was loaded again`);
        }
        try {
          const w = s.frame.contentWindow;
          if (w && typeof w.apartPeers === 'function') w.apartPeers(peersFor(id, order, pets));
        } catch {
          // A page that is reloading hears the peers next time.
        }
      }
    }

    function tick() {
      const now = Date.now();
      ticks += 1;
      each('tick', now, ticks);
      if (ticks % SCREENS_EVERY === 0) postScreens();
      sizeChanges(now);
      watchPets(now);
      takeTurns();
      showPart(false);
    }
    Object.assign(P, { postScreens, tick });
  }

  // What the directors see of the stage (they keep no timers of their own).
  function liveOf(P) {
    const { pets, order, input, prefs, directors, log, post, call, readyIds, tellApp, route, closeMenu, store } = P;
    const { picturesChanged } = P;
    return Object.freeze({
      pets, order: () => order.slice(), input, prefs, log, post, call, readyIds, tellApp, route,
      closeMenu, store, pictures: picturesChanged,
      plug(slot, director) {
        if (DIRECTORS.some(([s]) => s === slot)) directors.set(slot, director);
      },
    });
  }

  // The native-to-stage entry points, and the bridge target the pet frames call.
  function addEntries(P) {
    const { win, pets, order, input, prefs, sent, clone, post, log, call, readyIds, each } = P;
    const { menu, openMenuBox, closeMenu, addPet, putAway, takeTurns, restack, tellApp, route, showPart, onPost, drive } = P;
    win.stageCast = (list) => {
      const want = castOf(list);
      const m = menu();
      if (m && m.id !== null && m.id !== undefined && !want.includes(m.id)) m.close();
      for (const id of [...pets.keys()]) if (!want.includes(id)) putAway(id);
      order.splice(0, order.length, ...want);
      for (const id of want) if (!pets.has(id)) addPet(id);
      takeTurns();
      restack();
      each('cast', want.slice());
      tellApp();
      route();
      showPart(false);
    };
    win.stageScreen = (rec) => {
      const text = JSON.stringify(rec);
      if (text !== input.screenText) closeMenu();
      input.screenText = text;
      input.screen = clone(rec);
      for (const id of readyIds()) call(id, 'screen', clone(rec));
    };
    win.stageWindows = (list) => {
      each('windows', list, input.windows);
      input.windows = clone(list);
      for (const id of readyIds()) call(id, 'windows', clone(list));
    };
    win.stagePointer = (x, y, b) => {
      const down = b === 1 ? true : b === 0 ? false : undefined;
      const pressed = down === true && input.down !== true;
      input.pointer = [x, y];
      input.down = down;
      each('pointer', x, y, down, pressed);
      route();
      const m = menu();
      if (m) m.pointer(x, y);
      for (const id of readyIds()) call(id, 'pointer', x, y);
    };
    win.stageIdle = (sec) => {
      input.idle = sec;
      for (const id of readyIds()) call(id, 'idle', sec);
    };
    win.stageKeys = (sec) => {
      input.keys = sec;
      input.keysAt = Date.now();
      each('keys', sec);
    };
    win.stagePrefs = (p) => {
      if (!isPlain(p)) return;
      const saver = p.saver === true;
      const over = p.overFullscreen === true;
      if (saver !== prefs.saver) {
        log(`stage: battery saver ${saver ? `on (${SAVER_FPS} fps, no chase by itself)` : 'off'}`);
      }
      if (over !== prefs.overFullscreen) {
        log(`stage: ${over ? 'stays over' : 'steps away from'} full-screen apps`);
      }
      prefs.saver = saver;
      prefs.overFullscreen = over;
    };
    win.stageCommand = (id, word) => {
      if (typeof id !== 'string' || !pets.has(id) || typeof word !== 'string') return;
      call(id, 'command', word);
    };
    // The native side forgot what this page posted while the page did not answer, the open menu's
    // box too.
    win.stagePostAgain = () => {
      sent.rects = '';
      sent.grab = undefined;
      sent.poll = undefined;
      tellApp();
      const mb = openMenuBox();
      if (mb) post('menubox', mb);
    };
    win.stageLetGo = () => {
      each('letGo');
      for (const id of letGo(order, pets)) call(id, 'letGo');
      tellApp();
      route();
    };

    // The bridge target the pet frames call (same origin, synchronous).
    win.__stage = Object.freeze({
      post: (id, name, v, from) => onPost(id, name, v, from),
      frameCap: () => (prefs.saver ? SAVER_FPS : 0),
      drives: DRIVES,
      frames: (id, step, from) => drive(id, step, from),
    });
  }

  root.WendlefoxStage = api;
  const doc = root.document;
  if (doc && doc.getElementById && doc.getElementById('stage')) api.live = startPage(root, api);
  Object.freeze(api);
})(typeof window !== 'undefined' ? window : globalThis);
