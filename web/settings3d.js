// The 3-D settings object in local storage: Powers, TimeOut (chill), Play together, Battery saver,
// Screens and Stay off, plus the cast the bar may offer and the hoop profile's key. Every change is
// one read-modify-write of the changed fields, so another page's change in between survives, and
// fields of a later build are written back as they were.
(function (root) {
  'use strict';

  const KEY = 'wendlefox.settings.3d';
  const HOOP_KEY = 'wendlefox.hoop.3d';
  const MAX_APPS = 32;
  const MAX_APP_NAME = 64;
  const CHILL_MAX_PAUSE = 300000;
  const CHILL_MAX_LEFT = 61 * 60000;
  const CHILL_LENGTHS = [15, 30, 60];

  const row = (value, words) => Object.freeze([value, words]);
  // Choice lists in the order the bar shows them: [value, the words shown].
  const TOGETHER = Object.freeze([row('often', 'Often'), row('sometimes', 'Now and then'), row('off', 'Off')]);
  const BATTERY = Object.freeze([row('auto', 'Auto'), row('on', 'On'), row('off', 'Off')]);
  const SCREENS = Object.freeze([row('main', 'This one'), row('all', 'All')]);
  const CHILL_FOR = Object.freeze([row('off', 'Off'), row('15', '15 min'), row('30', '30 min'),
    row('60', '1 hour'), row('0', 'Until I stop')]);

  const CAST = Object.freeze([
    'cat-dodozir', 'dog-doberman', 'dog-rottweiler', 'dog-dalmatian', 'dog-pitbull', 'dog-bullterrier',
    'dog-jrterrier', 'dog-boxer', 'dog-pug', 'dog-toyterrier', 'dog-beagle', 'dog-labrador',
    'dog-frenchie', 'cat-sphynx', 'cat-abyssinian', 'cat-mau', 'cat-bombay', 'cat-russianblue',
    'cat-bobtail', 'cat-panther', 'cat-donskoy', 'horse-g10', 'lion-c2', 'birds-bluebirds',
    'birds-backyard', 'birds-bright', 'birds-europe', 'bats-colony', 'bfly-garden',
    'bfly-rainforest', 'bfly-tails', 'bfly-electric',
  ]);

  const DEFAULTS = Object.freeze({
    powers: true, chill: false, chillUntil: 0, chillMin: 0, together: 'sometimes', battery: 'auto',
    screens: 'main',
    stayOff: Object.freeze({ overFullscreen: false, hideWhileSharing: true, apps: Object.freeze([]) }),
  });

  const isPlain = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const word = (list, v, dflt) => (list.some((r) => r[0] === v) ? v : dflt);
  const bool = (v, dflt) => (typeof v === 'boolean' ? v : dflt);

  // A copy of an object's own fields, never "__proto__" (which would set the copy's prototype).
  function ownCopy(o) {
    const out = {};
    if (isPlain(o)) for (const k of Object.keys(o)) if (k !== '__proto__') out[k] = o[k];
    return out;
  }

  // At most `max` UTF-16 units, cut at a whole character, with any lone surrogate replaced: the
  // native side's JSON reader refuses a lone surrogate and would drop the whole settings message.
  function wholeChars(text, max) {
    let out = '';
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      const pair = c >= 0xd800 && c <= 0xdbff && i + 1 < text.length
        && text.charCodeAt(i + 1) >= 0xdc00 && text.charCodeAt(i + 1) <= 0xdfff;
      const piece = pair ? text.slice(i, i + 2) : (c >= 0xd800 && c <= 0xdfff ? '\ufffd' : text[i]);
      if (out.length + piece.length > max) break;
      out += piece;
      if (pair) i++;
    }
    return out;
  }

  function sanitizeApps(raw) {
    const out = [];
    if (!Array.isArray(raw)) return out;
    for (const entry of raw) {
      if (out.length >= MAX_APPS) break;
      if (typeof entry !== 'string') continue;
      const name = wholeChars(entry.trim(), MAX_APP_NAME);
      if (name && !out.includes(name)) out.push(name);
    }
    return out;
  }

  function sanitize(raw) {
    const o = isPlain(raw) ? raw : {};
    const chill = bool(o.chill, false);
    const untilOk = chill && typeof o.chillUntil === 'number' && Number.isFinite(o.chillUntil) && o.chillUntil > 0;
    const so = isPlain(o.stayOff) ? o.stayOff : {};
    return {
      powers: bool(o.powers, true),
      chill,
      chillUntil: untilOk ? Math.floor(o.chillUntil) : 0,
      chillMin: untilOk && CHILL_LENGTHS.includes(o.chillMin) ? o.chillMin : 0,
      together: word(TOGETHER, o.together, DEFAULTS.together),
      battery: word(BATTERY, o.battery, DEFAULTS.battery),
      screens: word(SCREENS, o.screens, DEFAULTS.screens),
      stayOff: {
        overFullscreen: bool(so.overFullscreen, false),
        hideWhileSharing: bool(so.hideWhileSharing, true),
        apps: sanitizeApps(so.apps),
      },
    };
  }

  function toStore(raw, change) {
    const base = isPlain(raw) ? raw : {};
    const now = sanitize(base);
    const ch = ownCopy(change);
    const merged = Object.assign(ownCopy(now), ch);
    merged.stayOff = Object.assign(ownCopy(now.stayOff), ownCopy(ch.stayOff));
    const next = sanitize(merged);
    const out = ownCopy(base);
    for (const k of Object.keys(next)) if (k !== 'stayOff') out[k] = next[k];
    out.stayOff = Object.assign(ownCopy(base.stayOff), next.stayOff);
    return out;
  }

  function read(store) {
    try {
      const text = store.getItem(KEY);
      return sanitize(text === null ? null : JSON.parse(text));
    } catch {
      return sanitize(null);
    }
  }

  function write(store, change) {
    try {
      const text = store.getItem(KEY);
      let stored = null;
      if (text !== null) {
        try { stored = JSON.parse(text); } catch { stored = null; }
      }
      store.setItem(KEY, JSON.stringify(toStore(stored, change)));
      return true;
    } catch {
      return false;
    }
  }

  const clockNow = (now) => (typeof now === 'number' && Number.isFinite(now) ? now : Date.now());

  function chillState(store, now) {
    const t = clockNow(now);
    const s = store ? read(store) : sanitize(null);
    if (!s.chill) return { on: false, timed: false, left: 0, until: 0, expired: false, picked: null };
    if (s.chillUntil === 0) return { on: true, timed: false, left: 0, until: 0, expired: false, picked: '0' };
    const left = s.chillUntil - t;
    if (left > 0 && left <= CHILL_MAX_LEFT) {
      const fits = CHILL_LENGTHS.find((m) => left <= m * 60000);
      const picked = s.chillMin ? String(s.chillMin) : String(fits === undefined ? 60 : fits);
      return { on: true, timed: true, left, until: s.chillUntil, expired: false, picked };
    }
    return { on: false, timed: true, left: 0, until: s.chillUntil, expired: true, picked: null };
  }

  function startChill(store, minutes, now) {
    if (!store || !(minutes === 0 || CHILL_LENGTHS.includes(minutes))) return false;
    const until = minutes === 0 ? 0 : clockNow(now) + minutes * 60000;
    return write(store, { chill: true, chillUntil: until, chillMin: minutes });
  }

  function stopChill(store) {
    return store ? write(store, { chill: false, chillUntil: 0 }) : false;
  }

  // After a Playtime: push the end out by the pause, only when nobody picked a new length meanwhile.
  function extendChill(store, was, gap) {
    const num = (v) => typeof v === 'number' && Number.isFinite(v);
    if (!store || !num(was) || !num(gap) || was <= 0 || gap <= 0) return false;
    const s = read(store);
    if (!s.chill || s.chillUntil !== was) return false;
    return write(store, { chillUntil: was + Math.min(gap, CHILL_MAX_PAUSE) });
  }

  function wordOf(list, value) {
    const hit = Array.isArray(list) ? list.find((r) => r[0] === value || r[0] === String(value)) : null;
    return hit ? hit[1] : '';
  }

  function appsLine(n) {
    if (n === 0) return 'No apps';
    if (n === 1) return '1 app';
    return `${n} apps`;
  }

  function readHoop(store) {
    try {
      const text = store.getItem(HOOP_KEY);
      return text === null ? null : JSON.parse(text);
    } catch {
      return null;
    }
  }

  function writeHoop(store, profile) {
    try {
      store.setItem(HOOP_KEY, JSON.stringify(profile));
      return true;
    } catch {
      return false;
    }
  }

  root.WendlefoxSettings3d = Object.freeze({
    KEY, HOOP_KEY, DEFAULTS, TOGETHER, BATTERY, SCREENS, MAX_APPS, MAX_APP_NAME, CAST, CHILL_FOR,
    CHILL_MAX_LEFT, CHILL_MAX_PAUSE,
    sanitize, sanitizeApps, toStore, read, write, chillState, startChill, stopChill, extendChill,
    wordOf, appsLine, readHoop, writeHoop,
  });
})(typeof window !== 'undefined' ? window : globalThis);
