// Paints every picture of a pet at once, one worker thread each (the painters are pure functions
// of the layout, so the result does not depend on the order they finish in). The threads stay for
// the next pet a process makes, which then finds the painters already compiled.
import { Worker } from 'node:worker_threads';

const idle = [];

function painter() {
  const w = idle.pop() ?? new Worker(new URL('./paint-worker.mjs', import.meta.url));
  w.ref();
  return w;
}

export function paintAll(bake, jobs, params, charts) {
  return Promise.all(jobs.map((job) => new Promise((resolve, reject) => {
    const w = painter();
    const done = () => { w.off('message', ok); w.off('error', fail); };
    const ok = (px) => { done(); w.unref(); idle.push(w); resolve(px); };
    const fail = (e) => { done(); reject(e); };
    w.once('message', ok);
    w.once('error', fail);
    w.postMessage({ bake, job, params, charts });
  })));
}
