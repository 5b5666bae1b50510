// The Toy Terrier: tiny and fine boned on long legs, a small round head with big pricked ears and
// large eyes, a thin tail.
export default {
  id: 'dog-toyterrier', name: 'Toy Terrier', family: 'dog', earKind: 'prick',
  speed: { Walk_F_IP: 0.5, Walk_L_IP: 0.48, Walk_R_IP: 0.48, Trot_F_IP: 1.5, Crouch_F_IP: 0.38, Run_F_IP: 2.5 },
  build: { leg: 1.19, len: 0.88, girth: 0.82, chest: 0.95, tuck: 0.8, neck: 1.0, neckR: 0.8, limb: 0.75, paw: 0.8 },
  head: { size: 1.1, width: 1.0, stop: 1.0, dome: 1.2, eye: 1.35 },
  muzzle: { len: 0.75, width: 0.8, drop: 0, nose: 0.85 },
  ears: { kind: 'bat', size: 1.45, width: 1.05 },
  tail: { len: 0.85, carriage: 'up', thick: 0.75 },
  designs: [
    { id: 'black-tan', name: 'Black and tan', coat: { pattern: 'tan', base: '#18141a', second: '#b8743a', eye: ['#4a2a14', '#1a0e06'], grain: 0.08 } },
    { id: 'red', name: 'Red', coat: { pattern: 'solid', base: '#b8642e', nose: '#3a2a26', eye: ['#4a2a14', '#1a0e06'], grain: 0.08 } },
    { id: 'chocolate', name: 'Chocolate and tan', coat: { pattern: 'tan', base: '#4a2a1c', second: '#b8844a', nose: '#5a3a2e', eye: ['#7a5a2a', '#3a2a10'], grain: 0.08 } },
  ],
  accessories: { collar: { colour: '#d84f8a', tints: { red: '#2c5fb8' } }, bandana: { colour: '#e0c43a' } },
};
