// The pet menu ("capsule"): a thin strip of line icons drawn by the stage page above a pet's head.
// It reports its box to the native side while open, so the stage window takes the mouse over it,
// and sends a picked item as a menu id; TimeOut and Play together are done on the stage itself.
(function (root) {
  'use strict';

  const GAP = 8;
  const NAME = 18;
  const EDGE = 6;
  const STEP_PX = 16;
  const STEP_MS = 300;
  const NEAR_PX = 24;
  const BOXES_KEPT = 20;
  const DESIGN_SLOTS = 64;
  const ACC_SLOTS = 4;
  const CLOSE_MS = 130;
  // the longest of the capsule's transitions in its style sheet: opening, an item lit
  const OPEN_MS = 120;
  const HOT_MS = 80;
  const SAME_BOX = 1e-6;
  const DANGER = '#ff3b5c';
  const APP_NAME = 'Mossbright';

  // Line icons on a 24 x 24 grid: ['p', path] | ['c', cx, cy, r] | ['e', cx, cy, rx, ry].
  const ICONS = Object.freeze({
    feed: [['p', 'M4 11.5h16c0 4.1-3.6 7.5-8 7.5s-8-3.4-8-7.5z'], ['p', 'M8.5 8h.01M12 6.5h.01M15.5 8h.01']],
    water: [['p', 'M12 3.5c3.6 4.4 6 7.8 6 10.6a6 6 0 0 1-12 0c0-2.8 2.4-6.2 6-10.6z'], ['p', 'M9.5 14.5a2.5 2.5 0 0 0 2.5 2.5']],
    climb: [['p', 'M3 9.5h12v11H3z'], ['p', 'M19.5 20.5v-16M16.5 7.5l3-3 3 3']],
    down: [['p', 'M12 3.5v12M7 10.5l5 5 5-5M5 20.5h14']],
    sit: [['p', 'M12 12.5c-3 0-5.5 3.2-5.5 5.2 0 1.6 1.3 2.3 2.8 2.3 1.2 0 1.8-.6 2.7-.6s1.5.6 2.7.6c1.5 0 2.8-.7 2.8-2.3 0-2-2.5-5.2-5.5-5.2z'],
      ['c', 5.8, 10.2, 1.6], ['c', 9.4, 6.3, 1.7], ['c', 14.6, 6.3, 1.7], ['c', 18.2, 10.2, 1.6]],
    come: [['p', 'M5.5 3.5l12.5 6.8-5.6 1.6-1.9 5.6z'], ['p', 'M13 12.5l5 5']],
    coat: [['p', 'M8.5 4L4 7l2 4 2-1v10h8V10l2 1 2-4-4.5-3c-.6 1.5-2 2.5-3.5 2.5S9.1 5.5 8.5 4z']],
    more: [['c', 6, 12, 1], ['c', 12, 12, 1], ['c', 18, 12, 1]],
    back: [['p', 'M14.5 5l-7 7 7 7']],
    bar: [['p', 'M4 6.5h16M4 12h16M4 17.5h16'], ['c', 9, 6.5, 2], ['c', 15, 12, 2], ['c', 8, 17.5, 2]],
    chill: [['p', 'M19.5 14.8A8 8 0 1 1 9.2 4.5a6.4 6.4 0 0 0 10.3 10.3z']],
    hoop: [['e', 12, 10, 5, 7], ['p', 'M12 17v3.5M8 20.5h8']],
    flag: [['p', 'M5.5 21V3.5M5.5 4h11l-2.5 4 2.5 4h-11']],
    plus: [['p', 'M12 5v14M5 12h14']],
    remove: [['p', 'M3.5 5h17v4h-17zM5 9v10.5h14V9M10 13h4']],
    together: [['c', 8.5, 8, 3], ['c', 16.5, 9, 2.4], ['p', 'M3 20c0-3.2 2.5-5.8 5.5-5.8s5.5 2.6 5.5 5.8M15 14.6c3 0 5.5 2.2 5.5 5.4']],
  });

  const DODOZIR = 'cat-dodozir';
  const DOG_ACCENT = '#d9541e';
  const DOG_NAMES = {
    'dog-doberman': 'Doberman', 'dog-rottweiler': 'Rottweiler', 'dog-dalmatian': 'Dalmatian',
    'dog-pitbull': 'Pit Bull', 'dog-bullterrier': 'Bull Terrier', 'dog-jrterrier': 'Jack Russell Terrier',
    'dog-boxer': 'Boxer', 'dog-pug': 'Pug', 'dog-toyterrier': 'Toy Terrier', 'dog-beagle': 'Beagle',
    'dog-labrador': 'Labrador Retriever', 'dog-frenchie': 'French Bulldog', 'cat-sphynx': 'Sphynx',
    'cat-abyssinian': 'Abyssinian', 'cat-mau': 'Egyptian Mau', 'cat-bombay': 'Bombay',
    'cat-russianblue': 'Russian Blue', 'cat-bobtail': 'Japanese Bobtail', 'cat-panther': 'Black Panther',
    'cat-donskoy': 'Donskoy', 'horse-g10': 'Horse', 'lion-c2': 'Lion',
  };
  const MENUS = new Map([[DODOZIR, Object.freeze({ name: 'Dodozir', accent: '#e0245e', kind: 'cat' })]]);
  // A hoop's own capsule: "hoop:" and the hoop's id.
  const HOOP_MENU = Object.freeze({ name: 'Hoop', accent: '#b8201a', kind: 'hoop' });
  const HOOP_ID = /^hoop:h[123]$/;
  const menuOf = (id) => MENUS.get(id) || (typeof id === 'string' && HOOP_ID.test(id) ? HOOP_MENU : null);
  for (const [id, name] of Object.entries(DOG_NAMES)) MENUS.set(id, Object.freeze({ name, accent: DOG_ACCENT, kind: 'dog' }));

  const COATS = Object.freeze([
    ['coat-tuxedo', 'Tuxedo', 'tuxedo'], ['coat-bw', 'Black and white', 'bw_photo'],
    ['coat-orange', 'Orange', 'live'], ['coat-white', 'Solid White', 'solidwhite'],
    ['coat-black', 'Solid Black', 'solidblack'],
  ].map(([key, label, stored]) => Object.freeze({ key, label, stored, face: `stage-${key}.webp` })));
  // Dodozir's stored coat word -> the coat item's key.
  const WORN = Object.freeze(Object.fromEntries(COATS.map((c) => [c.stored, c.key])));

  const TIMEOUT_CHOICES = Object.freeze([['15', 15], ['30', 30], ['60', 60], ['0', 0]]);
  const TIMEOUT_WORDS = { 15: '15 min', 30: '30 min', 60: '1 hour', 0: 'Until I stop', off: 'Off' };

  const LOOK_ID = /^[a-z0-9][a-z0-9_-]{0,63}$/;
  // Control characters, invisible format marks and bidirectional overrides.
  const LOOK_BAD = /[\u0000-\u001f\u007f-\u009f<>\u200b-\u200f\u2028-\u202e\u2060-\u2069\ufeff]/;

  const num = (v) => typeof v === 'number' && Number.isFinite(v);
  const isPlain = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

  function getItem(store, key) {
    try { return store ? store.getItem(key) : null; } catch { return null; }
  }

  function lookEntry(e) {
    if (!Array.isArray(e) || e.length !== 2) return null;
    const [id, name] = e;
    if (typeof id !== 'string' || !LOOK_ID.test(id) || typeof name !== 'string') return null;
    const chars = [...name].length;
    if (chars < 1 || chars > 80 || /^\s|\s$/.test(name) || LOOK_BAD.test(name)) return null;
    return [id, name];
  }

  function lookList(v, max) {
    if (v === undefined) return [];
    if (!Array.isArray(v) || v.length > max) return null;
    const list = v.map(lookEntry);
    const ids = list.filter(Boolean).map((e) => e[0]);
    return new Set(ids).size === ids.length ? list : null;
  }

  // A dog-kind pet's looks {d, a}, each a list whose bad entries stay in place as null (the native
  // side's word is the place); null when the whole value is unreadable.
  function readLooks(text) {
    let o;
    try { o = JSON.parse(text); } catch { return null; }
    if (!isPlain(o)) return null;
    const d = lookList(o.d, DESIGN_SLOTS);
    const a = lookList(o.a, ACC_SLOTS);
    return d && a ? { d, a } : null;
  }

  // The accessory ids worn now: null means every one (nothing stored).
  function accWorn(store, id) {
    const text = getItem(store, `acc:${id}`);
    if (text === null) return null;
    try {
      const v = JSON.parse(text);
      return Array.isArray(v) ? v.filter((x) => typeof x === 'string') : [];
    } catch {
      return [];
    }
  }

  function wornOf(id, store) {
    if (id === DODOZIR) return WORN[getItem(store, 'coat')] || null;
    if (!MENUS.has(id)) return null;
    const design = getItem(store, `design:${id}`);
    const looks = readLooks(getItem(store, `looks:${id}`));
    if (design === null || !looks) return null;
    const at = looks.d.findIndex((e) => e && e[0] === design);
    return at < 0 ? null : `design-${at + 1}`;
  }

  function appName(v) {
    return typeof v === 'string' && v.length <= 20 && /^\p{Lu}\p{L}*( \p{Lu}\p{L}*)*$/u.test(v) ? v : APP_NAME;
  }

  function timeoutLabel(t) {
    if (!t || !t.on) return 'TimeOut';
    if (!t.timed) return 'TimeOut: on';
    return `TimeOut: ${Math.max(1, Math.ceil(t.left / 60000))} min`;
  }

  const back = (view) => ({ view, label: 'Back', icon: 'back' });

  // A hoop's capsule (main and look views) from the Hoop's menu facts.
  function hoopItems(view, hoop) {
    const f = hoop || { canAdd: false, canCourse: false, looks: ['classic'], look: 'classic' };
    if (view === 'look') {
      return [back('main'), ...(f.looks || ['classic']).map((look) => ({
        hoopLook: look, label: look.charAt(0).toUpperCase() + look.slice(1), icon: 'hoop', on: look === f.look,
      }))];
    }
    if (view !== 'main') return [];
    return [
      { hoop: 'remove', label: 'Put away', icon: 'remove', danger: true },
      { hoop: 'course', label: 'Start course', icon: 'flag', off: !f.canCourse },
      { view: 'look', label: 'Look', icon: 'coat' },
      { hoop: 'add', label: 'Add hoop', icon: 'plus', off: !f.canAdd },
    ];
  }

  // The items of one view. chill: the TimeOut state; play: Playtime's menu facts {show, on};
  // hoop: the Hoop's menu facts, or null while there is no Hoop on the stage.
  function itemsFor(id, view, chill, play, store, hoop = null, app = APP_NAME) {
    if (typeof id === 'string' && HOOP_ID.test(id)) return hoopItems(view, hoop);
    const m = MENUS.get(id);
    if (!m) return [];
    if (view === 'hoop') {
      const f = hoop || {};
      return [back('more'),
        { hoop: 'add', label: 'Add hoop', icon: 'plus', off: !f.canAdd },
        { hoop: 'jump', label: 'Jump through', icon: 'hoop', off: !f.canJump },
        { hoop: 'course', label: 'Course', icon: 'flag', off: !f.canCourse },
        { hoop: 'round', label: 'Together round', icon: 'together', off: !f.canRound },
        { hoop: 'away', label: 'Put hoops away', icon: 'remove', danger: true, off: !f.hasHoop }];
    }
    const dog = m.kind === 'dog';
    const looks = dog ? readLooks(getItem(store, `looks:${id}`)) : null;
    const worn = wornOf(id, store);
    const mark = (items) => items.map((it) => (it.key && it.key === worn ? { ...it, on: true } : it));
    const designs = looks ? looks.d.map((e, i) => (e ? { key: `design-${i + 1}`, label: e[1], icon: 'coat' } : null)).filter(Boolean) : [];
    if (view === 'main') {
      const wornCoat = COATS.find((c) => c.key === worn);
      const coat = { view: 'coat', label: dog ? 'Design' : 'Coat', icon: 'coat', face: wornCoat ? wornCoat.face : undefined };
      const items = dog
        ? [{ key: 'feed', label: 'Feed', icon: 'feed' }, ...(designs.length >= 2 ? [coat] : []),
          { key: 'climb', label: 'Climb this window', icon: 'climb' }, { key: 'down', label: 'Come down', icon: 'down' },
          { key: 'sit', label: 'Sit', icon: 'sit' }]
        : [{ key: 'feed', label: 'Feed', icon: 'feed' }, coat, { key: 'climb', label: 'Climb this window', icon: 'climb' },
          { key: 'down', label: 'Come down', icon: 'down' }, { key: 'water', label: 'Fresh water', icon: 'water' }];
      return [...items, { view: 'more', label: 'More', icon: 'more' }];
    }
    if (view === 'coat') {
      const list = dog ? designs : COATS.map((c) => ({ key: c.key, label: c.label, icon: 'coat', face: c.face }));
      return [back('main'), ...mark(list)];
    }
    if (view === 'timeout') {
      const t = chill || { on: false, picked: null };
      const items = TIMEOUT_CHOICES.map(([word, minutes]) => ({
        chillFor: minutes, label: TIMEOUT_WORDS[minutes], icon: 'chill', on: t.on && t.picked === word,
      }));
      if (t.on) items.push({ chillFor: 'off', label: TIMEOUT_WORDS.off, icon: 'chill' });
      return [back('more'), ...items];
    }
    if (view !== 'more') return [];
    const own = dog
      ? [{ key: 'water', label: 'Fresh water', icon: 'water' }, { key: 'come', label: 'Come here', icon: 'come' }]
      : [{ key: 'come', label: 'Come here', icon: 'come' }, { key: 'pounce', label: 'Pounce on the pointer', icon: 'come' }];
    if (looks) {
      const wornAcc = accWorn(store, id);
      looks.a.forEach((e, i) => {
        if (!e) return;
        const on = wornAcc === null || wornAcc.includes(e[0]);
        own.push(on ? { key: `acc-${i + 1}-off`, label: `Take off ${e[1]}`, icon: 'coat' }
          : { key: `acc-${i + 1}-on`, label: `Put on ${e[1]}`, icon: 'coat' });
      });
    }
    const tail = [{ view: 'timeout', label: timeoutLabel(chill), icon: 'chill', on: !!(chill && chill.on) }];
    if (hoop) tail.push({ view: 'hoop', label: 'Hoop', icon: 'hoop' });
    if (play && (play.show || play.on)) {
      tail.push({ toggle: 'play', label: play.on ? 'Stop playing' : 'Play together', icon: 'together', on: !!play.on });
    }
    tail.push({ key: 'bar', label: `Open ${appName(app)} bar`, icon: 'bar' });
    tail.push({ key: 'hide', label: `Put ${m.name} away`, icon: 'remove', danger: true });
    return [back('main'), ...own, ...tail];
  }

  function menuIdOf(id, item) {
    return MENUS.has(id) && item && typeof item.key === 'string' ? `stage:${id}:${item.key}` : null;
  }

  const clamp = (v, lo, hi) => Math.max(lo, Math.min(v, hi));

  // Where the capsule goes, in window pixels from the top-left: above the pet's head when the
  // capsule and its name fit under the screen's top edge, else under its feet.
  function place(rect, screen, cw, ch) {
    const f = (k) => (num(screen[k]) ? screen[k] : 0);
    const h = f('h');
    const head = h - rect[3];
    const feet = h - rect[2];
    const cx = (rect[0] + rect[1]) / 2;
    const ceiling = f('menu') + EDGE;
    const floorLine = h - f('floor') - EDGE;
    const up = head - GAP - ch - NAME >= ceiling;
    const top = up ? head - GAP - ch : clamp(feet + GAP, ceiling, floorLine - ch - NAME);
    const lo = num(screen.left) ? screen.left : 0;
    const hi = num(screen.right) ? screen.right : f('w');
    const left = clamp(cx - cw / 2, lo + EDGE, hi - EDGE - cw);
    return { left, top, up };
  }

  // Where a capsule of cw x ch replaces one held at `held` ({pos, cw, ch}): the same middle, and the
  // edge towards the pet kept, inside the screen's usable edges.
  function holdPlace(held, cw, ch, screen) {
    const { pos } = held;
    const lo = num(screen.left) ? screen.left : 0;
    const hi = num(screen.right) ? screen.right : (num(screen.w) ? screen.w : 0);
    const left = clamp(pos.left + (held.cw - cw) / 2, lo + EDGE, hi - EDGE - cw);
    return { left, top: pos.up ? pos.top + held.ch - ch : pos.top, up: pos.up };
  }

  function boxOf(pos, cw, ch, h) {
    return [pos.left, pos.left + cw, h - (pos.top + ch), h - pos.top];
  }

  function sameBox(a, b) {
    return Array.isArray(a) && Array.isArray(b) && a.length === 4 && b.length === 4
      && a.every((v, i) => num(v) && num(b[i]) && Math.abs(v - b[i]) <= SAME_BOX);
  }

  function nearBox(p, b, d) {
    return p && p[0] >= b[0] - d && p[0] <= b[1] + d && p[1] >= b[2] - d && p[1] <= b[3] + d;
  }

  // A blurred backdrop over a pet's 3-D frame is cheap on a graphics card and stalls the stage for
  // seconds when WebGL draws in software; the renderer's own name tells them apart.
  const SOFT_RENDERER = /llvmpipe|softpipe|swiftshader|swrast|software/i;
  function blurAffordable(renderer) {
    return typeof renderer === 'string' && renderer !== '' && !SOFT_RENDERER.test(renderer);
  }

  const api = {
    GAP, NAME, EDGE, STEP_PX, STEP_MS, NEAR_PX, DESIGN_SLOTS, ACC_SLOTS, ICONS, MENUS, WORN, COATS,
    HOOP_MENU, menuOf, readLooks, wornOf, itemsFor, menuIdOf, place, holdPlace, boxOf, sameBox, appName, timeoutLabel, SOFT_RENDERER, blurAffordable,
  };

  // The WebGL renderer's name ('' without WebGL), from a context made and dropped at once.
  function rendererName(doc) {
    try {
      const gl = doc.createElement('canvas').getContext('webgl');
      if (!gl) return '';
      const info = gl.getExtension('WEBGL_debug_renderer_info');
      const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
      const lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return name;
    } catch {
      return '';
    }
  }

  // ---- the page -------------------------------------------------------------------------------
  function startPage(win) {
    const doc = win.document;
    const SVG = 'http://www.w3.org/2000/svg';
    const store = () => { try { return win.localStorage; } catch { return null; } };
    const post = (name, v) => {
      const shell = win.__shell;
      if (!shell || typeof shell.invoke !== 'function') return;
      try { Promise.resolve(shell.invoke('stage_post', { name, v })).catch(() => {}); } catch { /* ignored */ }
    };

    const live = {
      id: null, view: null, items: [], buttons: [], box: null, boxes: [], el: null, label: null,
      rect: null, screen: null, pos: null, cw: 0, ch: 0, pointer: null, movedAt: -Infinity, retry: 0, fading: null,
    };

    function icon(name) {
      const svg = doc.createElementNS(SVG, 'svg');
      svg.setAttribute('viewBox', '0 0 24 24');
      svg.setAttribute('aria-hidden', 'true');
      for (const [kind, ...a] of ICONS[name] || []) {
        const tag = { p: 'path', c: 'circle', e: 'ellipse' }[kind];
        const el = doc.createElementNS(SVG, tag);
        const names = { p: ['d'], c: ['cx', 'cy', 'r'], e: ['cx', 'cy', 'rx', 'ry'] }[kind];
        names.forEach((n, i) => el.setAttribute(n, String(a[i])));
        svg.appendChild(el);
      }
      return svg;
    }

    function facts() {
      let chill = null;
      const S3 = win.WendlefoxSettings3d;
      if (S3) { try { chill = S3.chillState(store(), Date.now()); } catch { chill = null; } }
      const T = win.WendlefoxTogether && win.WendlefoxTogether.live;
      let play = null;
      if (T && typeof T.item === 'function') { try { play = T.item(); } catch { play = null; } }
      return { chill, play };
    }

    function itemsNow(view) {
      const f = facts();
      const HM = win.WendlefoxHoopMenu;
      let hoop = null;
      if (HM && typeof HM.info === 'function') { try { hoop = HM.info(live.id); } catch { hoop = null; } }
      return itemsFor(live.id, view, f.chill, f.play, store(), hoop, win.WendlefoxAppName);
    }

    // Faces, marks and labels of one button; a face picture that does not load falls back to the icon.
    function paint(btn, item, view) {
      btn.textContent = '';
      btn.setAttribute('aria-label', item.label);
      btn.classList.toggle('on', !!item.on);
      btn.classList.toggle('off', !!item.off);
      btn.classList.toggle('danger', !!item.danger);
      if (view === 'coat' && item.key) btn.setAttribute('aria-checked', item.on ? 'true' : 'false');
      if (item.face) {
        const img = doc.createElement('img');
        img.alt = '';
        img.addEventListener('error', () => { img.remove(); btn.appendChild(icon(item.icon)); }, { once: true });
        img.src = item.face;
        btn.appendChild(img);
      } else {
        btn.appendChild(icon(item.icon));
      }
    }

    // The stage shows a fresh copy of its page only when it asks for one: it hears when the menu's
    // picture changes, and how long it goes on changing by itself (a transition).
    const changed = (ms) => win.dispatchEvent(new win.CustomEvent('wf-menu-picture', { detail: ms }));

    function hot(btn) {
      if ((live.buttons.find((b) => b.classList.contains('hot')) || null) === btn) return;
      changed(HOT_MS);
      for (const b of live.buttons) b.classList.toggle('hot', b === btn);
      const label = live.label;
      if (!label) return;
      if (!btn) { label.classList.remove('show'); return; }
      label.textContent = btn.getAttribute('aria-label');
      const mid = btn.offsetLeft + btn.offsetWidth / 2;
      label.style.left = `${mid}px`;
      label.classList.add('show');
    }

    function removeEl() {
      if (!live.el) return;
      const el = live.el;
      live.el = null;
      live.label = null;
      live.buttons = [];
      // a view fading out takes no more hovers or clicks from the one replacing it
      el.style.pointerEvents = 'none';
      el.classList.remove('shown');
      // shown whole while it fades, not cut where the stage's part round her ends
      const fading = live.box ? live.box.slice() : null;
      live.fading = fading;
      changed(CLOSE_MS);
      win.setTimeout(() => {
        el.remove();
        if (live.fading === fading) live.fading = null;
        changed(0);
      }, CLOSE_MS);
    }

    function draw(view) {
      const m = menuOf(live.id);
      // A view picked from the open capsule comes where the pointer is, not where her pose has
      // moved her head since: the next click stays on the capsule.
      const held = live.el && live.pos && nearBox(live.pointer, live.box, NEAR_PX)
        ? { pos: live.pos, cw: live.cw, ch: live.ch } : null;
      removeEl();
      live.view = view;
      live.items = itemsNow(view);
      const el = doc.createElement('div');
      el.className = 'wf-capsule';
      el.setAttribute('role', 'menu');
      el.setAttribute('aria-label', m.name);
      el.style.setProperty('--accent', m.accent);
      el.style.setProperty('--danger', DANGER);
      el.style.visibility = 'hidden';
      const id = live.id;
      live.buttons = live.items.map((item, i) => {
        const btn = doc.createElement('button');
        btn.type = 'button';
        btn.className = 'wf-item';
        btn.tabIndex = -1;
        btn.setAttribute('role', view === 'coat' && item.key ? 'menuitemradio' : 'menuitem');
        paint(btn, item, view);
        btn.addEventListener('mouseenter', () => hot(btn));
        btn.addEventListener('click', (e) => { e.preventDefault(); if (live.items[i]) pick(live.items[i], id); });
        el.appendChild(btn);
        return btn;
      });
      const label = doc.createElement('div');
      label.className = 'wf-name';
      label.setAttribute('aria-hidden', 'true');
      el.appendChild(label);
      el.addEventListener('mouseleave', () => hot(null));
      doc.body.appendChild(el);
      live.el = el;
      live.label = label;
      const r = el.getBoundingClientRect();
      live.cw = r.width;
      live.ch = r.height;
      live.pos = held ? holdPlace(held, live.cw, live.ch, live.screen) : place(live.rect, live.screen, live.cw, live.ch);
      label.classList.toggle('below', !live.pos.up);
      el.style.left = `${live.pos.left}px`;
      el.style.top = `${live.pos.top}px`;
      el.style.visibility = '';
      win.requestAnimationFrame(() => win.requestAnimationFrame(() => {
        if (live.el !== el) return;
        el.classList.add('shown');
        changed(OPEN_MS);
      }));
      live.box = boxOf(live.pos, live.cw, live.ch, live.screen.h);
      live.boxes = [live.box.slice()];
      live.movedAt = Date.now();
      post('menubox', live.box.slice());
    }

    function close() {
      win.clearTimeout(live.retry);
      live.retry = 0;
      removeEl();
      if (live.id === null) return;
      live.id = null;
      live.view = null;
      live.box = null;
      post('menubox', null);
    }

    function pick(item, id) {
      if (live.id !== id || live.id === null) return;
      if (item.view) { draw(item.view); return; }
      const now = Date.now();
      if (item.chillFor !== undefined) {
        close();
        const S3 = win.WendlefoxSettings3d;
        if (S3) {
          if (item.chillFor === 'off') S3.stopChill(store());
          else S3.startChill(store(), item.chillFor, now);
        }
        return;
      }
      if (item.hoop || item.hoopLook) {
        close();
        const HM = win.WendlefoxHoopMenu;
        if (HM && typeof HM.act === 'function') HM.act(id, item.hoop || `look:${item.hoopLook}`);
        return;
      }
      if (item.toggle === 'play') {
        close();
        const T = win.WendlefoxTogether && win.WendlefoxTogether.live;
        if (T && typeof T.toggle === 'function') T.toggle(now);
        return;
      }
      const menuId = menuIdOf(id, item);
      if (menuId) { close(); post('choose', menuId); }
    }

    function step() {
      if (live.id === null || !live.el) return;
      if (nearBox(live.pointer, live.box, NEAR_PX)) return;
      const pos = place(live.rect, live.screen, live.cw, live.ch);
      if (Math.abs(pos.left - live.pos.left) < STEP_PX && Math.abs(pos.top - live.pos.top) < STEP_PX) return;
      const now = Date.now();
      const wait = live.movedAt + STEP_MS - now;
      if (wait > 0) {
        if (!live.retry) live.retry = win.setTimeout(() => { live.retry = 0; step(); }, wait);
        return;
      }
      live.pos = pos;
      live.movedAt = now;
      live.el.style.left = `${pos.left}px`;
      live.el.style.top = `${pos.top}px`;
      live.label.classList.toggle('below', !pos.up);
      live.box = boxOf(pos, live.cw, live.ch, live.screen.h);
      live.boxes.push(live.box.slice());
      if (live.boxes.length > BOXES_KEPT) live.boxes.shift();
      post('menumove', live.box.slice());
      // no pet may draw after it (she stopped), and the window shows only copies made anew
      changed(0);
    }

    const pub = {
      open(id, rect, screen) {
        if (live.id !== null && live.id === id) { close(); return; }
        if (!menuOf(id) || !Array.isArray(rect) || !isPlain(screen)) { close(); return; }
        close();
        live.id = id;
        live.rect = rect.slice();
        live.screen = { ...screen };
        draw('main');
      },
      close,
      follow(id, rect) {
        if (live.id === null || live.id !== id || !Array.isArray(rect)) return;
        live.rect = rect.slice();
        step();
      },
      pointer(x, y) {
        live.pointer = [x, y];
        step();
        if (!live.el) return;
        const el = doc.elementFromPoint(x, live.screen.h - y);
        const btn = el && el.closest ? el.closest('.wf-item') : null;
        hot(btn && live.buttons.includes(btn) ? btn : null);
      },
      get id() { return live.id; },
      get box() { return live.box ? live.box.slice() : null; },
      get boxes() { return live.boxes.map((b) => b.slice()); },
      // the box of a capsule fading out, while it does
      get fading() { return live.fading ? live.fading.slice() : null; },
    };

    // Another page (the tray, the bar or the pet's own page) changed what the open pet wears.
    win.addEventListener('storage', (e) => {
      if (live.id === null || !live.el) return;
      const keys = live.id === DODOZIR ? ['coat'] : [`design:${live.id}`, `acc:${live.id}`];
      if (!keys.includes(e.key)) return;
      const items = itemsNow(live.view);
      if (items.length !== live.buttons.length) return;
      live.items = items;
      items.forEach((item, i) => paint(live.buttons[i], item, live.view));
    });
    const shell = win.__shell;
    const known = shell && shell.metadata && typeof shell.metadata.softwareGL === 'boolean';
    const renderer = known ? '' : rendererName(doc);
    const blur = known ? !shell.metadata.softwareGL : blurAffordable(renderer);
    if (!blur) doc.documentElement.classList.add('wf-soft-gl');
    post('log', `stage: menu glass ${blur ? 'with' : 'without'} blur (${known ? `software GL ${shell.metadata.softwareGL ? 'yes' : 'no'}` : `WebGL renderer: ${renderer || 'none'}`})`);
    doc.addEventListener('keydown', (e) => { if (e.key === 'Escape') close(); });
    doc.addEventListener('contextmenu', (e) => e.preventDefault());

    win.stageMenuClose = (box) => {
      if (live.id !== null && live.boxes.some((b) => sameBox(b, box))) close();
    };
    return Object.freeze(pub);
  }

  root.WendlefoxMenu = api;
  const doc = root.document;
  if (doc && doc.getElementById && doc.getElementById('stage')) api.live = startPage(root);
  Object.freeze(api);
})(typeof window !== 'undefined' ? window : globalThis);
