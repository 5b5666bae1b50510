// The stage windows of the real program on a virtual desktop with openbox and real client windows:
// the stage window over the screen, its page fed once it is ready, clicks through it, and the
// full-screen rule.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startX, waitFor, buildDir } from './lib/xenv.mjs';

const program = path.join(buildDir, 'wendlefox');
const skip = fs.existsSync(program) ? false : `${program} is not built`;
const stageLog = (x) => path.join(x.dirs.state, 'com.wendlefox.app', 'logs', 'stage.log');
const readLog = (x) => (fs.existsSync(stageLog(x)) ? fs.readFileSync(stageLog(x), 'utf8') : '');

async function windowsNamed(x, name) {
  const out = await x.run('xdotool', ['search', '--name', `^${name}$`]).catch(() => '');
  return out.split('\n').filter(Boolean);
}

async function geometry(x, id) {
  const text = await x.run('xwininfo', ['-id', id]);
  const get = (what) => Number(new RegExp(`${what}:\\s+(-?\\d+)`).exec(text)[1]);
  return { x: get('Absolute upper-left X'), y: get('Absolute upper-left Y'), w: get('Width'), h: get('Height') };
}

// A client window that reports the pointer events it gets on its standard output.
async function eventWindow(x, name, geom) {
  const client = x.spawn('xev', ['-geometry', geom, '-name', name, '-event', 'button']);
  const [id] = await waitFor(() => windowsNamed(x, name).then((ids) => ids.length && ids), { what: `the window ${name}` });
  return { client, id };
}

async function startProgram(x) {
  const app = x.spawn(program);
  const [id] = await waitFor(async () => {
    if (app.exitCode !== null) throw Object.assign(new Error(`the program ended: ${app.err}`), { fatal: true });
    const ids = await windowsNamed(x, 'Mossbright stage');
    return ids.length && ids;
  }, { what: 'the stage window' });
  return { app, id };
}

test('one stage window over the screen; its page is fed once ready; clicks outside its boxes pass', { skip }, async () => {
  const x = await startX({ compositor: true });
  try {
    const first = await eventWindow(x, 'First window', '320x220+480+120');
    x.spawn('xmessage', ['-geometry', '360x200+860+160', '-title', 'Second window', 'The second window']);
    await waitFor(() => windowsNamed(x, 'Second window').then((ids) => ids.length), { what: 'the second window' });

    const { app, id } = await startProgram(x);
    assert.deepEqual(await geometry(x, id), { x: 0, y: 0, w: 1280, h: 800 });
    assert.equal((await windowsNamed(x, 'Mossbright stage')).length, 1);

    // The cast reaches the page only after it posted ready; it then loads Dodozir's frame.
    await waitFor(() => readLog(x).includes('stage: cat-dodozir frame added'), { what: 'the cast in the stage log' });

    // High on the first window, away from where a pet stands, the click reaches that window.
    await x.click(640, 200);
    await waitFor(() => /ButtonPress/.test(first.client.out), { what: 'the click in the window below' });

    fs.mkdirSync(buildDir, { recursive: true });
    await x.screenshot(path.join(buildDir, 'stage-desktop.png'));
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});

test('a full-screen window in front closes the stage window; it comes back when that window leaves', { skip }, async () => {
  const x = await startX();
  try {
    await eventWindow(x, 'Desk window', '400x300+100+100');
    const { app } = await startProgram(x);
    await waitFor(() => readLog(x).includes('stage: cat-dodozir frame added'), { what: 'the stage page' });

    const film = await eventWindow(x, 'Film', '1280x800+0+0');
    await x.xdotool('windowactivate', film.id).catch(() => {});
    await waitFor(() => windowsNamed(x, 'Mossbright stage').then((ids) => ids.length === 0), {
      what: 'the stage window to close',
    });

    film.client.kill('SIGTERM');
    await waitFor(() => windowsNamed(x, 'Mossbright stage').then((ids) => ids.length === 1), {
      what: 'the stage window to come back',
    });
    assert.equal(app.exitCode, null, app.err);
  } finally {
    await x.close();
  }
});
