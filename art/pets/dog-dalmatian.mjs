// The Dalmatian: an athletic white dog with round black spots, hanging ears and a long tail.
export default {
  id: 'dog-dalmatian', name: 'Dalmatian', family: 'dog', earKind: 'hang',
  speed: { Walk_F_IP: 0.5, Walk_L_IP: 0.48, Walk_R_IP: 0.48, Trot_F_IP: 1.48, Crouch_F_IP: 0.38, Run_F_IP: 2.52 },
  build: { leg: 1.15, len: 1.0, girth: 0.95, chest: 1.1, tuck: 0.55, neck: 1.1, neckR: 0.95 },
  head: { size: 0.95, width: 0.92, stop: 0.8, dome: 0.95 },
  muzzle: { len: 1.15, width: 0.95, drop: 0.2 },
  ears: { kind: 'hang', size: 0.95, width: 1.0 },
  tail: { len: 1.1, carriage: 'level', thick: 0.9 },
  designs: [
    { id: 'black-spots', name: 'Black spots', coat: { pattern: 'spots', base: '#f2f0ea', second: '#161414', eye: ['#5a3418', '#24140a'] } },
    { id: 'liver-spots', name: 'Liver spots', coat: { pattern: 'spots', base: '#f2efe8', second: '#6a3a22', nose: '#6a3a2a', eye: ['#9a6a2a', '#4a2a10'] } },
    { id: 'lemon-spots', name: 'Lemon spots', coat: { pattern: 'spots', base: '#f4f1ea', second: '#d8a95a', nose: '#8a5a3a', eye: ['#9a6a2a', '#4a2a10'] } },
  ],
  accessories: { collar: { colour: '#b8322c' }, bandana: { colour: '#2c5fb8' } },
};
