// Paints one picture on a worker thread from a shared layout: a coat by name (Dodozir's), a coat
// from its description (the pack pets'), or a normal map.
import { parentPort, workerData } from 'node:worker_threads';
import { paintCoat, paintNormal, COATS } from './paint.mjs';
import { paintCoatSpec } from './coats.mjs';

const { bake, job, params, charts } = workerData;
const px = job.kind === 'coat' ? paintCoat(bake, COATS[job.coat], params, charts)
  : job.kind === 'spec' ? paintCoatSpec(bake, job.spec, params, charts) : paintNormal(bake, job.opts);
parentPort.postMessage(px, [px.buffer]);
