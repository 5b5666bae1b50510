// The Labrador Retriever: strongly built with a broad head, a kind face, hanging ears and a thick
// otter tail; yellow, black or chocolate.
export default {
  id: 'dog-labrador', name: 'Labrador Retriever', family: 'dog', earKind: 'hang',
  speed: { Walk_F_IP: 0.49, Walk_L_IP: 0.47, Walk_R_IP: 0.47, Trot_F_IP: 1.45, Crouch_F_IP: 0.37, Run_F_IP: 2.45 },
  build: { leg: 1.23, len: 1.05, girth: 1.15, chest: 1.1, tuck: 0.2, neck: 1.0, neckR: 1.15, limb: 1.08 },
  head: { size: 1.08, width: 1.1, stop: 0.85, dome: 1.0 },
  muzzle: { len: 0.98, width: 1.2, drop: 0.35, depth: 1.1 },
  ears: { kind: 'hang', size: 1.1, width: 1.1 },
  tail: { len: 1.0, carriage: 'level', thick: 1.45 },
  designs: [
    { id: 'yellow', name: 'Yellow', coat: { pattern: 'solid', base: '#e0b878', nose: '#3a2a26', eye: ['#6a3d1c', '#2c170a'], marks: { darkBack: 0.15 } } },
    { id: 'black', name: 'Black', coat: { pattern: 'solid', base: '#17151a', eye: ['#6a3d1c', '#2c170a'] }, material: { roughness: 0.5, sheen: 0.5 } },
    { id: 'chocolate', name: 'Chocolate', coat: { pattern: 'solid', base: '#5a3422', nose: '#4a2e26', eye: ['#8a6a2a', '#3a2a10'] } },
  ],
  accessories: { collar: { colour: '#b8322c', tints: { chocolate: '#2f8a3a' } }, bandana: { colour: '#2c5fb8' } },
};
