// The Rottweiler: big boned and broad, black with rust markings, a broad head, folded ears and a
// docked tail.
export default {
  id: 'dog-rottweiler', name: 'Rottweiler', family: 'dog', earKind: 'fold',
  speed: { Walk_F_IP: 0.48, Walk_L_IP: 0.46, Walk_R_IP: 0.46, Trot_F_IP: 1.4, Crouch_F_IP: 0.36, Run_F_IP: 2.4 },
  build: { leg: 1.26, len: 1.0, girth: 1.15, chest: 1.2, tuck: 0.3, neck: 0.9, neckR: 1.25, limb: 1.1 },
  head: { size: 1.1, width: 1.2, stop: 1.0, dome: 1.0 },
  muzzle: { len: 0.72, width: 1.2, drop: 0.5 },
  ears: { kind: 'fold', size: 0.95, width: 1.1 },
  tail: { len: 0.6, carriage: 'docked', thick: 1.2 },
  designs: [
    { id: 'black-rust', name: 'Black and rust', coat: { pattern: 'tan', base: '#141111', second: '#8e4420', eye: ['#5a3418', '#24140a'], grain: 0.1 } },
    { id: 'black-mahogany', name: 'Black and mahogany', coat: { pattern: 'tan', base: '#151111', second: '#5e2816', eye: ['#5a3418', '#24140a'], grain: 0.1 } },
    { id: 'red', name: 'Red', coat: { pattern: 'tan', base: '#7a3a1e', second: '#b06a3a', nose: '#5a3226', eye: ['#8a5a26', '#3a2410'], grain: 0.1 } },
  ],
  accessories: { collar: { colour: '#1c1c1c', tints: { red: '#b8322c' } }, bandana: { colour: '#b8322c' } },
};
