// The Hoop on the stage: the hoops drawn in two layers (a pet passes between the far and the near
// half of the ring), carried, tilted and raised by hand, the hoop's capsule, the pet menu's Hoop
// items, and the director run on every stage tick with its events carried out.
(function (root) {
  'use strict';

  const H = root.WendlefoxHoop;
  const SVG = 'http://www.w3.org/2000/svg';
  const LOOK_PAINT = Object.freeze({
    classic: Object.freeze({ ring: '#b8201a', stripe: '#fff4e6', glint: 'rgba(255,236,214,0.85)', stand: '#2a2430' }),
    twig: Object.freeze({ ring: '#6b4423', stripe: null, glint: 'rgba(255,224,170,0.6)', stand: '#4a2f18' }),
    neon: Object.freeze({ ring: '#12d6f0', stripe: '#ff2fb3', glint: 'rgba(255,255,255,0.9)', stand: '#2a2430' }),
    gold: Object.freeze({ ring: 'url(#hp-gold)', stripe: null, glint: 'rgba(255,255,230,0.95)', stand: '#5a4210' }),
  });
  const GLOW_CLASS = Object.freeze({ fire: 'hp-fire', sparkle: 'hp-sparkle', gold: 'hp-gold-glow' });
  // each glow's drop-shadow (the style sheet's), and how far past a stroke it still tints a pixel
  const GLOW_PX = Object.freeze({ fire: 5, sparkle: 5, gold: 7, neon: 4 });
  const GLOW_REACH = 1.25;
  const LEAF = '#2f7d32';
  const SPARK = '#fff6c8';
  const KNOB_X = H.RX + 2;
  const WOBBLE = Object.freeze({ deg: 7, decay: 4, w: 22, ms: 900 });
  const ROCK = Object.freeze({ deg: 11, decay: 4.5, w: 26, ms: 700 });
  const BANNER_MS = 3500;
  const UNLOCK_MS = 4000;
  const COURSE_MS = 4500;
  const KNOB_TILT = 1 / 3;
  const KNOB_STEP_PT = 34;
  const SCREEN_H = 800;
  const NO_JUMP = Object.freeze(['horse-', 'lion-', 'birds-', 'bats-', 'bfly-']);
  const HOOP_ID = /^hoop:(h[123])$/;

  const num = (v) => typeof v === 'number' && Number.isFinite(v);
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const cap = (s) => s.charAt(0).toUpperCase() + s.slice(1);
  const mayJump = (id) => typeof id === 'string' && !NO_JUMP.some((p) => id.startsWith(p));

  // The angle a hoop leans by u of the way through a wobble or a rock (degrees).
  const swing = (k, u) => (u >= 0 && u < 1 ? k.deg * Math.exp(-k.decay * u) * Math.sin(k.w * u) : 0);

  // The banner after a course: time, clips, score and a best.
  function courseLine(e) {
    if (!e.ok) return 'Course stopped';
    const clips = e.clips ? `  (${e.clips} clip${e.clips === 1 ? '' : 's'})` : '  clean';
    const best = e.newAll ? '   Best ever!' : e.newPet ? '   Her best!' : '';
    // tenths from the whole milliseconds: toFixed on the seconds rounds 9950 ms down to 9.9
    return `${(Math.round(e.ms / 100) / 10).toFixed(1)} s${clips}   ${e.score} pts${best}`;
  }

  // Where a knob drag puts tilt and height: a third of the sideways travel, a step per 34 up.
  function knobDrag(start, dx, dy) {
    return {
      tilt: clamp(Math.round(start.tilt + dx * KNOB_TILT), -H.TILT_MAX, H.TILT_MAX),
      height: clamp(Math.round(start.height + dy / KNOB_STEP_PT), 0, H.HEIGHT_MAX),
    };
  }

  function orderLine(e) {
    const o = e.order;
    return `stage: hoop order ${o.id} to ${e.pet} (${o.level}${o.clip ? ', clip' : ''}, ${o.from})`;
  }

  // ---- the drawing ----
  // For the drawing benchmark's trace: what each hoop draws, as it was last placed (`drawn`), in page
  // points with y up: {e: [cx, cy, rx, ry, turn (degrees, counter-clockwise), reach, filled]}
  // (an ellipse's outline, or its inside, and everything within reach of it) and
  // {s: [x0, y0, x1, y1, reach]} (a stroke). The reaches take in the ring's shadow and a glow.
  function hoopShapes(drawn, H0) {
    const out = [];
    for (const d of drawn.values()) {
      if (!d.placed) continue;
      const { cx, cy, fy, angle } = d.placed;
      const glowPx = d.glow ? GLOW_PX[d.glow] : d.look === 'neon' ? GLOW_PX.neon : 0;
      const glow = GLOW_REACH * glowPx;
      const up = (y) => H0 - y;
      const rad = (angle * Math.PI) / 180;
      // a point of the ring's own frame (y down), on the page
      const at = (x, y, a = rad, ox = cx) => [ox + x * Math.cos(a) - y * Math.sin(a), up(cy + x * Math.sin(a) + y * Math.cos(a))];
      // the shadow stroke 7.5 wide, set 1.5 right and 2 down
      out.push({ e: [cx, up(cy), H.RX, H.R, -angle, 3.75 + 2.5 + glow, 0] });
      out.push({ s: [cx - Math.sin(rad) * H.R, up(cy + Math.cos(rad) * H.R), cx, up(fy), 1.1 + glow] });
      out.push({ e: [cx, up(fy), 15, 4.5, 0, glow, 1] });
      const k = 0.4 * rad;
      out.push({ s: [...at(H.RX - KNOB_X, 0, k, cx + KNOB_X), ...at(11, 0, k, cx + KNOB_X), 0.8 + glow] });
      const [hx, hy] = at(H.HANDLE, 0, k, cx + KNOB_X);
      out.push({ e: [hx, hy, 5.7, 5.7, 0, glow, 1] });
      if (d.glow === 'sparkle' || d.glow === 'gold') {
        for (let j = 0; j < 4; j++) {
          const [sx, sy] = at((j % 2 ? 1 : -1) * (6 + 3 * j), -0.9 * H.R + 0.55 * H.R * j);
          out.push({ e: [sx, sy, 1.8, 1.8, 0, glow, 1] });
        }
      }
    }
    return out;
  }

  function create({ host, screenH = SCREEN_H, hooks = {} }) {
    const doc = host.ownerDocument;
    const win = doc.defaultView;
    let H0 = screenH;
    const layer = (cls, z) => {
      const s = doc.createElementNS(SVG, 'svg');
      s.setAttribute('class', `hp-layer ${cls}`);
      Object.assign(s.style, { position: 'fixed', left: '0', top: '0', width: '100%', height: '100%', overflow: 'visible', pointerEvents: 'none', zIndex: String(z) });
      return s;
    };
    const back = layer('hp-back', 0);
    const front = layer('hp-front', 30);
    const defs = doc.createElementNS(SVG, 'defs');
    defs.innerHTML = '<linearGradient id="hp-gold" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#ffe27a"/><stop offset="0.5" stop-color="#e0a400"/><stop offset="1" stop-color="#a86e00"/></linearGradient>';
    back.appendChild(defs);
    host.insertBefore(back, host.firstChild);
    host.appendChild(front);
    const count = doc.createElement('div');
    count.className = 'hp-count';
    const banner = doc.createElement('div');
    banner.className = 'hp-banner';
    doc.body.appendChild(count);
    doc.body.appendChild(banner);
    const drawn = new Map();
    let bannerTimer = 0;
    let anim = 0;
    let drag = null;
    // Until when the words (the count, the banner) may show, fading in or out, and until when a
    // glow's filter is still easing after a change (performance.now() times).
    let countUntil = 0;
    let bannerUntil = 0;
    let easeUntil = 0;
    const FADE_MS = 250;

    const el = (tag, attrs, parent) => {
      const e = doc.createElementNS(SVG, tag);
      for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
      if (parent) parent.appendChild(e);
      return e;
    };
    const halfPath = (near) => `M0,${-H.R} A${H.RX},${H.R} 0 0 ${near ? 1 : 0} 0,${H.R}`;

    // One ring half in a look: shadow, ring, stripe, leaves or halo, the glossy rim.
    function paintHalf(g, near, p, look) {
      const d = halfPath(near);
      el('path', { d, fill: 'none', stroke: 'black', 'stroke-opacity': 0.16, 'stroke-width': 7.5, transform: 'translate(1.5,2)' }, g);
      if (look === 'neon') el('path', { d, fill: 'none', stroke: p.ring, 'stroke-opacity': 0.22, 'stroke-width': 9 }, g);
      el('path', { d, fill: 'none', stroke: p.ring, 'stroke-width': 5, 'stroke-linecap': 'round' }, g);
      if (p.stripe) el('path', { d, fill: 'none', stroke: p.stripe, 'stroke-width': 1.5, 'stroke-dasharray': '6 7' }, g);
      if (look === 'twig') {
        for (let k = 0; k < 4; k++) {
          const a = ((k + 0.5) / 4) * Math.PI;
          const x = (near ? 1 : -1) * H.RX * Math.sin(a);
          const y = -H.R * Math.cos(a);
          const turn = (near ? 1 : -1) * (40 + 30 * k);
          el('ellipse', { cx: 0, cy: 0, rx: 4, ry: 1.8, fill: LEAF, transform: `translate(${x.toFixed(2)},${y.toFixed(2)}) rotate(${turn})` }, g);
        }
      }
      const rim = `M0,${-(H.R - 1.8)} A${H.RX - 0.6},${H.R - 1.8} 0 0 ${near ? 1 : 0} 0,${H.R - 1.8}`;
      el('path', {
        d: rim, fill: 'none', stroke: p.glint, 'stroke-width': 1.1, 'stroke-linecap': 'round',
        'stroke-dasharray': near ? '38 200' : '24 200', 'stroke-dashoffset': near ? -10 : -30,
        transform: `translate(${near ? 0.8 : -0.8},-0.4)`,
      }, g);
      // the ring takes the pointer along its stroke only, never the air inside it
      const hit = el('path', { d, fill: 'none', stroke: 'transparent', 'stroke-width': 16, class: 'hp-hit', 'data-part': 'ring' }, g);
      hit.style.pointerEvents = 'stroke';
    }

    function build(h) {
      const p = LOOK_PAINT[h.look] || LOOK_PAINT.classic;
      const gb = el('g', { class: 'hp-b', 'data-hoop': h.id }, back);
      const gf = el('g', { class: 'hp-f', 'data-hoop': h.id }, front);
      const stand = el('line', { stroke: p.stand, 'stroke-width': 2.2, 'stroke-linecap': 'round' }, gb);
      const foot = el('ellipse', { rx: 15, ry: 4.5, fill: p.stand, 'fill-opacity': 0.92 }, gb);
      const footHit = el('ellipse', { rx: 17, ry: 8, fill: 'transparent', class: 'hp-hit', 'data-part': 'foot' }, gb);
      footHit.style.pointerEvents = 'fill';
      const far = el('g', {}, gb);
      paintHalf(far, false, p, h.look);
      const near = el('g', {}, gf);
      paintHalf(near, true, p, h.look);
      // The knob's own origin stands just off the ring's side (KNOB_X), its disc HANDLE out from there.
      const knob = el('g', {}, gf);
      el('line', { x1: H.RX - KNOB_X, y1: 0, x2: 11, y2: 0, stroke: p.stand, 'stroke-width': 1.6, 'stroke-linecap': 'round' }, knob);
      el('circle', { cx: H.HANDLE, cy: 0, r: 5.2, fill: p.stand, stroke: 'white', 'stroke-opacity': 0.7, 'stroke-width': 1 }, knob);
      el('circle', { cx: H.HANDLE - 1.5, cy: -1.5, r: 1.5, fill: 'white', 'fill-opacity': 0.8 }, knob);
      const knobHit = el('circle', { cx: H.HANDLE, cy: 0, r: 9, fill: 'transparent', class: 'hp-hit', 'data-part': 'knob' }, knob);
      knobHit.style.pointerEvents = 'fill';
      const sparks = el('g', { class: 'hp-sparks' }, gf);
      for (let k = 0; k < 4; k++) {
        el('circle', { cx: (k % 2 ? 1 : -1) * (6 + 3 * k), cy: -0.9 * H.R + 0.55 * H.R * k, r: 1.8, fill: SPARK, class: `hp-spark hp-spark-${k}` }, sparks);
      }
      const d = { id: h.id, look: h.look, gb, gf, stand, foot, footHit, far, near, knob, sparks, wobbleAt: -1, rockAt: -1, hoop: h, glow: null };
      for (const g of [gb, gf]) {
        for (const hit of g.querySelectorAll('.hp-hit')) wire(hit, d);
      }
      return d;
    }

    // A place in the view on the screen, y up: the page may be shifted to keep the screen's
    // coordinates where the window shows only a part of it.
    const onScreen = (cx, cy) => {
      const b = doc.body.getBoundingClientRect();
      return [cx - b.left, H0 - (cy - b.top)];
    };
    const pagePt = (e) => onScreen(e.clientX, e.clientY);
    function wire(hit, d) {
      const part = hit.getAttribute('data-part');
      hit.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        e.stopPropagation();
        // the secondary press itself opens the menu, as on a pet: on the desktop no contextmenu
        // event came to the stage page
        if (e.button === 2) { if (hooks.menu) hooks.menu(d.id, ...pagePt(e)); return; }
        drag = { id: d.id, part, pointer: e.pointerId };
        try { hit.setPointerCapture(e.pointerId); } catch { /* a synthetic press */ }
        if (hooks.down) hooks.down(d.id, part, ...pagePt(e));
      });
      hit.addEventListener('pointermove', (e) => {
        if (!drag || drag.id !== d.id) return;
        if (hooks.move) hooks.move(d.id, drag.part, ...pagePt(e));
      });
      const up = (e) => {
        if (!drag || drag.id !== d.id) return;
        const p = drag.part;
        drag = null;
        if (hooks.up) hooks.up(d.id, p, ...pagePt(e));
      };
      hit.addEventListener('pointerup', up);
      hit.addEventListener('pointercancel', up);
    }

    function place(d, now) {
      const h = d.hoop;
      const c = H.ringCentre(h);
      const cx = c.x;
      const cy = H0 - c.y;
      const fy = H0 - h.y;
      const angle = (h.tilt || 0) + swing(WOBBLE, (now - d.wobbleAt) / WOBBLE.ms) + swing(ROCK, (now - d.rockAt) / ROCK.ms);
      const rad = (angle * Math.PI) / 180;
      const t = `translate(${cx.toFixed(2)},${cy.toFixed(2)}) rotate(${angle.toFixed(3)})`;
      d.far.setAttribute('transform', t);
      d.near.setAttribute('transform', t);
      d.knob.setAttribute('transform', `translate(${(cx + KNOB_X).toFixed(2)},${cy.toFixed(2)}) rotate(${(0.4 * angle).toFixed(3)})`);
      d.sparks.setAttribute('transform', t);
      d.stand.setAttribute('x1', (cx - Math.sin(rad) * H.R).toFixed(2));
      d.stand.setAttribute('y1', (cy + Math.cos(rad) * H.R).toFixed(2));
      d.stand.setAttribute('x2', cx.toFixed(2));
      d.stand.setAttribute('y2', fy.toFixed(2));
      for (const f of [d.foot, d.footHit]) { f.setAttribute('cx', cx.toFixed(2)); f.setAttribute('cy', fy.toFixed(2)); }
      d.placed = { cx, cy, fy, angle };
      const cls = d.glow ? GLOW_CLASS[d.glow] : null;
      d.sparks.style.display = d.glow === 'sparkle' || d.glow === 'gold' ? '' : 'none';
      for (const g of [d.gb, d.gf]) {
        for (const c2 of Object.values(GLOW_CLASS)) g.classList.toggle(c2, c2 === cls);
        g.classList.toggle('hp-neon', h.look === 'neon');
      }
      return (now - d.wobbleAt < WOBBLE.ms) || (now - d.rockAt < ROCK.ms);
    }

    function frame() {
      anim = 0;
      const now = win.performance.now();
      let more = false;
      for (const d of drawn.values()) more = place(d, now) || more;
      if (more) anim = win.requestAnimationFrame(frame);
    }
    // the stage is told each time these pictures change
    const tell = () => { if (hooks.changed) hooks.changed(); };
    const animate = () => { if (!anim) anim = win.requestAnimationFrame(frame); tell(); };

    function draw(hoops, glows = new Map()) {
      const now = win.performance.now();
      const ids = new Set();
      for (const h of hoops) {
        ids.add(h.id);
        let d = drawn.get(h.id);
        if (d && d.look !== h.look) {
          d.gb.remove(); d.gf.remove();
          const keep = d;
          d = build(h);
          d.wobbleAt = keep.wobbleAt; d.rockAt = keep.rockAt;
          drawn.set(h.id, d);
        }
        if (!d) { d = build(h); drawn.set(h.id, d); }
        d.hoop = { ...h };
        const g = glows.get(h.id);
        const glow = g && g.kind ? g.kind : null;
        if (glow !== d.glow) easeUntil = now + FADE_MS;
        d.glow = glow;
        place(d, now);
      }
      for (const [id, d] of drawn) {
        if (!ids.has(id)) { d.gb.remove(); d.gf.remove(); drawn.delete(id); }
      }
      tell();
    }

    function blip() {
      const AC = win.AudioContext || win.webkitAudioContext;
      if (!AC) return;
      try {
        const ac = new AC();
        const o = ac.createOscillator();
        const g = ac.createGain();
        const t = ac.currentTime;
        o.type = 'sine';
        o.frequency.setValueAtTime(520, t);
        o.frequency.exponentialRampToValueAtTime(330, t + 0.12);
        g.gain.setValueAtTime(0.0001, t);
        g.gain.exponentialRampToValueAtTime(0.05, t + 0.01);
        g.gain.exponentialRampToValueAtTime(0.0001, t + 0.16);
        o.connect(g); g.connect(ac.destination);
        o.start(t); o.stop(t + 0.18);
        o.onended = () => { ac.close().catch(() => {}); };
      } catch { /* without audio the blip is silent */ }
    }

    // A word's box on the screen, page points with y up as the pets' boxes, its glow taken in.
    function wordBox(e, pad) {
      const r = e.getBoundingClientRect();
      if (!(r.width > 0 && r.height > 0)) return null;
      const [x0, y1] = onScreen(r.left, r.top);
      const [x1, y0] = onScreen(r.right, r.bottom);
      return [x0 - pad, x1 + pad, y0 - pad, y1 + pad];
    }

    return {
      draw,
      shapes: () => hoopShapes(drawn, H0),
      // The boxes of the words on the screen now.
      words() {
        const now = win.performance.now();
        const out = [];
        if (now < countUntil) out.push(wordBox(count, 30));
        if (now < bannerUntil) out.push(wordBox(banner, 8));
        return out.filter(Boolean);
      },
      // Whether the pictures change by themselves now (a wobble, a glow's pulse, a word's fade).
      moving(glowing) {
        const now = win.performance.now();
        return anim !== 0 || !!drag || glowing || now < easeUntil || now < countUntil || now < bannerUntil;
      },
      wobble(id, sound) {
        const d = drawn.get(id);
        if (!d) return;
        d.wobbleAt = win.performance.now();
        if (sound) blip();
        animate();
      },
      rock(id) {
        const d = drawn.get(id);
        if (!d) return;
        d.rockAt = win.performance.now();
        animate();
      },
      count(n) {
        if (!n) { count.classList.remove('show'); count.textContent = ''; countUntil = 0; tell(); return; }
        countUntil = win.performance.now() + 900 + FADE_MS;
        count.textContent = String(n);
        count.classList.remove('show');
        void count.offsetWidth;
        count.classList.add('show');
        tell();
      },
      banner(text, ms = BANNER_MS) {
        banner.textContent = text;
        banner.classList.add('show');
        bannerUntil = win.performance.now() + ms + FADE_MS;
        win.clearTimeout(bannerTimer);
        bannerTimer = win.setTimeout(() => banner.classList.remove('show'), ms);
        tell();
      },
      cancelDrag() { drag = null; },
      setScreenH(h) { if (num(h) && h > 0) H0 = h; },
      point: pagePt,
      get layers() { return { back, front }; },
      get countText() { return count.textContent; },
      get bannerText() { return banner.classList.contains('show') ? banner.textContent : ''; },
    };
  }

  // ---- the stage's side ----
  let menuApi = null;

  function onStage(live) {
    const win = root;
    const doc = win.document;
    const host = doc.getElementById('stage');
    const S3 = win.WendlefoxSettings3d;
    const store = live.store;
    const profile = S3 && typeof S3.readHoop === 'function' ? S3.readHoop(store()) : null;
    const director = H.create({
      profile, save: (p) => { if (S3 && typeof S3.writeHoop === 'function') S3.writeHoop(store(), p); },
      load: () => (S3 && typeof S3.readHoop === 'function' ? S3.readHoop(store()) : null),
    });
    const glows = new Map();
    let hand = null;
    let lastWhy = '';
    const screen = () => live.input.screen;
    const screenH = () => (screen() && num(screen().h) ? screen().h : SCREEN_H);
    const menuLive = () => (win.WendlefoxMenu && win.WendlefoxMenu.live) || null;
    const menuOpen = () => { const m = menuLive(); return !!(m && m.id !== null && m.id !== undefined); };
    const hoopsNow = () => {
      const list = director.hoops;
      if (hand && hand.at) return list.map((h) => (h.id === hand.id ? { ...h, ...hand.at } : h));
      return list;
    };

    function petFacts() {
      return live.readyIds().map((id) => {
        const s = live.pets.get(id);
        return { id, kind: s.kind, ready: s.ready === true, busy: !!(s.chill && s.chill.busy), grab: s.grab === true, rect: s.rect ? s.rect.slice() : null };
      });
    }

    function changed() {
      art.setScreenH(screenH());
      art.draw(hoopsNow(), glows);
      live.tellApp();
      live.route();
      const msg = H.layoutOrder(director.hoops);
      for (const id of live.readyIds()) live.call(id, 'hoop', msg);
    }

    function apply(events) {
      let redraw = false;
      for (const e of events) {
        switch (e.type) {
          case 'order': live.log(orderLine(e)); live.call(e.pet, 'hoop', e.order); break;
          case 'end': live.call(e.pet, 'hoop', e.order); break;
          case 'log': live.log(`stage: ${e.text}`); break;
          case 'clip': art.rock(e.hoop); break;
          case 'glow':
            if (e.kind) glows.set(e.hoop, { kind: e.kind, until: e.until }); else glows.delete(e.hoop);
            redraw = true;
            break;
          case 'level': live.log(`stage: ${e.pet} is now ${e.level} at the hoop`); break;
          case 'unlock':
            live.log(`stage: hoop look ${e.look} unlocked`);
            art.banner(`New hoop look: ${cap(e.look)}`, UNLOCK_MS);
            break;
          case 'count': art.count(e.n); break;
          case 'course-end':
            art.count(0);
            art.banner(courseLine(e), COURSE_MS);
            live.log(e.ok ? `stage: course ${e.pet} ${e.ms} ms, ${e.clips} clips, ${e.score} pts` : `stage: course ${e.pet} stopped (${e.why})`);
            break;
          default: break;
        }
      }
      if (redraw) art.draw(hoopsNow(), glows);
    }

    function remove(id) {
      apply(director.removeHoop(id));
      glows.delete(id);
      changed();
    }

    function add() {
      if (!screen()) return false;
      const h = H.newHoop(director.hoops, screen(), 'classic');
      if (!h) return false;
      director.setHoops([...director.hoops, h]);
      changed();
      art.wobble(h.id, true);
      live.log(`stage: hoop ${h.id} placed`);
      return true;
    }

    function letGo(x, y) {
      if (!hand) return;
      const h0 = director.hoop(hand.id);
      const at = hand.at;
      const part = hand.part;
      hand = null;
      live.tellApp();
      if (!h0) { changed(); return; }
      let f;
      if (part === 'knob') f = { ...h0, ...(at ? { tilt: at.tilt, height: at.height } : {}) };
      else {
        const px = at ? at.x : h0.x;
        const py = at ? at.y : h0.y;
        f = H.placeClear(h0, director.hoops, px, py, live.input.windows, screen()) || h0;
      }
      f = H.sanitizeHoop(f, screen()) || h0;
      director.setHoops(director.hoops.map((h) => (h.id === f.id ? f : h)));
      const dx = num(x) ? x : f.x;
      const dy = num(y) ? y : f.y;
      live.log(`stage: hoop ${f.id} ${part === 'knob' ? 'tilted' : 'dropped'} at ${Math.round(f.x)} ${Math.round(f.y)} on ${f.surface} (let go at ${Math.round(dx)} ${Math.round(dy)})`);
      changed();
      art.wobble(f.id, true);
    }

    const hooks = {
      // its pictures changed: the stage shows them, and renews them while they move
      changed: () => live.pictures(),
      down(id, part, x, y) {
        const h = director.hoop(id);
        if (!h || !screen()) return;
        apply(director.abort('hoop-moved'));
        live.closeMenu();
        hand = { id, part, x0: x, y0: y, start: h, at: { x: h.x, y: h.y, tilt: h.tilt, height: h.height } };
        live.tellApp();
        live.route();
      },
      move(id, part, x, y) {
        if (!hand || hand.id !== id) return;
        const s = hand.start;
        const dx = x - hand.x0;
        const dy = y - hand.y0;
        if (part === 'knob') Object.assign(hand.at, knobDrag(s, dx, dy));
        else {
          const floor = screen() && num(screen().floor) ? screen().floor : 0;
          hand.at.x = H.clampX(s.x + dx, screen());
          hand.at.y = Math.max(floor, s.y + dy);
        }
        art.draw(hoopsNow(), glows);
        live.tellApp();
      },
      up(id, part, x, y) { if (hand && hand.id === id) letGo(x, y); },
      menu(id) {
        const m = menuLive();
        const h = director.hoop(id);
        if (!m || !screen() || !h) return;
        apply(director.abort('menu'));
        m.open(`hoop:${id}`, H.bodyBox(h), { ...screen() });
        live.log(`stage: menu hoop:${id} ${m.id === `hoop:${id}` ? 'open' : 'not open'}`);
      },
    };
    const art = create({ host, screenH: screenH(), hooks });
    art.draw([], glows);
    // The stage window takes the mouse over a hoop's whole body box, so a right-click there on the
    // ring's inside or its stand reaches this page: it is the hoop's, as on the ring itself.
    doc.addEventListener('pointerdown', (e) => {
      if (e.button !== 2) return;
      const [x, y] = art.point(e);
      const h = hoopsNow().slice().reverse().find((o) => {
        const b = H.bodyBox(o);
        return x >= b[0] && x <= b[1] && y >= b[2] && y <= b[3];
      });
      if (h) hooks.menu(h.id);
    });

    const readyPets = () => petFacts().filter((p) => p.ready && !p.grab && mayJump(p.id));
    const centreOf = (id) => {
      const s = live.pets.get(id);
      return s && s.rect ? (s.rect[0] + s.rect[1]) / 2 : NaN;
    };
    const nearestHoop = (x) => director.hoops.slice().sort((a, b) => Math.abs(a.x - x) - Math.abs(b.x - x))[0] || null;

    menuApi = {
      info(id) {
        const hoopId = typeof id === 'string' && HOOP_ID.test(id) ? id.slice(5) : null;
        const hoops = director.hoops;
        const coursePets = readyPets();
        const canAdd = hoops.length < H.MAX_HOOPS && !!screen() && !!H.newHoop(hoops, screen(), 'classic');
        const user = director.userActive();
        const may = !hoopId && mayJump(id);
        const h = hoopId ? director.hoop(hoopId) : null;
        return {
          canAdd, hasHoop: hoops.length > 0, canJump: may && hoops.length > 0 && !user,
          canCourse: (hoopId ? true : may) && hoops.length >= 2 && coursePets.length > 0 && !user,
          canRound: hoops.length > 0 && coursePets.length >= 2 && !user,
          looks: director.looks(), look: h ? h.look : 'classic',
        };
      },
      act(id, action) {
        const hoopId = typeof id === 'string' && HOOP_ID.test(id) ? id.slice(5) : null;
        if (typeof action === 'string') live.log(`stage: hoop menu ${id}: ${action}`);
        if (action === 'add') return add();
        if (action === 'away') { for (const h of director.hoops) remove(h.id); return true; }
        if (action === 'remove' && hoopId) { remove(hoopId); return true; }
        if (typeof action === 'string' && action.startsWith('look:') && hoopId) {
          const look = action.slice(5);
          const h = director.hoop(hoopId);
          if (!h || !director.looks().includes(look)) return false;
          director.setHoops(director.hoops.map((o) => (o.id === hoopId ? { ...o, look } : o)));
          changed();
          return true;
        }
        if (action === 'jump' && !hoopId) {
          const x = centreOf(id);
          const h = nearestHoop(num(x) ? x : 0);
          if (!h) return false;
          apply(director.jump(id, h.id, { petX: num(x) ? x : undefined }));
          return true;
        }
        if (action === 'course') {
          if (director.hoops.length < 2) return false;
          const x = hoopId ? director.hoop(hoopId).x : centreOf(id);
          const pets = readyPets();
          let runner = !hoopId && pets.some((p) => p.id === id) ? id : null;
          if (!runner && pets.length) runner = pets.slice().sort((a, b) => Math.abs(centreOf(a.id) - x) - Math.abs(centreOf(b.id) - x))[0].id;
          if (!runner) return false;
          const px = centreOf(runner);
          apply(director.startCourse(runner, { petX: num(px) ? px : undefined }));
          return true;
        }
        if (action === 'round') { apply(director.startRound({ pets: readyPets() })); return true; }
        return false;
      },
    };

    return {
      tick(now) {
        for (const [id, g] of [...glows]) {
          if (g.until <= now || !director.hoop(id)) { glows.delete(id); art.draw(hoopsNow(), glows); }
        }
        if (!director.hoops.length) return;
        if (screen() && !hand) {
          const f = H.followAll(director.hoops, live.input.windows || [], screen());
          if (f.moved || f.dropped.length || f.gone.length) {
            for (const id of f.dropped) live.log(`stage: hoop ${id} dropped to the floor (its window is gone)`);
            for (const id of f.gone) live.log(`stage: hoop ${id} put away (no room a jump from the others on this screen)`);
            director.setHoops(f.hoops);
            apply(director.abort('hoop-moved'));
            changed();
          }
        }
        const pets = petFacts();
        if (director.active()) {
          const held = pets.some((p) => p.grab);
          const C = win.WendlefoxChill;
          const chillOn = !!(C && C.onAtLastTick && C.onAtLastTick());
          const m = menuLive();
          if (held) apply(director.abort('grab'));
          else if (chillOn) apply(director.abort('chill'));
          else if (m && m.id && !String(m.id).startsWith('hoop:')) apply(director.abort('menu'));
        }
        const T = win.WendlefoxTogether && win.WendlefoxTogether.live;
        const W = win.WendlefoxWiggle;
        const C = win.WendlefoxChill;
        let chill = false;
        try { chill = !!(C && ((C.onAtLastTick && C.onAtLastTick()) || C.readOn(store(), now))); } catch { chill = false; }
        let quiet = false;
        // a quiet spell past its hold keeps them still until the last pet is back in
        try { quiet = !!(C && ((C.quietRunning && C.quietRunning()) || C.maximised(live.input.windows, screen()))); } catch { quiet = false; }
        apply(director.tick({
          now, menu: menuOpen(), grab: pets.some((p) => p.grab), chill, quiet,
          play: !!(T && T.running && T.running()) || !!(W && W.playing && W.playing()), pets,
        }));
        const why = director.why() || '';
        const w0 = why.split(', ').filter((s) => !/ (resting|playing)$/.test(s) && !/\(feet /.test(s) && s !== 'busy').join(', ');
        if (w0 && w0 !== lastWhy) live.log(`stage: hoop self-play waits (${why})`);
        lastWhy = w0;
      },
      ready(id) { live.call(id, 'hoop', H.layoutOrder(director.hoops)); },
      away(id) { apply(director.abort('put-away', id)); },
      post(id, name, r) { if (name === 'hoop' && r && r.hoop) apply(director.report(id, r.hoop)); },
      boxes() { return hoopsNow().map((h) => H.bodyBox(h)); },
      words() { return art.words(); },
      shapes() { return art.shapes(); },
      moving() { return art.moving(glows.size > 0); },
      carrying() { return !!hand; },
      letGo() { if (hand) letGo(); art.cancelDrag(); },
      director, art,
    };
  }

  root.WendlefoxHoopArt = Object.freeze({ LOOK_PAINT, GLOW_CLASS, swing, courseLine, knobDrag, create, onStage });
  root.WendlefoxHoopMenu = Object.freeze({
    info: (id) => (menuApi ? menuApi.info(id) : null),
    act: (id, action) => (menuApi ? menuApi.act(id, action) : false),
  });
})(typeof window !== 'undefined' ? window : globalThis);
