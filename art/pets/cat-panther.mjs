// The Black Panther: a long, heavy black cat with small round ears, a long tail, ghost rosettes in
// the black and glinting gold eyes; its coat wears a shell undercoat of real fur.
export default {
  id: 'cat-panther', name: 'Black Panther', family: 'cat', earKind: 'cat',
  speed: { Walk_F_IP: 0.5, Walk_L_IP: 0.47, Walk_R_IP: 0.47, Trot_F_IP: 1.22, Crouch_F_IP: 0.4, Run_F_IP: 2.5 },
  cat: { ears: 0.7, earWidth: 1.25, head: 1.05, girth: 1.12, len: 1.1, leg: 1.02, tail: 1.3, tailThick: 1.05 },
  normalScale: 0.45,
  // drawn with a fifth of its body's triangles: its fur shells draw the body many times over
  thin: 0.2,
  designs: [
    { id: 'jet', name: 'Jet', coat: { pattern: 'spots', base: '#121012', second: '#070607', marks: { spotScale: 34, spotSize: 0.34, spotSparse: 0.05, darkEars: 0 }, nose: '#151214', innerEar: '#2a2224', rim: '#050505', eye: ['#d8c030', '#6a7a14'], grain: 0.3 }, material: { roughness: 0.4, sheen: 0.7, sheenRoughness: 0.35 } },
    { id: 'amber', name: 'Amber eyes', coat: { pattern: 'spots', base: '#121012', second: '#070607', marks: { spotScale: 34, spotSize: 0.34, spotSparse: 0.05, darkEars: 0 }, nose: '#151214', innerEar: '#2a2224', rim: '#050505', eye: ['#e89a2a', '#8a4a0c'], grain: 0.3 }, material: { roughness: 0.4, sheen: 0.7, sheenRoughness: 0.35 } },
    { id: 'smoke', name: 'Smoky rosettes', coat: { pattern: 'spots', base: '#2a2420', second: '#0a0808', marks: { spotScale: 30, spotSize: 0.36, spotSparse: 0.05, darkEars: 0 }, nose: '#1c1618', innerEar: '#3a2e2c', rim: '#080606', eye: ['#c8d040', '#5a6a14'], grain: 0.28 }, material: { roughness: 0.45, sheen: 0.6, sheenRoughness: 0.4 } },
  ],
  accessories: { collar: { colour: '#c8a13a' }, bandana: { colour: '#a8242c' } },
  // the eyes: split by the mask picture, a round glint, a faint glow
  eyes: { glint: 0.32, glintStrength: 1.5, glow: 0.18 },
  // the shell undercoat's settings (the kit's defaults fill in the rest)
  fur: {
    shells: 48, lift: 7, droop: 0.04, droopMin: 0.025, lenRef: 0.0072, hPow: 1.0, lenMaxM: 0.0072,
    cellMm: 0.42, cells: 32, stretch: 7.2, angBlend: 1, abw: 0.15, shJit: 0.05, shJitH: 0.58, tipTaper: 0.3, fdith: 0.01,
    rootDark: 0.56, gain: 1.0, sat: 0.88, tip: 0.015, densK: 1.0, densMin: 0.66, clumpAmt: 0, cards: 1,
    hair: 1, baseSpec: 0.18, darkSpec: 0.22, spec1: 1.2, spec2: 1.4, exp2: 5, exp1: 90, wrap: 0.5, fill: 0.06,
    shn: 1, shnBoost: 3.2, shnFringe: 2.8, shnExp: 7, shnGrey: 2.4, shnFloor: 0.6, shnLit: 1,
    streakK: 0.3, dsk: 1, dsExp: 3.0, dsJit: 0.18, dsK: 0.7, cullLen0: 1, shortLen: 0.03, shortK: 3,
    guards: 0, vol: 0, sil: 0, nmap: 0, wave: 0, lock: 0, lockGap: 0,
    fur2: { env: 0, shadow: 0, ao: 0, hair: 0 },
  },
};
