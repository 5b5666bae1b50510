// The Russian Blue: a dense blue-grey coat with a silver sheen, a fine wedge head and green eyes.
export default {
  id: 'cat-russianblue', name: 'Russian Blue', family: 'cat', earKind: 'cat',
  speed: { Walk_F_IP: 0.47, Walk_L_IP: 0.45, Walk_R_IP: 0.45, Trot_F_IP: 1.16, Crouch_F_IP: 0.38, Run_F_IP: 2.4 },
  cat: { ears: 1.12, earWidth: 1.05, head: 0.95, girth: 0.98, len: 1.02, leg: 1.04, tail: 1.02 },
  designs: [
    { id: 'blue', name: 'Blue', coat: { pattern: 'solid', base: '#8a94a2', nose: '#5a5a66', innerEar: '#a8929c', eye: ['#5cb04a', '#1e5a1a'], grain: 0.1 }, material: { sheenColor: [0.5, 0.55, 0.6] } },
    { id: 'silver', name: 'Silver blue', coat: { pattern: 'solid', base: '#a8b2be', nose: '#6a6a76', innerEar: '#b89ca6', eye: ['#5cb04a', '#1e5a1a'], grain: 0.1 }, material: { sheenColor: [0.6, 0.65, 0.7] } },
    { id: 'slate', name: 'Slate', coat: { pattern: 'solid', base: '#5e6874', nose: '#44444e', innerEar: '#8a7a84', eye: ['#7ac04a', '#2a6a1a'], grain: 0.1 }, material: { sheenColor: [0.4, 0.45, 0.5] } },
  ],
  accessories: { collar: { colour: '#c8a13a' }, bandana: { colour: '#b8322c' } },
};
