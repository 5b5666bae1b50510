#!/usr/bin/env node
// The asset embedder. Stages the web asset root (web/, the generated art, the three.js and
// meshoptimizer files the pages load), Brotli-compresses every file, computes the content-policy
// hashes of the scripts, and writes a blob with its C++ table for the program to link.
//
//   node embed.mjs --web DIR --art DIR --modules node_modules --stage OUT_ROOT --out OUT_DIR [--extra DIR=PREFIX]
//
// --extra adds a folder's files under PREFIX/ (over anything else there): the test builds' pages.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import crypto from 'node:crypto';

function args() {
  const a = process.argv.slice(2);
  const o = {};
  for (let i = 0; i < a.length; i += 2) o[a[i].replace(/^--/, '')] = a[i + 1];
  for (const k of ['web', 'stage', 'out']) if (!o[k]) throw new Error(`embed: --${k} is required`);
  return o;
}

// Files copied from npm packages into the asset root, with their bare imports made relative so
// the pages need no import map.
const VENDOR = [
  ['three/build/three.module.js', '3d/lib/three.module.js'],
  ['three/examples/jsm/loaders/GLTFLoader.js', '3d/lib/GLTFLoader.js'],
  ['three/examples/jsm/utils/BufferGeometryUtils.js', '3d/lib/BufferGeometryUtils.js'],
  ['three/examples/jsm/utils/SkeletonUtils.js', '3d/lib/SkeletonUtils.js'],
  ['meshoptimizer/meshopt_decoder.mjs', '3d/lib/meshopt_decoder.mjs'],
];

function vendorText(text) {
  return text
    .replace(/from\s+'three'/g, "from './three.module.js'")
    .replace(/from\s+'\.\.\/utils\/BufferGeometryUtils\.js'/g, "from './BufferGeometryUtils.js'");
}

function walk(dir, base = dir, out = []) {
  if (!fs.existsSync(dir)) return out;
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) walk(p, base, out);
    else if (e.isFile() && !e.name.startsWith('.')) out.push(path.relative(base, p).split(path.sep).join('/'));
  }
  return out;
}

// A variant's page (3d/kinds/<page>/) is served from the folder of every pet the page map
// (3d/kinds/pages.json: pet id -> page) gives it, and from no other; a pet folder with a page of
// its own keeps it. Every id in the map must be in the cast and every page must exist.
const KINDS = '3d/kinds/';
export function castIds(charactersJs) {
  return [...charactersJs.matchAll(/\['([a-z]+-[a-z0-9]+)',/g)].map((m) => m[1]);
}

export function kindPages(web) {
  const out = new Map();
  const mapFile = path.join(web, KINDS, 'pages.json');
  if (!fs.existsSync(mapFile)) return out;
  const map = JSON.parse(fs.readFileSync(mapFile, 'utf8'));
  const castFile = path.join(web, 'characters.js');
  const cast = new Set(fs.existsSync(castFile) ? castIds(fs.readFileSync(castFile, 'utf8')) : []);
  for (const [id, page] of Object.entries(map)) {
    if (!cast.has(id)) throw new Error(`embed: ${id} in ${KINDS}pages.json is not in the cast`);
    const dir = path.join(web, KINDS, page);
    if (!/^[a-z]+$/.test(page) || !fs.existsSync(path.join(dir, 'index.html'))) throw new Error(`embed: no page ${KINDS}${page}/index.html for ${id}`);
    for (const rel of walk(dir)) out.set(`3d/${id}/${rel}`, fs.readFileSync(path.join(dir, rel)));
  }
  return out;
}

// A folder's notes for its developers (README.md) stay in the source tree; the pages never ask for them.
export function servedFromWeb(rel) {
  return !rel.startsWith(KINDS) && !/(^|\/)README\.md$/.test(rel);
}

export function sha256Source(text) {
  return `'sha256-${crypto.createHash('sha256').update(text).digest('base64')}'`;
}

// Inline scripts of a page: every <script> without a src attribute, its text with CRLF and CR
// turned into LF, which is what the browser hashes.
export function inlineScripts(html) {
  const out = [];
  const re = /<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi;
  let m;
  while ((m = re.exec(html))) {
    if (/\bsrc\s*=/i.test(m[1])) continue;
    out.push(m[2].replace(/\r\n?/g, '\n'));
  }
  return out;
}

function cString(s) {
  return JSON.stringify(s);
}

function main() {
  const o = args();
  fs.rmSync(o.stage, { recursive: true, force: true });
  fs.mkdirSync(o.stage, { recursive: true });

  const files = new Map();  // key -> Buffer
  for (const rel of walk(o.web)) {
    if (servedFromWeb(rel)) files.set(rel, fs.readFileSync(path.join(o.web, rel)));
  }
  for (const [rel, data] of kindPages(o.web)) if (!files.has(rel)) files.set(rel, data);
  if (o.art) for (const rel of walk(o.art)) files.set(rel, fs.readFileSync(path.join(o.art, rel)));
  if (o.extra) {
    const [dir, prefix] = o.extra.split('=');
    for (const rel of walk(dir)) files.set(`${prefix}/${rel}`, fs.readFileSync(path.join(dir, rel)));
  }
  if (o.modules) {
    for (const [from, to] of VENDOR) {
      const src = path.join(o.modules, from);
      if (!fs.existsSync(src)) throw new Error(`embed: ${src} is missing (run scripts/setup)`);
      files.set(to, Buffer.from(vendorText(fs.readFileSync(src, 'utf8'))));
    }
  }

  const keys = [...files.keys()].sort();
  const allHashes = [];
  const pageHashes = [];
  const chunks = [];
  const rows = [];
  let offset = 0;
  for (const rel of keys) {
    const data = files.get(rel);
    const dest = path.join(o.stage, rel);
    fs.mkdirSync(path.dirname(dest), { recursive: true });
    fs.writeFileSync(dest, data);
    if (/\.(m?js)$/.test(rel)) allHashes.push(sha256Source(data));
    if (/\.html$/.test(rel)) {
      const hs = inlineScripts(data.toString('utf8')).map(sha256Source);
      if (hs.length) pageHashes.push([`/${rel}`, hs]);
    }
    const packed = zlib.brotliCompressSync(data, {
      params: {
        [zlib.constants.BROTLI_PARAM_QUALITY]: 9,
        [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length,
      },
    });
    rows.push({ key: `/${rel}`, offset, packed: packed.length, size: data.length });
    chunks.push(packed);
    offset += packed.length;
  }

  fs.mkdirSync(o.out, { recursive: true });
  const blob = path.join(o.out, 'blob.bin');
  const blobData = Buffer.concat(chunks);
  if (!fs.existsSync(blob) || !fs.readFileSync(blob).equals(blobData)) fs.writeFileSync(blob, blobData);

  const asm = [
    '.section .rodata',
    '.balign 16',
    '.global wf_embedded_blob',
    'wf_embedded_blob:',
    `.incbin ${cString(blob)}`,
    '.byte 0',
    '.section .note.GNU-stack,"",@progbits',
    '',
  ].join('\n');
  writeIfChanged(path.join(o.out, 'embedded_blob.S'), asm);

  const cpp = [
    '// Generated by native/tools/embed.mjs. Do not edit.',
    '#include "embedded.h"',
    'extern "C" const unsigned char wf_embedded_blob[];',
    'namespace shell::embedded {',
    'static const EmbeddedFile kFiles[] = {',
    ...rows.map((r) => `    {${cString(r.key)}, ${r.offset}u, ${r.packed}u, ${r.size}u},`),
    '};',
    'static const char* const kAllHashes[] = {',
    ...allHashes.map((h) => `    ${cString(h)},`),
    '    nullptr,',
    '};',
    ...pageHashes.map(
      ([, hs], i) => `static const char* const kPage${i}[] = {${hs.map(cString).join(', ')}, nullptr};`),
    'static const EmbeddedPage kPages[] = {',
    ...pageHashes.map(([k], i) => `    {${cString(k)}, kPage${i}},`),
    '    {nullptr, nullptr},',
    '};',
    'const EmbeddedTable& table() {',
    `    static const EmbeddedTable t{wf_embedded_blob, kFiles, ${rows.length}u, kAllHashes, kPages};`,
    '    return t;',
    '}',
    '}  // namespace shell::embedded',
    '',
  ].join('\n');
  writeIfChanged(path.join(o.out, 'embedded_assets.cpp'), cpp);
  console.log(`embed: ${rows.length} files, ${blobData.length} bytes compressed`);
}

function writeIfChanged(file, text) {
  if (fs.existsSync(file) && fs.readFileSync(file, 'utf8') === text) return;
  fs.writeFileSync(file, text);
}

if (import.meta.url === `file://${process.argv[1]}`) main();
