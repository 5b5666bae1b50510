#!/usr/bin/env node
// Generates one pet into OUT, or (run by generate.mjs) each pet it is sent, one after another, in a
// process that then has the generator's code compiled for all but the first.
//   node art/generate-pet.mjs ID --out OUT
//   node art/generate-pet.mjs --serve --out OUT     (ids come as IPC messages, answered {id, ok})
import path from 'node:path';
import { writeDodozir } from './pets/cat-dodozir.mjs';
import { writePackPet } from './quadruped/packpet.mjs';
import { writeBeast } from './beasts/beast.mjs';
import { BEASTS } from './pets/index.mjs';

const at = process.argv.indexOf('--out');
const out = at > 0 ? process.argv[at + 1] : 'build/art';
const log = (line) => console.log(`art: ${line}`);

async function make(id) {
  if (id === 'cat-dodozir') await writeDodozir(path.join(out, 'web'), { log });
  else if (BEASTS.includes(id)) await writeBeast((await import(`./pets/${id}.mjs`)).default, out, { log });
  else await writePackPet((await import(`./pets/${id}.mjs`)).default, out, { log });
}

if (process.argv[2] === '--serve') {
  process.on('message', async (id) => {
    try {
      await make(id);
      process.send({ id, ok: true });
    } catch (e) {
      console.error(`art: ${id}: ${e.stack ?? e}`);
      process.send({ id, ok: false });
    }
  });
} else {
  await make(process.argv[2]);
}
