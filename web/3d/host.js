// The page bridge every pet page loads first: carries the page's posts to the stage page of its
// stage window, lets only a plain primary press reach the page (a right-click or Control-click asks
// for the pet menu instead), paces the page's frame timer while Battery saver is in force, and
// hands her frame to a stage that runs its pets' frames from its own one timer.
(function (win) {
  'use strict';

  const NAMES = Object.freeze(['rect', 'grab', 'poll', 'log', 'ready', 'menu', 'apart', 'chill', 'homeOff', 'quiet', 'hoop', 'repaint', 'drawn', 'shape']);

  function petIdOf(pathname) {
    const parts = String(pathname).split('/').filter((p, i) => i > 0 || p !== '');
    if (parts.length < 2) return '';
    try { return decodeURIComponent(parts[parts.length - 2]); } catch { return ''; }
  }

  const id = petIdOf(win.location.pathname);

  function stageOf() {
    try {
      if (win.parent === win) return null;
      const s = win.parent.__stage;
      return s && typeof s.post === 'function' ? s : null;
    } catch {
      return null;
    }
  }

  function post(name, v) {
    const stage = stageOf();
    if (!stage || !NAMES.includes(name)) return;
    try { stage.post(id, name, v === undefined ? null : v, win); } catch { /* the stage is going away */ }
  }

  // ---- mouse filter: only a plain primary press may start a grab or a pick-up, since the native
  // side's lost-release check reads only the primary button.
  let swallowed = false;
  let eatClick = false;
  const swallow = (e) => { e.preventDefault(); e.stopImmediatePropagation(); };

  function press(e, report) {
    if (e.button === 0 && !e.ctrlKey) { swallowed = false; eatClick = false; return; }
    swallow(e);
    swallowed = true;
    eatClick = true;
    if (!report) return;
    const menu = e.button === 2 || (e.button === 0 && e.ctrlKey);
    post('log', `press button ${e.button}${e.ctrlKey ? ' ctrl' : ''}: ${menu ? 'menu' : 'ignored'}`);
    if (menu) post('menu', 1);
  }
  function release(e) {
    if (e.button !== 0 || swallowed) swallow(e);
    if (e.button === 0 && e.type === 'mouseup') swallowed = false;
  }
  // The pointer event reports the press; the mouse event that may follow it only obeys the same rule.
  win.addEventListener('pointerdown', (e) => press(e, true), true);
  win.addEventListener('mousedown', (e) => press(e, false), true);
  win.addEventListener('pointerup', release, true);
  win.addEventListener('mouseup', release, true);
  for (const type of ['click', 'auxclick', 'dblclick']) {
    win.addEventListener(type, (e) => { if (eatClick || e.button !== 0) swallow(e); }, true);
  }
  win.addEventListener('contextmenu', (e) => e.preventDefault(), true);

  // ---- frame pacing: each frame is due one beat after the last was due, so timer lateness does not
  // add up, and a page that fell behind restarts its beat instead of drawing a burst.
  const realSetTimeout = win.setTimeout.bind(win);
  const clock = () => win.performance.now();
  let began = 0;
  let due = 0;
  win.setTimeout = function setTimeout(fn, delay, ...args) {
    const stage = stageOf();
    if (typeof fn !== 'function' || fn.name !== 'frame' || !stage) return realSetTimeout(fn, delay, ...args);
    let cap = 0;
    try { cap = Number(stage.frameCap(id)) || 0; } catch { cap = 0; }
    const now = clock();
    let wait = typeof delay === 'number' && !Number.isNaN(delay) ? delay : 0;
    if (cap > 0) wait = Math.max(wait, 1000 / cap - (now - began));
    let next = now + wait;
    if (due) {
      const beat = wait + (now - began);
      const onBeat = due + beat;
      if (onBeat >= now - beat) next = Math.max(now, onBeat);
    }
    return realSetTimeout(function paced() {
      due = next;
      began = clock();
      fn.apply(this, args);
    }, Math.max(0, next - now));
  };

  // ---- a stage that drives its pets' frames says so on the bridge (drives); it then runs `step`
  // (one frame, returning the ms until she wants the next) in its own turns. False: no such stage,
  // the page keeps its own timer.
  function drive(step) {
    const stage = stageOf();
    if (!stage || stage.drives !== true || typeof stage.frames !== 'function' || typeof step !== 'function') return false;
    try { return stage.frames(id, step, win) === true; } catch { return false; }
  }

  win.__deskHost = Object.freeze({ id, post, drive });
})(window);
