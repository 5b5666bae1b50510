// The horse and the lion on their built-in pages in headless Chromium, their packs served as the
// pack store serves them: each loads, posts ready and walks in on its own rig (renamed, its own
// clips, the added mouth); each refuses a word that is not its move and stays out of the hoop; the
// lion's mane trails a run and roars on the wall run's call. The pet's state is driven from the
// test, never read off whichever frames got drawn.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openPet, launch, until, SCREEN, fixtureOverrides } from './lib/petstage.mjs';
import { startServer, buildDir, assetRoot } from './lib/pages.mjs';

const packs = path.join(buildDir, 'art', 'packs');
const staged = (id) => fs.existsSync(path.join(packs, id, 'designs.json')) && fs.existsSync(path.join(assetRoot, '3d', id, 'index.html'));
const skip = staged('horse-g10') && staged('lion-c2') ? false : 'no generated packs or staged pages (run scripts/build)';
let browser;

test.before(async () => { if (!skip) browser = await launch(); });
test.after(async () => { await browser?.close(); });

async function open(id, overrides = {}) {
  const server = await startServer({ packs, overrides: { ...fixtureOverrides(), ...overrides } });
  const pet = await openPet(browser, server, { pet: id });
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started:/, 120000);
  return { pet, close: async () => { await pet.close(); await server.close(); } };
}

for (const [id, kind, bones] of [['horse-g10', 'horse', 24], ['lion-c2', 'lion', 24]]) {
  test(`the ${kind} loads on its own rig, walks in, refuses what is not its move and stays out of the hoop`, { skip, timeout: 300000 }, async () => {
    const { pet, close } = await open(id);
    try {
      const logs = await pet.logs();
      const note = logs.find((l) => / design: /.test(l) && new RegExp(` ${kind}: \\d+ bones renamed`).test(l));
      assert.ok(note, logs.join('\n'));
      assert.match(note, new RegExp(`${kind}: ${bones} bones renamed, root x(0\\.999\\d|1\\.000\\d) \\(was 0\\.(699|700|701) tall\\), body Body, hair MeshPhysicalMaterial`));
      assert.match(note, /eye MeshPhysicalMaterial, mouth set/);
      if (kind === 'lion') assert.match(note, /tail MeshPhysicalMaterial \(tail \d+, tuft \d+ triangles\).*mane sway \d+ mane cards, \d+ tuft cards/);
      assert.ok(logs.some((l) => new RegExp(`${kind}: ${kind === 'horse' ? 'hoof' : 'paw'} floor from the walks [-\\d.]+,[-\\d.]+,[-\\d.]+,[-\\d.]+$`).test(l)), 'paw floors');
      assert.deepEqual(logs.filter((l) => /missing clip|error|could not load/.test(l)), []);
      const frame = await pet.frameReady();
      const rig = await frame.evaluate(() => {
        const P = window.__pet;
        const has = (n) => !!P.model.getObjectByName(n);
        return { page: ['head', 'neck', 'Spine_base', 'spine_04', 'claw_fL', 'claw_bR', 'tail_01', 'tail_04', 'mouth'].filter((n) => !has(n)),
          mouthOn: P.model.getObjectByName('mouth').parent.name, unit: P.pet.wallrunUnit };
      });
      assert.deepEqual(rig.page, []);
      assert.equal(rig.mouthOn, 'head');
      assert.ok(Math.abs(rig.unit - 1) < 0.1, `wallrunUnit ${rig.unit}`);

      await pet.call('catCommand', 'enter left walk');
      await until(async () => ((await pet.posts('rect')).at(-1)?.v[0] ?? 0) > 20, { timeout: 60000, what: `the ${kind} on screen` });
      await pet.waitLog(/enter: arrived at x/, 120000);

      // words that are not its moves: the dead end, not the move
      const line = `not a ${kind} move`;
      for (const word of ['sit', 'sleep', 'clip Lie_Sleep_loop']) {
        await pet.call('catCommand', word);
        await pet.waitLog(new RegExp(`command: ${word}: ${line}`), 30000);
      }
      // (its life may stand in its sit clips, or nap and get up when a word comes; the words
      // themselves play none)
      assert.deepEqual((await pet.logs()).filter((l) => /clip (Sit_|Lie_)\S*(?<!_end)  \[cmd|nap: asleep/.test(l)), []);
      // the hoop: refused at once, with its post
      await frame.evaluate(() => window.hoopOrder({ op: 'hoop', id: 7, hoop: { x: 300, y: 200, r: 40 } }));
      await until(async () => (await pet.posts('hoop')).some((p) => JSON.stringify(p.v) === '[7,"refused"]'), { timeout: 10000, what: 'the refusal' });
      await pet.waitLog(new RegExp(`hoop: refused, the ${kind} stays out of the hoop`), 10000);
    } finally {
      await close();
    }
  });
}

test('the horse\'s away-life keeps the dog page\'s acts (claws, bat, bark); only its nap is a look', { skip, timeout: 300000 }, async () => {
  const { pet, close } = await open('horse-g10');
  try {
    await pet.call('catCommand', 'enter left walk');
    await pet.waitLog(/enter: arrived at x/, 120000);
    const frame = await pet.frameReady();
    // the page's random, pinned: 0.6 picks claws, groom, bat in turn on the floor; then 0.999 picks
    // the last act not among the last three: bark, nap, look
    await frame.evaluate(() => { const P = window.__pet; P.rnd = () => (P.hi ? 0.999 : 0.6); window.catIdle(200); });
    await pet.waitLog(/ away: no input for 200 s/, 30000);
    await pet.waitLog(/ away: bat$/, 120000);
    await frame.evaluate(() => { window.__pet.hi = true; });
    await pet.waitLog(/ away: bark$/, 120000);
    await pet.waitLog(/ away: nap$/, 120000);
    const actsNow = async () => (await pet.logs()).map((l) => / away: ([a-z]+)$/.exec(l)).filter(Boolean).map((m) => m[1]);
    const acts = await actsNow();
    for (const a of ['claws', 'bat', 'bark', 'nap']) assert.ok(acts.includes(a), acts.join(' '));
    const napAt = acts.indexOf('nap');
    await until(async () => (await actsNow()).length > napAt + 1, { timeout: 60000, what: 'the act after the nap' });
    // (its own life may stand in its lie clips, which are standing ones; away it never lies down)
    assert.deepEqual((await pet.logs()).filter((l) => /nap: asleep|clip Lie_\S*  \[away\]/.test(l)), []);
  } finally {
    await close();
  }
});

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
