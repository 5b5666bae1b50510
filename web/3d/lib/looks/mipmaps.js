// A picture's smaller levels worked out here rather than by the GL driver. With software GL the
// driver compiles a shader for each picture format the first time it makes levels, in every page:
// about a fifth of a second before a pet's first frame. Each level is the box average of the one
// above, in linear light for a colour picture, as the driver makes them.

let decode = null; // sRGB byte -> linear, 0..65535
let encode = null; // linear 0..65535 -> sRGB byte

function tables() {
  if (decode) return;
  decode = new Uint16Array(256);
  for (let i = 0; i < 256; i++) {
    const c = i / 255;
    decode[i] = Math.round(65535 * (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  }
  encode = new Uint8Array(65536);
  for (let i = 0; i < 65536; i++) {
    const l = i / 65535;
    encode[i] = Math.round(255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * l ** (1 / 2.4) - 0.055));
  }
}

// Every level from the given RGBA pixels down to 1x1, the given pixels first.
export function mipChain(data, width, height, srgb) {
  if (srgb) tables();
  const chain = [{ data, width, height }];
  let src = data; let w = width; let h = height;
  while (w > 1 || h > 1) {
    const nw = Math.max(1, w >> 1);
    const nh = Math.max(1, h >> 1);
    const out = new Uint8ClampedArray(nw * nh * 4);
    for (let y = 0; y < nh; y++) {
      const r0 = 2 * y * w;
      const r1 = Math.min(2 * y + 1, h - 1) * w;
      for (let x = 0; x < nw; x++) {
        const x0 = 2 * x;
        const x1 = Math.min(x0 + 1, w - 1);
        const a = (r0 + x0) * 4; const b = (r0 + x1) * 4; const c = (r1 + x0) * 4; const d = (r1 + x1) * 4;
        const o = (y * nw + x) * 4;
        for (let k = 0; k < 3; k++) {
          out[o + k] = srgb
            ? encode[(decode[src[a + k]] + decode[src[b + k]] + decode[src[c + k]] + decode[src[d + k]] + 2) >> 2]
            : (src[a + k] + src[b + k] + src[c + k] + src[d + k] + 2) >> 2;
        }
        out[o + 3] = (src[a + 3] + src[b + 3] + src[c + 3] + src[d + 3] + 2) >> 2;
      }
    }
    chain.push({ data: out, width: nw, height: nh });
    src = out; w = nw; h = nh;
  }
  return chain;
}

// The picture's own bytes, as the GL gets them: a 2D canvas would hand back see-through parts
// premultiplied and rounded. Bindings made here behind the renderer's back are forgotten by it after.
function bytesOf(renderer, texture, w, h) {
  const gl = renderer.getContext();
  const tex = gl.createTexture();
  const fb = gl.createFramebuffer();
  try {
    gl.bindTexture(gl.TEXTURE_2D, tex);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, texture.colorSpace ? gl.BROWSER_DEFAULT_WEBGL : gl.NONE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, texture.image);
    gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
    if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) !== gl.FRAMEBUFFER_COMPLETE) return null;
    const out = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, out);
    return gl.getError() === gl.NO_ERROR ? new Uint8ClampedArray(out.buffer) : null;
  } finally {
    gl.deleteFramebuffer(fb);
    gl.deleteTexture(tex);
    renderer.resetState();
  }
}

// Gives a loaded picture its levels; false leaves them to the driver (a GPU's, no picture yet, or
// one its upload would premultiply).
export function ownMipmaps(texture, renderer) {
  if (typeof window === 'undefined' || window.__shell?.metadata?.softwareGL === false) return false;
  const img = texture.image;
  const w = img && (img.naturalWidth || img.width);
  const h = img && (img.naturalHeight || img.height);
  if (!w || !h || !texture.generateMipmaps || texture.premultiplyAlpha || !renderer) return false;
  const base = bytesOf(renderer, texture, w, h);
  if (!base) return false;
  const chain = mipChain(base, w, h, texture.colorSpace === 'srgb');
  texture.mipmaps = chain.map((l) => new ImageData(l.data, l.width, l.height));
  texture.needsUpdate = true;
  return true;
}
