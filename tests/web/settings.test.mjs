// The settings stores: sanitising field by field, unknown fields kept, no prototype pollution,
// TimeOut's states and the one-time move of an earlier build's keys.
import test from 'node:test';
import assert from 'node:assert/strict';
import { load, memoryStore, plain } from './lib/load.mjs';

const { WendlefoxSettings: M, WendlefoxSettings3d: S3, WendlefoxStorageMove: SM } = load(['settings.js', 'settings3d.js', 'storage-move.js']);
const MIN = 60000;

test('main settings: size s, m or l, Large by default', () => {
  const cases = [[{ size: 's' }, 's'], [{ size: 'm' }, 'm'], [{ size: 'xl' }, 'l'], [[{ size: 's' }], 'l'], [null, 'l'], ['s', 'l'], [{ size: 'constructor' }, 'l']];
  for (const [v, want] of cases) assert.equal(M.sanitizeSettings(v, ['cat-dodozir']).size, want, JSON.stringify(v));
});

test('settingsToStore keeps unknown fields, writes changed and chosen ones, never copies __proto__', () => {
  const prev = JSON.parse('{"size":"m","later":{"x":1},"__proto__":{"polluted":true}}');
  const out = M.settingsToStore(prev, { size: 'm' }, JSON.parse('{"size":"m","__proto__":{"polluted":true}}'));
  assert.deepEqual(plain(out), { size: 'm', later: { x: 1 } });
  assert.equal(Object.getPrototypeOf(out), Object.getPrototypeOf(M.sanitizeSettings(null)), 'prototype untouched');
  assert.equal(out.polluted, undefined);
  assert.equal(({}).polluted, undefined);
  assert.deepEqual(plain(M.settingsToStore({ size: 'm' }, { size: 'm' }, { size: 's' })), { size: 's' });
  const stale = M.settingsToStore({ size: 'l' }, { size: 'm' }, { size: 'm' });
  assert.equal(stale.size, 'l', "unchanged by the user: another page's change survives");
  const same = M.settingsToStore({ size: 'l' }, { size: 'l' }, { size: 'l' });
  assert.equal(same.size, 'l');
  const other = M.settingsToStore({ size: 's' }, { size: 'm' }, { size: 'm' }, ['size']);
  assert.equal(other.size, 'm', 'a chosen field is written even when it equals what was shown');
  assert.deepEqual(plain(M.settingsToStore(null, {}, { size: 's' })), { size: 's' });
});

test('3-D settings: each field falls back by itself', () => {
  assert.deepEqual(plain(S3.sanitize(7)), plain(S3.DEFAULTS));
  assert.deepEqual(plain(S3.sanitize([1])), plain(S3.DEFAULTS));
  const s = S3.sanitize({ powers: 'no', chill: 'true', together: 'often', battery: 'ON', screens: 'all', stayOff: { overFullscreen: true, hideWhileSharing: 0 } });
  assert.deepEqual(plain(s), { powers: true, chill: false, chillUntil: 0, chillMin: 0, together: 'often', battery: 'auto', screens: 'all', stayOff: { overFullscreen: true, hideWhileSharing: true, apps: [] } });
  const cases = [
    [{ chill: true, chillUntil: 1234.9, chillMin: 30 }, [1234, 30]],
    [{ chill: false, chillUntil: 5, chillMin: 15 }, [0, 0]],
    [{ chill: true, chillUntil: 5, chillMin: 45 }, [5, 0]],
    [{ chill: true, chillUntil: 0, chillMin: 15 }, [0, 0]],
    [{ chill: true, chillUntil: '5', chillMin: 15 }, [0, 0]],
    [{ chill: true, chillUntil: Infinity, chillMin: 15 }, [0, 0]],
  ];
  for (const [v, [until, min]] of cases) {
    const r = S3.sanitize(v);
    assert.deepEqual([r.chillUntil, r.chillMin], [until, min], JSON.stringify(v));
  }
});

test('app names: trimmed, cut, exact duplicates dropped, at most 32', () => {
  assert.deepEqual(plain(S3.sanitizeApps(['  ', ' Notepad ', 'Notepad', 'notepad', 7, ''])), ['Notepad', 'notepad']);
  const forty = Array.from({ length: 40 }, (_, i) => `app${i}`);
  assert.deepEqual(plain(S3.sanitizeApps(forty)), forty.slice(0, 32));
  assert.equal(S3.sanitizeApps(['x'.repeat(70)])[0].length, 64);
  assert.equal(S3.sanitizeApps([`${'x'.repeat(64)}  `])[0].length, 64);
  assert.deepEqual(plain(S3.sanitizeApps('Notepad')), []);
});

test('app names are cut at whole characters, never leaving a lone surrogate', () => {
  const fox = '\u{1F98A}';
  const cut = S3.sanitizeApps([`${'a'.repeat(63)}${fox}b`])[0];
  assert.equal(cut, 'a'.repeat(63), 'the pair that would be split is left out whole');
  assert.equal(S3.sanitizeApps([`${'a'.repeat(62)}${fox}b`])[0], `${'a'.repeat(62)}${fox}`);
  assert.equal(S3.sanitizeApps(['ab\ud800cd'])[0], 'ab\ufffdcd', 'a stored lone surrogate is replaced');
  for (const name of S3.sanitizeApps([`${'é'.repeat(40)}${fox.repeat(20)}`, `x\udc00`])) {
    assert.equal(name, name.toWellFormed(), 'well formed, as the native JSON reader needs');
    assert.doesNotThrow(() => decodeURIComponent(encodeURIComponent(name)));
  }
});

test('toStore keeps unknown fields at the top and inside stayOff, and never copies __proto__', () => {
  const raw = JSON.parse('{"later":1,"together":"off","stayOff":{"future":true,"apps":["A"],"__proto__":{"evil":1}},"__proto__":{"evil":1}}');
  const out = S3.toStore(raw, { stayOff: { apps: ['B', 'B', ' C '] } });
  assert.deepEqual(plain(out), {
    later: 1, together: 'off',
    stayOff: { future: true, apps: ['B', 'C'], overFullscreen: false, hideWhileSharing: true },
    powers: true, chill: false, chillUntil: 0, chillMin: 0, battery: 'auto', screens: 'main',
  });
  assert.equal(out.evil, undefined);
  assert.equal(out.stayOff.evil, undefined);
  assert.equal(({}).evil, undefined);
  const fresh = S3.toStore(null, {});
  assert.deepEqual(Object.keys(fresh), ['powers', 'chill', 'chillUntil', 'chillMin', 'together', 'battery', 'screens', 'stayOff']);
  assert.deepEqual(Object.keys(fresh.stayOff), ['overFullscreen', 'hideWhileSharing', 'apps']);
});

test('read and write survive a broken or refusing store', () => {
  const st = memoryStore({ 'wendlefox.settings.3d': '{"screens":"all","x":2' });
  assert.equal(S3.read(st).screens, 'main');
  assert.equal(S3.write(st, { screens: 'all' }), true);
  assert.deepEqual(JSON.parse(st.getItem('wendlefox.settings.3d')).screens, 'all');
  assert.equal(S3.read(memoryStore({}, { fail: true })).screens, 'main');
  assert.equal(S3.write(memoryStore({}, { fail: true }), { screens: 'all' }), false);
  const full = memoryStore({ 'wendlefox.settings.3d': '{"screens":"main"}' }, { full: true });
  assert.equal(S3.write(full, { screens: 'all' }), false);
  assert.equal(full.getItem('wendlefox.settings.3d'), '{"screens":"main"}');
});

test('TimeOut states at their boundaries', () => {
  const at = (stored, now) => S3.chillState(memoryStore({ 'wendlefox.settings.3d': JSON.stringify(stored) }), now);
  const end = 10 * 60 * MIN;
  assert.deepEqual(plain(at({ chill: true, chillUntil: end }, end - 61 * MIN - 1)), { on: false, timed: true, left: 0, until: end, expired: true, picked: null });
  assert.deepEqual(plain(at({ chill: true, chillUntil: end }, end - 61 * MIN)), { on: true, timed: true, left: 61 * MIN, until: end, expired: false, picked: '60' });
  assert.equal(at({ chill: true, chillUntil: end }, end - 14 * MIN).picked, '15');
  assert.equal(at({ chill: true, chillUntil: end }, end - 15 * MIN - 1).picked, '30');
  assert.equal(at({ chill: true, chillUntil: end, chillMin: 60 }, end - 14 * MIN).picked, '60');
  assert.equal(at({ chill: true, chillUntil: end }, end).expired, true, 'the end itself has passed');
  assert.deepEqual(plain(at({ chill: true }, 5)), { on: true, timed: false, left: 0, until: 0, expired: false, picked: '0' });
  assert.equal(at({ chill: false, chillUntil: end }, 0).on, false);
  assert.equal(S3.chillState(null, 0).on, false);
});

test('start, stop and extend TimeOut, each one write', () => {
  const st = memoryStore({ 'wendlefox.settings.3d': '{"later":"kept"}' });
  for (const bad of [45, '15', null, -15]) assert.equal(S3.startChill(st, bad, 1000), false);
  assert.equal(st.getItem('wendlefox.settings.3d'), '{"later":"kept"}', 'nothing written');
  assert.equal(S3.startChill(null, 15, 1000), false);
  assert.equal(S3.startChill(st, 15, 1000), true);
  let s = JSON.parse(st.getItem('wendlefox.settings.3d'));
  assert.deepEqual([s.chill, s.chillUntil, s.chillMin, s.later], [true, 1000 + 15 * MIN, 15, 'kept']);
  assert.equal(S3.extendChill(st, 1000 + 15 * MIN, 10 * MIN), true);
  s = JSON.parse(st.getItem('wendlefox.settings.3d'));
  assert.equal(s.chillUntil, 1000 + 20 * MIN, 'pushed out by at most 5 minutes');
  assert.equal(S3.startChill(st, 60, 2000), true);
  assert.equal(S3.extendChill(st, 1000 + 20 * MIN, MIN), false, 'a TimeOut picked during Playtime is not stretched');
  assert.equal(JSON.parse(st.getItem('wendlefox.settings.3d')).chillUntil, 2000 + 60 * MIN);
  assert.equal(S3.extendChill(st, 0, MIN), false);
  assert.equal(S3.stopChill(st), true);
  s = JSON.parse(st.getItem('wendlefox.settings.3d'));
  assert.deepEqual([s.chill, s.chillUntil, s.chillMin], [false, 0, 0]);
  assert.equal(S3.stopChill(null), false);
});

test('words, app counts and the hoop profile', () => {
  assert.equal(S3.wordOf(S3.TOGETHER, 'sometimes'), 'Now and then');
  assert.equal(S3.wordOf(S3.CHILL_FOR, '0'), 'Until I stop');
  assert.equal(S3.wordOf(S3.BATTERY, 'never'), '');
  assert.deepEqual([0, 1, 2, 32].map(S3.appsLine), ['No apps', '1 app', '2 apps', '32 apps']);
  const st = memoryStore();
  assert.equal(S3.readHoop(st), null);
  assert.equal(S3.writeHoop(st, { v: 1 }), true);
  assert.deepEqual(plain(S3.readHoop(st)), { v: 1 });
  st.setItem('wendlefox.hoop.3d', '{');
  assert.equal(S3.readHoop(st), null);
  assert.equal(S3.writeHoop(memoryStore({}, { full: true }), {}), false);
});

test('old keys move once: moved, malformed or dropped, and always removed', () => {
  const st = memoryStore({ 'quillmoor.settings': '{"size":"s"}', 'wendlefox.settings': '{"size":"m"}', 'quillmoor.teamDock': 'left' });
  assert.deepEqual(plain(SM.moveOldKeys(st)), [['quillmoor.settings', 'dropped'], ['quillmoor.teamDock', 'malformed']]);
  assert.deepEqual(Object.fromEntries(st.map), { 'wendlefox.settings': '{"size":"m"}' });
  const st2 = memoryStore({ 'quillmoor.teamDock': '"top"' });
  assert.deepEqual(plain(SM.moveOldKeys(st2)), [['quillmoor.teamDock', 'moved']]);
  assert.equal(st2.getItem('wendlefox.teamDock'), '"top"');
  assert.deepEqual(plain(SM.moveOldKeys(st2)), [], 'nothing left to move');
  assert.deepEqual(plain(SM.moveOldKeys(null)), []);
  assert.deepEqual(plain(SM.moveOldKeys(memoryStore({ 'quillmoor.settings': '1' }, { fail: true }))), []);
});
