// The French Bulldog: small and heavy, a big square head, a short pushed-in muzzle, large upright
// bat ears and a stub of a tail.
export default {
  id: 'dog-frenchie', name: 'French Bulldog', family: 'dog', earKind: 'prick',
  speed: { Walk_F_IP: 0.42, Walk_L_IP: 0.4, Walk_R_IP: 0.39, Trot_F_IP: 1.15, Crouch_F_IP: 0.32, Run_F_IP: 1.85 },
  build: { leg: 1.09, len: 0.88, girth: 1.22, chest: 1.15, tuck: 0.35, neck: 0.6, neckR: 1.3, limb: 1.1 },
  head: { size: 1.3, width: 1.15, stop: 1.0, dome: 1.0, eye: 1.2 },
  muzzle: { len: 0.22, width: 1.25, drop: 0.35, nose: 1.15 },
  ears: { kind: 'bat', size: 1.2, width: 1.25 },
  tail: { len: 0.45, carriage: 'docked', thick: 1.1 },
  designs: [
    { id: 'fawn', name: 'Fawn', coat: { pattern: 'solid', base: '#cf9c64', eye: ['#3a2414', '#120a06'], marks: { mask: 0.9, maskEars: 0 }, grain: 0.07 } },
    { id: 'brindle', name: 'Brindle', coat: { pattern: 'brindle', base: '#6a4a30', second: '#1a1410', eye: ['#3a2414', '#120a06'], marks: { bib: 0.7 }, grain: 0.07 } },
    { id: 'cream', name: 'Cream', coat: { pattern: 'solid', base: '#ead8b8', nose: '#2a2020', eye: ['#3a2414', '#120a06'], grain: 0.06 } },
    { id: 'pied', name: 'Pied', coat: { pattern: 'patches', base: '#f1ede6', second: '#1e1a18', marks: { patchAt: 0.6, eyePatch: 1, headPatch: false }, eye: ['#3a2414', '#120a06'], grain: 0.06 } },
  ],
  accessories: { collar: { colour: '#2c5fb8' }, bandana: { colour: '#d84f8a', tints: { brindle: '#e0c43a' } } },
};
