// The light rigs: the shared module every pet folder carries.
export { makePetLights, filmCurve } from '../lib/looks/petlights.js';
