// Moves the two keys an earlier build wrote to their present names, once, before any setting is read.
(function (root) {
  'use strict';

  const MOVES = Object.freeze([
    Object.freeze(['quillmoor.settings', 'wendlefox.settings']),
    Object.freeze(['quillmoor.teamDock', 'wendlefox.teamDock']),
  ]);

  function parses(text) {
    try { JSON.parse(text); return true; } catch { return false; }
  }

  function moveOldKeys(storage) {
    const done = [];
    if (!storage) return done;
    for (const [oldKey, newKey] of MOVES) {
      try {
        const old = storage.getItem(oldKey);
        if (old === null) continue;
        let outcome;
        if (storage.getItem(newKey) !== null) outcome = 'dropped';
        else if (parses(old)) { storage.setItem(newKey, old); outcome = 'moved'; }
        else outcome = 'malformed';
        storage.removeItem(oldKey);
        done.push([oldKey, outcome]);
      } catch {
        // A store that refuses one pair leaves it for the next start.
      }
    }
    return done;
  }

  root.WendlefoxStorageMove = Object.freeze({ MOVES, moveOldKeys });

  if (root.document) {
    let store = null;
    try { store = root.localStorage; } catch { store = null; }
    moveOldKeys(store);
  }
})(typeof window !== 'undefined' ? window : globalThis);
