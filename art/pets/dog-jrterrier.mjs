// The Jack Russell Terrier: small, white with tan or black head markings, folded ears and a short
// tail carried high.
export default {
  id: 'dog-jrterrier', name: 'Jack Russell Terrier', family: 'dog', earKind: 'fold',
  speed: { Walk_F_IP: 0.5, Walk_L_IP: 0.48, Walk_R_IP: 0.48, Trot_F_IP: 1.5, Crouch_F_IP: 0.38, Run_F_IP: 2.5 },
  build: { leg: 1.08, len: 1.02, girth: 0.98, chest: 1.0, tuck: 0.35, neck: 0.9, neckR: 1.0 },
  head: { size: 1.08, width: 1.0, stop: 0.9, dome: 0.95 },
  muzzle: { len: 0.85, width: 0.95, drop: 0 },
  ears: { kind: 'fold', size: 0.9, width: 1.0 },
  tail: { len: 0.45, carriage: 'up', thick: 1.1 },
  designs: [
    { id: 'tan-white', name: 'White and tan', coat: { pattern: 'patches', base: '#f3f0e8', second: '#b0682e', marks: { patchAt: 0.6 }, eye: ['#5a3418', '#24140a'] } },
    { id: 'tricolour', name: 'Tricolour', coat: { pattern: 'patches', base: '#f3f0e8', second: '#1e1a18', marks: { patchAt: 0.58, mask: 0 }, eye: ['#5a3418', '#24140a'] } },
    { id: 'black-white', name: 'Black and white', coat: { pattern: 'patches', base: '#f3f0e8', second: '#1a1716', marks: { patchAt: 0.64 }, eye: ['#5a3418', '#24140a'] } },
  ],
  accessories: { collar: { colour: '#2c5fb8' }, bandana: { colour: '#b8322c', tints: { 'black-white': '#c8a13a' } } },
};
