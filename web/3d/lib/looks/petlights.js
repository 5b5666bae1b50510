// Light rigs fixed to the camera, a rim that draws the silhouette edge, a face mask that keeps
// back light off the face, and the film curve. Every quadruped page lights its pet through this.
import * as THREE from '../three.module.js';

const UP = new THREE.Vector3(0, 1, 0);

// A rig's colours are linear values as painted: no sRGB conversion.
export function lightColor(c) {
  const n = typeof c === 'number' ? c : parseInt(String(c ?? 'ffffff').replace(/^#/, ''), 16) || 0;
  return new THREE.Color().setHex(n, THREE.LinearSRGBColorSpace);
}

// The direction of a light spec relative to the camera's direction f (toward the camera).
export function lightDir(spec, f) {
  const back = spec.back === true;
  const b = f.clone().multiplyScalar(back ? -1 : 1);
  const az = ((spec.az || 0) * Math.PI) / 180;
  b.applyAxisAngle(UP, back ? -az : az);
  const axis = new THREE.Vector3().crossVectors(UP, b);
  if (axis.lengthSq() > 1e-12) b.applyAxisAngle(axis.normalize(), (-(spec.el || 0) * Math.PI) / 180);
  return b.normalize();
}

export function makePetLights(scene, shared = []) {
  const U = {
    rimColor: { value: new THREE.Color(0, 0, 0) }, rimDir: { value: new THREE.Vector3(0, 0, 1) },
    rimEdge: { value: new THREE.Vector2(0.5, 1) }, rimOn: { value: 0 },
    faceM: { value: new THREE.Matrix4() }, faceC: { value: new THREE.Vector3() }, faceH: { value: new THREE.Vector3() },
    faceSoft: { value: 1 }, faceOn: { value: 0 },
  };
  let key = null;
  let added = [];
  let rim = null;
  let headBone = null;
  const patched = new WeakSet();

  const m = {
    get id() { return key ?? 'none'; },
    uniforms: U,
    lights: () => added.slice(),
  };

  m.set = (rig, k) => {
    if (k === key) return;
    for (const l of added) { scene.remove(l); if (l.target) scene.remove(l.target); }
    added = [];
    key = k;
    rim = null;
    U.rimOn.value = 0;
    for (const l of shared) l.visible = !rig;
    if (!rig) return;
    const gain = (typeof rig.base === 'number' ? rig.base : 1) * 2 ** (typeof rig.ev === 'number' ? rig.ev : 0);
    for (const spec of rig.lights || []) {
      if (spec.edge) {
        if (!rim) {
          rim = spec;
          U.rimColor.value.copy(lightColor(spec.color)).multiplyScalar((spec.rel ?? 1) * gain);
          U.rimEdge.value.set(spec.edge[0], spec.edge[1]);
          U.rimOn.value = 1;
        }
        continue;
      }
      const l = new THREE.DirectionalLight(lightColor(spec.color), (spec.rel ?? 1) * gain);
      l.userData.spec = spec;
      scene.add(l); scene.add(l.target);
      added.push(l);
    }
    if (rig.bounce) {
      const b = rig.bounce;
      const h = new THREE.HemisphereLight(lightColor(b.sky), lightColor(b.ground), (b.rel ?? 1) * gain);
      scene.add(h);
      added.push(h);
    }
  };

  m.update = (camera, target) => {
    camera.updateMatrixWorld();
    const f = new THREE.Vector3(0, 0, 1).transformDirection(camera.matrixWorld);
    for (const l of added) {
      if (!l.isDirectionalLight) continue;
      const d = lightDir(l.userData.spec, f);
      l.position.copy(target).addScaledVector(d, 500);
      l.target.position.copy(target);
      l.target.updateMatrixWorld();
    }
    if (rim) U.rimDir.value.copy(lightDir(rim, f)).transformDirection(camera.matrixWorldInverse);
    if (headBone && U.faceOn.value) {
      headBone.updateMatrixWorld();
      U.faceM.value.copy(headBone.matrixWorld).invert().multiply(camera.matrixWorld);
    }
  };

  m.head = (mesh) => {
    const sk = mesh && mesh.skeleton;
    if (!sk) return false;
    const hi = sk.bones.findIndex((b) => b.name === 'head');
    if (hi < 0) return false;
    const under = new Set();
    sk.bones[hi].traverse((o) => { const i = sk.bones.indexOf(o); if (i >= 0) under.add(i); });
    const g = mesh.geometry;
    const P = g.attributes.position;
    const SI = g.attributes.skinIndex;
    const SW = g.attributes.skinWeight;
    if (!SI || !SW) return false;
    const M = new THREE.Matrix4().multiplyMatrices(sk.boneInverses[hi], mesh.bindMatrix);
    const box = new THREE.Box3();
    const v = new THREE.Vector3();
    let n = 0;
    for (let i = 0; i < P.count; i++) {
      let w = 0;
      for (let j = 0; j < 4; j++) if (under.has(SI.getComponent(i, j))) w += SW.getComponent(i, j);
      if (w > 0.5) { box.expandByPoint(v.fromBufferAttribute(P, i).applyMatrix4(M)); n++; }
    }
    if (!n) return false;
    headBone = sk.bones[hi];
    box.getCenter(U.faceC.value);
    box.getSize(U.faceH.value).multiplyScalar(0.5);
    const h = U.faceH.value;
    U.faceSoft.value = Math.max(1e-6, 0.15 * Math.max(h.x, h.y, h.z) * 2);
    U.faceOn.value = 1;
    return true;
  };

  m.patch = (mat) => {
    if (!mat || !(mat.isMeshStandardMaterial) || patched.has(mat)) return;
    patched.add(mat);
    const before = mat.onBeforeCompile;
    mat.onBeforeCompile = (sh, r) => {
      if (before) before(sh, r);
      Object.assign(sh.uniforms, {
        uRimColor: U.rimColor, uRimDir: U.rimDir, uRimEdge: U.rimEdge, uRimOn: U.rimOn,
        uFaceM: U.faceM, uFaceC: U.faceC, uFaceH: U.faceH, uFaceSoft: U.faceSoft, uFaceOn: U.faceOn,
      });
      sh.fragmentShader = sh.fragmentShader
        .replace('#include <common>', `#include <common>
uniform vec3 uRimColor; uniform vec3 uRimDir; uniform vec2 uRimEdge; uniform float uRimOn;
uniform mat4 uFaceM; uniform vec3 uFaceC; uniform vec3 uFaceH; uniform float uFaceSoft; uniform float uFaceOn;
float petFaceMask(vec3 viewPos) {
  if (uFaceOn < 0.5) return 0.0;
  vec3 p = (uFaceM * vec4(viewPos, 1.0)).xyz;
  vec3 d = abs(p - uFaceC) - uFaceH;
  vec3 k = vec3(1.0) - smoothstep(vec3(0.0), vec3(uFaceSoft), d);
  return k.x * k.y * k.z;
}`)
        .replace('#include <lights_fragment_begin>', `float petMask = petFaceMask(-vViewPosition);
${THREE.ShaderChunk.lights_fragment_begin.replace('getDirectionalLightInfo( directionalLight, directLight );',
    'getDirectionalLightInfo( directionalLight, directLight );\n\t\tdirectLight.color *= 1.0 - petMask * smoothstep( 0.0, 0.2, -directLight.direction.z );')}`)
        .replace('#include <lights_fragment_end>', `#include <lights_fragment_end>
if (uRimOn > 0.5) {
  float fr = 1.0 - clamp(dot(normal, normalize(vViewPosition)), 0.0, 1.0);
  float rw = smoothstep(uRimEdge.x, uRimEdge.y, fr) * clamp(dot(normal, uRimDir), 0.0, 1.0);
  reflectedLight.directSpecular += uRimColor * rw * 0.35 * (1.0 - petMask);
}`);
    };
    mat.customProgramCacheKey = () => 'petlights';
    mat.needsUpdate = true;
  };

  return m;
}

// The film curve: the first of the design's lights and material that names toneMapping decides.
export function filmCurve(renderer, design) {
  const src = [design && design.lights, design && design.material].find((o) => o && 'toneMapping' in o);
  if (src && String(src.toneMapping).toLowerCase() === 'aces') {
    renderer.toneMapping = THREE.ACESFilmicToneMapping;
    renderer.toneMappingExposure = typeof src.exposure === 'number' ? src.exposure : 1;
  } else {
    renderer.toneMapping = THREE.NoToneMapping;
    renderer.toneMappingExposure = 1;
  }
}
