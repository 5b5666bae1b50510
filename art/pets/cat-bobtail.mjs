// The Japanese Bobtail: a slim cat with a short pom of a tail, most loved in calico (mi-ke).
export default {
  id: 'cat-bobtail', name: 'Japanese Bobtail', family: 'cat', earKind: 'cat',
  speed: { Walk_F_IP: 0.47, Walk_L_IP: 0.45, Walk_R_IP: 0.45, Trot_F_IP: 1.17, Crouch_F_IP: 0.38, Run_F_IP: 2.4 },
  cat: { ears: 1.1, earWidth: 1.0, head: 0.97, girth: 0.95, len: 1.04, leg: 1.05, tail: 0.2, tailThick: 1.7 },
  designs: [
    { id: 'calico', name: 'Calico', coat: { pattern: 'calico', base: '#f2eee6', second: '#d4782e', third: '#1c1a1a', white: '#f2eee6', nose: '#d88a8a', eye: ['#d8b84a', '#8a6a14'] } },
    { id: 'black-white', name: 'Black and white', coat: { pattern: 'calico', base: '#f2eee6', second: '#1c1a1a', third: '#1c1a1a', white: '#f2eee6', nose: '#2a2224', eye: ['#d8b84a', '#8a6a14'] } },
    { id: 'red-white', name: 'Red and white', coat: { pattern: 'calico', base: '#f2eee6', second: '#d4782e', third: '#c86a26', white: '#f2eee6', nose: '#d88a8a', eye: ['#d8b84a', '#8a6a14'] } },
  ],
  accessories: { collar: { colour: '#b8322c' }, bandana: { colour: '#2c5fb8', tints: { 'red-white': '#2f8a3a' } } },
};
