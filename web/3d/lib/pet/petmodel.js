// The model and its look: the variant's look loads the body (coats or designs), bones take the
// page's names, the model is scaled to the size unit and hung in the holder, and every material on
// the body gets the floor cut and the light rig.
import * as THREE from '../three.module.js';
import * as C from '../core/petcore.js';
import { addNoClip, patchNoClip } from './poselayers.js';

// Returns the glTF the look loaded (its clips are read next).
export async function loadModel(P) {
  const { V, rig, CAT_PX } = P;
  const gltf = await V.look.loadModel(P);
  const model = gltf.scene;
  P.model = model;
  const renamed = renameBones(model, gltf.animations, V.renames || C.renamesFor);
  if (V.afterLoad) V.afterLoad(P, gltf, renamed);
  else if (renamed) P.note(`bones: ${renamed} renamed to the page's names`);
  const skinned = [];
  model.traverse((o) => { if (o.isSkinnedMesh) skinned.push(o); if (o.isMesh) o.frustumCulled = false; });
  P.skinned = skinned;

  const holder = new THREE.Group();
  P.scene.add(holder);
  holder.add(model);
  P.holder = holder;
  model.updateMatrixWorld(true);
  const box0 = new THREE.Box3().setFromObject(model);
  const height = Math.max(1e-6, box0.max.y - box0.min.y);
  const U = CAT_PX / height;
  P.U = U;
  model.scale.multiplyScalar(U);
  model.position.set(-((box0.min.x + box0.max.x) / 2) * U, -box0.min.y * U, -((box0.min.z + box0.max.z) / 2) * U);
  for (const m of skinned) addNoClip(m);
  P.clipPlane = new THREE.Plane(new THREE.Vector3(0, 1, 0), 1e6);
  // Every material a look puts on the body: always clipped by the one plane (far below when off)
  // so no frame recompiles a shader, and lit through the rig.
  P.dressMaterial = (mat) => {
    patchNoClip(mat);
    mat.clippingPlanes = [P.clipPlane];
    rig.patch(mat);
  };
  await V.look.dress(P);
  if (V.afterDress) await V.afterDress(P);
  for (const m of skinned) {
    for (const mat of [].concat(m.material)) P.dressMaterial(mat);
    rig.head(m);
  }

  // The lowest point of the body as posed now, in world units.
  P.lowestPoint = () => {
    let lo = Infinity;
    const v = new THREE.Vector3();
    for (const m of skinned) {
      const n = m.geometry.attributes.position.count;
      const step = Math.max(1, Math.floor(n / 4000));
      for (let i = 0; i < n; i += step) lo = Math.min(lo, m.getVertexPosition(i, v).applyMatrix4(m.matrixWorld).y);
    }
    return Number.isFinite(lo) ? lo : 0;
  };
  return gltf;
}

// Bones a pack names its own way take the page's names (only where no bone has that name yet).
function renameBones(model, animations, renames) {
  const names = [];
  model.traverse((o) => { if (o.isBone) names.push(o.name); });
  const pairs = renames(names);
  for (const [from, to] of pairs) {
    model.traverse((o) => { if (o.isBone && o.name === from) o.name = to; });
    for (const c of animations) for (const t of c.tracks) if (t.name.split('.')[0] === from) t.name = to + t.name.slice(from.length);
  }
  return pairs.length;
}
