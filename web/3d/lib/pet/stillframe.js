// Whether the next frame would draw the picture already on screen: no point of the scene more than
// a fraction of a pixel (across the screen) from where it was last drawn, and nothing else that shows changed (the
// patch, what is visible, the materials, the lights, the shape keys, shapes changed in place). In software GL a frame not
// drawn is also a frame not read back, painted, handed to the program nor put on the X window.
import * as THREE from '../three.module.js';

// The most a point within r of c moves across the screen (x and y; the page's camera looks down -z
// without perspective) when the affine matrix a (16 numbers, by columns) becomes b.
export function shiftBound(a, b, c, r) {
  const d0 = b[0] - a[0], d1 = b[1] - a[1], d4 = b[4] - a[4], d5 = b[5] - a[5];
  const d8 = b[8] - a[8], d9 = b[9] - a[9], d12 = b[12] - a[12], d13 = b[13] - a[13];
  const x = d0 * c[0] + d4 * c[1] + d8 * c[2] + d12;
  const y = d1 * c[0] + d5 * c[1] + d9 * c[2] + d13;
  // the largest stretch of the change's x and y rows: the square root of the larger eigenvalue of
  // the 2x2 matrix they make with themselves
  const p = d0 * d0 + d4 * d4 + d8 * d8;
  const q = d0 * d1 + d4 * d5 + d8 * d9;
  const s = d1 * d1 + d5 * d5 + d9 * d9;
  const top = (p + s) / 2 + Math.hypot((p - s) / 2, q);
  return Math.hypot(x, y) + Math.sqrt(Math.max(0, top)) * r;
}

// Per bone of a skinned mesh, the sphere (in the geometry's own space) around every vertex the bone
// moves; null for a bone that moves none. The attributes may be interleaved or quantized.
export function boneSpheres(position, skinIndex, skinWeight, bones) {
  const lo = Array.from({ length: bones }, () => [Infinity, Infinity, Infinity]);
  const hi = Array.from({ length: bones }, () => [-Infinity, -Infinity, -Infinity]);
  for (let v = 0; v < position.count; v++) {
    const p = [position.getX(v), position.getY(v), position.getZ(v)];
    for (let j = 0; j < skinIndex.itemSize; j++) {
      const b = skinIndex.getComponent(v, j);
      if (!(skinWeight.getComponent(v, j) > 0) || !(b >= 0 && b < bones)) continue;
      for (let k = 0; k < 3; k++) {
        if (p[k] < lo[b][k]) lo[b][k] = p[k];
        if (p[k] > hi[b][k]) hi[b][k] = p[k];
      }
    }
  }
  const out = lo.map((l, b) => (l[0] === Infinity ? null : { c: [0, 1, 2].map((k) => (l[k] + hi[b][k]) / 2), r: 0 }));
  // the radius: the farthest vertex from the box's centre (a box's half diagonal would say more)
  for (let v = 0; v < position.count; v++) {
    for (let j = 0; j < skinIndex.itemSize; j++) {
      const b = skinIndex.getComponent(v, j);
      if (!(skinWeight.getComponent(v, j) > 0) || !(b >= 0 && b < bones)) continue;
      const { c } = out[b];
      out[b].r = Math.max(out[b].r, Math.hypot(position.getX(v) - c[0], position.getY(v) - c[1], position.getZ(v) - c[2]));
    }
  }
  return out;
}

// A value put into the key, as far as it can show: numbers, colours, vectors, pictures (with where
// they are placed), clip planes; each kind behind its own mark, so values of two settings never run
// together. Anything else (user data, callbacks) goes in as nothing. Kept as plain values, not text:
// the key is built every frame and its text was the dearest part of the check.
function put(k, v) {
  if (v === null || v === undefined) { k.push(null); return; }
  const t = typeof v;
  if (t === 'number' || t === 'boolean' || t === 'string') { k.push(v); return; }
  if (t !== 'object') { k.push(null); return; }
  if (v.isColor) k.push('c', v.r, v.g, v.b);
  else if (v.isVector2) k.push('v2', v.x, v.y);
  else if (v.isVector3 || v.isEuler) k.push('v3', v.x, v.y, v.z);
  else if (v.isVector4 || v.isQuaternion) k.push('v4', v.x, v.y, v.z, v.w);
  else if (v.isMatrix3 || v.isMatrix4) { k.push('m'); for (const e of v.elements) k.push(e); }
  else if (v.isTexture) k.push('t', v.id, v.version, v.offset.x, v.offset.y, v.repeat.x, v.repeat.y, v.rotation, v.center.x, v.center.y);
  else if (v.isPlane) k.push('p', v.normal.x, v.normal.y, v.normal.z, v.constant);
  else if (Array.isArray(v)) { k.push('a', v.length); for (const e of v) put(k, e); }
  else k.push(null);
}

const micro = (v) => Math.round(v * 1e6) / 1e6;

// Every setting of a material that reaches its shader: a number changed without a new version
// (roughness, sheen, a colour, a map's offset) shows as much as a new picture does.
function putMaterial(k, m) {
  if (!m) { k.push(null); return; }
  k.push('M', m.id);
  for (const name in m) {
    if (name === 'uuid' || name === 'userData' || name === 'defines') continue;
    put(k, m[name]);
  }
  if (m.uniforms) for (const name in m.uniforms) { k.push(name); put(k, m.uniforms[name] && m.uniforms[name].value); }
}

// Two keys alike, value for value (a NaN setting is alike to itself).
function same(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i] && !Object.is(a[i], b[i])) return false;
  return true;
}

// One check per scene. `moved(camera, view, pixelRatio, step)` says whether the frame must be drawn
// (a move under `step` device px, `subPx` unless given, is no move); `drawn()` records the frame as
// the one on screen.
// `settings()`, if given, answers the renderer's own settings that show (tone mapping, exposure...).
export function makeStillCheck(scene, { subPx = 0.4, onError = null, settings = () => null } = {}) {
  const spheres = new WeakMap();   // skinned mesh -> bone spheres
  const tmp = new THREE.Matrix4();
  const dir = new THREE.Vector3();
  const at = new THREE.Vector3();
  // Two sets of arrays, one for the picture on screen and one for the frame being checked, swapped
  // as a frame is drawn: the check runs every frame, and its arrays made afresh each time were a
  // third of her page's garbage at rest.
  const sets = [0, 1].map(() => ({ key: [], vers: [], mats: [], bounds: [], count: 0 }));
  let last = null;                 // the set on screen
  let now = null;                  // the set just checked
  let failed = false;
  let shift = Infinity;

  function sphereOf(o) {
    const g = o.geometry;
    if (!g || !g.attributes || !g.attributes.position) return { c: [0, 0, 0], r: 0 };
    if (!g.boundingSphere) g.computeBoundingSphere();
    const s = g.boundingSphere;
    return { c: [s.center.x, s.center.y, s.center.z], r: s.radius };
  }

  function bonesOf(o) {
    let s = spheres.get(o);
    if (!s) {
      const a = o.geometry.attributes;
      s = boneSpheres(a.position, a.skinIndex, a.skinWeight, o.skeleton.bones.length);
      spheres.set(o, s);
    }
    return s;
  }

  // The versions of every drawn geometry's attributes: a part may be shaped in place (swaying
  // hair), and one shaped as it is drawn (whiskers that follow the skin) counts as drawn so.
  function versions(out) {
    out.length = 0;
    scene.traverseVisible((o) => {
      const g = o.geometry;
      if (!g || !g.attributes) return;
      out.push(o.id, g.index ? g.index.version : -1);
      for (const name in g.attributes) {
        const a = g.attributes[name];
        out.push(a.isInterleavedBufferAttribute ? a.data.version : a.version);
      }
    });
    return out;
  }

  // Everything drawn, as (matrix, sphere) parts, and a key of all else that shows.
  function look(camera, view, ratio) {
    scene.updateMatrixWorld();
    const set = sets[0] === last ? sets[1] : sets[0];
    const { key, mats, bounds } = set;
    let count = 0;
    const part = (elements, sphere) => {
      if (count === mats.length) mats.push(new Float64Array(16));
      mats[count].set(elements);
      bounds[count++] = sphere;
    };
    key.length = 0;
    key.push(view.x, view.y, view.w, view.h, ratio);
    put(key, settings());
    key.push(camera.left, camera.right, camera.top, camera.bottom, camera.near, camera.far);
    put(key, camera.matrixWorld);
    put(key, scene.background);
    put(key, scene.environment);
    scene.traverseVisible((o) => {
      key.push('o', o.id);
      if (o.isLight) {
        key.push(o.intensity);
        put(key, o.color);
        put(key, o.groundColor);
        // worked out anew each frame from parts that move, a direction wobbles in its last bits; a
        // turn of a millionth of a radian does not show
        if (o.target) {
          dir.setFromMatrixPosition(o.matrixWorld).sub(at.setFromMatrixPosition(o.target.matrixWorld)).normalize();
          key.push('d', micro(dir.x), micro(dir.y), micro(dir.z));
        }
        return;
      }
      if (!o.isMesh && !o.isLine && !o.isPoints && !o.isSprite) return;
      if (Array.isArray(o.material)) for (const m of o.material) putMaterial(key, m);
      else putMaterial(key, o.material);
      if (o.morphTargetInfluences) put(key, o.morphTargetInfluences);
      key.push(o.renderOrder, o.frustumCulled);
      if (o.isInstancedMesh) key.push(o.count, o.instanceMatrix.version, o.instanceColor ? o.instanceColor.version : -1);
      if (o.isSkinnedMesh && o.geometry.attributes.skinIndex) {
        const sk = o.skeleton;
        const s = bonesOf(o);
        sk.bones.forEach((b, i) => {
          if (!s[i]) return;
          tmp.multiplyMatrices(o.matrixWorld, o.bindMatrixInverse).multiply(b.matrixWorld)
            .multiply(sk.boneInverses[i]).multiply(o.bindMatrix);
          part(tmp.elements, s[i]);
        });
      } else {
        part(o.matrixWorld.elements, sphereOf(o));
      }
    });
    set.count = count;
    versions(set.vers);
    return set;
  }

  return {
    moved(camera, view, ratio = 1, step = subPx) {
      shift = Infinity;
      try { now = look(camera, view, ratio); } catch (e) {
        // a scene this cannot read is drawn every frame, as before
        now = null;
        if (!failed) { failed = true; if (onError) onError(e); }
        return true;
      }
      if (!last || last.count !== now.count || !same(last.key, now.key) || !same(last.vers, now.vers)) return true;
      let most = 0;
      for (let i = 0; i < now.count; i++) {
        const s = now.bounds[i];
        most = Math.max(most, shiftBound(last.mats[i], now.mats[i], s.c, s.r));
      }
      shift = most * ratio;
      return most >= step / ratio;
    },
    // How far (device px, at most) the last frame checked moved from the picture on screen;
    // Infinity when anything else about it changed.
    shift: () => shift,
    // Whether the last check read the whole scene (so brought its matrices up to date).
    read: () => now !== null,
    drawn() {
      last = now;
      if (last) versions(last.vers);
    },
    forget() { last = null; },
  };
}
