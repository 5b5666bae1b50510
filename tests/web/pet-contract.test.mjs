// The four-legged page's object P: every module hangs its parts on it and reads the others' from it.
// The table at the top of petstate.js says, per module, what it adds and what it reads; here each
// module's code is read for its `P.name` reads and writes and held to that table, and a read of a
// name no module adds (a misspelling, a part removed) fails before a page ever runs it.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const LIB = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../web/3d/lib');
const TABLE_FILE = 'pet/petstate.js';

// Code with comments gone, string and template text blanked (a template's ${...} kept) and regular
// expression literals blanked, so only code is searched.
function codeOnly(src) {
  let out = '';
  let i = 0;
  let depth = 0;
  let prev = '';
  const opens = [];  // brace depth at each open template's ${
  const templateText = () => {
    while (i < src.length) {
      const c = src[i];
      if (c === '\\') { out += '  '; i += 2; continue; }
      if (c === '`') { out += '`'; i++; return; }
      if (c === '$' && src[i + 1] === '{') { out += '${'; i += 2; opens.push(depth); depth++; return; }
      out += c === '\n' ? '\n' : ' ';
      i++;
    }
  };
  while (i < src.length) {
    const c = src[i];
    const d = src[i + 1];
    if (c === '/' && d === '/') { while (i < src.length && src[i] !== '\n') i++; continue; }
    if (c === '/' && d === '*') {
      const end = src.indexOf('*/', i + 2) < 0 ? src.length : src.indexOf('*/', i + 2) + 2;
      out += src.slice(i, end).replace(/[^\n]/g, ' ');
      i = end;
      continue;
    }
    if (c === "'" || c === '"') {
      out += c;
      for (i++; i < src.length && src[i] !== c; i++) { if (src[i] === '\\') { out += ' '; i++; } out += ' '; }
      out += c; i++; prev = c;
      continue;
    }
    if (c === '`') { out += '`'; i++; templateText(); prev = '`'; continue; }
    if (c === '/' && (prev === '' || '(,=:[!&|?{};+-*%<>~^'.includes(prev))) {
      let inClass = false;
      out += '/';
      for (i++; i < src.length && (src[i] !== '/' || inClass); i++) {
        if (src[i] === '\\') { out += ' '; i++; } else if (src[i] === '[') inClass = true; else if (src[i] === ']') inClass = false;
        out += ' ';
      }
      out += '/'; i++; prev = '/';
      continue;
    }
    if (c === '{') depth++;
    if (c === '}') {
      depth--;
      if (opens.length && opens[opens.length - 1] === depth) { opens.pop(); out += '}'; i++; templateText(); prev = '`'; continue; }
    }
    out += c;
    i++;
    if (!/\s/.test(c)) prev = c;
  }
  return out;
}

// The keys of the object literal (or destructuring pattern) whose `{` is at `at`.
function literalKeys(code, at) {
  const parts = [];
  let level = 0;
  let start = at + 1;
  for (let i = at; i < code.length; i++) {
    const c = code[i];
    if ('{[('.includes(c)) level++;
    else if ('}])'.includes(c)) { if (--level === 0) { parts.push(code.slice(start, i)); break; } }
    else if (c === ',' && level === 1) { parts.push(code.slice(start, i)); start = i + 1; }
  }
  return parts.map((p) => p.trim()).filter(Boolean).map((p) => {
    const m = p.match(/^(?:async\s+)?\*?\s*([A-Za-z_$][\w$]*)/);
    if (!m) throw new Error(`a key that is no name: ${p.slice(0, 40)}`);
    return m[1];
  });
}

// What one module hangs on P and what it reads from it (names it adds itself left out of the reads).
export function pageUse(src) {
  const code = codeOnly(src);
  const adds = new Set();
  const reads = new Set();
  for (const m of code.matchAll(/\bObject\.assign\(\s*P\s*,\s*\{|\bconst\s+P\s*=\s*\{/g)) {
    for (const k of literalKeys(code, m.index + m[0].length - 1)) adds.add(k);
  }
  const member = /(?<![\w$.])P\s*\??\.\s*([A-Za-z_$][\w$]*)(\s*(?:\*\*|<<|>>>?|&&|\|\||\?\?|[-+*/%&|^])?=(?!=)|\s*(?:\+\+|--))?/g;
  for (const m of code.matchAll(member)) (m[2] ? adds : reads).add(m[1]);
  for (const m of code.matchAll(/\b(?:const|let|var)\s*\{/g)) {
    const at = m.index + m[0].length - 1;
    let level = 0;
    let end = at;
    for (; end < code.length; end++) if (code[end] === '{') level++; else if (code[end] === '}' && --level === 0) break;
    if (/^\s*=\s*P(?![\w$.?])/.test(code.slice(end + 1))) for (const k of literalKeys(code, at)) reads.add(k);
  }
  if (/(?<![\w$.])P\s*\??\.?\s*\[/.test(code)) throw new Error('P read or written by a computed name');
  if (/\.\.\.\s*P(?![\w$])/.test(code)) throw new Error('P spread');
  for (const a of adds) reads.delete(a);
  return { adds, reads };
}

// The contract table: `//   <module>` then `//     + names` (added) and `//     < names` (read) lines.
function tableOf(src) {
  const lines = src.split('\n');
  const start = lines.findIndex((l) => l.startsWith("// P's contract"));
  assert.ok(start >= 0, `no contract table in ${TABLE_FILE}`);
  const table = new Map();
  let cur = null;
  for (const l of lines.slice(start + 1)) {
    if (!l.startsWith('//')) break;
    let m = l.match(/^\/\/ {3}([a-z]+\/[\w-]+\.js)$/);
    if (m) { cur = { adds: new Set(), reads: new Set() }; table.set(m[1], cur); continue; }
    m = l.match(/^\/\/ {5}([+<]) (.+)$/);
    if (m && cur) for (const n of m[2].trim().split(/\s+/)) cur[m[1] === '+' ? 'adds' : 'reads'].add(n);
  }
  return table;
}

const sorted = (set) => [...set].sort((a, b) => a.toLowerCase().localeCompare(b.toLowerCase()) || a.localeCompare(b));

// The table's lines for the modules as their code stands, wrapped as the table is.
function tableText(uses) {
  const wrap = (mark, names) => {
    const out = [];
    let line = '';
    for (const n of names) {
      if (line && `//     ${mark} ${line} ${n}`.length > 104) { out.push(`//     ${mark} ${line}`); line = n; } else line = line ? `${line} ${n}` : n;
    }
    if (line) out.push(`//     ${mark} ${line}`);
    return out;
  };
  return [...uses].flatMap(([f, u]) => [`//   ${f}`, ...wrap('+', sorted(u.adds)), ...wrap('<', sorted(u.reads))]).join('\n');
}

// Reads of names that no module adds, as `module: name`.
function unaddedReads(uses) {
  const added = new Set([...uses.values()].flatMap((u) => [...u.adds]));
  return [...uses].flatMap(([f, u]) => sorted(u.reads).filter((n) => !added.has(n)).map((n) => `${f}: ${n}`));
}

const read = (f) => fs.readFileSync(path.join(LIB, f), 'utf8');
const table = tableOf(read(TABLE_FILE));
const usesOf = (srcOf = read) => new Map([...table.keys()].map((f) => [f, pageUse(srcOf(f))]));

test('a module\'s reads and writes of P are found in code and nowhere else', () => {
  const src = `
    export function installX(P) {
      const { S, V: variant, tasks = null } = P;
      const { q } = other;
      P.log(\`at \${P.clock.toFixed(1)} '\${P.pet?.id}'\`);  // P.notInComment()
      const s = 'P.notInString' + "P.norThis" + /P\\.norInRegex'/.source;
      P.count += 1; P.n++; P.once ??= 1; if (P.same === 2 || P.ready == 1) P.layers = [];
      /* P.notInBlock */ notP.other(); x.P.notMine();
      Object.assign(P, { run, async loadOne(a, b) { return a; }, face: () => S.face, *steps() {} });
    }`;
  const { adds, reads } = pageUse(src);
  assert.deepEqual(sorted(adds), ['count', 'face', 'layers', 'loadOne', 'n', 'once', 'run', 'steps']);
  assert.deepEqual(sorted(reads), ['clock', 'log', 'pet', 'ready', 'S', 'same', 'tasks', 'V']);
  assert.deepEqual(sorted(pageUse('const P = { V, post };\nP.log = (t) => post(t);').adds), ['log', 'post', 'V']);
});

test('the contract table at the top of petstate.js is what each module adds to P and reads from it', () => {
  assert.ok(table.size >= 15, 'the table lists the page\'s modules');
  const uses = usesOf();
  const want = tableText(uses);
  assert.equal(tableText(table), want, `the table in ${TABLE_FILE} no longer says what the code does; as the code stands it reads:\n${want}\n`);
});

test('every name a module reads from P is one a module adds', () => {
  assert.deepEqual(unaddedReads(usesOf()), []);
  // a misspelt read planted in one module, and a part one module stops adding, are both caught
  const planted = (f) => (f === 'pet/petwords.js' ? `${read(f)}\nexport const planted = (P) => P.lgo('x');\n` : read(f));
  assert.deepEqual(unaddedReads(usesOf(planted)), ['pet/petwords.js: lgo']);
  const dropped = (f) => (f === 'pet/pettasks.js' ? read(f).replace(/\bcrouchIn, /, '') : read(f));
  assert.deepEqual(unaddedReads(usesOf(dropped)), ['pet/petlife.js: crouchIn', 'pet/pounce.js: crouchIn']);
});

// Every module that takes the page object (a parameter named P) is in the table; the flock pages
// have no page object of their own and use the name for their own points.
test('every module of the library that takes P is in the contract table', () => {
  const all = (dir, sub = '') => fs.readdirSync(path.join(dir, sub), { withFileTypes: true }).flatMap((e) => {
    const rel = sub ? `${sub}/${e.name}` : e.name;
    return e.isDirectory() ? all(dir, rel) : rel.endsWith('.js') ? [rel] : [];
  });
  const takesP = /function\s*\*?\s*[\w$]*\s*\(\s*P\b|\(\s*P\s*(?:,[^()]*)?\)\s*=>|(?<![\w$.])P\s*=>|\bconst\s+P\s*=\s*(?:await\s+)?makePage\b/;
  const missing = all(LIB).filter((f) => !f.startsWith('flocks/') && takesP.test(codeOnly(read(f))) && !table.has(f));
  assert.deepEqual(missing, []);
});
