// Loads a classic page script of web/ into a fresh node context (no document, so only its pure
// part runs) and returns that context's globals.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../..');

export function load(files, globals = {}) {
  const ctx = vm.createContext({ ...globals });
  for (const f of [].concat(files)) {
    vm.runInContext(fs.readFileSync(path.join(repo, 'web', f), 'utf8'), ctx, { filename: f });
  }
  return ctx;
}

// A local-storage stand-in; `fail` makes every call throw, `full` makes writes throw.
export function memoryStore(init = {}, { fail = false, full = false } = {}) {
  const m = new Map(Object.entries(init));
  const check = () => { if (fail) throw new Error('refused'); };
  return {
    map: m,
    getItem(k) { check(); return m.has(k) ? m.get(k) : null; },
    setItem(k, v) { check(); if (full) throw new Error('full'); m.set(k, String(v)); },
    removeItem(k) { check(); m.delete(k); },
  };
}

// Values made in another vm context fail deepStrictEqual's prototype check; compare plain copies.
export const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));
