// The Donskoy: hairless with heavy skin folds, large ears set upright, a sturdy body.
export default {
  id: 'cat-donskoy', name: 'Donskoy', family: 'cat', earKind: 'cat',
  speed: { Walk_F_IP: 0.45, Walk_L_IP: 0.43, Walk_R_IP: 0.43, Trot_F_IP: 1.1, Crouch_F_IP: 0.36, Run_F_IP: 2.25 },
  cat: { ears: 1.3, earWidth: 1.15, head: 1.0, girth: 1.05, len: 1.0, leg: 1.0, tail: 0.95, tailThick: 0.85 },
  plantHind: ['CrouchIdle_loop_1', 'CrouchIdle_loop_2'],
  normal: { strength: 0.2 }, normalScale: 0.45,
  designs: [
    { id: 'grey', name: 'Grey', coat: { pattern: 'skin', base: '#9c8e8a', fold: '#6a5c5a', nose: '#a87c7a', eye: ['#9cc04a', '#3a6a1a'], marks: { folds: 1.4 }, grain: 0.05 }, material: { roughness: 0.52, sheen: 0.1 } },
    { id: 'pink', name: 'Pink', coat: { pattern: 'skin', base: '#dcaa98', fold: '#a67264', nose: '#c98a86', eye: ['#7ab0d8', '#2a5a8a'], marks: { folds: 1.4 }, grain: 0.05 }, material: { roughness: 0.52, sheen: 0.1 } },
    { id: 'spotted', name: 'Cream and black', coat: { pattern: 'skin', base: '#e4cdb4', second: '#3a3234', fold: '#a88a76', nose: '#b08a80', eye: ['#d8b84a', '#8a6a14'], marks: { folds: 1.4 }, grain: 0.05 }, material: { roughness: 0.52, sheen: 0.1 } },
  ],
  accessories: { collar: { colour: '#b8322c' }, bandana: { colour: '#2f8a3a' } },
};
