#!/usr/bin/env node
// Generates one pet into OUT (run by generate.mjs, one process per pet).
//   node art/generate-pet.mjs ID --out OUT
import path from 'node:path';
import { writeDodozir } from './pets/cat-dodozir.mjs';
import { writePackPet } from './quadruped/packpet.mjs';
import { writeBeast } from './beasts/beast.mjs';
import { BEASTS } from './pets/index.mjs';

const id = process.argv[2];
const at = process.argv.indexOf('--out');
const out = at > 0 ? process.argv[at + 1] : 'build/art';
const log = (line) => console.log(`art: ${line}`);
if (id === 'cat-dodozir') await writeDodozir(path.join(out, 'web'), { log });
else if (BEASTS.includes(id)) await writeBeast((await import(`./pets/${id}.mjs`)).default, out, { log });
else await writePackPet((await import(`./pets/${id}.mjs`)).default, out, { log });
