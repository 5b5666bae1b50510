#!/usr/bin/env node
// The art generator: writes every model, picture and sound the program ships, deterministically,
// into OUT/web (laid out as the web asset root).
import fs from 'node:fs';
import path from 'node:path';
import { generateTray } from './tray.mjs';
import { writeFaces } from './faces.mjs';

const at = process.argv.indexOf('--out');
const out = at > 0 ? process.argv[at + 1] : 'build/art';
fs.mkdirSync(path.join(out, 'web'), { recursive: true });
generateTray(path.join(out, 'web'));

// Last: silhouettes for every bar face no model rendered above.
writeFaces(path.join(out, 'web'));
