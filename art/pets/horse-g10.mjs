// The Horse: a bay, a grey and a chestnut with a blaze and white socks; its mane and tail are hair.
export default {
  id: 'horse-g10', name: 'Horse', family: 'horse',
  speed: { Walk_F_IP: 0.55, Walk_L_IP: 0.55, Walk_R_IP: 0.55, Trot_F_IP: 1.3, Crouch_F_IP: 0.45, Run_F_IP: 2.7 },
  eye: { iris: '#5a3418', deep: '#1e0e06', pupil: 0.5 },
  designs: [
    { id: 'bay', name: 'Bay', coat: { pattern: 'plain', base: '#8a4f26', second: '#1c120c', white: '#1c120c', marks: { mask: 0.35, maskColour: '#2a1a12', maskEars: 1, socks: 0.34 }, nose: '#2a1c18', innerEar: '#3a2a22', rim: '#120a08', eye: ['#5a3418', '#1e0e06'], grain: 0.1 },
      material: { roughness: 0.5, sheen: 0.45 }, hair: { base: '#1a110c', tip: '#2e2018', dark: '#0a0604' } },
    { id: 'grey', name: 'Dapple grey', coat: { pattern: 'spots', base: '#8e8c88', second: '#c9c7c2', white: '#ecebe6', marks: { spotScale: 40, spotSize: 0.38, spotSparse: 0.05, darkEars: 0 }, nose: '#3a3436', innerEar: '#5a5456', rim: '#1a1818', eye: ['#4a3018', '#1a0e06'], grain: 0.12 },
      material: { roughness: 0.55, sheen: 0.4 }, hair: { base: '#d8d6d0', tip: '#f2f0ea', dark: '#8a8884' } },
    { id: 'chestnut', name: 'Chestnut', coat: { pattern: 'plain', base: '#a8582a', second: '#7a3a1a', white: '#f3ede2', marks: { blaze: 1, socks: 0.3 }, nose: '#c89a8c', innerEar: '#4a2a1a', rim: '#1a0c06', eye: ['#5a3418', '#1e0e06'], grain: 0.1 },
      material: { roughness: 0.5, sheen: 0.45 }, hair: { base: '#9a4a20', tip: '#c8844a', dark: '#5a2a10' } },
  ],
  // pet.json: no still-pose line (its sit and lie clips are standing ones), its own slow turn on Walk1
  // (so the turning walks go at Walk1's speed)
  pageJson: { ears: { kind: 'prick' }, stillOnLine: false, turn: { rate: 0.8, step: 1, clips: { L: 'Walk1', R: 'Walk1' } } },
};
