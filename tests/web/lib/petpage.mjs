// Dodozir's page tests' common part: her page in headless Chromium inside a fake stage, under the
// stage windows' content policy. A test file importing this module gets the browser and the server
// for its tests; the tests are spread over several files to run side by side.
import test from 'node:test';
import { petSuite, startedPet } from './petstage.mjs';

export const suite = petSuite(test);
export const started = (opts) => startedPet(suite.browser, suite.server, opts);
export const { shots } = suite;
export const lastRect = async (pet) => (await pet.posts('rect')).at(-1).v;
export const frameErrors = async (pet) => (await pet.logs()).filter((l) => /error in a frame/.test(l));
export const pins = async (pet) => (await pet.frameReady()).evaluate(() => ({ ...window.__pet.layers.pinStats }));
