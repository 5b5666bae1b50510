// The butterfly pages (tests/web/lib/bflypage.mjs): a resting one walks; legs calibrated without a
// foot bone; one sits on the still pointer and is flicked off by a fast one, is picked up by a press
// in its box and let go; the fairy dust draws.
import test from 'node:test';
import assert from 'node:assert/strict';
import { flockServer, openFlock, until, reworkGlb, SCREEN } from './lib/flockstage.mjs';
import { skip, browser, server, win, flies, stepUntil } from './lib/bflypage.mjs';

test('a resting butterfly walks the way it faces, its body bobbing up to 0.005 S off the top only while it steps', { skip, timeout: 240000 }, async () => {
  const id = 'bfly-garden';
  const s = await openFlock(browser, server, { pets: [id], readyTimeout: 120000, query: 'manual&seed=3&side=0&cursor=0&flit=0' });
  try {
    await s.eval(id, ([scr, w]) => { window.bflyScreen(scr); window.bflyWindows(w); }, [SCREEN, [win(1, 150, 300, 700, 250)]]);
    await stepUntil(s, id, (f, sw) => sw.state === 'rest', 'the flock resting');
    const seen = await s.eval(id, () => {
      window.FLOCK.restT = 1e9;
      const out = { walks: [], most: 0, stillMost: 0, stepping: 0 };
      const was = window.FLIES.map((b) => b.walk), quiet = window.FLIES.map(() => 0);
      for (let k = 0; k < 30 * 60; k++) {
        const facing = window.FLIES.map((b) => (Math.cos(b.yawT) > 0 ? 1 : -1));
        window.STEP(1, true);
        const drawn = window.DRAWN();
        window.FLIES.forEach((b, i) => {
          if (b.state !== 'rest' || !b.spot || b.spot.v) return;
          if (b.walk && !was[i]) out.walks.push([b.walk.dir, facing[i]]);
          was[i] = b.walk;
          const lift = b.p.y - drawn[i].y;
          quiet[i] = b.walk || b.turning ? 0 : quiet[i] + 1;
          if (lift > 0.05) out.stepping += 1;
          out.most = Math.max(out.most, lift < -1e-9 ? Infinity : lift);
          // two seconds after its last step its feet have settled
          if (quiet[i] > 60) out.stillMost = Math.max(out.stillMost, Math.abs(lift));
        });
      }
      return out;
    });
    assert.ok(seen.walks.length >= 2, JSON.stringify(seen.walks));
    for (const [dir, faced] of seen.walks) assert.equal(dir, faced, 'a walk goes forward');
    assert.ok(seen.stepping > 10 && seen.most <= 0.005 * 104 + 1e-9, JSON.stringify(seen));
    assert.ok(seen.stillMost < 0.2, `standing still it rose ${seen.stillMost}`);
    assert.deepEqual(s.errors, []);
  } finally { await s.close(); }
});

test('a leg whose rig has no foot bone is calibrated from the far end of its knee bone\'s vertices', { skip, timeout: 240000 }, async () => {
  const id = 'bfly-garden';
  const glb = reworkGlb(id, 'monarch_full.glb', (json) => { for (const n of json.nodes) if (n.name === 'leg13_L') n.name = 'tarsus_L'; });
  const odd = await flockServer({ overrides: { '/3d/bfly-garden/monarch_full.glb': { body: glb, type: 'model/gltf-binary' } } });
  const cal = async (srv) => {
    const s = await openFlock(browser, srv, { pets: [id], readyTimeout: 120000, query: 'manual&seed=3' });
    try {
      await s.waitLog(/^butterflies: 5 of 5 up$/);
      await s.eval(id, () => window.STEP(2));
      assert.deepEqual(s.errors, []);
      return await s.eval(id, () => window.CALS(0));
    } finally { await s.close(); }
  };
  try {
    const mesh = await cal(odd), bones = await cal(server);
    assert.equal(mesh.L.filter(Boolean).length, bones.L.filter(Boolean).length, 'every leg with a hip and a knee is calibrated');
    const a = mesh.L[1], b = bones.L[1];
    assert.ok(a, 'the leg without a foot bone stands');
    const d = (p, q) => Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
    // the leg's tube ends 0.0035 round its foot; the farthest of its vertices is within that of it
    assert.ok(d(a.F, b.F) < 0.006 && d(a.T0, b.T0) < 0.006 && Math.abs(a.L2 - b.L2) < 0.006, JSON.stringify({ a, b }));
    assert.deepEqual(mesh.R, bones.R);
  } finally { await odd.close(); }
});

test('one sits on the still pointer, rides a slow move and is flicked off by a fast one', { skip, timeout: 240000 }, async () => {
  const id = 'bfly-rainforest';
  const s = await openFlock(browser, server, { pets: [id], readyTimeout: 120000, query: 'manual&seed=2&cursor=1&flit=0' });
  try {
    await s.eval(id, ([scr]) => { window.bflyScreen(scr); window.bflyWindows([]); window.bflyPointer(500, 300); }, [SCREEN]);
    const on = await stepUntil(s, id, (f) => f.some((b) => b.cur && b.state === 'rest'), 'one on the pointer');
    assert.equal(on.filter((b) => b.cur).length, 1);
    // slow: 5 points a frame (150 a second) carries it
    for (let k = 1; k <= 10; k++) await s.eval(id, (x) => { window.bflyPointer(x, 300); window.STEP(1, true); }, 500 + 5 * k);
    let f = await flies(s, id);
    const rider = f.find((b) => b.cur);
    assert.ok(rider && rider.state === 'rest' && Math.abs(rider.x - (550 + 0.04 * 104)) < 0.5, JSON.stringify(rider));
    // no press box over a butterfly on the pointer
    const rects = await s.posts('rect', id);
    assert.ok(!rects.length || rects[rects.length - 1].v === null);
    // fast: 80 points a frame (2400 a second) throws it off
    await s.eval(id, () => { window.bflyPointer(630, 300); window.STEP(1, true); });
    f = await flies(s, id);
    assert.ok(f.every((b) => !b.cur), 'flicked off');
    assert.equal(await s.eval(id, () => window.FLOCK.flicks), 1);
    assert.deepEqual(s.errors, []);
  } finally { await s.close(); }
});

test('a press in the box picks the nearest resting one up, the pointer carries it, a release lets it go', { skip, timeout: 240000 }, async () => {
  const id = 'bfly-garden';
  const s = await openFlock(browser, server, { pets: [id], readyTimeout: 120000, query: 'manual&seed=4&side=0&cursor=0&flit=0' });
  try {
    await s.eval(id, ([scr, w]) => { window.bflyScreen(scr); window.bflyWindows(w); }, [SCREEN, [win(1, 150, 300, 700, 250)]]);
    const rest = await stepUntil(s, id, (f, sw) => sw.state === 'rest', 'the flock resting');
    const b = rest.find((x) => x.state === 'rest');
    // the pointer rests beside it: the box comes round it (page points, y up)
    await s.eval(id, ([x, y]) => { window.bflyPointer(x + 10, 600 - y); window.STEP(1, true); }, [b.x, b.y]);
    const box = await until(async () => { const r = await s.posts('rect', id); return r.length && r[r.length - 1].v; }, { what: 'a press box' });
    assert.ok(box[0] <= b.x && box[1] >= b.x && box[2] <= 600 - b.y && box[3] >= 600 - b.y, JSON.stringify([box, b]));
    // a press with Control is not a pick-up; a plain one is
    const press = (type, x, y, more = {}) => s.eval(id, ([t, px, py, m]) => window.dispatchEvent(new MouseEvent(t, { button: 0, clientX: px, clientY: py, bubbles: true, cancelable: true, ...m })), [type, x, y, more]);
    await press('mousedown', b.x + 10, b.y, { ctrlKey: true });
    assert.equal((await s.posts('grab', id)).length, 0);
    await press('mousedown', b.x + 10, b.y);
    await until(async () => (await s.posts('grab', id)).some((p) => p.v === true), { what: 'grab true' });
    let f = await flies(s, id);
    assert.equal(f.filter((x) => x.held).length, 1);
    for (let k = 1; k <= 10; k++) await s.eval(id, ([x, y]) => { window.bflyPointer(x, y); window.STEP(1, true); }, [b.x + 10 + 8 * k, 600 - b.y + 4 * k]);
    f = await flies(s, id);
    const held = f.find((x) => x.held);
    assert.ok(Math.abs(held.x - (b.x + 90 + 0.04 * 104)) < 0.5, 'carried with the pointer');
    await s.eval(id, ([x, y]) => { window.bflyPointer(x, y); }, [b.x + 110, 600 - b.y + 44]);
    await press('mouseup', b.x + 110, b.y - 44);
    await until(async () => (await s.posts('grab', id)).some((p) => p.v === false), { what: 'grab false' });
    f = await flies(s, id);
    // the last move was 20 points in a frame: 600 a second, half of it kept
    const let1 = f.find((x) => Math.abs(x.vx - 300) < 1e-6);
    assert.ok(let1 && !let1.held && let1.state === 'fly' && let1.vy === -1.5 * 104, JSON.stringify(f));
    // the stage's let-go with nothing held still ends the hold
    const n = (await s.posts('grab', id)).length;
    await s.eval(id, () => window.bflyRelease());
    await until(async () => (await s.posts('grab', id)).length === n + 1, { what: 'a second grab false' });
    assert.deepEqual(s.errors, []);
  } finally { await s.close(); }
});

test('the fairy dust draws, and with dust=0 nothing of it is drawn or uploaded', { skip, timeout: 240000 }, async () => {
  const id = 'bfly-garden';
  const lit = async (query) => {
    const s = await openFlock(browser, server, { pets: [id], query, readyTimeout: 120000 });
    try {
      await s.eval(id, ([scr]) => { window.bflyScreen(scr); window.bflyWindows([]); }, [SCREEN]);
      await stepUntil(s, id, (f) => f.filter((b) => b.state === 'fly' && b.x > 100 && b.x < 900).length >= 3, 'the flock on the screen');
      await s.eval(id, () => window.STEP(20));
      const px = await s.eval(id, () => {
        const c = window.SNAP();
        const g = c.getContext('webgl2') || c.getContext('webgl');
        const a = new Uint8Array(c.width * c.height * 4);
        g.readPixels(0, 0, c.width, c.height, g.RGBA, g.UNSIGNED_BYTE, a);
        let n = 0;
        for (let i = 3; i < a.length; i += 4) if (a[i] > 8) n += 1;
        return { n, w: c.width, h: c.height };
      });
      const sw = await s.eval(id, () => window.SWARM);
      // only the live stretch of the ring is sent and drawn: no live spark may be left undrawn,
      // also while the stretch runs round the ring's end
      const ring = await s.eval(id, () => {
        const D = window.DUST, n = D.life.length, out = { frames: 0, wrapped: 0, lost: 0, sent: 0, uploads: 0 };
        const s0 = D.sent, u0 = D.uploads;
        for (let f = 0; f < 240; f++) {
          window.STEP(1, true);
          out.frames += 1;
          if (D.tail > D.next) out.wrapped += 1;
          const drawn = (k) => [D.geo.drawRange, D.geo2.drawRange].some((r) => k >= r.start && k < r.start + r.count);
          for (let k = 0; k < n; k++) if (D.life[k] > 0 && !drawn(k)) out.lost += 1;
        }
        return { ...out, sent: D.sent - s0, uploads: D.uploads - u0, ring: n };
      });
      return { px, ring, sw };
    } finally { await s.close(); }
  };
  const on = await lit('manual&seed=6&cursor=0');
  const off = await lit('manual&seed=6&cursor=0&dust=0');
  assert.ok(on.sw.dust > 100 && on.sw.uploads > 0, JSON.stringify(on.sw));
  assert.equal(off.sw.dust, 0);
  assert.equal(off.sw.uploads, 0);
  assert.ok(on.px.n > off.px.n + 50, `lit pixels with dust ${on.px.n}, without ${off.px.n}`);
  assert.equal(on.ring.lost, 0, JSON.stringify(on.ring));
  assert.ok(on.ring.wrapped > 0 && on.ring.sent < on.ring.uploads * on.ring.ring / 2, JSON.stringify(on.ring));
});
