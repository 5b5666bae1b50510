// The art checks of the seven generated pack cats (tests/web/lib/castart.mjs).
import test from 'node:test';
import { castArtTests } from './lib/castart.mjs';

castArtTests(test, 'cat');
