// The art checks of the twelve generated dogs (tests/web/lib/castart.mjs).
import test from 'node:test';
import { castArtTests } from './lib/castart.mjs';

castArtTests(test, 'dog');
