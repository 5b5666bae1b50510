// The Beagle: a compact hound, long hanging ears, a tail carried high with a white tip.
export default {
  id: 'dog-beagle', name: 'Beagle', family: 'dog', earKind: 'hang',
  speed: { Walk_F_IP: 0.492, Walk_L_IP: 0.475, Walk_R_IP: 0.456, Trot_F_IP: 1.469, Crouch_F_IP: 0.374, Run_F_IP: 2.459 },
  build: { leg: 1.14, len: 1.0, girth: 1.05, chest: 1.0, tuck: 0.25, neck: 0.9, neckR: 1.05 },
  head: { size: 1.05, width: 1.0, stop: 0.9, dome: 1.05 },
  muzzle: { len: 0.95, width: 1.05, drop: 0.4 },
  ears: { kind: 'hang', size: 1.25, width: 1.15 },
  tail: { len: 0.9, carriage: 'up', thick: 1.0 },
  designs: [
    { id: 'tricolour', name: 'Tricolour', coat: { pattern: 'tricolour', base: '#1c1816', second: '#b36a2e', white: '#f3efe6', eye: ['#6a3d1c', '#2c170a'] } },
    { id: 'lemon', name: 'Lemon and white', coat: { pattern: 'tricolour', base: '#d9b477', second: '#e6c58e', white: '#f4f1ea', eye: ['#7a4a22', '#3a200c'] } },
    { id: 'red', name: 'Red and white', coat: { pattern: 'tricolour', base: '#9c4f22', second: '#b8632c', white: '#f3efe6', eye: ['#6a3d1c', '#2c170a'] } },
  ],
  accessories: { collar: { colour: '#2f8a3a', tints: { lemon: '#b8322c' } }, bandana: { colour: '#c23b2e', tints: { red: '#2c5fb8' } } },
};
