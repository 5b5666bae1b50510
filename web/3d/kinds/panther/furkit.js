// Shell fur: layers of the skinned body pushed out along the lie of the hair, each pixel of a layer
// belonging to a strand cut from a tiled cell pattern stretched along the comb, lit by a two-lobe
// hair highlight; then passes that make every covered pixel opaque.
import * as THREE from '../lib/three.module.js';
import { installFur2 } from './fur2.js';

export const FURKIT_VERSION = '0.3.0';

const DEFAULTS = {
  shells: 48, lift: 7, droop: 0.04, droopMin: 0.025, lenRef: 0.0072, hPow: 1, cellMm: 0.42, cells: 32, stretch: 7.2,
  angBlend: 1, abw: 0.15, shJit: 0.05, shJitH: 0.58, tipTaper: 0.3, fdith: 0.01, rootDark: 0.56, gain: 1, sat: 0.88, tip: 0.015,
  densK: 1, densMin: 0.66, baseSpec: 0.18, darkSpec: 0.22, spec1: 1.2, spec2: 1.4, exp1: 90, exp2: 5, wrap: 0.5, fill: 0.06,
  shnBoost: 3.2, shnFringe: 2.8, shnExp: 7, shnGrey: 2.4, shnFloor: 0.6, streakK: 0.3, dsJit: 0.18, shortLen: 0.03, shortK: 3,
  minFurw: 0.12, fthr: 0.004, aw: 0.3, deskK: 1.5, deskLift: 0.4, rs: 1.25, smooth: 4,
  regions: { face: 0, cheek: 0.15, ear: 0.2, leg: 0.22, paw: 0.10, body: 0.40, chest: 0.55, tail: 0.65 },
};

// The strand tile: a size x size picture over a cells x cells grid, each cell's centre jittered by up
// to 0.4 of a cell; each pixel takes its nearest centre (wrapping round): red the cell's height,
// green its distance to the centre over 0.75 of a cell (at most 1), blue another draw of the cell.
export function cellPixels(size = 512, cells = 32, seed = 3) {
  let s = seed >>> 0;
  const rnd = () => { s = (Math.imul(s, 1664525) + 1013904223) >>> 0; return s / 4294967296; };
  const cx = new Float64Array(cells * cells), cy = new Float64Array(cells * cells);
  const red = new Uint8Array(cells * cells), blue = new Uint8Array(cells * cells);
  for (let j = 0; j < cells; j++) for (let i = 0; i < cells; i++) {
    const k = j * cells + i;
    cx[k] = i + 0.5 + (rnd() - 0.5) * 0.8;
    cy[k] = j + 0.5 + (rnd() - 0.5) * 0.8;
    red[k] = Math.round(rnd() * 255);
    blue[k] = Math.round(rnd() * 255);
  }
  const px = new Uint8Array(size * size * 4);
  const per = size / cells;
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) {
    const gx = (x + 0.5) / per, gy = (y + 0.5) / per;
    const i0 = Math.floor(gx), j0 = Math.floor(gy);
    let best = Infinity, bk = 0;
    for (let dj = -1; dj <= 1; dj++) for (let di = -1; di <= 1; di++) {
      const i = i0 + di, j = j0 + dj;
      const k = ((j % cells + cells) % cells) * cells + ((i % cells + cells) % cells);
      const ox = cx[k] + (i - ((i % cells + cells) % cells)), oy = cy[k] + (j - ((j % cells + cells) % cells));
      const d = Math.hypot(gx - ox, gy - oy);
      if (d < best) { best = d; bk = k; }
    }
    const o = 4 * (y * size + x);
    px[o] = red[bk];
    px[o + 1] = Math.round(Math.min(1, best / 0.75) * 255);
    px[o + 2] = blue[bk];
    px[o + 3] = 255;
  }
  return px;
}

export function cellTexture(size = 512, cells = 32) {
  const t = new THREE.DataTexture(cellPixels(size, cells), size, size, THREE.RGBAFormat);
  t.wrapS = t.wrapT = THREE.RepeatWrapping;
  t.magFilter = THREE.LinearFilter;
  t.minFilter = THREE.LinearMipmapLinearFilter;
  t.generateMipmaps = true;
  t.anisotropy = 4;
  t.colorSpace = THREE.NoColorSpace;
  t.needsUpdate = true;
  return t;
}

// Each vertex's region weight: by its strongest bone, the lower outer head as cheek, then smoothed
// over its triangle neighbours and scaled.
export function regionWeights(geo, boneNames, o = DEFAULTS) {
  const R = o.regions;
  const n = geo.attributes.position.count;
  const SI = geo.attributes.skinIndex, SW = geo.attributes.skinWeight, N = geo.attributes.normal, Pn = geo.attributes.position;
  const main = (i) => {
    let best = 0, bw = -1;
    for (let j = 0; j < 4; j++) if (SW.getComponent(i, j) > bw) { bw = SW.getComponent(i, j); best = SI.getComponent(i, j); }
    return boneNames[best] || '';
  };
  const kind = new Array(n);
  const box = new THREE.Box3();
  const v = new THREE.Vector3();
  for (let i = 0; i < n; i++) {
    const b = main(i);
    const ny = N.getY(i);
    let k;
    if (/^(head|eye|eyelid|mouth|tongue|whisker)/i.test(b)) { k = 'face'; box.expandByPoint(v.fromBufferAttribute(Pn, i)); }
    else if (/^ear/i.test(b)) k = 'ear';
    else if (/^(foot|claw)/i.test(b)) k = 'paw';
    else if (/^(leg|hip_f)/i.test(b)) k = 'leg';
    else if (/^tail/i.test(b)) k = 'tail';
    else if (b === 'neck' || b === 'spine_05' || (b === 'spine_04' && ny < 0.5) || (b === 'spine_03' && ny < -0.3)) k = 'chest';
    else k = 'body';
    kind[i] = k;
  }
  const c = box.getCenter(new THREE.Vector3()), half = box.getSize(new THREE.Vector3()).multiplyScalar(0.5);
  const ss = (a, b, x) => { const t = Math.min(1, Math.max(0, (x - a) / (b - a))); return t * t * (3 - 2 * t); };
  let w = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    if (kind[i] !== 'face') { w[i] = R[kind[i]]; continue; }
    const lat = Math.abs(Pn.getX(i) - c.x) / Math.max(1e-9, half.x);
    const up = (Pn.getY(i) - c.y) / Math.max(1e-9, half.y);
    w[i] = Math.max(R.face, R.cheek * ss(0.35, 0.8, lat) * (1 - ss(-0.1, 0.5, up)));
  }
  const idx = geo.index ? geo.index.array : Uint32Array.from({ length: n }, (_, i) => i);
  for (let p = 0; p < o.smooth; p++) {
    const sum = Float32Array.from(w), cnt = new Uint32Array(n).fill(1);
    for (let t = 0; t < idx.length; t += 3) {
      for (let a = 0; a < 3; a++) for (let b = 0; b < 3; b++) if (a !== b) { sum[idx[t + a]] += w[idx[t + b]]; cnt[idx[t + a]]++; }
    }
    w = sum.map((x, i) => x / cnt[i]);
  }
  return w.map((x) => x * o.rs);
}

const f = (x) => (Number.isInteger(x) ? `${x}.0` : String(x));

function shellShaders(sh, o) {
  const lift = (o.lift * Math.PI) / 180;
  const tile = (o.cellMm / 1000) * o.cells;
  sh.vertexShader = sh.vertexShader
    .replace('#include <common>', `#include <common>
attribute float furLen; attribute vec3 furT; attribute vec3 furB; attribute float furW; attribute float furRw; attribute float _pt;
uniform float uH; uniform float uDeskS; uniform sampler2D uFlow;
varying float vLm; varying float vLen; varying float vKk; varying float vDs; varying float vFw; varying float vPt; varying vec3 vComb; varying vec2 vFurUv;`)
    .replace('#include <begin_vertex>', `#include <begin_vertex>
{
  float swt = smoothstep(0.25, 0.85, 1.0 - abs(normalize(transformedNormal).z));
  float ds = uDeskS * swt * furRw;
  float kk = 1.0 + (${f(o.deskK)} - 1.0) * ds;
  float Lm = furLen * kk;
  vec3 N = normalize(objectNormal);
  vec2 fl = textureLod(uFlow, uv, 0.0).rg * 2.0 - 1.0;
  vec3 comb = fl.x * furT - fl.y * furB;
  comb -= N * dot(comb, N);
  comb = length(comb) > 1e-5 ? normalize(comb) : furT;
  vec3 dir = normalize(comb * ${f(Math.cos(lift))} + N * (${f(Math.sin(lift))} + ${f(o.deskLift)} * ds));
  vec3 down = normalize((vec4(0.0, -1.0, 0.0, 0.0) * modelMatrix).xyz);
  dir += down * ${f(o.droop)} * min(2.0, Lm / ${f(o.lenRef)}) * uH;
  float rise = dot(normalize(dir), N);
  if (rise < ${f(o.droopMin)}) dir += N * (${f(o.droopMin)} - rise) * length(dir);
  dir = normalize(dir);
  transformed += dir * uH * Lm;
  vLm = Lm; vLen = furLen; vKk = kk; vDs = ds; vFw = furW; vPt = _pt; vFurUv = uv;
  vec3 cs = comb;
  #ifdef USE_SKINNING
  cs = (skinMatrix * vec4(comb, 0.0)).xyz;
  #endif
  vComb = normalize(normalMatrix * cs);
}`);
  sh.fragmentShader = sh.fragmentShader
    .replace('#include <common>', `#include <common>
uniform float uH; uniform float uDeskS; uniform float uMpp; uniform sampler2D uFlow; uniform sampler2D uCell; uniform sampler2D uTip;
varying float vLm; varying float vLen; varying float vKk; varying float vDs; varying float vFw; varying float vPt; varying vec3 vComb; varying vec2 vFurUv;
float furHash(vec3 p) { p = fract(p * 0.1031); p += dot(p, p.zyx + 31.32); return fract((p.x + p.y) * p.z); }
vec2 capGrad(vec2 g) { float l = length(g); return l > 0.0012 ? g * (0.0012 / l) : g; }
vec4 furCell; float furJ; float furTH;`)
    .replace('#include <map_fragment>', `
vec4 sampledDiffuseColor = textureGrad(map, vMapUv, capGrad(dFdx(vMapUv)), capGrad(dFdy(vMapUv)));
diffuseColor *= sampledDiffuseColor;
{
  vec2 fl = texture2D(uFlow, vFurUv).rg * 2.0 - 1.0;
  fl.y = -fl.y;
  float st = radians(15.0);
  float a = atan(fl.y, fl.x) / st;
  float a0 = floor(a);
  float bl = smoothstep(${f(0.5 - o.abw)}, ${f(0.5 + o.abw)}, a - a0);
  vec2 uvm = vFurUv * (vPt * uMpp / ${f(tile)});
  vec4 cs[2]; float js[2];
  for (int i = 0; i < 2; i++) {
    float an = (a0 + float(i)) * st;
    vec2 d = vec2(cos(an), sin(an));
    vec2 tc = vec2(dot(uvm, d) / ${f(o.stretch)}, dot(uvm, vec2(-d.y, d.x)));
    float j = furHash(vec3(floor(tc * ${f(o.cells * 8)}), uH * 97.0));
    tc.x -= ${f(o.shJit / o.cells)} * j;
    cs[i] = texture2D(uCell, tc);
    js[i] = j;
  }
  furCell = mix(cs[0], cs[1], bl);
  furJ = mix(js[0], js[1], bl);
  float own = vLen * vKk;
  furTH = uH * (own > 0.0 ? vLm / own : 1.0) - furJ * ${f(o.shJitH)} / ${f(o.shells)};
  float radius = (1.0 - pow(clamp(furTH, 0.0, 1.0), 1.6)) * (1.0 + vDs);
  float dens = max(${f(o.densK)}, ${f(o.densMin)});
  float present = smoothstep(0.0, 0.12, dens * 1.4 * (1.0 + vDs) - furCell.b);
  float cover = (1.0 - smoothstep(0.78 * radius, 0.78 * radius + 0.18 + ${f(o.aw)} * vDs + 0.3, furCell.g)) * (furTH <= 1.0 ? 1.0 : 0.0);
  float tipFade = 1.0 - smoothstep(0.8 - 0.45 * vDs, 1.0, furTH);
  float alpha = cover * present * tipFade * (vLen > 0.0 ? 1.0 : 0.0) * min(1.0, 1.6 * vFw);
  alpha *= 1.0 - ${f(o.tipTaper)} * smoothstep(0.35, 1.0, furTH);
  if (alpha >= 0.002) alpha = clamp(alpha + (furHash(vec3(gl_FragCoord.xy, 7.0)) - 0.5) * ${f(o.fdith)}, 0.0, 1.0);
  if (alpha < ${f(o.fthr)}) discard;
  vec3 c = diffuseColor.rgb * mix(${f(o.rootDark)}, 1.0, smoothstep(0.0, 0.9, uH)) * ${f(o.gain)};
  c = mix(vec3(dot(c, vec3(0.3, 0.59, 0.11))), c, ${f(o.sat)});
  c = min(c + ${f(o.tip)} * uH * texture2D(uTip, vFurUv).r, vec3(1.0));
  diffuseColor = vec4(c, alpha);
}`)
    .replace('#include <lights_fragment_end>', `#include <lights_fragment_end>
#if NUM_DIR_LIGHTS > 0
{
  vec3 col = diffuseColor.rgb;
  // the light on the same footing as the standard lighting's direct light (which carries 1/pi)
  vec3 Ld = directionalLights[0].direction, lc = directionalLights[0].color * RECIPROCAL_PI;
  vec3 N = normal, V = vec3(0.0, 0.0, 1.0);
  float b = dot(col, vec3(0.3, 0.55, 0.15));
  float dk = 1.0 - smoothstep(0.04, 0.4, b);
  vec3 T = vComb - N * dot(vComb, N);
  T = length(T) > 1e-5 ? normalize(T) : vec3(1.0, 0.0, 0.0);
  T = normalize(T + cross(N, T) * (furCell.b - 0.5) * ${f(o.dsJit)} * dk);
  vec3 T1 = normalize(T - 0.06 * N), T2 = normalize(T + 0.12 * N);
  float tl1 = dot(T1, Ld), tv1 = dot(T1, V), tl2 = dot(T2, Ld), tv2 = dot(T2, V);
  float a1 = sqrt(max(0.0, 1.0 - tl1 * tl1)) * sqrt(max(0.0, 1.0 - tv1 * tv1)) - tl1 * tv1;
  float a2 = sqrt(max(0.0, 1.0 - tl2 * tl2)) * sqrt(max(0.0, 1.0 - tv2 * tv2)) - tl2 * tv2;
  float nl = dot(N, Ld);
  float lit = smoothstep(-0.25, 0.45, nl);
  vec3 sky = vec3(0.49, 0.77, 1.0);
  float boost = 1.0 + ${f(o.shnBoost)} * dk;
  vec3 lobe1 = lc * mix(sky, 2.0 * col, 0.1) * pow(max(a1, 0.0), ${f(o.exp1)}) * ${f(o.spec1)} * boost;
  vec3 lobe2 = lc * mix(1.6 * col, ${f(o.shnGrey)} * sky, dk) * pow(max(a2, 0.0), mix(${f(o.exp2)}, ${f(o.shnExp)}, dk)) * ${f(o.spec2)} * boost;
  float grey = smoothstep(0.01, 0.06, b);
  float wrapL = max((nl + ${f(o.wrap)}) / (1.0 + ${f(o.wrap)}) - max(nl, 0.0), 0.0);
  float dark = mix(mix(0.12, ${f(o.shnFloor)}, 1.0), 1.0, smoothstep(0.04, 0.4, b));
  vec3 fringe = lc * vec3(0.47, 0.9, 1.0) * pow(1.0 - clamp(N.z, 0.0, 1.0), 2.5) * lit * lit * ${f(o.shnFringe)};
  float litS = smoothstep(0.15, 0.65, nl);
  float streak = mix(0.5 + ${f(o.streakK)} * (1.0 - furCell.g), 0.7 * pow(1.0 - furCell.g, 3.0), dk);
  float dirt = mix(${f(o.rootDark)}, 1.0, smoothstep(0.0, 0.9, uH));
  vec3 hl = (lobe1 + lobe2) * grey * grey * lit * litS * streak * dirt * dark + col * lc * wrapL * ${f(o.fill)} * dirt + fringe * dirt;
  hl *= mix(${f(o.baseSpec)}, ${f(o.darkSpec)}, dk);
  if (!(dot(hl, hl) < 1e6)) hl = vec3(0.0);
  reflectedLight.directSpecular += hl;
}
#endif`);
}

// The passes after the shells: each doubles the canvas's alpha wherever something was written and
// leaves the colour, so covered pixels end opaque in a see-through canvas.
function alphaPasses(count) {
  const scene = new THREE.Scene();
  const camera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0, 1);
  const mat = new THREE.ShaderMaterial({
    vertexShader: 'void main() { gl_Position = vec4(position.xy, 0.0, 1.0); }',
    fragmentShader: 'void main() { gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0); }',
    depthTest: false, depthWrite: false, transparent: true,
    blending: THREE.CustomBlending, blendEquation: THREE.AddEquation, blendSrc: THREE.ZeroFactor, blendDst: THREE.OneFactor,
    blendEquationAlpha: THREE.AddEquation, blendSrcAlpha: THREE.DstAlphaFactor, blendDstAlpha: THREE.OneFactor,
  });
  for (let i = 0; i < count; i++) {
    const q = new THREE.Mesh(new THREE.PlaneGeometry(2, 2), mat);
    q.frustumCulled = false;
    q.renderOrder = i;
    scene.add(q);
  }
  const draw = (renderer) => {
    const auto = renderer.autoClear;
    renderer.autoClear = false;
    renderer.render(scene, camera);
    renderer.autoClear = auto;
  };
  return { draw, scene };
}

// Sets up the shells on the skinned body. data: {len, tb, w (or null)} per-vertex arrays; flow, tip:
// textures (or null); dress(mat): the page's material set-up; scale: the body's points per model
// unit. Answers {info, added, setVisible, passes, reach}.
export function installFur3({ mesh, model, renderer = null, coatMat, data, flow = null, tip = null, options = {}, dress = () => {}, scale = 1 }) {
  const o = { ...DEFAULTS, ...options, regions: { ...DEFAULTS.regions, ...(options.regions || {}) } };
  const geo = mesh.geometry;
  const n = geo.attributes.position.count;
  const tb = data.tb;
  const T = new Float32Array(3 * n), B = new Float32Array(3 * n);
  for (let i = 0; i < n; i++) { T.set(tb.subarray(6 * i, 6 * i + 3), 3 * i); B.set(tb.subarray(6 * i + 3, 6 * i + 6), 3 * i); }
  const w = data.w || new Float32Array(n).fill(1);
  geo.setAttribute('furLen', new THREE.BufferAttribute(data.len, 1));
  geo.setAttribute('furT', new THREE.BufferAttribute(T, 3));
  geo.setAttribute('furB', new THREE.BufferAttribute(B, 3));
  geo.setAttribute('furW', new THREE.BufferAttribute(w, 1));
  const rw = regionWeights(geo, mesh.skeleton.bones.map((b) => b.name), o);
  geo.setAttribute('furRw', new THREE.BufferAttribute(rw, 1));
  installFur2(mesh, { scale, map: coatMat.map });

  const constant = (rgba) => {
    const t = new THREE.DataTexture(new Uint8Array([].concat(...Array(16).fill(rgba))), 4, 4, THREE.RGBAFormat);
    t.needsUpdate = true;
    return t;
  };
  const flowTex = flow || constant([255, 128, 0, 255]);
  const tipTex = tip || constant([255, 255, 255, 255]);
  const cells = cellTexture(512, o.cells);

  // the triangles that grow fur, and the long-haired ones among them
  const idx = geo.index.array;
  const all = [], long = [];
  for (let t = 0; t < idx.length; t += 3) {
    const v = [idx[t], idx[t + 1], idx[t + 2]];
    if (!v.every((i) => w[i] > o.minFurw)) continue;
    if (o.cullLen0 && v.every((i) => data.len[i] === 0)) continue;
    all.push(...v);
    if (v.some((i) => data.len[i] >= o.shortLen)) long.push(...v);
  }
  const subset = (list) => {
    const g = new THREE.BufferGeometry();
    for (const [name, a] of Object.entries(geo.attributes)) g.setAttribute(name, a);
    g.setIndex(new THREE.BufferAttribute(Uint32Array.from(list), 1));
    return g;
  };
  const geoAll = all.length ? subset(all) : null;
  const geoLong = long.length ? subset(long) : null;

  const U = { deskS: { value: 1 }, mpp: { value: 1 / scale } };
  // Alpha to coverage needs multisampling; without it (software GL) the shells blend, so a strand's
  // partial alpha never leaves its full colour in the see-through canvas.
  const attrs = renderer && renderer.getContext().getContextAttributes();
  const msaa = !!(attrs && attrs.antialias);
  const shells = [];
  for (let L = 1; L <= o.shells; L++) {
    const every = (o.shells - L) % o.shortK === 0;
    const g = every ? geoAll : geoLong;
    if (!g) continue;
    const h = Math.pow(L / o.shells, o.hPow);
    const mat = new THREE.MeshStandardMaterial({ map: coatMat.map, color: coatMat.color, roughness: 1, metalness: 0, side: THREE.FrontSide,
      alphaToCoverage: msaa, transparent: !msaa });
    mat.onBeforeCompile = (sh) => {
      Object.assign(sh.uniforms, { uH: { value: h }, uDeskS: U.deskS, uMpp: U.mpp, uFlow: { value: flowTex }, uCell: { value: cells }, uTip: { value: tipTex } });
      shellShaders(sh, o);
    };
    dress(mat);
    const key = mat.customProgramCacheKey.bind(mat);
    mat.customProgramCacheKey = () => `${key()}|furshell`;
    const shell = new THREE.SkinnedMesh(g, mat);
    shell.name = `fur_shell_${L}`;
    shell.bind(mesh.skeleton, mesh.bindMatrix);
    shell.frustumCulled = false;
    shell.renderOrder = 2 + L;
    // the shells wear whatever colour picture the coat wears now
    shell.onBeforeRender = () => { if (mat.map !== coatMat.map && coatMat.map) { mat.map = coatMat.map; mat.needsUpdate = true; } };
    shells.push(shell);
  }
  coatMat.alphaTest = o.cards ? 0.5 : coatMat.alphaTest;
  coatMat.needsUpdate = true;
  const parent = mesh.parent || model;
  for (const s of shells) parent.add(s);
  const passes = alphaPasses(5);
  let visible = true;
  // The farthest the top layer stands off the skin (the body's own units): each layer moves a
  // vertex by its height's share of the strand's length, which the outline draws longer.
  const reachAt = (deskS) => {
    let r = 0;
    for (const i of all) r = Math.max(r, data.len[i] * (1 + (o.deskK - 1) * deskS * rw[i]));
    return r;
  };
  let reach = reachAt(U.deskS.value);
  const info = {
    version: FURKIT_VERSION, shells: shells.length, triangles: all.length / 3, long: long.length / 3,
    setCatPx(px) { U.deskS.value = Math.min(1, Math.max(0, (600 - px) / 400)); reach = reachAt(U.deskS.value); },
  };
  return {
    info, added: shells, mesh,
    setVisible(v) { visible = !!v; for (const s of shells) s.visible = visible; },
    passes(renderer) { if (visible) passes.draw(renderer); },
    // how far past the bare body the fur is drawn, while it is (the body's own units)
    reach: () => (visible && shells.length ? reach : 0),
  };
}
