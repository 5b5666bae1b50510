// The screen-edge kick and the plain jump onto a low top.

export function kickSolve() { return { ok: false, why: 'no-free-side' }; }
export function* runKick(K) { return yield* K.giveUp('not-measured'); }
export function* runHop(K) { return yield* K.giveUp('not-measured'); }
