// Paints one picture on a worker thread: a coat by name, or a normal map, from a shared layout.
import { parentPort, workerData } from 'node:worker_threads';
import { paintCoat, paintNormal, COATS } from './paint.mjs';

const { bake, job, params, charts } = workerData;
const px = job.kind === 'coat' ? paintCoat(bake, COATS[job.coat], params, charts) : paintNormal(bake, job.opts);
parentPort.postMessage(px, [px.buffer]);
