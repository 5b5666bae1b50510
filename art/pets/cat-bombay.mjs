// The Bombay: a glossy jet-black coat, a round head and copper eyes.
export default {
  id: 'cat-bombay', name: 'Bombay', family: 'cat', earKind: 'cat',
  speed: { Walk_F_IP: 0.46, Walk_L_IP: 0.44, Walk_R_IP: 0.44, Trot_F_IP: 1.14, Crouch_F_IP: 0.37, Run_F_IP: 2.36 },
  cat: { ears: 0.92, earWidth: 1.05, head: 1.08, girth: 1.06, len: 0.98, leg: 0.98, tail: 0.95 },
  normalScale: 0.5,
  designs: [
    { id: 'copper', name: 'Copper eyes', coat: { pattern: 'solid', base: '#141214', nose: '#1a1416', innerEar: '#3a2c2e', eye: ['#d8862a', '#8a4a10'], grain: 0.25 }, material: { roughness: 0.42, sheen: 0.6 } },
    { id: 'gold', name: 'Gold eyes', coat: { pattern: 'solid', base: '#141214', nose: '#1a1416', innerEar: '#3a2c2e', eye: ['#e8c43a', '#9a7a10'], grain: 0.25 }, material: { roughness: 0.42, sheen: 0.6 } },
    { id: 'sable', name: 'Sable', coat: { pattern: 'solid', base: '#2c201a', nose: '#2a1c1a', innerEar: '#4a3430', eye: ['#d8862a', '#8a4a10'], grain: 0.22 }, material: { roughness: 0.45, sheen: 0.55 } },
  ],
  accessories: { collar: { colour: '#b8322c' }, bandana: { colour: '#e0c43a' } },
};
