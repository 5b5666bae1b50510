// The bar page's tests' common part: the page in headless Chromium with a fake native side. A test
// file importing this module gets the browser and the server for its tests; the tests are spread
// over several files to run side by side.
import { before, after } from 'node:test';
import { barServer, launch, invokes } from './bar.mjs';

export let server;
export let browser;
before(async () => { server = await barServer(); browser = await launch(); });
after(async () => { await browser.close(); await server.close(); });

export const label = (page, name) => page.locator(`#bar-content [aria-label="${name}"]`).first();
export const lastPlace = async (page) => (await invokes(page, 'team_place')).at(-1)?.args;
