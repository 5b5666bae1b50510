// The horse's and the lion's page tests' common part: their built-in pages in headless Chromium,
// their packs served as the pack store serves them. A test file importing this module gets the
// browser for its tests; the tests are spread over two files to run side by side.
import test from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
import { openPet, launch, SCREEN, fixtureOverrides } from './petstage.mjs';
import { startServer, buildDir, assetRoot } from './pages.mjs';

export const packs = path.join(buildDir, 'art', 'packs');
const staged = (id) => fs.existsSync(path.join(packs, id, 'designs.json')) && fs.existsSync(path.join(assetRoot, '3d', id, 'index.html'));
export const skip = staged('horse-g10') && staged('lion-c2') ? false : 'no generated packs or staged pages (run scripts/build)';
let browser;

test.before(async () => { if (!skip) browser = await launch(); });
test.after(async () => { await browser?.close(); });

export async function open(id, overrides = {}) {
  const server = await startServer({ packs, overrides: { ...fixtureOverrides(), ...overrides } });
  const pet = await openPet(browser, server, { pet: id });
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started:/, 120000);
  return { pet, close: async () => { await pet.close(); await server.close(); } };
}
