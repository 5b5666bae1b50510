// The Lion: a tawny cat, big in the head and the shoulders, with a mane, a tufted tail and a roar.
export default {
  id: 'lion-c2', name: 'Lion', family: 'lion',
  speed: { Walk_F_IP: 0.5, Walk_L_IP: 0.47, Walk_R_IP: 0.47, Trot_F_IP: 2.4, Crouch_F_IP: 0.5, Run_F_IP: 2.4 },
  cat: { ears: 0.42, earWidth: 1.05, head: 1.18, girth: 1.12, len: 1.12, leg: 1.12, tail: 1.15, tailThick: 1 },
  eye: { iris: '#c8902a', deep: '#6a3e0c', pupil: 0.36 },
  designs: [
    { id: 'tawny', name: 'Tawny', coat: { pattern: 'plain', base: '#c4954f', second: '#9a6a32', white: '#eddcb8', marks: { belly: 0.7, whiteMuzzle2: 0.5 }, nose: '#6a3a2e', innerEar: '#3a2a1e', ear: '#4a3420', rim: '#1a120a', eye: ['#c8902a', '#6a3e0c'], grain: 0.12 },
      material: { roughness: 0.6, sheen: 0.5 },
      hair: { base: '#6a4220', tip: '#b8864a', dark: '#2a1a0c' }, tail: { base: '#c4954f', tip: '#c4954f', dark: '#9a6a32' }, tuft: { base: '#2a1a0e', tip: '#3a2616', dark: '#120a06' } },
    { id: 'dark', name: 'Black mane', coat: { pattern: 'plain', base: '#b07e42', second: '#8a5a2a', white: '#e4cfa8', marks: { belly: 0.6, whiteMuzzle2: 0.45 }, nose: '#4a2a22', innerEar: '#2a1e16', ear: '#2a1e14', rim: '#120c08', eye: ['#b87a22', '#5a300a'], grain: 0.12 },
      material: { roughness: 0.6, sheen: 0.5 },
      hair: { base: '#1e140c', tip: '#4a3018', dark: '#0a0604' }, tail: { base: '#b07e42', tip: '#b07e42', dark: '#8a5a2a' }, tuft: { base: '#140c08', tip: '#241810', dark: '#060403' } },
    { id: 'white', name: 'White', coat: { pattern: 'plain', base: '#e8e0d0', second: '#cfc4ae', white: '#f6f2ea', marks: { belly: 0.5 }, nose: '#b88a80', innerEar: '#8a7a6a', rim: '#4a3a30', eye: ['#7aa0b0', '#2a4a5a'], grain: 0.08 },
      material: { roughness: 0.62, sheen: 0.45 },
      hair: { base: '#e6dcc6', tip: '#fbf6ea', dark: '#b8aa90' }, tail: { base: '#e8e0d0', tip: '#e8e0d0', dark: '#cfc4ae' }, tuft: { base: '#c8b89a', tip: '#e0d4bc', dark: '#9a8a70' } },
  ],
  // pet.json: its own turn on Run_L and Run_R calmed toward Walk's first pose (its jaw wholly), the jaw shut but in Roar
  pageJson: {
    ears: { kind: 'prick' },
    turn: { rate: 1.1, step: 0.7, clips: { L: 'Run_L', R: 'Run_R' }, calm: { to: 'Walk', by: 0.45, bones: { bone001: 1 } } },
    mouth: { bone: 'bone001', shut: 'Walk', open: ['Roar'] },
  },
};
