#!/usr/bin/env node
// The art generator: writes every model, picture and sound the program ships, deterministically,
// into OUT/web (laid out as the web asset root), and the packs' files into OUT/packs/<pet id>/ (laid
// out as the pack store serves them). Each four-legged pet is made by a process of its own, several
// at once; a pet whose sources did not change since its last run into OUT is left as it is.
//
//   node art/generate.mjs [--out DIR] [--only ID,ID...] [--fresh]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import crypto from 'node:crypto';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { generateTray } from './tray.mjs';
import { writeFaces } from './faces.mjs';
import { writeBirdPacks } from './birds/write.mjs';
import { writeBatPack } from './bats/write.mjs';
import { writeButterflyPacks } from './bfly/write.mjs';
import { PACK_PETS, BEASTS } from './pets/index.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const arg = (name) => { const at = process.argv.indexOf(name); return at > 0 ? process.argv[at + 1] : null; };
const out = arg('--out') ?? 'build/art';
const only = arg('--only')?.split(',') ?? null;
const fresh = process.argv.includes('--fresh');
const web = path.join(out, 'web');
const start = Date.now();
fs.mkdirSync(web, { recursive: true });
generateTray(web);

// What a pet's files depend on: the shared generator code and the pet's own parameter files.
const list = (dir) => fs.readdirSync(path.join(here, dir)).filter((f) => f.endsWith('.mjs')).map((f) => path.join(dir, f)).sort();
// (and the lock file: the picture encoders' versions)
const shared = [...list('quadruped'), ...list('lib'), 'generate-pet.mjs', 'pets/cat-dodozir-pictures.mjs', '../package-lock.json'];
// (the horse and the lion: their own generator files, and the page's rename table they are written by)
const beastFiles = [...list('beasts'), '../web/3d/lib/beasts/bigbeasts.js'];
const ownFiles = (id) => [...list('pets').filter((f) => path.basename(f).startsWith(`${id}.`) || path.basename(f).startsWith(`${id}-`)),
  ...(BEASTS.includes(id) ? beastFiles : [])];
const keyOf = (id) => {
  const h = crypto.createHash('sha256');
  for (const f of [...shared, ...ownFiles(id)]) h.update(f).update(fs.readFileSync(path.join(here, f)));
  return h.digest('hex');
};
const cacheDir = path.join(out, '.cache');
fs.mkdirSync(cacheDir, { recursive: true });

const ids = ['cat-dodozir', ...PACK_PETS, ...BEASTS].filter((id) => !only || only.includes(id));
// the keys as the sources are now, before anything is made from them
const keys = new Map(ids.map((id) => [id, keyOf(id)]));
// what a made pet has left in OUT, so one whose files were since removed is made again
const made = (id) => [path.join(web, '3d', id, 'pet.json'), ...(id === 'cat-dodozir' ? [] : [path.join(out, 'packs', id, 'designs.json')])];
const todo = ids.filter((id) => {
  const file = path.join(cacheDir, id);
  return fresh || !fs.existsSync(file) || fs.readFileSync(file, 'utf8') !== keys.get(id) || !made(id).every((f) => fs.existsSync(f));
});
const t0 = Date.now();
// Each pet paints its pictures on threads of its own, so a few pets at a time fill the machine. A
// process makes one pet after another: its code is compiled once, not once a pet.
const width = Math.max(1, Math.min(todo.length, Math.ceil(os.availableParallelism() / 2)));
const madeNow = new Set();
let next = 0;
async function worker() {
  const child = spawn(process.execPath, [path.join(here, 'generate-pet.mjs'), '--serve', '--out', out], { stdio: ['inherit', 'inherit', 'inherit', 'ipc'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const answer = () => Promise.race([new Promise((resolve) => child.once('message', ({ ok }) => resolve(ok))), exited.then(() => false)]);
  while (next < todo.length) {
    const id = todo[next++];
    fs.rmSync(path.join(cacheDir, id), { force: true });
    child.send(id);
    if (await answer()) { fs.writeFileSync(path.join(cacheDir, id), keys.get(id)); madeNow.add(id); }
    if (!child.connected) break;
  }
  if (child.connected) child.disconnect();
  await exited;
}
await Promise.all(Array.from({ length: width }, worker));
// (a pet whose process died is failed, and so is one left when every process had died)
const failed = todo.filter((id) => !madeNow.has(id));
console.log(`art: ${todo.length} of ${ids.length} pets made in ${((Date.now() - t0) / 1000).toFixed(1)} s (${width} at a time)`);
if (failed.length) { console.error(`art: failed: ${failed.join(', ')}`); process.exit(1); }

if (!only) {
  const log = (line) => console.log(`art: ${line}`);
  await writeBirdPacks(path.join(out, 'packs'), { log });
  await writeBatPack(path.join(out, 'packs'), { log });
  await writeButterflyPacks(path.join(out, 'packs'), { log });
}

// Last: silhouettes for every bar face no model rendered above.
writeFaces(web);

// CPU seconds of this process and of every pet process and encoder it waited for (the kernel counts
// them in 1/100 s), which a shared machine's load does not stretch the way it stretches wall time.
const self = fs.readFileSync('/proc/self/stat', 'utf8');
const stat = self.slice(self.lastIndexOf(')') + 2).split(' ');
const cpu = [11, 12, 13, 14].reduce((a, i) => a + Number(stat[i]), 0) / 100;
console.log(`art: all made in ${((Date.now() - start) / 1000).toFixed(1)} s, ${cpu.toFixed(1)} s CPU`);
