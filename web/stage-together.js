// Playtime: the pet menu's "Play together" starts a play time of 90 s for two pets or 120 s for
// more; at its start every free quadruped is called in with its call clip. It moves no pet.
(function (root) {
  'use strict';

  const MIN_PETS = 2;
  const PLAY_MS = Object.freeze({ two: 90000, more: 120000 });
  const PLAY_CALL_WORDS = Object.freeze({ cat: 'clip Idle_3', dog: 'clip Bark' });
  const TAG_KEY_S = 10;

  const num = (v) => typeof v === 'number' && Number.isFinite(v);
  const playMs = (count) => (count <= 2 ? PLAY_MS.two : PLAY_MS.more);

  // The one live copy a stage page shares with its pet menu. Events (start, stop, end) queue up
  // until the stage's tick takes them.
  function createLive() {
    let running = false;
    let endsAt = 0;
    let count = 0;
    let events = [];
    const live = {
      setCount(n) { count = Number.isInteger(n) && n > 0 ? n : 0; },
      count: () => count,
      running: () => running,
      endsAt: () => endsAt,
      item: () => ({ show: running || count >= MIN_PETS, on: running }),
      toggle(now) {
        if (running) { running = false; events.push('stop'); return 'stop'; }
        if (count < MIN_PETS || !num(now)) return null;
        running = true;
        endsAt = now + playMs(count);
        events.push('start');
        return 'start';
      },
      tick({ now } = {}) {
        if (!running) return null;
        if (count < MIN_PETS || !(now < endsAt)) { running = false; events.push('end'); return 'end'; }
        return null;
      },
      drain() { const out = events; events = []; return out; },
    };
    return live;
  }

  // Why a ready pet is not called in, or null: its call word otherwise.
  function callOf({ kind, held, screenBusy, keysS }) {
    if (held) return { why: 'grabbed' };
    if (screenBusy) return { why: 'a full-screen window is up' };
    if (num(keysS) && keysS < TAG_KEY_S) return { why: 'the user is typing' };
    const word = PLAY_CALL_WORDS[kind];
    return word ? { word } : { why: 'no call word' };
  }

  const live = createLive();

  function onStage(stage) {
    let seq = null;
    return {
      tick(now) {
        const ids = stage.readyIds();
        live.setCount(ids.length);
        live.tick({ now });
        for (const ev of live.drain()) stage.log(`stage: play ${ev}`);
        if (live.running() && !seq) {
          seq = { n: 0 };
          stage.log('stage: playtime sequence begins');
          const C = root.WendlefoxChill;
          const windows = stage.input.windows;
          const screen = stage.input.screen;
          const screenBusy = !!C && (C.fullScreen(windows, screen) || C.maximised(windows, screen) || C.quietRunning());
          const keysS = num(stage.input.keys) ? stage.input.keys + (now - stage.input.keysAt) / 1000 : null;
          let asked = 0;
          for (const id of ids) {
            const s = stage.pets.get(id);
            const c = callOf({ kind: s.kind, held: s.grab === true, screenBusy, keysS });
            if (c.why) { stage.log(`stage: playtime call: ${id} skipped (${c.why})`); continue; }
            stage.call(id, 'command', c.word);
            asked += 1;
          }
          stage.log(`stage: playtime call in: ${asked} pets`);
        } else if (!live.running() && seq) {
          stage.log(`stage: playtime sequence ended after ${seq.n} chases started`);
          seq = null;
        }
      },
    };
  }

  root.WendlefoxTogether = Object.freeze({
    MIN_PETS, PLAY_MS, PLAY_CALL_WORDS, TAG_KEY_S, playMs, callOf, createLive, live, onStage,
  });
})(typeof window !== 'undefined' ? window : globalThis);
