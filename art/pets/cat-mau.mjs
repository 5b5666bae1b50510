// The Egyptian Mau: a spotted silver coat, banded legs and tail, an "M" on the brow and green eyes.
export default {
  id: 'cat-mau', name: 'Egyptian Mau', family: 'cat', earKind: 'cat',
  speed: { Walk_F_IP: 0.47, Walk_L_IP: 0.45, Walk_R_IP: 0.45, Trot_F_IP: 1.16, Crouch_F_IP: 0.38, Run_F_IP: 2.42 },
  cat: { ears: 1.1, earWidth: 1.05, head: 0.97, girth: 0.97, len: 1.03, leg: 1.04, tail: 1.0 },
  designs: [
    { id: 'silver', name: 'Silver', coat: { pattern: 'spotted', base: '#b8b6b0', second: '#26262a', white: '#ecebe6', marks: { belly: 0.5 }, nose: '#b06a6a', eye: ['#9cc04a', '#3a6a1a'] } },
    { id: 'bronze', name: 'Bronze', coat: { pattern: 'spotted', base: '#c0945a', second: '#3a2614', white: '#ecd8b8', marks: { belly: 0.5 }, nose: '#a85a4a', eye: ['#9cc04a', '#3a6a1a'] } },
    { id: 'smoke', name: 'Smoke', coat: { pattern: 'spotted', base: '#6a6a70', second: '#18181c', white: '#a4a4a8', marks: { belly: 0.3 }, nose: '#3a3436', eye: ['#9cc04a', '#3a6a1a'] } },
  ],
  accessories: { collar: { colour: '#c8a13a' }, bandana: { colour: '#2c5fb8' } },
};
