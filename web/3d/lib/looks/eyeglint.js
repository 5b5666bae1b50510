// A round glint on each eyeball: the eye material adds a small hot spot where the ball, centred on
// the nearer of the two eye bones, faces half-way between a fixed light and the viewer.
import * as THREE from '../three.module.js';

const done = new WeakSet();

// mat: the eye material (after the light rig's patch); mesh: the body whose skeleton holds eyeL and
// eyeR; their camera-space places are set before each draw.
export function addGlint(mat, mesh, { glint, strength = 1.5 }) {
  const U = mesh.userData.glint || (mesh.userData.glint = {
    eyes: [new THREE.Vector3(), new THREE.Vector3()], size: { value: glint }, strength: { value: strength },
  });
  U.size.value = glint;
  U.strength.value = strength;
  const bones = ['eyeL', 'eyeR'].map((n) => mesh.skeleton.bones.find((b) => b.name === n));
  if (!mesh.userData.glintHook) {
    mesh.userData.glintHook = true;
    const before = mesh.onBeforeRender;
    mesh.onBeforeRender = function (renderer, scene, camera, ...rest) {
      bones.forEach((b, i) => { if (b) U.eyes[i].setFromMatrixPosition(b.matrixWorld).applyMatrix4(camera.matrixWorldInverse); });
      return before.call(this, renderer, scene, camera, ...rest);
    };
  }
  if (done.has(mat)) return;
  done.add(mat);
  const before = mat.onBeforeCompile;
  mat.onBeforeCompile = (sh, r) => {
    if (before) before(sh, r);
    sh.uniforms.uEyeC = { value: U.eyes };
    sh.uniforms.uGlint = U.size;
    sh.uniforms.uGlintK = U.strength;
    sh.fragmentShader = sh.fragmentShader
      .replace('#include <common>', '#include <common>\nuniform vec3 uEyeC[2]; uniform float uGlint; uniform float uGlintK;')
      .replace('#include <opaque_fragment>', `{
  vec3 fp = -vViewPosition;
  vec3 c = distance(fp, uEyeC[0]) < distance(fp, uEyeC[1]) ? uEyeC[0] : uEyeC[1];
  vec3 gn = normalize(fp - c);
  vec3 gh = normalize(normalize(vec3(-0.45, 0.55, 1.0)) + vec3(0.0, 0.0, 1.0));
  outgoingLight += vec3(1.0, 0.98, 0.95) * uGlintK * smoothstep(1.0 - uGlint, 1.0 - 0.55 * uGlint, dot(gn, gh));
}
#include <opaque_fragment>`);
  };
  const key = mat.customProgramCacheKey.bind(mat);
  mat.customProgramCacheKey = () => `${key()}|glint`;
  mat.needsUpdate = true;
}
