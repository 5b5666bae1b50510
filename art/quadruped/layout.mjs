// The coat picture's layout (u right, v down, as glTF reads it), in a module of its own so the paint
// workers, which need only this of the mesh, do not load three.js each.
export const LAYOUT = {
  whisker: { u0: 0.004, u1: 0.086, v0: 0.104, v1: 0.131 }, // the page finds whisker cards here
  eyes: { L: [0.12, 0.005, 0.08], R: [0.215, 0.005, 0.08] }, // [u0, v0, size] of each eye picture
  charts: { v0: 0.145 },
};
