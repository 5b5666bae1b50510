// The Doberman: tall and square, a deep chest, a long wedge head, cropped erect ears, a docked tail.
export default {
  id: 'dog-doberman', name: 'Doberman', family: 'dog', earKind: 'prick',
  speed: { Walk_F_IP: 0.5, Walk_L_IP: 0.48, Walk_R_IP: 0.48, Trot_F_IP: 1.45, Crouch_F_IP: 0.38, Run_F_IP: 2.5 },
  build: { leg: 1.18, len: 0.95, girth: 0.95, chest: 1.2, tuck: 0.8, neck: 1.0, neckR: 1.08, limb: 0.95 },
  head: { size: 1.1, width: 0.85, stop: 0.55, dome: 0.9 },
  muzzle: { len: 1.3, width: 0.9, drop: 0 },
  ears: { kind: 'prick', size: 1.15, width: 0.7 },
  tail: { len: 0.6, carriage: 'docked', thick: 1.0 },
  designs: [
    { id: 'black-tan', name: 'Black and rust', coat: { pattern: 'tan', base: '#151212', second: '#9a4a20', eye: ['#5a3418', '#24140a'], grain: 0.1 }, material: { roughness: 0.45, sheen: 0.5 } },
    { id: 'red-tan', name: 'Red and rust', coat: { pattern: 'tan', base: '#6e3216', second: '#b86a34', nose: '#6a3a2a', eye: ['#8a5a26', '#3a2410'], grain: 0.1 }, material: { roughness: 0.45, sheen: 0.5 } },
    { id: 'blue-tan', name: 'Blue and rust', coat: { pattern: 'tan', base: '#4c5058', second: '#a86636', nose: '#3a3a40', eye: ['#8a6a3a', '#3a2a14'], grain: 0.1 }, material: { roughness: 0.45, sheen: 0.5 } },
  ],
  accessories: { collar: { colour: '#b8322c', tints: { 'red-tan': '#1c1c1c' } }, bandana: { colour: '#c8a13a' } },
};
