// The Sphynx: hairless, wrinkled skin, very large wide ears, a lean body with a round belly and a
// whip of a tail.
export default {
  id: 'cat-sphynx', name: 'Sphynx', family: 'cat', earKind: 'cat',
  speed: { Walk_F_IP: 0.46, Walk_L_IP: 0.44, Walk_R_IP: 0.44, Trot_F_IP: 1.12, Crouch_F_IP: 0.37, Run_F_IP: 2.3 },
  cat: { ears: 1.4, earWidth: 1.3, head: 0.95, girth: 0.95, len: 1.02, leg: 1.05, tail: 1.05, tailThick: 0.75 },
  normal: { strength: 0.15 }, normalScale: 0.4,
  designs: [
    { id: 'pink', name: 'Pink', coat: { pattern: 'skin', base: '#e3b0a0', fold: '#b07a72', nose: '#c98a86', eye: ['#a8c85a', '#4a6a20'], grain: 0.05 }, material: { roughness: 0.5, sheen: 0.1 } },
    { id: 'grey', name: 'Grey', coat: { pattern: 'skin', base: '#a89c9c', fold: '#7a6a6c', nose: '#b08080', eye: ['#7ab0d8', '#2a5a8a'], grain: 0.05 }, material: { roughness: 0.5, sheen: 0.1 } },
    { id: 'patched', name: 'Patched', coat: { pattern: 'skin', base: '#e6b8a8', second: '#6a5a5c', fold: '#a8786c', nose: '#c98a86', eye: ['#d8b84a', '#8a6a14'], grain: 0.05 }, material: { roughness: 0.5, sheen: 0.1 } },
  ],
  accessories: { collar: { colour: '#2c5fb8' }, bandana: { colour: '#d84f8a', tints: { grey: '#e0c43a' } } },
};
