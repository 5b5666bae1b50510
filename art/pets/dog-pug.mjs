// The Pug: square and cobby, a big round head, a flat wrinkled muzzle in a black mask, folded
// ears and a tail curled tight over the hip.
export default {
  id: 'dog-pug', name: 'Pug', family: 'dog', earKind: 'fold',
  speed: { Walk_F_IP: 0.421, Walk_L_IP: 0.405, Walk_R_IP: 0.391, Trot_F_IP: 1.245, Crouch_F_IP: 0.322, Run_F_IP: 2.094 },
  build: { leg: 1.12, len: 0.85, girth: 1.16, chest: 1.05, tuck: 0.1, neck: 0.55, neckR: 1.3, limb: 1.0, paw: 0.95 },
  head: { size: 1.35, width: 1.1, stop: 1.0, dome: 1.1, eye: 1.3 },
  muzzle: { len: 0.15, width: 1.25, drop: 0.3, nose: 1.2 },
  ears: { kind: 'fold', size: 0.8, width: 1.0 },
  tail: { len: 1.1, carriage: 'curl', thick: 1.25 },
  designs: [
    { id: 'fawn', name: 'Fawn', coat: { pattern: 'solid', base: '#d8b27c', eye: ['#3a2414', '#120a06'], marks: { mask: 0.95, darkBack: 0.25 }, grain: 0.06 } },
    { id: 'black', name: 'Black', coat: { pattern: 'solid', base: '#1a1716', eye: ['#3a2414', '#120a06'], marks: {}, grain: 0.08 } },
    { id: 'apricot', name: 'Apricot', coat: { pattern: 'solid', base: '#d69a5c', eye: ['#3a2414', '#120a06'], marks: { mask: 0.95, darkBack: 0.2 }, grain: 0.06 } },
  ],
  accessories: { collar: { colour: '#2c5fb8' }, bandana: { colour: '#d84f8a', tints: { black: '#e0c43a' } } },
};
