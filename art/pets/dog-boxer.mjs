// The Boxer: square and muscular, a short blunt muzzle with heavy flews in a black mask, folded
// ears, white chest and socks, a short tail.
export default {
  id: 'dog-boxer', name: 'Boxer', family: 'dog', earKind: 'fold',
  speed: { Walk_F_IP: 0.49, Walk_L_IP: 0.47, Walk_R_IP: 0.47, Trot_F_IP: 1.44, Crouch_F_IP: 0.37, Run_F_IP: 2.45 },
  build: { leg: 1.24, len: 0.95, girth: 1.08, chest: 1.2, tuck: 0.65, neck: 1.05, neckR: 1.1, limb: 1.02 },
  head: { size: 1.05, width: 1.05, stop: 1.0, dome: 1.05 },
  muzzle: { len: 0.42, width: 1.3, drop: 0.9, nose: 1.15 },
  ears: { kind: 'fold', size: 0.95, width: 1.0 },
  tail: { len: 0.55, carriage: 'docked', thick: 1.1 },
  designs: [
    { id: 'fawn', name: 'Fawn', coat: { pattern: 'solid', base: '#c47a3c', eye: ['#5a3418', '#24140a'], marks: { mask: 0.95, maskEars: 0.3, bib: 0.9, socks: 0.15 }, grain: 0.08 } },
    { id: 'brindle', name: 'Brindle', coat: { pattern: 'brindle', base: '#b0703a', second: '#2a1a10', eye: ['#5a3418', '#24140a'], marks: { mask: 0.95, maskEars: 0.3, bib: 0.9, socks: 0.15 }, grain: 0.08 } },
    { id: 'white', name: 'White', coat: { pattern: 'solid', base: '#f1ede6', nose: '#3a2a28', eye: ['#5a3418', '#24140a'], marks: {}, grain: 0.06 } },
  ],
  accessories: { collar: { colour: '#1c1c1c', tints: { white: '#b8322c' } }, bandana: { colour: '#2c5fb8' } },
};
