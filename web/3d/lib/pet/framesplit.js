// A pet page's frames split by what she did: drawn frames and time while moving and while resting,
// for the end of her minute line. The time from one frame to the next counts for the state the
// first of them was in (what it drew stays shown until then).
export function frameSplit() {
  const zero = () => ({ moving: { drawn: 0, ms: 0 }, resting: { drawn: 0, ms: 0 } });
  let sums = zero();
  let at = null;
  let state = 'moving';
  return {
    // one frame begun at t (ms), resting or not, having drawn `drawn` pictures
    frame(t, resting, drawn) {
      if (at !== null) sums[state].ms += t - at;
      state = resting ? 'resting' : 'moving';
      sums[state].drawn += drawn;
      at = t;
    },
    // ", moving <n> drawn in <s> s, resting <n> in <s> s" since the last call
    line() {
      const { moving: m, resting: r } = sums;
      sums = zero();
      return `, moving ${m.drawn} drawn in ${(m.ms / 1000).toFixed(1)} s, resting ${r.drawn} in ${(r.ms / 1000).toFixed(1)} s`;
    },
  };
}
