// The bar page: one shelf of glass that shows one page of controls at a time. The pure part (tables
// and decisions, no page, clock or storage of its own) sits at the top; node loads it through
// `module.exports`. The page publishes no global.
'use strict';
(function () {
  const DOCKS = ['bottom', 'left', 'right', 'top'];
  const DESIGN_SLOTS = 64;
  const ACC_SLOTS = 4;
  const LOOK_ID = /^[a-z0-9][a-z0-9_-]{0,63}$/;
  const LOOK_NAME_BAD = /[<>\u0000-\u001f\u007f-\u009f\u200b-\u200f\u2028-\u202e\u2060-\u2069\ufeff]/;
  const MIN_LENGTH = 280;
  const MAX_LENGTH = 682;
  const DRAG_PX = 4;
  const GAP = 3;
  // A stored value is the user's text: only a table's own entries answer it, never what every
  // object inherits (`constructor`, `__proto__`).
  const own = (o, k) => (Object.prototype.hasOwnProperty.call(o, k) ? o[k] : undefined);

  const DOG_KIND = ['dog-doberman', 'dog-rottweiler', 'dog-dalmatian', 'dog-pitbull', 'dog-bullterrier',
    'dog-jrterrier', 'dog-boxer', 'dog-pug', 'dog-toyterrier', 'dog-beagle', 'dog-labrador', 'dog-frenchie',
    'cat-sphynx', 'cat-abyssinian', 'cat-mau', 'cat-bombay', 'cat-russianblue', 'cat-bobtail', 'cat-panther',
    'cat-donskoy', 'horse-g10', 'lion-c2'];

  // Which storage key holds a pet's colourway, and the face each value shows.
  const CHIP_COLOURS = {
    'cat-dodozir': {
      key: 'coat',
      faces: {
        bw_photo: 'bar-cat-dodozir-bw.webp',
        live: 'bar-cat-dodozir-orange.webp',
        solidwhite: 'bar-cat-dodozir-white.webp',
        solidblack: 'bar-cat-dodozir-black.webp',
      },
    },
  };
  for (const id of DOG_KIND) CHIP_COLOURS[id] = { key: 'design:' + id, faces: {} };

  const COATS = [
    { value: 'tuxedo', key: 'coat-tuxedo', name: 'Tuxedo' },
    { value: 'bw_photo', key: 'coat-bw', name: 'Black and white' },
    { value: 'live', key: 'coat-orange', name: 'Orange' },
    { value: 'solidwhite', key: 'coat-white', name: 'Solid White' },
    { value: 'solidblack', key: 'coat-black', name: 'Solid Black' },
  ];

  const SIZE_NAMES = [['s', 'Small'], ['m', 'Medium'], ['l', 'Large']];
  const WAYS = [
    { name: 'Flat', dock: 'bottom', icon: 'flat' },
    { name: 'Upright', dock: 'left', icon: 'upright' },
  ];
  const PAGES = ['home', 'pets', 'pet', 'looks', 'more', 'settings', 'settings-more', 'choice', 'stay-off',
    'stay-off-add', 'theme', 'dock'];

  const TEXT = {
    saveFailed: 'Couldn\u2019t save that change.',
    lookFailed: 'Couldn\u2019t change that look.',
    awayFailed: 'Couldn\u2019t put that pet away.',
    outFailed: 'Couldn\u2019t bring that pet out.',
    appsFailed: 'Couldn\u2019t list the open apps.',
    turnedNotKept: 'Turned, but couldn\u2019t remember that.',
    turnFailed: 'Couldn\u2019t turn the bar.',
  };

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const isUpright = (dock) => dock === 'left' || dock === 'right';

  function stackFor(word) {
    const home = { page: 'home' };
    if (typeof word !== 'string') return [home];
    if (word.startsWith('pet:') && word.length > 4) return [home, { page: 'pets' }, { page: 'pet', id: word.slice(4) }];
    if (word === 'pets') return [home, { page: 'pets' }];
    if (word === 'settings') return [home, { page: 'more' }, { page: 'settings' }];
    return [home];
  }

  function dockOf(stored) {
    let v = stored;
    if (typeof stored === 'string') {
      try { v = JSON.parse(stored); } catch { return 'bottom'; }
    }
    return DOCKS.includes(v) ? v : 'bottom';
  }

  function isLookName(s) {
    return typeof s === 'string' && s.length >= 1 && s.length <= 80 && s.trim() === s && !LOOK_NAME_BAD.test(s);
  }

  // A looks list: its entries in place (a bad entry is null and keeps its place), or null when the
  // whole list is unreadable.
  function lookList(raw, max) {
    if (!Array.isArray(raw) || raw.length > max) return null;
    const seen = new Set();
    const out = [];
    for (const e of raw) {
      const good = Array.isArray(e) && e.length === 2 && typeof e[0] === 'string' && LOOK_ID.test(e[0]) && isLookName(e[1]);
      if (!good) { out.push(null); continue; }
      if (seen.has(e[0])) return null;
      seen.add(e[0]);
      out.push({ id: e[0], name: e[1] });
    }
    return out;
  }

  // Absent: every accessory worn; unreadable (not a JSON list): none.
  function wornAccessories(text) {
    if (text === null || text === undefined) return null;
    try {
      const v = JSON.parse(text);
      if (Array.isArray(v)) return v.filter((x) => typeof x === 'string');
    } catch { /* unreadable */ }
    return [];
  }

  function hasLooks(id) {
    return /^(dog|cat)-[a-z]+$/.test(id) || id === 'horse-g10' || id === 'lion-c2' || id === 'bats-colony';
  }

  function coatFace(value) {
    return own(CHIP_COLOURS['cat-dodozir'].faces, value) || 'bar-cat-dodozir.webp';
  }

  // A pet's looks as the pet menu reads them: {title, choices [{key, name, face?}], current, accs
  // [{key, name, worn}]}, or null when it has none. `get` reads one storage key (null when absent).
  function looksOf(id, get) {
    if (id === 'cat-dodozir') {
      const stored = get('coat');
      const at = COATS.findIndex((r) => r.value === stored);
      return {
        title: 'Coat',
        choices: COATS.map((r) => ({ key: r.key, name: r.name, face: coatFace(r.value) })),
        current: at < 0 ? 0 : at,
        accs: [],
      };
    }
    if (!hasLooks(id)) return null;
    let raw;
    try { raw = JSON.parse(get('looks:' + id)); } catch { return null; }
    if (!isObject(raw)) return null;
    const d = lookList(raw.d, DESIGN_SLOTS);
    const a = raw.a === undefined ? [] : lookList(raw.a, ACC_SLOTS);
    if (!d || !a) return null;
    const choices = [];
    d.forEach((e, i) => { if (e) choices.push({ key: 'design-' + (i + 1), name: e.name, id: e.id }); });
    const worn = get('design:' + id);
    const at = choices.findIndex((c) => c.id === worn);
    const wornAcc = wornAccessories(get('acc:' + id));
    const accs = [];
    a.forEach((e, i) => {
      if (!e) return;
      const on = wornAcc === null || wornAcc.includes(e.id);
      accs.push({ key: `acc-${i + 1}-${on ? 'off' : 'on'}`, name: e.name, worn: on });
    });
    return { title: 'Design', choices, current: at < 0 ? 0 : at, accs };
  }

  function faceOf(id, get) {
    const row = own(CHIP_COLOURS, id);
    if (row) {
      const pick = own(row.faces, get(row.key));
      if (pick) return pick;
    }
    return `bar-${id}.webp`;
  }

  // The stage's answer, or null when it has the wrong shape.
  function takeStage(v, castIds) {
    if (!isObject(v) || typeof v.wanted !== 'boolean' || !Array.isArray(v.away)) return null;
    return { wanted: v.wanted, away: v.away.filter((id) => castIds.includes(id)) };
  }

  function count(v) {
    return typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0;
  }

  // The art state, or null when it has the wrong shape.
  function takeArt(v, castIds) {
    if (!isObject(v) || !isObject(v.pets)) return null;
    const art = {};
    for (const id of castIds) {
      const e = own(v.pets, id);
      if (isObject(e) && typeof e.ready === 'boolean') art[id] = { ready: e.ready, got: count(e.got), all: count(e.all) };
    }
    return art;
  }

  const arriving = (art, id) => Boolean(art[id] && art[id].ready === false);

  function arrivingLine(entry) {
    if (entry && entry.all > 0) return `Downloading ${Math.min(99, Math.floor((entry.got / entry.all) * 100))}%`;
    return 'Downloading\u2026';
  }

  const isOut = (stage, art, id) => stage.wanted && !stage.away.includes(id) && !arriving(art, id);

  function clampLength(x) {
    const n = Math.ceil(x);
    if (!Number.isFinite(n)) return MIN_LENGTH;
    return Math.min(MAX_LENGTH, Math.max(MIN_LENGTH, n));
  }

  // Sums node sizes with the gaps between them.
  function along(sizes) {
    return sizes.length ? sizes.reduce((a, b) => a + b, 0) + GAP * (sizes.length - 1) : 0;
  }

  const stripSize = (pets) => Math.max(0, 43 * pets - 2);

  function timeoutLine(chill) {
    if (!chill || !chill.on) return 'Off';
    if (chill.timed) return `${Math.max(1, Math.ceil(chill.left / 60000))} min`;
    return 'On';
  }

  // The apps offered to add: the answer less what is listed, compared in lower case.
  function appOffer(answer, listed) {
    const have = new Set(listed.map((n) => n.toLowerCase()));
    return answer.filter((n) => !have.has(n.toLowerCase()));
  }

  function keepAppNames(answer) {
    return Array.isArray(answer) ? answer.filter((n) => typeof n === 'string' && n.trim() !== '') : [];
  }

  const pure = {
    DOCKS, DESIGN_SLOTS, ACC_SLOTS, CHIP_COLOURS, COATS, WAYS, PAGES, TEXT, stackFor, dockOf, isLookName,
    lookList, wornAccessories, looksOf, faceOf, takeStage, takeArt, arriving, arrivingLine, isOut, clampLength,
    along, stripSize, timeoutLine, appOffer, keepAppNames,
  };
  if (typeof module === 'object' && module && module.exports) module.exports = pure;
  if (typeof document === 'undefined' || !document.getElementById('bar-content')) return;

  // ---- The page ---------------------------------------------------------------------------------

  const S = window.WendlefoxSettings;
  const S3 = window.WendlefoxSettings3d;
  const C = window.WendlefoxCharacters;
  const shell = window.__shell || {
    invoke: () => Promise.resolve(null),
    event: { emit: () => Promise.resolve(null), listen: () => Promise.resolve(0) },
    window: { close: () => Promise.resolve(null) },
  };
  const root = document.documentElement;
  const body = document.body;
  const row = document.getElementById('bar-content');
  const shelf = document.getElementById('team-shelf');
  const statusLine = document.getElementById('bar-status');
  const store = (() => { try { return window.localStorage; } catch { return null; } })();

  function get(key) {
    try { return store ? store.getItem(key) : null; } catch { return null; }
  }
  function put(key, value) {
    try { store.setItem(key, value); return true; } catch { return false; }
  }

  const castIds = new Set((S3 && Array.isArray(S3.CAST)) ? S3.CAST : []);
  const hidden = (id) => (C && typeof C.hidden === 'function' ? C.hidden(id) : false);
  const cast = ((C && Array.isArray(C.cast)) ? C.cast : [])
    .filter((r) => r && castIds.has(r.id) && !hidden(r.id))
    .map((r) => ({ id: r.id, name: r.name }));
  const ids = cast.map((r) => r.id);
  const nameOf = (id) => (cast.find((r) => r.id === id) || { name: id }).name;

  const state = {
    dock: dockOf(get('wendlefox.teamDock')),
    stack: stackFor(new URLSearchParams(location.search).get('page')),
    stage: { wanted: true, away: [] },
    art: {},
    barWidth: 520,
    barLength: 520,
    openApps: 'not asked',
    press: null,
    dragged: false,
    keyboardNav: false,
    focusInto: false,
    focusReturn: '',
  };

  const invoke = (name, args) => {
    try { return Promise.resolve(shell.invoke(name, args)); } catch (e) { return Promise.reject(e); }
  };
  const emit = (name) => { try { Promise.resolve(shell.event.emit(name)).catch(() => {}); } catch { /* ignored */ } };
  const listen = (name, fn) => { try { Promise.resolve(shell.event.listen(name, fn)).catch(() => {}); } catch { /* ignored */ } };
  const current = () => state.stack[state.stack.length - 1];

  // ---- Status line ----

  let statusTimer = 0;
  function showStatus(text, ms = 1800) {
    clearTimeout(statusTimer);
    statusLine.textContent = text;
    statusLine.hidden = false;
    statusTimer = setTimeout(() => { statusLine.hidden = true; }, ms);
  }
  statusLine.addEventListener('click', () => { clearTimeout(statusTimer); statusLine.hidden = true; });

  // ---- Tooltips ----
  // The page draws its own: the web view's tooltip follows only the pointer's moves, so a page drawn
  // anew under a resting pointer kept the last page's tooltip over its new controls.

  const tipLine = document.getElementById('bar-tip');
  const TIP_DELAY_MS = 500;
  const TIP_GAP = 2;
  const TIP_EDGE = 1; // the shelf's border
  const TIP_END = 26; // clear of the shelf's rounded ends
  let tipTimer = 0;
  let tipFor = null;

  function hideTip() {
    clearTimeout(tipTimer);
    tipFor = null;
    tipLine.hidden = true;
  }

  // On the glass, never on the window's clear margin: this web view leaves a copy of whatever it
  // hid over clear pixels until it is next resized. Flat: along the shelf's edge that faces the
  // screen, clear of the control's icon and words; upright: above or below the control, over its
  // neighbour. Kept off the shelf's rounded ends.
  function showTip(target) {
    tipLine.textContent = target.dataset.tip;
    tipLine.hidden = false;
    const upright = isUpright(state.dock);
    tipLine.classList.toggle('upright', upright);
    const at = target.getBoundingClientRect();
    const shelf = document.getElementById('team-shelf').getBoundingClientRect();
    const w = tipLine.offsetWidth;
    const h = tipLine.offsetHeight;
    const between = (v, lo, hi) => Math.max(lo, Math.min(hi, v));
    let left;
    let top;
    if (upright) {
      left = shelf.left + (shelf.width - w) / 2;
      const above = at.top - TIP_GAP - h;
      top = between(above >= shelf.top + TIP_END ? above : at.bottom + TIP_GAP, shelf.top + TIP_END, shelf.bottom - TIP_END - h);
    } else {
      left = between(at.left + at.width / 2 - w / 2, shelf.left + TIP_END, shelf.right - TIP_END - w);
      top = state.dock === 'top' ? shelf.bottom - TIP_EDGE - h : shelf.top + TIP_EDGE;
    }
    tipLine.style.left = `${Math.round(left)}px`;
    tipLine.style.top = `${Math.round(top)}px`;
  }

  function tipTarget(e) {
    const t = e.target && e.target.closest ? e.target.closest('[data-tip]') : null;
    return t && row.contains(t) ? t : null;
  }

  window.addEventListener('pointermove', (e) => {
    const target = tipTarget(e);
    if (target === tipFor) return;
    hideTip();
    if (!target || e.buttons) return;
    tipFor = target;
    tipTimer = setTimeout(() => { if (tipFor === target && target.isConnected) showTip(target); }, TIP_DELAY_MS);
  }, true);
  for (const name of ['pointerdown', 'keydown', 'wheel']) window.addEventListener(name, hideTip, true);
  document.documentElement.addEventListener('pointerleave', hideTip);

  // ---- Icons and controls ----

  const ICONS = {
    back: ['M15 5l-7 7 7 7'],
    plus: ['M12 5v14M5 12h14'],
    close: ['M6.5 6.5l11 11M17.5 6.5l-11 11'],
    more: ['M5 12a1.4 1.4 0 1 0 2.8 0a1.4 1.4 0 1 0-2.8 0', 'M10.6 12a1.4 1.4 0 1 0 2.8 0a1.4 1.4 0 1 0-2.8 0',
      'M16.2 12a1.4 1.4 0 1 0 2.8 0a1.4 1.4 0 1 0-2.8 0'],
    team: ['M9 11a3 3 0 1 0 0-6a3 3 0 0 0 0 6z', 'M3.5 19c.6-3 2.8-5 5.5-5s4.9 2 5.5 5', 'M16 11a2.5 2.5 0 1 0 0-5',
      'M17 14c2 .4 3.3 2.2 3.7 5'],
    out: ['M3 18c2-1.8 4-1.8 6 0s4 1.8 6 0 4-1.8 6 0', 'M12 3.5v9', 'M8.5 9L12 12.5 15.5 9'],
    settings: ['M12 15a3 3 0 1 0 0-6a3 3 0 0 0 0 6z',
      'M12 2.8v2.6M12 18.6v2.6M2.8 12h2.6M18.6 12h2.6M5.5 5.5l1.9 1.9M16.6 16.6l1.9 1.9M5.5 18.5l1.9-1.9M16.6 7.4l1.9-1.9',
      'M12 17.6a5.6 5.6 0 1 0 0-11.2a5.6 5.6 0 0 0 0 11.2z'],
    scale: ['M5 19L19 5', 'M13 5h6v6', 'M11 19H5v-6'],
    power: ['M13.5 2.5L5 13.5h6.2l-1 8 8.3-11h-6.2l1.2-8z'],
    chill: ['M5 9.5h11v4.5a5 5 0 0 1-5 5h-1a5 5 0 0 1-5-5z', 'M16 11h1.2a2.4 2.4 0 0 1 0 4.8H15.6',
      'M8.5 3.5c-.8 1 .8 2-.1 3.2M12.5 3.5c-.8 1 .8 2-.1 3.2'],
    together: ['M7.5 10.5a2.6 2.6 0 1 0 0-5.2a2.6 2.6 0 0 0 0 5.2z', 'M16.5 10.5a2.6 2.6 0 1 0 0-5.2a2.6 2.6 0 0 0 0 5.2z',
      'M3 19.5c.3-2.9 2.1-5 4.5-5s4.2 2.1 4.5 5', 'M12 19.5c.3-2.9 2.1-5 4.5-5s4.2 2.1 4.5 5'],
    battery: ['M4.5 7.5h12a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2h-12a2 2 0 0 1-2-2v-5a2 2 0 0 1 2-2z', 'M21 10.5v3',
      'M6.5 10.5v3M9.5 10.5v3'],
    screens: ['M3 5h10.5v7.5H3z', 'M10.5 10h10.5v7.5H10.5z', 'M6 16h2.5M13.5 20.5h4.5'],
    stayoff: ['M12 20.5a8.5 8.5 0 1 0 0-17a8.5 8.5 0 0 0 0 17z', 'M6 6l12 12'],
    moon: ['M19.5 14.5A7.8 7.8 0 1 1 9.5 4.5a6.3 6.3 0 0 0 10 10z'],
    sun: ['M12 16a4 4 0 1 0 0-8a4 4 0 0 0 0 8z',
      'M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4'],
    bar: ['M4.5 15.5h15a1.5 1.5 0 0 1 1.5 1.5v1.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5V17a1.5 1.5 0 0 1 1.5-1.5z',
      'M12 3v8.5', 'M8.5 8L12 11.5 15.5 8'],
    flat: ['M5 9.5h14a2.5 2.5 0 0 1 0 5H5a2.5 2.5 0 0 1 0-5z'],
    upright: ['M9.5 5a2.5 2.5 0 0 1 5 0v14a2.5 2.5 0 0 1-5 0z'],
  };
  ICONS.gear = ICONS.settings;

  const SVG = 'http://www.w3.org/2000/svg';
  function icon(name) {
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('aria-hidden', 'true');
    svg.setAttribute('class', 'icon');
    for (const d of ICONS[name] || []) {
      const p = document.createElementNS(SVG, 'path');
      p.setAttribute('d', d);
      svg.append(p);
    }
    return svg;
  }

  function el(tag, cls, text) {
    const n = document.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function button({ label, word, iconName, cls = '', onPress, disabled = false, tip }) {
    const b = el('button', 'btn ' + cls);
    b.type = 'button';
    b.setAttribute('aria-label', label);
    b.dataset.tip = tip || label;
    if (iconName) b.append(icon(iconName));
    if (word !== undefined) b.append(el('span', 'word', word));
    if (!iconName) b.classList.add('no-icon');
    if (word === undefined) b.classList.add('icon-only');
    b.disabled = disabled;
    if (onPress) b.addEventListener('click', onPress);
    return b;
  }

  function radio(opts, checked) {
    const b = button({ ...opts, cls: 'choice ' + (opts.cls || '') });
    b.setAttribute('role', 'radio');
    b.setAttribute('aria-checked', String(checked));
    return b;
  }

  function tile({ name, value, label, iconName, onPress, face, cls = '' }) {
    const b = button({ label: label || `${name}: ${value}`, iconName, cls: 'tile ' + cls, onPress });
    if (face) b.prepend(face);
    const words = el('span', 'tile-words');
    if (name !== undefined) words.append(el('span', 'tile-name', name));
    words.append(el('span', 'tile-value', value));
    b.append(words);
    b.classList.remove('icon-only');
    return b;
  }

  function switchButton({ name, on, iconName, onPress, short }) {
    const b = short
      ? tile({ name: short, value: on ? 'On' : 'Off', label: name, iconName, onPress, cls: 'tile-switch' })
      : button({ label: name, word: name, iconName, onPress });
    b.setAttribute('role', 'switch');
    b.setAttribute('aria-checked', String(on));
    b.classList.add('switch');
    if (on) b.classList.add('is-on');
    b.append(el('span', 'dot'));
    return b;
  }

  function heading(text, sub, iconName, face) {
    const h = el('div', 'heading' + (face ? ' pet-heading' : ''));
    h.setAttribute('role', 'heading');
    h.setAttribute('aria-level', '1');
    h.dataset.tip = sub ? `${text} \u2014 ${sub}` : text;
    if (face) h.append(face);
    else if (iconName) h.append(icon(iconName));
    else h.classList.add('words-only');
    const words = el('span', 'heading-words');
    words.append(el('span', 'heading-text', text));
    if (sub) words.append(el('span', 'heading-sub', sub));
    h.append(words);
    return h;
  }

  function faceTile(src) {
    const f = el('span', 'face');
    const img = document.createElement('img');
    img.src = src;
    img.alt = '';
    img.draggable = false;
    f.append(img);
    return f;
  }

  const divider = () => el('span', 'divider');
  function group(cls, nodes) {
    const g = el('div', 'group ' + cls);
    g.append(...nodes);
    return g;
  }

  const backButton = () => button({ label: 'Back', iconName: 'back', cls: 'back', onPress: back });
  const closeButton = () => button({ label: 'Close', iconName: 'close', cls: 'close', onPress: closeWindow });

  // Every page but home: [Back, heading] | [controls] | Close.
  function frame(head, controls) {
    return [group('start', [backButton(), head]), divider(), group('middle', controls), divider(), closeButton()];
  }

  // ---- Settings ----

  function read3d() {
    return S3 ? S3.read(store) : null;
  }

  function readMain() {
    let stored = null;
    try { stored = JSON.parse(get(S.KEY)); } catch { stored = null; }
    return stored;
  }

  function saveMain(change, chosen) {
    const stored = readMain();
    const shown = S.sanitizeSettings(stored, ids);
    const next = S.sanitizeSettings({ ...shown, ...change }, ids);
    const ok = put(S.KEY, JSON.stringify(S.settingsToStore(stored, shown, next, chosen)));
    if (!ok) showStatus(TEXT.saveFailed);
    else emit('settings-changed');
    return ok;
  }

  function syncStage() {
    const v = read3d();
    if (v) invoke('stage_prefs', { v }).catch(() => {});
  }

  // The end of every 3-D settings write: a refused one says so, a good one is told and drawn.
  function after3d(ok) {
    if (!ok) {
      showStatus(TEXT.saveFailed);
      return false;
    }
    emit('settings-changed');
    syncStage();
    render();
    return true;
  }

  const save3d = (change) => after3d(Boolean(S3 && S3.write(store, change)));
  const saveChill = (value) => after3d(value === 'off' ? S3.stopChill(store) : S3.startChill(store, Number(value), Date.now()));

  function wordOf(list, value) {
    return S3.wordOf ? S3.wordOf(list, value) : '';
  }

  function sizeName(size) {
    return (SIZE_NAMES.find((r) => r[0] === size) || SIZE_NAMES[2])[1];
  }

  function theme() {
    try { return store && store.getItem('wendlefox.settings.theme') === 'light' ? 'light' : 'dark'; } catch { return 'dark'; }
  }

  // ---- Stage and art ----

  function refreshStage() {
    return invoke('stage_state', {}).then((v) => {
      const s = takeStage(v, ids);
      if (s) { state.stage = s; render(); }
    }, () => {});
  }

  function setAway(id, away) {
    invoke('stage_away', { id, away }).then((v) => {
      const s = takeStage(v, ids);
      if (s) state.stage = s;
      render();
    }, () => showStatus(away ? TEXT.awayFailed : TEXT.outFailed, 2400));
  }

  function setLook(id, key, then) {
    invoke('stage_look', { id, key }).then(() => { if (then) then(); }, () => showStatus(TEXT.lookFailed, 2400));
  }

  function takeArtNow(v) {
    const a = takeArt(v, ids);
    if (!a) return false;
    state.art = a;
    return true;
  }

  const out = (id) => isOut(state.stage, state.art, id);
  const stateLine = (id) => (arriving(state.art, id) ? arrivingLine(state.art[id]) : out(id) ? 'Out' : 'In');

  // ---- Pages ----

  function homePage() {
    const strip = el('div', 'face-strip');
    strip.dataset.pets = String(cast.length);
    for (const pet of cast) {
      const on = out(pet.id);
      const b = button({
        label: pet.name, cls: 'pet-chip' + (on ? ' is-out' : ''), tip: on ? `${pet.name} \u2014 out` : pet.name,
        onPress: () => go('pet', { id: pet.id }),
      });
      b.append(faceTile(faceOf(pet.id, get)));
      if (on) b.append(el('span', 'gold-dot'));
      strip.append(b);
    }
    const pets = button({ label: 'Pets', word: 'Pets', iconName: 'plus', onPress: () => go('pets') });
    return [group('middle home-middle', [strip, pets]), divider(),
      button({ label: 'More', iconName: 'more', onPress: () => go('more') }), closeButton()];
  }

  function petsPage() {
    const n = ids.filter(out).length;
    const tiles = cast.map((pet) => tile({
      name: pet.name, value: stateLine(pet.id), label: `${pet.name}: ${stateLine(pet.id)}`,
      face: faceTile(faceOf(pet.id, get)), cls: 'pet-tile' + (out(pet.id) ? ' is-out' : ''),
      onPress: () => go('pet', { id: pet.id }),
    }));
    return frame(heading('Pets', `${n} out`, 'team'), tiles);
  }

  function petPage(entry) {
    const id = entry.id;
    if (!ids.includes(id)) { state.stack = [{ page: 'home' }]; return null; }
    const away = state.stage.away.includes(id);
    const line = arriving(state.art, id) ? arrivingLine(state.art[id])
      : state.stage.wanted ? (away ? 'In' : 'Out') : 'Hidden (tray: Show Mossbright)';
    const controls = [switchButton({ name: 'Out on desk', on: !away, iconName: 'out', onPress: () => setAway(id, !away) })];
    const looks = looksOf(id, get);
    if (looks && looks.choices.length > 1) {
      const cur = looks.choices[looks.current];
      controls.push(tile({ name: looks.title, value: cur.name, iconName: 'settings', cls: 'look', onPress: () => go('looks', { id }) }));
    }
    if (looks) {
      for (const acc of looks.accs) {
        controls.push(switchButton({ name: acc.name, on: acc.worn, iconName: 'plus', onPress: () => setLook(id, acc.key) }));
      }
    }
    return frame(heading(nameOf(id), line, null, faceTile(faceOf(id, get))), controls);
  }

  function looksPage(entry) {
    const looks = looksOf(entry.id, get);
    if (!looks || looks.choices.length < 2) { back(); return null; }
    const choices = looks.choices.map((c, i) => {
      const b = radio({ label: c.name, word: c.name, onPress: () => setLook(entry.id, c.key, back) }, i === looks.current);
      if (c.face) { b.prepend(faceTile(c.face)); b.classList.remove('no-icon'); b.classList.add('with-face'); }
      return b;
    });
    return frame(heading(looks.title, '', 'settings'), choices);
  }

  function morePage() {
    return frame(heading('More', '', 'more'),
      [button({ label: 'Settings', word: 'Settings', iconName: 'settings', onPress: () => go('settings') })]);
  }

  const CHOICES = {
    size: { title: 'Size', icon: 'scale' },
    together: { title: 'Play together', icon: 'together' },
    battery: { title: 'Battery saver', icon: 'battery' },
    timeout: { title: 'TimeOut', icon: 'chill' },
    screens: { title: 'Screens', icon: 'screens' },
  };

  function choiceRows(field) {
    if (field === 'size') return SIZE_NAMES;
    if (field === 'together') return S3.TOGETHER;
    if (field === 'battery') return S3.BATTERY;
    if (field === 'timeout') return S3.CHILL_FOR;
    return S3.SCREENS;
  }

  // Choice tables come as [value, words] pairs or {value, words}-like rows.
  const rowValue = (r) => (Array.isArray(r) ? r[0] : r.value);
  const rowWords = (r) => (Array.isArray(r) ? r[1] : (r.words ?? r.label ?? r.name));

  function choicePage(entry) {
    const spec = CHOICES[entry.field];
    if (!spec || !S3) { back(); return null; }
    const v = read3d();
    let now;
    if (entry.field === 'size') now = S.sanitizeSettings(readMain(), ids).size;
    else if (entry.field === 'timeout') now = S3.chillState(store, Date.now()).picked;
    else now = v[entry.field];
    const radios = choiceRows(entry.field).map((r) => {
      const value = rowValue(r);
      return radio({
        label: rowWords(r), word: rowWords(r),
        onPress: () => {
          if (entry.field === 'size') saveMain({ size: value }, ['size']);
          else if (entry.field === 'timeout') saveChill(value);
          else save3d({ [entry.field]: value });
          back();
        },
      }, String(value) === String(now));
    });
    return frame(heading(spec.title, '', spec.icon), radios);
  }

  function settingsPage() {
    const v = read3d();
    const size = sizeName(S.sanitizeSettings(readMain(), ids).size);
    const chill = timeoutLine(S3.chillState(store, Date.now()));
    const together = wordOf(S3.TOGETHER, v.together);
    const battery = wordOf(S3.BATTERY, v.battery);
    const tiles = [
      tile({ name: 'Size', value: size, iconName: 'scale', onPress: () => go('choice', { field: 'size' }) }),
      switchButton({ name: 'Powers', short: 'Powers', on: v.powers, iconName: 'power', onPress: () => save3d({ powers: !v.powers }) }),
      tile({ name: 'TimeOut', value: chill, iconName: 'chill', onPress: () => go('choice', { field: 'timeout' }) }),
      tile({ name: 'Together', value: together, label: `Play together: ${together}`, iconName: 'together', onPress: () => go('choice', { field: 'together' }) }),
      tile({ name: 'Battery', value: battery, label: `Battery saver: ${battery}`, iconName: 'battery', onPress: () => go('choice', { field: 'battery' }) }),
      tile({ name: 'Screens', value: wordOf(S3.SCREENS, v.screens), iconName: 'screens', onPress: () => go('choice', { field: 'screens' }) }),
      tile({ name: 'Stay off', value: S3.appsLine(v.stayOff.apps.length), iconName: 'stayoff', onPress: () => go('stay-off') }),
      tile({ name: 'More \u25b8', value: 'Theme\u2026', label: 'More settings: Theme, Bar', iconName: 'more', onPress: () => go('settings-more') }),
    ];
    return frame(heading('Settings', '', 'gear'), tiles);
  }

  function settingsMorePage() {
    const light = theme() === 'light';
    return frame(heading('More', '', 'more'), [
      tile({ name: 'Theme', value: light ? 'Light' : 'Dark', iconName: light ? 'sun' : 'moon', onPress: () => go('theme') }),
      tile({ name: 'Bar', value: isUpright(state.dock) ? 'Upright' : 'Flat', iconName: 'bar', onPress: () => go('dock') }),
    ]);
  }

  function stayOffPage() {
    state.openApps = 'not asked';
    const v = read3d();
    const apps = v.stayOff.apps;
    const controls = [
      switchButton({ name: 'Over full-screen apps', on: v.stayOff.overFullscreen, iconName: 'stayoff',
        onPress: () => save3d({ stayOff: { overFullscreen: !v.stayOff.overFullscreen } }) }),
      switchButton({ name: 'While sharing your screen', on: v.stayOff.hideWhileSharing, iconName: 'screens',
        onPress: () => save3d({ stayOff: { hideWhileSharing: !v.stayOff.hideWhileSharing } }) }),
      ...apps.map((name) => button({ label: `Remove ${name}`, word: name, iconName: 'close', cls: 'app',
        onPress: () => save3d({ stayOff: { apps: apps.filter((n) => n !== name) } }) })),
      button({ label: 'Add an app', word: 'Add an app', iconName: 'stayoff', disabled: apps.length >= (S3.MAX_APPS || 32),
        onPress: () => go('stay-off-add') }),
    ];
    return frame(heading('Stay off', S3.appsLine(apps.length), 'stayoff'), controls);
  }

  function askOpenApps() {
    state.openApps = 'asking';
    const shown = () => current().page === 'stay-off-add';
    invoke('open_apps', {}).then((answer) => {
      state.openApps = keepAppNames(answer);
      if (shown()) render();
    }, () => {
      state.openApps = [];
      if (shown()) { render(); showStatus(TEXT.appsFailed, 2400); }
    });
  }

  function stayOffAddPage() {
    if (state.openApps === 'not asked') askOpenApps();
    const head = heading('Add an app', 'Pets stay off while it is in front', 'stayoff');
    if (state.openApps === 'asking') return frame(head, [heading('Looking for open apps\u2026')]);
    const apps = read3d().stayOff.apps;
    const offer = appOffer(state.openApps, apps);
    if (!offer.length) return frame(head, [heading('No other apps are open')]);
    return frame(head, offer.map((name) => button({
      label: `Add ${name}`, word: name, iconName: 'stayoff', cls: 'app',
      onPress: () => { if (save3d({ stayOff: { apps: [...apps, name] } })) back(); },
    })));
  }

  function themePage() {
    const now = theme();
    const pick = (word) => {
      root.dataset.theme = word;
      put('wendlefox.settings.theme', word);
      back();
    };
    return frame(heading('Theme', '', now === 'light' ? 'sun' : 'moon'), [
      radio({ label: 'Light', word: 'Light', iconName: 'sun', onPress: () => pick('light') }, now === 'light'),
      radio({ label: 'Dark', word: 'Dark', iconName: 'moon', onPress: () => pick('dark') }, now === 'dark'),
    ]);
  }

  function dockPage() {
    const upright = isUpright(state.dock);
    return frame(heading('Bar', 'Drag it anywhere', 'bar'), WAYS.map((w) => {
      const checked = (w.dock === 'left') === upright;
      return radio({ label: w.name, word: w.name, iconName: w.icon, onPress: () => (checked ? back() : setDock(w.dock)) }, checked);
    }));
  }

  const RENDERERS = {
    home: homePage, pets: petsPage, pet: petPage, looks: looksPage, more: morePage, settings: settingsPage,
    'settings-more': settingsMorePage, choice: choicePage, 'stay-off': stayOffPage, 'stay-off-add': stayOffAddPage,
    theme: themePage, dock: dockPage,
  };

  // ---- Drawing ----

  let rendering = false;
  function render() {
    if (rendering) return;
    rendering = true;
    try {
      // A renderer that goes back or resets returns nothing; the page now current is drawn instead.
      for (let i = 0; i < 16; i++) {
        if (!RENDERERS[current().page]) state.stack = [{ page: 'home' }];
        const nodes = RENDERERS[current().page](current());
        if (nodes) { setView(nodes); return; }
      }
      state.stack = [{ page: 'home' }];
      setView(homePage());
    } finally {
      rendering = false;
    }
  }

  function focusedName() {
    const a = document.activeElement;
    if (!a || !row.contains(a) || !a.getAttribute) return '';
    const label = a.getAttribute('aria-label') || '';
    const at = label.indexOf(': ');
    return at < 0 ? label : label.slice(0, at);
  }

  const enabledButtons = (within) => [...within.querySelectorAll('button')].filter((b) => !b.disabled);
  const byName = (name) => enabledButtons(row).find((b) => {
    const l = b.getAttribute('aria-label') || '';
    return l === name || l.startsWith(name + ': ');
  });

  function setView(nodes) {
    hideTip();
    const had = focusedName();
    row.replaceChildren(...nodes);
    body.dataset.page = current().page;
    row.classList.remove('enter');
    void row.offsetWidth;
    row.classList.add('enter');
    let target = null;
    if (state.focusInto) {
      const middle = row.querySelector('.middle');
      target = (middle && enabledButtons(middle)[0]) || enabledButtons(row).find((b) => b.getAttribute('aria-label') !== 'Back');
    } else if (state.focusReturn) {
      target = byName(state.focusReturn);
    } else if (had) {
      target = byName(had);
    }
    state.focusInto = false;
    state.focusReturn = '';
    if (target) target.focus();
    const was = lengthFor(state.dock);
    measure(nodes);
    // Narrower, the glass takes its new length at once: this web view keeps a copy of each step of
    // a shrinking transparent picture until the window is next resized, and the window takes its
    // new size at the first step (a stack of outlines of the wider glass beside its ends for 2 s).
    const snap = lengthFor(state.dock) < was;
    shelf.classList.toggle('snap', snap);
    root.style.setProperty('--bar-width', state.barWidth + 'px');
    root.style.setProperty('--bar-length', state.barLength + 'px');
    if (snap) {
      void shelf.offsetWidth;
      shelf.classList.remove('snap');
    }
    placeBar();
    watchFades();
  }

  function flatSize(n) {
    if (n.classList.contains('group')) return along([...n.children].map(flatSize));
    if (n.classList.contains('spacer')) return 3;
    if (n.classList.contains('divider')) return 7;
    if (n.classList.contains('face-strip')) return stripSize(n.children.length);
    const cs = getComputedStyle(n);
    const border = (parseFloat(cs.borderLeftWidth) || 0) + (parseFloat(cs.borderRightWidth) || 0);
    return Math.max(40, n.scrollWidth + border);
  }

  function uprightSize(n) {
    if (n.classList.contains('group')) return along([...n.children].filter((c) => !c.classList.contains('spacer')).map(uprightSize));
    if (n.classList.contains('divider')) return 7;
    if (n.classList.contains('face-strip')) return stripSize(n.children.length);
    return 44;
  }

  function measure(nodes) {
    state.barWidth = clampLength(24 + along(nodes.map(flatSize)));
    state.barLength = clampLength(22 + along(nodes.filter((n) => !n.classList.contains('spacer')).map(uprightSize)));
  }

  const lengthFor = (dock) => (isUpright(dock) ? state.barLength : state.barWidth);

  function placeBar() {
    invoke('team_place', { dock: state.dock, length: lengthFor(state.dock) }).catch(() => {});
  }

  function showDock(dock) {
    state.dock = dock;
    body.dataset.dock = dock;
    row.setAttribute('aria-orientation', isUpright(dock) ? 'vertical' : 'horizontal');
  }

  function setDock(next) {
    if (!DOCKS.includes(next) || next === state.dock) return;
    const was = state.dock;
    showDock(next);
    invoke('team_place', { dock: next, length: lengthFor(next) }).then(() => {
      if (!put('wendlefox.teamDock', JSON.stringify(next))) showStatus(TEXT.turnedNotKept, 2400);
      if (current().page === 'dock') back();
      else render();
    }, () => {
      showDock(was);
      render();
      showStatus(TEXT.turnFailed, 2400);
    });
  }

  // ---- Scroll fades ----

  let sizeWatch = null;
  function fades(middle) {
    const upright = isUpright(state.dock);
    const pos = upright ? middle.scrollTop : middle.scrollLeft;
    const room = upright ? middle.scrollHeight - middle.clientHeight : middle.scrollWidth - middle.clientWidth;
    middle.classList.toggle('fade-start', room > 1 && pos > 1);
    middle.classList.toggle('fade-end', room > 1 && pos < room - 1);
  }

  function watchFades() {
    if (sizeWatch) { sizeWatch.disconnect(); sizeWatch = null; }
    const middle = row.querySelector('.middle');
    if (!middle) return;
    middle.addEventListener('scroll', () => fades(middle), { passive: true });
    middle.addEventListener('wheel', (e) => {
      if (isUpright(state.dock) || Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return;
      middle.scrollLeft += e.deltaY;
      e.preventDefault();
    }, { passive: false });
    requestAnimationFrame(() => fades(middle));
    if (typeof ResizeObserver === 'function') {
      sizeWatch = new ResizeObserver(() => fades(middle));
      sizeWatch.observe(middle);
    }
  }

  // ---- Navigation ----

  function go(page, data = {}) {
    current().focusName = focusedName();
    if (state.keyboardNav) state.focusInto = true;
    state.stack.push({ page, ...data });
    render();
  }

  function back() {
    if (state.stack.length <= 1) { closeWindow(); return; }
    state.stack.pop();
    const name = current().focusName;
    if (state.keyboardNav && name) state.focusReturn = name;
    if (!rendering) render();
  }

  function closeWindow() {
    try { Promise.resolve(shell.window.close()).catch(() => {}); } catch { /* ignored */ }
  }

  function openPage(word) {
    state.stack = stackFor(typeof word === 'string' ? word : null);
    render();
    refreshStage();
  }

  // ---- Pointer, drag and keys ----

  window.addEventListener('pointerdown', (e) => {
    state.keyboardNav = false;
    if (e.button !== 0) return;
    state.press = { sx: e.screenX, sy: e.screenY, cx: e.clientX, cy: e.clientY };
    state.dragged = false;
  }, true);
  window.addEventListener('pointerup', () => { state.press = null; }, true);
  window.addEventListener('pointercancel', () => { state.press = null; }, true);
  window.addEventListener('pointermove', (e) => {
    const p = state.press;
    if (!p || !(e.buttons & 1)) return;
    if (Math.hypot(e.screenX - p.sx, e.screenY - p.sy) < DRAG_PX) return;
    state.press = null;
    state.dragged = true;
    invoke('team_drag', { grabX: p.cx, grabY: p.cy }).catch(() => {});
  }, true);
  window.addEventListener('click', (e) => {
    if (!state.dragged || e.detail === 0) return;
    state.dragged = false;
    e.preventDefault();
    e.stopPropagation();
  }, true);
  document.addEventListener('dragstart', (e) => e.preventDefault());

  window.addEventListener('keydown', (e) => {
    state.keyboardNav = true;
    if (e.key === 'Escape') { e.preventDefault(); back(); return; }
    const upright = isUpright(state.dock);
    const prev = upright ? 'ArrowUp' : 'ArrowLeft';
    const next = upright ? 'ArrowDown' : 'ArrowRight';
    if (![prev, next, 'Home', 'End'].includes(e.key)) return;
    const list = enabledButtons(row);
    if (!list.length) return;
    const at = list.indexOf(document.activeElement);
    let to;
    if (e.key === 'Home') to = 0;
    else if (e.key === 'End') to = list.length - 1;
    else if (at < 0) to = 0;
    else to = Math.max(0, Math.min(list.length - 1, at + (e.key === next ? 1 : -1)));
    e.preventDefault();
    list[to].focus();
    list[to].scrollIntoView({ block: 'nearest', inline: 'nearest' });
  });

  window.addEventListener('storage', () => render());
  listen('settings-changed', () => render());
  listen('team-open-page', (e) => openPage(e && e.payload));
  listen('art', (e) => { if (takeArtNow(e && e.payload)) render(); });

  // ---- Start ----

  invoke('art_state', {}).then((v) => { if (takeArtNow(v)) render(); }, () => {});
  root.dataset.theme = theme();
  showDock(state.dock);
  refreshStage().then(() => {
    if (['more', 'settings', 'settings-more', 'pet', 'pets'].includes(current().page)) render();
  });
  syncStage();
  render();
})();
