// The Abyssinian: slender and lithe, large ears, a ticked warm coat with a dark tail tip.
export default {
  id: 'cat-abyssinian', name: 'Abyssinian', family: 'cat', earKind: 'cat',
  speed: { Walk_F_IP: 0.432, Walk_L_IP: 0.39, Walk_R_IP: 0.411, Trot_F_IP: 0.932, Crouch_F_IP: 0.268, Run_F_IP: 2.141 },
  cat: { ears: 1.25, earWidth: 1.15, head: 0.94, girth: 0.92, len: 1.05, leg: 1.06, tail: 1.05, tailThick: 0.85 },
  designs: [
    { id: 'ruddy', name: 'Ruddy', coat: { pattern: 'ticked', base: '#b8672e', second: '#3a2214', white: '#ecd2ac', marks: { belly: 0.4, whiteMuzzle2: 0.5 }, nose: '#b0503c', eye: ['#c8a83a', '#6a5a14'] } },
    { id: 'sorrel', name: 'Sorrel', coat: { pattern: 'ticked', base: '#cc8248', second: '#7a3a1a', white: '#f0d8b8', marks: { belly: 0.4, whiteMuzzle2: 0.5 }, nose: '#c06a5a', eye: ['#a8b84a', '#4a6a1a'] } },
    { id: 'blue', name: 'Blue', coat: { pattern: 'ticked', base: '#9a96a0', second: '#4c4a58', white: '#e4dcd4', marks: { belly: 0.4, whiteMuzzle2: 0.5 }, nose: '#9a6a70', eye: ['#c8a83a', '#6a5a14'] } },
  ],
  accessories: { collar: { colour: '#2f8a3a' }, bandana: { colour: '#c8a13a' } },
};
