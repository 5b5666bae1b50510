// The main settings (the pets' size), shared by the bar and the stage through local storage.
(function (root) {
  'use strict';

  const KEY = 'wendlefox.settings';
  const SIZES = Object.freeze({ s: 0.75, m: 1, l: 1.25 });
  const DEFAULTS = Object.freeze({ size: 'l' });

  const isPlain = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const has = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

  function sanitizeSettings(stored) {
    const ok = isPlain(stored) && typeof stored.size === 'string' && has(SIZES, stored.size);
    return { size: ok ? stored.size : DEFAULTS.size };
  }

  // Fields this build does not know are written back as stored; a field the user picked is
  // written even when it equals what the bar showed.
  function settingsToStore(prev, shown, next, chosen = []) {
    const out = {};
    if (isPlain(prev)) for (const k of Object.keys(prev)) if (k !== '__proto__') out[k] = prev[k];
    const seen = isPlain(shown) ? shown : {};
    const picked = Array.isArray(chosen) ? chosen : [];
    if (isPlain(next)) {
      for (const k of Object.keys(next)) {
        if (k === '__proto__') continue;
        const differs = JSON.stringify(next[k]) !== JSON.stringify(has(seen, k) ? seen[k] : undefined);
        if (differs || !isPlain(prev) || !has(prev, k) || picked.includes(k)) out[k] = next[k];
      }
    }
    return out;
  }

  root.WendlefoxSettings = Object.freeze({ KEY, SIZES, DEFAULTS, sanitizeSettings, settingsToStore });
})(typeof window !== 'undefined' ? window : globalThis);
