// The horse and the lion on their pages (tests/web/lib/beastpage.mjs): the lion's mane trails a run
// and roars on the wall run's call; the horse's coat; a lion design change that fails. The pet's
// state is driven from the test, never read off whichever frames got drawn.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { until } from './lib/petstage.mjs';
import { packs, skip, open } from './lib/beastpage.mjs';

test('the lion\'s mane trails a run and drifts at rest; it roars on the wall run\'s call and not otherwise', { skip, timeout: 300000 }, async () => {
  const { pet, close } = await open('lion-c2');
  try {
    const frame = await pet.frameReady();
    // the frame loop is held still inside one evaluate: the sway is stepped by hand
    const sway = await frame.evaluate(() => {
      const P = window.__pet;
      const { S, holder } = P;
      const x0 = holder.position.x, dt0 = S.dt;
      const mane = P.sway.sets[0];
      // the mane tips' mean lag across the screen (points), and the largest tip offset put on a card
      const lagX = () => {
        let sum = 0, most = 0;
        const off = mane.off.array;
        for (const c of mane.cards) {
          const i = c.tipVert;
          most = Math.max(most, Math.hypot(off[3 * i], off[3 * i + 1], off[3 * i + 2]));
          sum += c.lag[0];
        }
        return { mean: sum / mane.cards.length, most };
      };
      // how deep any tried mane vertex, moved by its share of its card's lag, is in the front legs or
      // the jaw as posed now; and how many cards were held back from them or the body
      // (free: as deep had the card taken its whole lag)
      const into = () => {
        let deep = 0, free = 0, held = 0;
        for (const c of mane.cards) {
          if (c.kept < 1) held++;
          for (const sm of c.samples) {
            const p = mane.mesh.getVertexPosition(sm.v, holder.position.clone()).applyMatrix4(mane.mesh.matrixWorld);
            const q = mane.solid.grid.nearest([p.x, p.y, p.z]);
            if (!q) continue;
            const depth = (lag) => -[0, 1, 2].reduce((s, j) => s + ([p.x, p.y, p.z][j] + lag[j] * sm.share - q.p[j]) * q.n[j], 0);
            const was = Math.max(0, depth([0, 0, 0]));
            deep = Math.max(deep, depth(c.lag) - was);
            free = Math.max(free, depth(c.free) - was);
          }
        }
        return { deep, free, held };
      };
      S.dt = 1 / 30;
      for (let k = 0; k < 30; k++) P.sway.frame();
      const rest = lagX();
      let solid = { deep: 0, free: 0, held: 0 };
      for (let k = 0; k < 8; k++) {
        holder.position.x += 6; P.sway.frame();
        const f = into();
        solid = { deep: Math.max(solid.deep, f.deep), free: Math.max(solid.free, f.free), held: Math.max(solid.held, f.held) };
      }
      const run = lagX();
      holder.position.x = x0; S.dt = dt0;
      return { rest, run, solid, cards: mane.cards.length, legs: mane.solid.verts.length };
    });
    // the front legs and the jaw are there to keep out of, some cards are held back, and none goes in
    assert.ok(sway.legs > 50, `front leg and jaw vertices ${sway.legs}`);
    // (the page places a card's vertices by its root's bone, the test by their own skinning: a
    // fraction of a point apart, up to half a point in some of her poses)
    assert.ok(sway.solid.held > 0, JSON.stringify(sway.solid));
    assert.ok(sway.solid.deep < 0.75, `a mane vertex ${sway.solid.deep} pt into the legs or the jaw`);
    assert.ok(sway.solid.free > 2 * sway.solid.deep + 0.5, `without the collisions deeper (${JSON.stringify(sway.solid)})`);
    assert.ok(sway.rest.most > 0, 'the breeze moves the mane at rest');
    // running right, the mane trails to the left, far more than the breeze moves it
    assert.ok(sway.run.mean < -3 * Math.abs(sway.rest.mean) && sway.run.mean < -0.5, JSON.stringify(sway));
    assert.ok(sway.run.most > 1.5 * sway.rest.most, JSON.stringify(sway));

    const roar = await frame.evaluate(async () => {
      const P = window.__pet;
      const made = [];
      window.Audio = class { constructor(src) { this.src = src; this.volume = 1; made.push(this); } play() { this.played = true; return Promise.resolve(); } };
      P.once('Bark').next();
      const before = made.length;
      P.wallS.once('Bark').next();
      const res = await fetch('roar.m4a');
      const head = new Uint8Array(await res.arrayBuffer()).slice(4, 8);
      return { before, made: made.map((a) => ({ src: a.src, volume: a.volume, played: !!a.played })), status: res.status, box: String.fromCharCode(...head) };
    });
    assert.equal(roar.before, 0, 'a Bark of its own makes no sound');
    assert.deepEqual(roar.made, [{ src: 'roar.m4a', volume: 0.6, played: true }]);
    assert.equal(roar.status, 200);
    assert.equal(roar.box, 'ftyp');
  } finally {
    await close();
  }
});

test('the horse\'s coat: a design\'s own normal map while it is worn, its colour picture glowing at its emissive colour', { skip, timeout: 300000 }, async () => {
  // the default design given a glow colour and a normal map of its own (any picture of the pack stands in)
  const dj = JSON.parse(fs.readFileSync(path.join(packs, 'horse-g10', 'designs.json'), 'utf8'));
  const own = 'designs/grey/hair.webp';
  dj.designs[0].material.emissive = [0.2, 0.1, 0];
  dj.designs[0].textures = { normal: own };
  const { pet, close } = await open('horse-g10', { '/3d/horse-g10/designs.json': { body: JSON.stringify(dj), type: 'application/json' } });
  try {
    const frame = await pet.frameReady();
    const coat = () => frame.evaluate(() => {
      const P = window.__pet;
      const m = [].concat(P.skinned[0].material)[0];
      const src = (t) => (t && t.image ? String(t.image.currentSrc || t.image.src || '').split('/3d/horse-g10/').pop() : null);
      return { normal: src(m.normalMap), glowIsColour: !!m.emissiveMap && m.emissiveMap === m.map, emissive: m.emissive.toArray().map((x) => +x.toFixed(3)),
        specular: src(m.specularColorMap), soft: P.softGL };
    });
    const worn = await coat();
    assert.equal(worn.normal, own);
    assert.equal(worn.glowIsColour, true);
    assert.deepEqual(worn.emissive, [0.2, 0.1, 0]);
    // drawn in software here: no specular colour map (with a graphics card it is the colour picture)
    assert.equal(worn.soft, true);
    assert.equal(worn.specular, null);
    // another design: the shared normal map again, and no glow (its emissive colour is black)
    await pet.call('catCommand', `design ${dj.designs[1].id}`);
    await until(async () => (await coat()).normal === dj.maps.normal, { timeout: 30000, what: 'the shared normal map back' });
    const next = await coat();
    assert.equal(next.glowIsColour, false);
    assert.deepEqual(next.emissive, [0, 0, 0]);
  } finally {
    await close();
  }
});

test('a lion design change that fails leaves the mane, tail and tuft on the worn design; one that goes on takes them along', { skip, timeout: 300000 }, async () => {
  const { pet, close } = await open('lion-c2', { '/3d/lion-c2/designs/dark/coat.webp': { status: 404, body: 'gone' } });
  try {
    const frame = await pet.frameReady();
    // the colour picture each see-through part wears, by file
    const parts = () => frame.evaluate(() => {
      const src = (m) => (m && m.map && m.map.image ? String(m.map.image.currentSrc || m.map.image.src || '').split('/3d/lion-c2/').pop() : null);
      const out = {};
      window.__pet.model.traverse((o) => {
        if (o.name === 'Hair') out.mane = src([].concat(o.material)[0]);
        if (o.name === 'Tail') { const m = [].concat(o.material); out.tail = src(m[0]); out.tuft = src(m[1]); }
      });
      return out;
    });
    const tawny = { mane: 'designs/tawny/hair.webp', tail: 'designs/tawny/tail.webp', tuft: 'designs/tawny/tuft.webp' };
    assert.deepEqual(await parts(), tawny);
    await pet.call('catCommand', 'design dark');
    await pet.waitLog(/design: could not load designs\/dark\/coat\.webp/, 30000);
    // (its part pictures were all in hand before the coat was asked for: any wearing of them has run)
    assert.deepEqual(await parts(), tawny);
    await pet.call('catCommand', 'design white');
    await pet.waitLog(/design: white \(/, 30000);
    const white = { mane: 'designs/white/hair.webp', tail: 'designs/white/tail.webp', tuft: 'designs/white/tuft.webp' };
    await until(async () => JSON.stringify(await parts()) === JSON.stringify(white), { timeout: 30000, what: 'the white design\'s parts' });
  } finally {
    await close();
  }
});
