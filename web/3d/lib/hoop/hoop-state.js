// The Hoop on the page: the state one pet's page keeps for the stage's hoop orders (the order she
// runs, one waiting, the other hoops as walls, her standing heights sampled, the event log) and
// what every part reads: her surface, her height and body length, her breed's style, her clips,
// and whether the order still owns her. Reads the page S; makeHoopState answers H, which the other
// hoop modules fill in (hoop-page.js installs them in order).
import { makeGaitBlend } from '../core/gait-blend.js';
import { FIT, TAIL, breedOf, styleOf, HOOP_CLIPS, waitOwned, num } from './hoop.js';

const SAMPLES = 90;
const SAMPLE_MIN = 5;

export function makeHoopState(climb, S) {
  const st = { own: null, pending: null, walls: [], heights: [], held: null, installed: true, events: [] };
  const log = (k, fields) => {
    st.events.push({ k, t: Number(S.clock.toFixed(2)), ...(fields || {}) });
    if (st.events.length > 300) st.events.shift();
    S.log(`hoop: ${k}${fields === undefined ? '' : ` ${JSON.stringify(fields)}`}`);
  };
  const post = (id, state, k) => S.post('hoop', k === undefined ? [id, state] : [id, state, k]);
  const taskNow = () => S.task || {};
  const owns = () => !!st.own && st.own.gen === taskNow().gen && taskNow().label === 'hoop';
  const onWin = () => S.support && S.support.kind === 'win';
  const surfY = () => {
    if (onWin()) { const w = S.winById(S.support.id); if (w && num(w.top)) return w.top; }
    return S.scr.floor;
  };
  const height = () => {
    if (st.held !== null) return st.held;
    if (st.heights.length >= SAMPLE_MIN) {
      const s = st.heights.slice().sort((a, b) => a - b);
      return s[Math.floor(s.length / 2)];
    }
    const r = S.rect;
    return r && num(r.y1) && num(r.y0) && r.y1 > r.y0 ? r.y1 - r.y0 : 0.8 * S.CAT_PX;
  };
  const len = () => 1.2 * height();
  const pad = (w) => len() / 2 + w.r * Math.abs(Math.sin((w.tilt * Math.PI) / 180)) + 0.1 * S.CAT_PX;
  const petId = S.petId || '';
  const fit = FIT[petId] || null;
  const tail = TAIL[petId] || null;
  const br = breedOf(petId);
  const sty = styleOf(br.style);
  const clipName = (n) => (S.clipName ? S.clipName(n) : n);
  const jumpClip = () => clipName(HOOP_CLIPS.jumpCat) || clipName(HOOP_CLIPS.jumpDog) || null;
  const blend = makeGaitBlend(S);

  let lastClip = '';
  function sample() {
    const cur = S.cur;
    const r = S.rect;
    if ((cur === 'Idle_1' || cur === 'Walk_F_IP') && cur === lastClip && S.pose === 'stand' && r && r.y1 > r.y0) {
      st.heights.push(r.y1 - r.y0);
      if (st.heights.length > SAMPLES) st.heights.shift();
    }
    lastClip = cur;
  }

  // Ends the owning order: her body back to normal on her surface, the state posted.
  function finish(own, state, why) {
    if (st.own !== own) return;
    st.own = null;
    climb.pitch = 0;
    climb.sqz = 1;
    if (S.pose === 'air') { S.pos.y = surfY(); S.pose = 'stand'; }
    S.locked = false;
    if (state === 'refused' && why) log('stopped', { id: own.id, why });
    // an order whose every ring was told jumped is over for the stage: nothing more to tell
    if (state && !own.told) post(own.id, state);
  }

  const ownsThis = (own) => st.own === own && owns();
  const readyOnce = (own) => { if (!own.ready) { own.ready = true; post(own.id, 'ready'); } };

  const wait = (own, s) => waitOwned(() => ownsThis(own), s, () => S.dt);

  return {
    S, climb, st, log, post, taskNow, owns, onWin, surfY, height, len, pad, petId, fit, tail, br, sty, clipName, jumpClip, blend,
    sample, finish, ownsThis, readyOnce, wait,
  };
}
