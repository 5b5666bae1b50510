// The Bull Terrier: a long egg-shaped head with no stop, small triangular eyes set high, pricked
// ears, a strong round body and a short level tail.
export default {
  id: 'dog-bullterrier', name: 'Bull Terrier', family: 'dog', earKind: 'prick',
  speed: { Walk_F_IP: 0.48, Walk_L_IP: 0.46, Walk_R_IP: 0.46, Trot_F_IP: 1.4, Crouch_F_IP: 0.36, Run_F_IP: 2.4 },
  build: { leg: 1.24, len: 0.98, girth: 1.2, chest: 1.15, tuck: 0.4, neck: 0.95, neckR: 1.2, limb: 1.1 },
  head: { size: 1.08, width: 0.85, stop: 0.0, dome: 0.85, eye: 0.7 },
  muzzle: { len: 1.45, width: 1.0, drop: 0, depth: 1.55, taper: 0.6, arch: 0.4 },
  ears: { kind: 'prick', size: 0.85, width: 0.85 },
  tail: { len: 0.55, carriage: 'level', thick: 1.1 },
  designs: [
    { id: 'white', name: 'White', coat: { pattern: 'solid', base: '#f1ede6', nose: '#1a1616', innerEar: '#e6a8a4', innerEarAmt: 0.6, eye: ['#3a2414', '#120a06'], grain: 0.06 } },
    { id: 'eye-patch', name: 'White with an eye patch', coat: { pattern: 'patches', base: '#f1ede6', second: '#6a3a22', marks: { headPatch: false, eyePatch: 1, patchAt: 0.7 }, eye: ['#3a2414', '#120a06'], grain: 0.06 } },
    { id: 'brindle', name: 'Brindle and white', coat: { pattern: 'brindle', base: '#9a6a40', second: '#2a1c14', eye: ['#3a2414', '#120a06'], marks: { bib: 1, socks: 0.35, blaze: 1, whiteMuzzle2: 0.9 }, grain: 0.08 } },
  ],
  accessories: { collar: { colour: '#b8322c' }, bandana: { colour: '#2c2c2c', tints: { white: '#b8322c' } } },
};
