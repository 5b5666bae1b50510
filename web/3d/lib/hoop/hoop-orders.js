// The Hoop on the page: the stage's orders: a layout (the other hoops, walls), an end, or a hoop
// order, held while she is busy and refused after a while; the task for an order runs its rings in
// turn (close ones in one flight) and posts each ring's state. Reads H (attempt, flightOf, runOut,
// shake, finish); adds onMessage, tryPending, task.
import { HOOP_CLIPS, checkOrder, wallsOf } from './hoop.js';

const PENDING_S = 4.5;

export function installHoopOrders(H) {
  const { S, st, log, post, taskNow, onWin, finish, ownsThis, wait, flightOf, runOut, attempt, shake } = H;

  // ---- orders ----
  function onMessage(m) {
    if (!m || typeof m !== 'object') return;
    if (m.op === 'layout') { st.walls = wallsOf(m); return; }
    if (m.op === 'end') {
      if (st.pending && st.pending.order.id === m.id) st.pending = null;
      if (st.own && st.own.id === m.id) { log('end', { id: m.id }); finish(st.own, null, 'taken back'); }
      return;
    }
    const o = checkOrder(m);
    if (!o) return;
    if (st.own && o.id < st.own.id) return;
    st.pending = { order: o, since: S.clock };
    tryPending();
  }

  function tryPending() {
    const p = st.pending;
    if (!p) return;
    if (S.blocked() || !S.free()) {
      if (S.clock - p.since > PENDING_S) {
        st.pending = null;
        log('refuse', { id: p.order.id, why: 'busy' });
        post(p.order.id, 'refused');
      }
      return;
    }
    st.pending = null;
    if (st.own) finish(st.own, st.own.jumped ? null : 'refused', 'a newer order');
    const o = p.order;
    const own = { id: o.id, order: o, gen: null, scr: { floor: S.scr.floor, w: S.scr.w, h: S.scr.h }, phase: 'walk', ready: false, jumped: false, pace: o.pace };
    const gen = task(own);
    S.run(gen, 'hoop');
    own.gen = taskNow().gen || gen;
    st.own = own;
    log('start', { id: o.id, rings: o.rings.length, level: o.level, clip: o.clip, pace: o.pace });
  }

  // The task for one order: every ring in turn.
  function* task(own) {
    const o = own.order;
    yield;
    yield* S.toStand();
    yield* S.halt();
    const rings = o.rings.slice(o.i);
    let last = null;
    let lastRing = null;
    for (let i = 0; i < rings.length;) {
      if (!ownsThis(own)) return;
      // close rings go in one flight: n of the order's rings from here
      const { ring, n } = flightOf(own, rings, i);
      own.next = rings[i + n] || null;
      // by the order's chance, another way that fits as well; not where the course turns back
      const d0 = S.pos.x <= ring.x ? 1 : -1;
      const turns = own.next && (own.next.x - ring.x) * d0 < 0;
      own.mix = o.chain && !ring.rings && !turns && Math.random() < o.mix ? Math.random() : null;
      let r = yield* attempt(own, ring, o.clip && i === 0 && n === 1);
      // a clip was told at the rim; she shakes it off
      if (r === 'clipped') {
        yield* shake(own);
        if (!o.chain) r = yield* attempt(own, ring, false);
        else r = 'jumped';
      }
      last = r;
      const out = own.out;
      own.out = null;
      if (r !== 'jumped') break;
      own.jumped = true;
      // told on landing, before the run-out: the stage's next lap and a round's gap run from there
      if (o.chain) for (let j = 0; j < n; j++) post(own.id, 'jumped', o.i + i + j);
      else post(own.id, 'jumped');
      i += n;
      lastRing = rings[i - 1];
      own.told = i >= rings.length;
      if (out) yield* runOut(own, out.q, out.d, out.v, out.pace);
    }
    if (!ownsThis(own)) return;
    // a roll the next ring did not take: she finishes its run-out
    if (own.roll) { const r = own.roll; own.roll = null; yield* runOut(own, r.q, r.d, r.v * own.pace, own.pace); }
    if (!ownsThis(own)) return;
    // a flourishing pet turns and looks back at the ring she jumped
    if (last === 'jumped' && own.order.level === 'flourish') {
      const back = Math.sign(lastRing.x - S.pos.x);
      if (back) yield* S.turnTo(back);
      yield* wait(own, 0.6);
    }
    if (S.openEdge) S.openEdge();
    const fb = S.floorBounds();
    if (!onWin() && (S.pos.x < fb[0] - 8 || S.pos.x > fb[1] + 8)) yield* S.walkTo((fb[0] + fb[1]) / 2 > S.pos.x ? fb[0] : fb[1], HOOP_CLIPS.trot);
    log('end', { id: own.id, state: last });
    finish(own, last === 'jumped' ? null : 'refused');
  }

  Object.assign(H, { onMessage, tryPending, task });
}
