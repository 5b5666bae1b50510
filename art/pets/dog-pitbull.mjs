// The Pit Bull: muscular and medium sized, a broad wedge head with strong cheeks, rose ears and a
// thin tail carried level.
export default {
  id: 'dog-pitbull', name: 'Pit Bull', family: 'dog', earKind: 'fold',
  speed: { Walk_F_IP: 0.48, Walk_L_IP: 0.46, Walk_R_IP: 0.46, Trot_F_IP: 1.42, Crouch_F_IP: 0.36, Run_F_IP: 2.42 },
  build: { leg: 1.28, len: 0.95, girth: 1.2, chest: 1.15, tuck: 0.55, neck: 0.85, neckR: 1.3, limb: 1.12 },
  head: { size: 1.12, width: 1.18, stop: 0.9, dome: 0.95, cheek: 1.2 },
  muzzle: { len: 0.85, width: 1.4, drop: 0.2, depth: 0.85, taper: 0.92 },
  ears: { kind: 'rose', size: 0.8, width: 1.0 },
  tail: { len: 0.75, carriage: 'level', thick: 1.0 },
  designs: [
    { id: 'blue', name: 'Blue', coat: { pattern: 'solid', base: '#5e6268', nose: '#3c3c42', eye: ['#9a8a4a', '#4a3a1c'], marks: { bib: 0.9 }, grain: 0.1 } },
    { id: 'brindle', name: 'Brindle', coat: { pattern: 'brindle', base: '#a87444', second: '#2a1c14', eye: ['#7a4a22', '#3a200c'], marks: { bib: 0.9, socks: 0.2 }, grain: 0.1 } },
    { id: 'red-nose', name: 'Red nose', coat: { pattern: 'solid', base: '#a45a30', nose: '#8a4a3a', eye: ['#9a6a2a', '#4a2a10'], marks: { bib: 0.8, blaze: 0.7 }, grain: 0.1 } },
  ],
  accessories: { collar: { colour: '#c8a13a', tints: { brindle: '#2c5fb8' } }, bandana: { colour: '#b8322c' } },
};
