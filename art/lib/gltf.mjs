// Writes skinned, animated models as binary glTF with @gltf-transform/core. The output depends
// only on the input arrays, so the same model gives the same bytes.
import { Document, NodeIO } from '@gltf-transform/core';

// The skeleton under one top node, with its skin; bones' rest rotations are the identity.
function skeleton(doc, model, acc) {
  const scene = doc.createScene(model.name);
  const top = doc.createNode(model.name);
  scene.addChild(top);
  const nodes = model.bones.map((b) => {
    const n = doc.createNode(b.name).setTranslation([b.offset.x, b.offset.y, b.offset.z]);
    return b.restScale ? n.setScale(b.restScale) : n;
  });
  model.bones.forEach((b, i) => {
    if (b.parentIndex < 0) top.addChild(nodes[i]);
    else nodes[b.parentIndex].addChild(nodes[i]);
  });
  const ibm = new Float32Array(16 * model.bones.length);
  model.bones.forEach((b, i) => {
    ibm.set([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -b.pos.x, -b.pos.y, -b.pos.z, 1], 16 * i);
  });
  const skin = doc.createSkin('skin').setSkeleton(nodes[0]).setInverseBindMatrices(acc('MAT4', ibm, 'inverseBind'));
  nodes.forEach((n) => skin.addJoint(n));
  return { top, nodes, skin };
}

// clips: [{name, times: Float32Array, rot: Map(boneIndex -> xyzw...), trans: Map(boneIndex -> xyz...),
// scale: Map(boneIndex -> xyz...) or absent}]
function animations(doc, clips, nodes, acc) {
  for (const clip of clips) {
    const anim = doc.createAnimation(clip.name);
    const input = acc('SCALAR', clip.times, `${clip.name}_t`);
    const tracks = [['rotation', clip.rot, 'VEC4'], ['translation', clip.trans, 'VEC3']];
    if (clip.scale) tracks.push(['scale', clip.scale, 'VEC3']);
    for (const [path, map, type] of tracks) {
      for (const [bi, values] of map) {
        const sampler = doc.createAnimationSampler().setInput(input).setOutput(acc(type, values, '')).setInterpolation('LINEAR');
        anim.addSampler(sampler);
        anim.addChannel(doc.createAnimationChannel().setTargetNode(nodes[bi]).setTargetPath(path).setSampler(sampler));
      }
    }
  }
}

function start(name) {
  const doc = new Document();
  doc.getRoot().getAsset().generator = 'mossbright art generator';
  const buf = doc.createBuffer('data');
  const acc = (type, array, accName) => doc.createAccessor(accName).setType(type).setArray(array).setBuffer(buf);
  return { doc, acc, name };
}

// model: {name, bones: [{name, parentIndex, offset: Vector3, pos: Vector3}], mesh: {pos, nrm, uv,
// joints, weights, furw, idx}, material: {name, color: png bytes, normal: png bytes}, clips}
export async function writeGlb(model) {
  const { doc, acc } = start(model.name);
  const { top, nodes, skin } = skeleton(doc, model, acc);

  const M = model.mesh;
  const tex = (name, bytes) => doc.createTexture(name).setImage(bytes).setMimeType('image/png').setURI(`${name}.png`);
  const mat = doc.createMaterial(model.material.name)
    .setBaseColorTexture(tex('coat', model.material.color))
    .setNormalTexture(tex('normal', model.material.normal))
    .setRoughnessFactor(0.6).setMetallicFactor(0)
    .setAlphaMode('MASK').setAlphaCutoff(0.5).setDoubleSided(true);
  const prim = doc.createPrimitive()
    .setAttribute('POSITION', acc('VEC3', new Float32Array(M.pos), 'position'))
    .setAttribute('NORMAL', acc('VEC3', new Float32Array(M.nrm), 'normal'))
    .setAttribute('TEXCOORD_0', acc('VEC2', new Float32Array(M.uv), 'uv'))
    .setAttribute('JOINTS_0', acc('VEC4', new Uint8Array(M.joints), 'joints'))
    .setAttribute('WEIGHTS_0', acc('VEC4', new Float32Array(M.weights), 'weights'))
    .setAttribute('_FURW', acc('SCALAR', new Float32Array(M.furw), 'furw'))
    .setIndices(acc('SCALAR', new Uint32Array(M.idx), 'indices'))
    .setMaterial(mat);
  const mesh = doc.createMesh(`${model.name}_body`).addPrimitive(prim);
  const meshNode = doc.createNode(`${model.name}_body`).setMesh(mesh).setSkin(skin);
  top.addChild(meshNode);

  animations(doc, model.clips, nodes, acc);
  return new NodeIO().writeBinary(doc);
}

// A rigged model of several parts, each one primitive with its own material.
// parts: [{name, mesh: {pos, nrm, uv, joints, weights, idx}, material: {name, color: png bytes,
// normal: png bytes or absent, roughness, alphaCutoff (absent: opaque), doubleSided}}]
export async function writeRigged(model) {
  const { doc, acc } = start(model.name);
  const { top, nodes, skin } = skeleton(doc, model, acc);
  const textures = new Map();
  const tex = (name, bytes) => {
    if (!textures.has(bytes)) textures.set(bytes, doc.createTexture(name).setImage(bytes).setMimeType('image/png').setURI(`${name}.png`));
    return textures.get(bytes);
  };
  const mesh = doc.createMesh(`${model.name}_mesh`);
  for (const part of model.parts) {
    const m = part.material;
    const mat = doc.createMaterial(m.name)
      .setBaseColorTexture(tex(`${m.name}_color`, m.color))
      .setRoughnessFactor(m.roughness ?? 0.7).setMetallicFactor(0)
      .setDoubleSided(m.doubleSided === true);
    if (m.normal) mat.setNormalTexture(tex(`${m.name}_normal`, m.normal));
    if (m.alphaCutoff !== undefined) mat.setAlphaMode('MASK').setAlphaCutoff(m.alphaCutoff);
    const M = part.mesh;
    mesh.addPrimitive(doc.createPrimitive()
      .setAttribute('POSITION', acc('VEC3', new Float32Array(M.pos), `${part.name}_position`))
      .setAttribute('NORMAL', acc('VEC3', new Float32Array(M.nrm), `${part.name}_normal`))
      .setAttribute('TEXCOORD_0', acc('VEC2', new Float32Array(M.uv), `${part.name}_uv`))
      .setAttribute('JOINTS_0', acc('VEC4', new Uint8Array(M.joints), `${part.name}_joints`))
      .setAttribute('WEIGHTS_0', acc('VEC4', new Float32Array(M.weights), `${part.name}_weights`))
      .setIndices(acc('SCALAR', new Uint32Array(M.idx), `${part.name}_indices`))
      .setMaterial(mat));
  }
  top.addChild(doc.createNode(`${model.name}_mesh`).setMesh(mesh).setSkin(skin));
  animations(doc, model.clips, nodes, acc);
  return new NodeIO().writeBinary(doc);
}

// An accessory: plain meshes, each either on a bone of the pet (a top node naming it in its extras)
// or skinned to the pet's bones of the same names through joints of its own.
// acc: {name, parts: [{name, pos, nrm, idx, color: [r, g, b] linear, roughness, bone?, skin?: {joints:
// [{name, pos: [x, y, z]}], jointIdx: [4 per vertex], weights: [4 per vertex]}}]}
export async function writeAccessoryGlb(acc) {
  const doc = new Document();
  doc.getRoot().getAsset().generator = 'mossbright art generator';
  const buf = doc.createBuffer('data');
  const a = (type, array) => doc.createAccessor().setType(type).setArray(array).setBuffer(buf);
  const scene = doc.createScene(acc.name);
  for (const part of acc.parts) {
    const mat = doc.createMaterial(part.name).setBaseColorFactor([...part.color, 1]).setRoughnessFactor(part.roughness ?? 0.7)
      .setMetallicFactor(part.metalness ?? 0).setDoubleSided(true);
    const prim = doc.createPrimitive()
      .setAttribute('POSITION', a('VEC3', new Float32Array(part.pos)))
      .setAttribute('NORMAL', a('VEC3', new Float32Array(part.nrm)))
      .setIndices(a('SCALAR', new Uint16Array(part.idx)))
      .setMaterial(mat);
    const node = doc.createNode(part.name).setMesh(doc.createMesh(part.name).addPrimitive(prim));
    if (part.skin) {
      prim.setAttribute('JOINTS_0', a('VEC4', new Uint8Array(part.skin.jointIdx)));
      prim.setAttribute('WEIGHTS_0', a('VEC4', new Float32Array(part.skin.weights)));
      const joints = part.skin.joints.map((j) => doc.createNode(j.name).setTranslation(j.pos));
      const ibm = new Float32Array(16 * joints.length);
      part.skin.joints.forEach((j, i) => ibm.set([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -j.pos[0], -j.pos[1], -j.pos[2], 1], 16 * i));
      const skin = doc.createSkin(`${part.name}_skin`).setInverseBindMatrices(a('MAT4', ibm));
      for (const j of joints) { skin.addJoint(j); scene.addChild(j); }
      node.setSkin(skin);
    } else if (part.bone) {
      node.setExtras({ bone: part.bone });
    }
    scene.addChild(node);
  }
  return new NodeIO().writeBinary(doc);
}
