// The pause rule every quadruped page applies to its seat: a menu word that moves the pet pauses
// the seat-keeping for 90 s; being sent back to the seat ends the pause early.

export const CHILL_PAUSE_S = 90;
export const NO_PAUSE = -Infinity;

export const pauseUntil = (now) => now + CHILL_PAUSE_S;
export const chillPaused = (now, until) => Number.isFinite(until) && now < until;
export const endPause = () => NO_PAUSE;
export const pauseStartLine = (pet, word) => `chill: paused for ${pet} by menu word ${word} (${CHILL_PAUSE_S} s)`;
export const pauseEndLine = (pet, why) => `chill: pause ended for ${pet} (${why})`;
// The pet a page's lines name: its own name where its variant gives one (Dodozir), else its page id.
export const pauseName = (variant) => variant.name || variant.id;
