// Dodozir's page in headless Chromium inside a fake stage (tests/web/lib/petpage.mjs): her coats and
// designs, and the picture she is drawn as: frames skipped or not, triangles in order, frames slowed
// at rest, a context lost.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { petServer, openPet, until, SCREEN, fixtureOverrides, dogOverrides } from './lib/petstage.mjs';
import { startServer } from './lib/pages.mjs';
import { makePng } from './lib/petfixture.mjs';
import { COATS } from '../../web/3d/lib/looks/looks.js';
import { REST_FPS } from '../../web/3d/lib/core/petcore.js';
import { suite, started, shots, frameErrors } from './lib/petpage.mjs';

test('takes every coat word and stores it', async () => {
  const pet = await started();
  try {
    for (const name of ['bw_photo', 'live', 'solidwhite', 'solidblack', 'tuxedo']) {
      await pet.call('catCommand', `coat ${name}`);
      await pet.waitLog(new RegExp(`coat: ${COATS[name].file.replace('.', '\\.')}`));
      assert.equal(await (await pet.frameReady()).evaluate(() => localStorage.getItem('coat')), name);
    }
    await pet.call('catCommand', 'coat tabby');
    await pet.waitLog(/coat: no skin tabby/);
    await pet.call('catCommand', 'coat tuxedo');
    await pet.waitLog(/coat: already tuxedo/);
  } finally { await pet.close(); }
});

// A frame is drawn only when its picture would change; what is on screen must then always be what a
// draw would show now. Read the canvas as shown, draw afresh and read again, in one task (no frame
// runs between): only sub-pixel edges may differ, except while she rests, where she is drawn once a
// point of her has moved a pixel: then every pixel shown is one a fresh draw has within a pixel.
test('the picture shown is always the one a fresh draw gives, frames skipped or not', async () => {
  const pet = await started();
  try {
    const frame = await pet.frameReady();
    const stale = () => frame.evaluate(() => {
      const P = window.__pet;
      const gl = P.renderer.getContext();
      const w = gl.drawingBufferWidth;
      const h = gl.drawingBufferHeight;
      const read = () => { const a = new Uint8Array(w * h * 4); gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, a); return a; };
      const shown = read();
      P.renderer.render(P.scene, P.camera);
      const now = read();
      const alike = (i, j) => [0, 1, 2, 3].every((k) => Math.abs(now[j + k] - shown[i + k]) <= 64);
      let her = 0;
      let off = 0;
      let offNear = 0;
      let edge = 0;
      for (let i = 0; i < now.length; i += 4) {
        const x = (i / 4) % w;
        const y = Math.floor(i / 4 / w);
        if (now[i + 3] > 0) her++;
        if (!alike(i, i)) {
          off++;
          let near = false;
          for (let dy = -1; dy <= 1 && !near; dy++) {
            for (let dx = -1; dx <= 1 && !near; dx++) {
              const xx = x + dx, yy = y + dy;
              if (xx >= 0 && yy >= 0 && xx < w && yy < h && alike(i, (yy * w + xx) * 4)) near = true;
            }
          }
          if (!near) offNear++;
        }
        if (now[i + 3] > 0 && (x === 0 || y === 0 || x === w - 1 || y === h - 1)) edge++;
      }
      return { her, off, offNear, edge, resting: P.resting, drawn: P.drawn, frames: P.stats.frames };
    });
    const look = async (what) => {
      const r = await stale();
      assert.ok(r.her > 1000, `${what}: she is drawn (${r.her} px)`);
      if (r.resting) assert.ok(r.offNear < 0.05 * r.her, `${what}: ${r.offNear} of her ${r.her} px not within a pixel of a fresh draw`);
      else assert.ok(r.off < 0.05 * r.her, `${what}: ${r.off} of her ${r.her} px differ from a fresh draw`);
      // the canvas that follows her never cuts her off
      assert.equal(r.edge, 0, `${what}: ${r.edge} of her px on the canvas's edge`);
      return r;
    };
    // a few of her frames between two looks
    const later = async () => {
      const n = await frame.evaluate(() => window.__pet.stats.frames);
      await until(async () => (await frame.evaluate(() => window.__pet.stats.frames)) >= n + 4, { what: 'four more frames' });
    };
    const first = await look('at rest');
    for (let i = 0; i < 10; i++) { await later(); await look(`at rest, ${i}`); }
    const rested = await look('at rest, last');
    assert.ok(rested.frames - first.frames > rested.drawn - first.drawn, `frames skipped at rest (${rested.drawn - first.drawn} drawn of ${rested.frames - first.frames})`);
    await pet.call('catCommand', 'coat solidwhite');
    await pet.waitLog(/coat: coats\/bold_solidwhite\.webp/);
    // the coat is put on between two frames: the next frame is the first that can show it
    await later();
    await look('the new coat');
    await pet.call('catCommand', 'enter left walk');
    await pet.waitLog(/enter: from the left edge, walk/);
    // a box posted since she was put off the edge (the last one may be from her place at rest), and
    // her body box (her bones') well in, so that her canvas lies whole on the screen
    const n0 = (await pet.posts('rect')).length;
    await until(async () => (await pet.posts('rect')).length > n0 && (await frame.evaluate(() => window.__pet.S.box.x0)) > 40,
      { timeout: 40000, what: 'her box on screen' });
    for (let i = 0; i < 10; i++) { await later(); await look(`walking, ${i}`); }
  } finally { await pet.close(); }
});

// A pet's coat kept nearest first, and its picture as the same frame drawn far side first (the
// whiskers hidden: drawn on the skin, their depth test is a tie either way). Where two surfaces
// meet at one depth the order picks the one seen: those pixels are found by drawing each order
// again with the other of the two depth tests, less and less-or-equal (under one a tie keeps the
// first drawn, under the other the last), and left out; every other pixel must be the same.
async function orderLeavesPicture(frame, what) {
  const r = await frame.evaluate(() => {
    const P = window.__pet;
    const gl = P.renderer.getContext();
    let mesh = null;
    P.scene.traverse((o) => { if (o.isSkinnedMesh && !mesh) mesh = o; });
    const geo = mesh.geometry;
    const idx = geo.index;
    const pos = geo.attributes.position;
    const g = geo.groups[0];
    const toward = P.camera.position.clone().set(0, 0, 1).transformDirection(P.camera.matrixWorld)
      .transformDirection(mesh.matrixWorld.clone().invert());
    const depth = (t) => [0, 1, 2].reduce((k, j) => { const v = idx.array[g.start + 3 * t + j]; return k + pos.getX(v) * toward.x + pos.getY(v) * toward.y + pos.getZ(v) * toward.z; }, 0);
    // sorted for a view at most ~25 degrees from this one: mostly nearest first
    let rising = 0;
    for (let t = 1; t < g.count / 3; t++) if (depth(t) > depth(t - 1) + 1e-6) rising++;
    const lines = [];
    mesh.traverse((o) => { if (o.isLineSegments && o.visible) lines.push(o); });
    lines.forEach((l) => { l.visible = false; });
    const mats = [].concat(mesh.material);
    const funcs = mats.map((m) => m.depthFunc);
    const w = gl.drawingBufferWidth;
    const h = gl.drawingBufferHeight;
    // one frame, one pose: every draw below is of the same skinned state
    const LESS = 2, LESS_EQUAL = 3; // THREE.LessDepth, THREE.LessEqualDepth
    const draw = (other) => {
      mats.forEach((m, k) => { m.depthFunc = other ? LESS + LESS_EQUAL - funcs[k] : funcs[k]; });
      P.renderer.render(P.scene, P.camera);
      const a = new Uint8Array(w * h * 4);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, a);
      return a;
    };
    const near = draw(false);
    const nearOther = draw(true);
    const kept = idx.array.slice();
    const tris = g.count / 3;
    for (let t = 0; t < tris; t++) for (let j = 0; j < 3; j++) idx.array[g.start + 3 * t + j] = kept[g.start + 3 * (tris - 1 - t) + j];
    idx.needsUpdate = true;
    const far = draw(false);
    const farOther = draw(true);
    idx.array.set(kept);
    idx.needsUpdate = true;
    mats.forEach((m, k) => { m.depthFunc = funcs[k]; });
    lines.forEach((l) => { l.visible = true; });
    P.renderer.render(P.scene, P.camera);
    const same = (a, b, i) => a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2] && a[i + 3] === b[i + 3];
    let her = 0;
    let ties = 0;
    let differ = 0;
    for (let i = 0; i < near.length; i += 4) {
      if (near[i + 3]) her++;
      if (!same(near, nearOther, i) || !same(far, farOther, i)) ties++;
      else if (!same(near, far, i)) differ++;
    }
    return { her, ties, differ, rising, tris, funcs };
  });
  assert.ok(r.her > 1000, `${what}: drawn (${r.her} px)`);
  assert.ok(r.funcs.every((f) => f === 2 || f === 3), `${what}: her coat's depth tests ${r.funcs}`);
  assert.ok(r.rising < 0.25 * r.tris, `${what}: ${r.rising} of ${r.tris} triangles nearer than the one before`);
  // ties are where surfaces touch: a few seams, never a share of her that could hide a fault
  assert.ok(r.ties <= 0.02 * r.her, `${what}: ${r.ties} of ${r.her} px are depth ties`);
  assert.equal(r.differ, 0, `${what}: ${r.differ} of ${r.her} px differ by the order (not counting ${r.ties} depth ties)`);
}

test('her triangles are kept nearest first, and the order leaves her picture as it was', async () => {
  const pet = await started();
  try {
    const frame = await pet.frameReady();
    for (let i = 0; i < 5; i++) await orderLeavesPicture(frame, `at rest, ${i}`);
    await pet.call('catCommand', 'enter left walk');
    await pet.waitLog(/enter: from the left edge, walk/);
    const n0 = (await pet.posts('rect')).length;
    await until(async () => (await pet.posts('rect')).length > n0 && (await frame.evaluate(() => window.__pet.S.box.x0)) > 40,
      { timeout: 40000, what: 'her box on screen' });
    for (let i = 0; i < 5; i++) await orderLeavesPicture(frame, `walking, ${i}`);
  } finally { await pet.close(); }
});

test('resting, her frames slow down while her picture only creeps; walking, they run at the full pace', async () => {
  const pet = await started();
  try {
    const frame = await pet.frameReady();
    const fps = () => frame.evaluate(() => window.__pet.fps);
    await until(async () => (await fps()) === REST_FPS, { timeout: 30000, what: `her rest pace, ${REST_FPS} frames a second` });
    // the quick change before it may have left copies of her on a transparent window: cleared
    await until(async () => (await pet.posts('repaint')).length > 0, { what: 'a repaint asked as her pace fell' });
    await pet.call('catCommand', 'enter left walk');
    await pet.waitLog(/enter: from the left edge, walk/);
    await until(() => frame.evaluate(() => window.__pet.fps === 30 && window.__pet.moverPlaying()), { what: 'the full pace while she walks' });
  } finally { await pet.close(); }
});

test('a coat word whose picture is missing leaves the stored coat alone', async () => {
  const broken = await petServer({ missing: ['/3d/cat-dodozir/coats/bold_solidblack.webp'] });
  const pet = await openPet(suite.browser, broken, { storage: { coat: 'live' } });
  try {
    await pet.call('catScreen', SCREEN);
    await pet.waitLog(/started:/, 20000);
    await pet.call('catCommand', 'coat solidblack');
    await pet.waitLog(/coat: could not load coats\/bold_solidblack\.webp/);
    assert.equal(await (await pet.frameReady()).evaluate(() => localStorage.getItem('coat')), 'live');
  } finally { await pet.close(); await broken.close(); }
});

test('a stored coat whose picture fails at load is worn as Orange for this run only', async () => {
  const broken = await petServer({ missing: ['/3d/cat-dodozir/coats/bold_bw_photo.webp'] });
  const pet = await openPet(suite.browser, broken, { storage: { coat: 'bw_photo' } });
  try {
    await pet.call('catScreen', SCREEN);
    await pet.waitLog(/coat: coats\/bold_bw_photo\.webp would not load, Orange/, 20000);
    await pet.waitLog(/ hd: coat coats\/coat_live\.webp 64 /);
    assert.equal(await (await pet.frameReady()).evaluate(() => localStorage.getItem('coat')), 'bw_photo');
  } finally { await pet.close(); await broken.close(); }
});

test('a dog page wears its designs, resets a lost saved design and writes its look keys', async () => {
  const pet = await openPet(suite.browser, suite.server, { pet: 'dog-beagle', storage: { 'design:dog-beagle': 'gone' } });
  try {
    await pet.call('catScreen', SCREEN);
    await pet.waitLog(/started:/, 20000);
    const logs = await pet.logs();
    assert.ok(logs.some((l) => / design: classic \(Classic\) coat 64 normal 16 aniso \d+ dpr 1 lights classic acc silk_collar$/.test(l)), 'the start-up note');
    assert.ok(logs.some((l) => / design: saved design gone is not in the list, Classic$/.test(l)));
    const frame = await pet.frameReady();
    const keys = () => frame.evaluate(() => ({ d: localStorage.getItem('design:dog-beagle'), l: JSON.parse(localStorage.getItem('looks:dog-beagle')), a: localStorage.getItem('acc:dog-beagle') }));
    assert.deepEqual(await keys(), { d: 'classic', l: { d: [['classic', 'Classic'], ['night', 'Night']], a: [['silk_collar', 'Silk collar']] }, a: null });
    await pet.call('catCommand', 'design 2');
    await pet.waitLog(/design: night \(Night\) lights night$/);
    assert.equal((await keys()).d, 'night');
    await pet.call('catCommand', 'design 3');
    await pet.waitLog(/design: no design 3$/);
    await pet.call('catCommand', 'acc 1 off');
    await pet.waitLog(/acc: silk_collar off$/);
    assert.equal((await keys()).a, '[]');
    await pet.call('catCommand', 'acc 3 on');
    await pet.waitLog(/acc: no accessory 3$/);
    await until(async () => (await pet.posts('rect')).length > 2, { what: 'a box' });
    await orderLeavesPicture(frame, 'the dog');
    await pet.page.screenshot({ path: path.join(shots, 'dog-night-design.png') });
  } finally { await pet.close(); }
});

// Two quick picks, the first one's colour picture held back until the second is settled: the later
// pick is worn, and the design stored is its own (none, when it is the one already worn: nothing
// changed), whether it loads a design of its own or is the one already worn.
test('of two quick design picks on a dog page the later one wins', async () => {
  const dir = '/3d/dog-beagle/';
  const o = dogOverrides();
  const dj = JSON.parse(o[`${dir}designs.json`].body);
  dj.designs.push({ id: 'sand', name: 'Sand', coat: 'coat3.webp' });
  o[`${dir}designs.json`] = { body: JSON.stringify(dj), type: 'application/json' };
  o[`${dir}coat3.webp`] = { body: makePng(32, 32, [200, 180, 120]), type: 'image/webp' };
  const server = await startServer({ overrides: { ...fixtureOverrides(), ...o } });
  try {
    for (const [then, worn, stored] of [['design 3', 'sand', 'sand'], ['design 1', 'classic', null]]) {
      const pet = await openPet(suite.browser, server, { pet: 'dog-beagle', screen: SCREEN });
      try {
        let release;
        const held = new Promise((r) => { release = r; });
        await pet.ctx.route(`**${dir}coat2.webp`, async (route) => { await held; await route.continue(); });
        await pet.waitLog(/started:/, 20000);
        const frame = await pet.frameReady();
        await frame.evaluate(() => { window.catCommand('design 2'); window.__first = window.__pet.V.look.designing; });
        await frame.evaluate((w) => { window.catCommand(w); return window.__pet.V.look.designing; }, then);
        release();
        await frame.evaluate(() => window.__first);
        const got = await frame.evaluate(() => ({ worn: window.__pet.V.look.worn.id, stored: localStorage.getItem('design:dog-beagle') }));
        assert.deepEqual(got, { worn, stored }, `design 2, then ${then}`);
        assert.deepEqual((await pet.logs()).filter((l) => / design: night /.test(l)), [], `design 2, then ${then}`);
      } finally { await pet.close(); }
    }
  } finally { await server.close(); }
});

// The page's WebGL context lost just after the renderer made it, the loss kept from the renderer
// (as a page loaded again while the web process held as many contexts as it allows saw it).
function loseUnheard() {
  if (!location.pathname.includes('/3d/')) return;
  const get = HTMLCanvasElement.prototype.getContext;
  let done = false;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    const gl = get.call(this, kind, ...rest);
    if (!done && gl && kind === 'webgl2') {
      done = true;
      window.addEventListener('webglcontextlost', (e) => e.stopImmediatePropagation(), true);
      setTimeout(() => gl.getExtension('WEBGL_lose_context').loseContext(), 0);
    }
    return gl;
  };
}

test('a context lost before the renderer hears of it: nothing drawn, no error in her frames', async () => {
  const pet = await started({ init: loseUnheard });
  try {
    const n = (await pet.posts('rect')).length;
    await until(async () => (await pet.posts('rect')).length > n + 10, { what: 'her frames going on' });
    assert.deepEqual(await frameErrors(pet), []);
    await pet.waitLog(/WebGL context lost: nothing is drawn until it is back/);
    assert.deepEqual((await pet.posts('drawn')).map((p) => p.v), []);
  } finally { await pet.close(); }
});
