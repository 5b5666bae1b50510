// Paints pictures on a worker thread from a shared layout, one per message: a coat by name
// (Dodozir's), a coat from its description (the pack pets'), or a normal map.
import { parentPort } from 'node:worker_threads';
import { paintCoat, paintNormal, COATS } from './paint.mjs';
import { paintCoatSpec } from './coats.mjs';

parentPort.on('message', ({ bake, job, params, charts }) => {
  const px = job.kind === 'coat' ? paintCoat(bake, COATS[job.coat], params, charts)
    : job.kind === 'spec' ? paintCoatSpec(bake, job.spec, params, charts) : paintNormal(bake, job.opts);
  parentPort.postMessage(px, [px.buffer]);
});
