// Paints every picture of a pet at once, one worker thread each (the painters are pure functions
// of the layout, so the result does not depend on the order they finish in).
import { Worker } from 'node:worker_threads';

export function paintAll(bake, jobs, params, charts) {
  const url = new URL('./paint-worker.mjs', import.meta.url);
  return Promise.all(jobs.map((job) => new Promise((resolve, reject) => {
    const w = new Worker(url, { workerData: { bake, job, params, charts } });
    w.once('message', (px) => { resolve(px); w.terminate(); });
    w.once('error', reject);
  })));
}
