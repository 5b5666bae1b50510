// Skinned vertices read on the CPU (the paws' lowest points, the whiskers' roots). three.js's
// getVertexPosition works each bone's matrix out again for every vertex it reads, and a few hundred
// reads a frame made that most of the read; here each bone's is worked out once a round (`begin`,
// after the bones last moved), the same product in the same order, so every point comes out as
// three.js's does, to the last bit.
import * as THREE from '../three.module.js';

const base = new THREE.Vector3();
const one = new THREE.Vector3();

export function makeSkinReader(mesh) {
  const mats = [];
  const fresh = [];
  const boneMatrix = (b) => {
    if (!fresh[b]) {
      const sk = mesh.skeleton;
      if (!mats[b]) mats[b] = new THREE.Matrix4();
      mats[b].multiplyMatrices(sk.bones[b].matrixWorld, sk.boneInverses[b]);
      fresh[b] = true;
    }
    return mats[b];
  };
  return {
    begin() { fresh.fill(false); },
    // vertex i in the mesh's own space, shape keys and bones applied
    position(i, target) {
      THREE.Mesh.prototype.getVertexPosition.call(mesh, i, target);
      const g = mesh.geometry;
      const SI = g.attributes.skinIndex;
      if (!mesh.isSkinnedMesh || !SI) return target;
      const SW = g.attributes.skinWeight;
      base.copy(target).applyMatrix4(mesh.bindMatrix);
      target.set(0, 0, 0);
      for (let j = 0; j < 4; j++) {
        const w = SW.getComponent(i, j);
        if (w !== 0) target.addScaledVector(one.copy(base).applyMatrix4(boneMatrix(SI.getComponent(i, j))), w);
      }
      return target.applyMatrix4(mesh.bindMatrixInverse);
    },
  };
}
