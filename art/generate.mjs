#!/usr/bin/env node
// The art generator: writes every model, picture and sound the program ships, deterministically,
// into OUT/web (laid out as the web asset root), and the packs' files into OUT/packs/<pet id>/ (laid
// out as the pack store serves them).
import fs from 'node:fs';
import path from 'node:path';
import { generateTray } from './tray.mjs';
import { writeFaces } from './faces.mjs';
import { writeDodozir } from './pets/cat-dodozir.mjs';
import { writeBirdPacks } from './birds/write.mjs';
import { writeBatPack } from './bats/write.mjs';

const at = process.argv.indexOf('--out');
const out = at > 0 ? process.argv[at + 1] : 'build/art';
const web = path.join(out, 'web');
fs.mkdirSync(web, { recursive: true });
generateTray(web);

const log = (line) => console.log(`art: ${line}`);
await writeDodozir(web, { log });
await writeBirdPacks(path.join(out, 'packs'), { log });
await writeBatPack(path.join(out, 'packs'), { log });

// Last: silhouettes for every bar face no model rendered above.
writeFaces(web);
