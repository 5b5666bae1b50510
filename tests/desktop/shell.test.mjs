// The GTK shell on a virtual X desktop, through its test program build/shell_probe.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import { startX, waitFor, trayPlace } from './lib/xenv.mjs';
import { startProbe, probePath } from './lib/probe.mjs';
import { popupsShown } from './lib/pixels.mjs';

const skip = fs.existsSync(probePath) ? false : `${probePath} is not built`;

// Runs body(x) on a fresh desktop that is always torn down.
async function onDesktop(options, body) {
  const x = await startX(options);
  try {
    return await body(x);
  } finally {
    await x.close();
  }
}

// Each test has its own display and folders, so they run side by side.
describe('the GTK shell', { concurrency: 3 }, () => {
  test('a page invokes commands under the content policy', { skip }, () =>
    onDesktop({}, async (x) => {
      const probe = startProbe(x, { windows: [{ label: 'main', page: 'invoke.html', x: 40, y: 40, w: 400, h: 300 }] });
      const r = await probe.report('main', (d) => 'echo' in d);
      assert.equal(r.label, 'main');
      // The round trip: the JSON answer comes back as sent.
      assert.deepEqual(r.echo, { n: 42, s: 'hi', list: [1, 2] });
      // A command this label may not call is refused with the shell's text, and the program never sees it.
      assert.equal(r.secretError, 'probe_secret not allowed on window main');
      assert.equal(r.secretErrorType, 'string');
      assert.ok(!probe.lines.some((l) => l.kind === 'handled' && l.command === 'probe_secret'));
      // A failure text rejects as itself; an unhandled command is not found.
      assert.equal(r.failError, 'probe failure text');
      assert.equal(r.missingError, 'command probe_missing not found');
      // Inline scripts run by their hash only; a script-made style element gets no styling, the
      // style tag with the nonce placeholder does.
      assert.equal(r.hashedInlineRan, true);
      assert.equal(r.unhashedInlineRan, false);
      assert.equal(r.scriptedColour, 'rgb(0, 0, 0)');
      assert.equal(r.styledColour, 'rgb(0, 0, 255)');
    }));

  test('module imports, fetches, and the per-window response hook that lets WebAssembly compile', { skip }, () =>
    onDesktop({}, async (x) => {
      const probe = startProbe(x, {
        windows: [
          { label: 'a', page: 'wasm.html', x: 0, y: 0, w: 200, h: 100, widen: true },
          { label: 'b', page: 'wasm.html', x: 0, y: 200, w: 200, h: 100 },
          { label: 'c', page: 'module.html', x: 0, y: 400, w: 200, h: 100 },
        ],
      });
      const widened = await probe.report('a', (d) => d.wasm);
      assert.deepEqual(widened, { wasm: 'compiled', fetched: [200, 'text/javascript', 'seen'], missing: 404 });
      const plain = await probe.report('b', (d) => d.wasm);
      assert.deepEqual(plain, { wasm: 'refused', fetched: [200, 'text/javascript', null], missing: 404 });
      assert.equal((await probe.report('c', (d) => d.module)).module, 'imported');
    }));

  test('a page whose web process dies is loaded again', { skip }, () =>
    onDesktop({}, async (x) => {
      const probe = startProbe(x, { windows: [{ label: 'events', page: 'events.html', x: 0, y: 0, w: 200, h: 100 }] });
      await probe.report('events', (d) => d.listening);
      const from = probe.lines.length;
      const web = (await x.run('pgrep', ['-P', String(probe.child.pid), 'WebKitWebProces']).catch(() => '')).split('\n').filter(Boolean);
      assert.ok(web.length > 0, 'the probe has a web process');
      for (const pid of web) process.kill(Number(pid), 'SIGKILL');
      await probe.report('events', (d) => d.listening, { from });
      assert.match(probe.child.err, /the web view of window events crashed; loading it again/);
    }));

  test('a command message nested too deeply is refused and the next one answered', { skip }, () =>
    onDesktop({}, async (x) => {
      const probe = startProbe(x, { windows: [{ label: 'main', page: 'deep.html', x: 0, y: 0, w: 200, h: 100 }] });
      const r = await probe.report('main', (d) => 'deep' in d);
      assert.deepEqual(r, { deep: { ok: false, error: 'malformed command message' }, next: { after: true } });
      // The program saw only the second call.
      assert.equal(probe.lines.filter((l) => l.kind === 'handled' && l.command === 'probe_echo').length, 1);
    }));

  test('a window and its frames stay in the program\'s origin', { skip }, () =>
    onDesktop({}, async (x) => {
      // A page elsewhere that would call the shell if it ever loaded in a window.
      const asked = [];
      const foreign = http.createServer((req, res) => {
        asked.push(req.url);
        res.writeHead(200, { 'Content-Type': 'text/html' });
        res.end(`<script>window.webkit.messageHandlers.__shell.postMessage(
          JSON.stringify({ cmd: 'probe_report', args: { foreign: location.href } }))</script>`);
      });
      await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
      const origin = `http://127.0.0.1:${foreign.address().port}`;
      try {
        const probe = startProbe(x, { windows: [{ label: 'away', page: 'away.html', x: 0, y: 0, w: 300, h: 200, frames: origin }] });
        await probe.report('away', (d) => d.storageReady);
        const refused = (what) => waitFor(() => probe.child.err.includes(`window away: refused to go to ${origin}/${what}`),
          { what: `the refusal of ${what}` });
        await probe.send({ op: 'eval', label: 'away', script:
          `const f = document.createElement('iframe'); f.src = '${origin}/frame'; document.body.appendChild(f);` });
        await refused('frame');
        await probe.send({ op: 'eval', label: 'away', script: `location.href = '${origin}/top';` });
        await refused('top');
        const from = probe.lines.length;
        await probe.send({ op: 'eval', label: 'away', script: 'window.report({ still: location.href });' });
        assert.match((await probe.report('away', (d) => d.still, { from })).still, /^wendlefox:\/\/app\/away\.html/);
        assert.deepEqual(asked, []);
        assert.ok(!probe.lines.some((l) => l.kind === 'report' && l.data.foreign));
      } finally {
        foreign.close();
      }
    }));

  test('an SVG of the program\'s own runs no script, even in a frame', { skip }, () =>
    onDesktop({}, async (x) => {
      const probe = startProbe(x, { windows: [{ label: 'frame', page: 'svg.html', x: 0, y: 0, w: 300, h: 200 }] });
      await probe.report('frame', (d) => d.svgLoaded);
      assert.ok(!probe.lines.some((l) => l.kind === 'report' && l.data.fromChild));
    }));

  test('local storage is shared by windows, raises storage events and survives a restart', { skip }, () =>
    onDesktop({}, async (x) => {
      const first = startProbe(x, { windows: [{ label: 'b', page: 'storage.html', x: 0, y: 0, w: 200, h: 150 }] });
      const before = await first.report('b', (d) => d.storageReady);
      assert.equal(before.value, null);
      assert.equal(before.origin, 'wendlefox://app');
      const created = await first.send({ op: 'create', window: { label: 'a', page: 'storage.html?write=kept-value', x: 300, y: 0, w: 200, h: 150 } });
      assert.equal(created.ok, true);
      const written = await first.report('a', (d) => d.storageReady);
      assert.equal(written.value, 'kept-value');
      const event = await first.report('b', (d) => d.storageEvent);
      assert.deepEqual(
        { key: event.storageEvent.key, newValue: event.storageEvent.newValue },
        { key: 'probe-key', newValue: 'kept-value' });
      assert.match(event.storageEvent.url, /^wendlefox:\/\/app\/storage\.html/);

      // An exit with a code, asked from a thread that is not the UI thread, ends the process with it.
      assert.deepEqual(await first.exit(7), { code: 7, signal: null });
      assert.ok(first.lines.some((l) => l.kind === 'run' && l.event === 'exit' && l.code === 7));

      const second = startProbe(x, { windows: [{ label: 'c', page: 'storage.html', x: 0, y: 0, w: 200, h: 150 }] });
      const after = await second.report('c', (d) => d.storageReady);
      assert.equal(after.value, 'kept-value');
      assert.ok(fs.readdirSync(x.dirs.data).includes('org.mossbright.shell-probe'));
    }));

  test('a same-origin frame has the page API and calls its parent', { skip }, () =>
    onDesktop({}, async (x) => {
      const probe = startProbe(x, { windows: [{ label: 'frame', page: 'frame.html', x: 0, y: 0, w: 400, h: 300 }] });
      const r = await probe.report('frame', (d) => d.fromChild);
      assert.deepEqual(r.fromChild, { hello: 'from the frame', frameLabel: 'frame', echoed: { from: 'child' } });
      assert.equal(r.parentLabel, 'frame');
    }));

  test('the update check is on the page API of a page and its frame and refused; the inspector toggle does nothing', { skip }, () =>
    onDesktop({}, async (x) => {
      const probe = startProbe(x, { windows: [{ label: 'main', page: 'update.html', x: 0, y: 0, w: 400, h: 300 }] });
      const r = await probe.report('main', (d) => 'child' in d);
      const refused = 'updater:check not allowed on window main';
      assert.deepEqual(r.child, { updater: 'function', checkError: refused });
      assert.equal(r.updater, 'function');
      assert.equal(r.checkError, refused);
      assert.ok(!probe.lines.some((l) => l.kind === 'handled' && l.command === 'updater:check'));
      // the rest of the page API still answers
      assert.equal(r.version, '0');
      // without WF_DEVTOOLS (and in a build without the inspector switch) the toggle answers and
      // opens nothing: no inspector beside the page, nor a window of its own
      assert.equal(r.devtools, null);
      assert.deepEqual(r.sizeAfter, r.size);
      await probe.send({ op: 'rect', label: 'main' });
      const windows = (await x.run('xdotool', ['search', '--onlyvisible', '--pid', String(probe.child.pid)]).catch(() => ''))
        .split('\n').filter(Boolean);
      assert.equal(windows.length, 1, `the probe's windows: ${windows}`);
    }));

  test('WebGL draws, and a transparent page shows the desktop through, on a compositor', { skip }, () =>
    onDesktop({ compositor: true }, async (x) => {
      const probe = startProbe(x, {
        windows: [
          { label: 'gl', page: 'webgl.html', x: 100, y: 100, w: 320, h: 240 },
          // A page without a background but for a magenta square, over the left half of the drawing.
          { label: 'main', page: 'glass.html', x: 60, y: 120, w: 200, h: 200 },
        ],
      });
      const r = await probe.report('gl', (d) => 'webgl' in d);
      assert.equal(r.webgl, true);
      assert.deepEqual(r.centre, [255, 0, 0, 255]);
      const rect = (await probe.send({ op: 'rect', label: 'gl' })).inner;
      const [cx, cy] = [rect[0] + (rect[2] >> 1), rect[1] + (rect[3] >> 1)];
      // The screen shows the red triangle in the middle and the blue clear at the edge.
      let shot;
      await waitFor(async () => {
        shot = await x.screenshot();
        const [centre, edge] = [await x.pixel(cx, cy + 20, shot), await x.pixel(rect[0] + 5, rect[1] + 5, shot)];
        return centre[0] > 200 && centre[1] < 60 && centre[2] < 60 && edge[2] > 200 && edge[0] < 60;
      }, { what: 'the WebGL drawing on screen' });
      // The transparent window paints its square; elsewhere the blue clear inside the drawing and the
      // bare desktop outside it show through.
      await waitFor(async () => {
        shot = await x.screenshot();
        const square = await x.pixel(80, 140, shot);
        const inside = await x.pixel(rect[0] + 10, rect[1] + 100, shot);
        const [outside, bare] = [await x.pixel(70, 300, shot), await x.pixel(30, 300, shot)];
        return square[0] > 200 && square[1] < 60 && square[2] > 200 && inside[2] > 200 && inside[0] < 60 &&
          JSON.stringify(outside) === JSON.stringify(bare);
      }, { what: 'the transparent window showing what is below it' });
      if (process.env.WF_SHOT_DIR) fs.copyFileSync(shot, `${process.env.WF_SHOT_DIR}/webgl.png`);
    }));

  // A pet walking over a transparent window must not leave copies of herself behind.
  test('a box moved on a transparent page leaves the desktop bare where it was', { skip }, () =>
    onDesktop({ compositor: true }, async (x) => {
      const probe = startProbe(x, { windows: [{ label: 'main', page: 'glass.html', x: 60, y: 120, w: 300, h: 200 }] });
      const magenta = (p) => p[0] > 200 && p[1] < 60 && p[2] > 200;
      await waitFor(async () => magenta(await x.pixel(80, 140)), { what: 'the square drawn at its first place' });
      // Small steps, a frame each: every repaint overlaps the last, as hers do.
      const slide = `{ const box = document.getElementById('box'); let left = 0;
        const step = () => { left += 8; box.style.marginLeft = left + 'px'; if (left < 160) requestAnimationFrame(step); };
        requestAnimationFrame(step); }`;
      await probe.send({ op: 'eval', label: 'main', script: slide });
      let left;
      await waitFor(async () => {
        const shot = await x.screenshot();
        left = await x.pixel(80, 140, shot);
        return magenta(await x.pixel(240, 140, shot)) && JSON.stringify(left) === JSON.stringify(await x.pixel(30, 140, shot));
      }, { what: () => `the square moved and its first place bare (there: ${left})` });
    }));

  // The stage shows its page only round the pets, and asks it whole again with each frame drawn.
  test('a page shown in part of its window keeps its own coordinates, and what it drew before a part ask is gone', { skip }, () =>
    onDesktop({ compositor: true }, async (x) => {
      const probe = startProbe(x, { windows: [{ label: 'main', page: 'glass.html', x: 60, y: 120, w: 300, h: 200 }] });
      const magenta = (p) => p[0] > 200 && p[1] < 60 && p[2] > 200;
      const bare = async (px, py, shot) => JSON.stringify(await x.pixel(px, py, shot)) === JSON.stringify(await x.pixel(30, py, shot));
      await waitFor(async () => magenta(await x.pixel(80, 140)), { what: 'the square drawn at its first place' });
      // The square moves into the part (page 100..260 x 50..150); a second one stays outside it.
      const show = `{ const b = document.body.style; b.width = '300px'; b.height = '200px'; b.transform = 'translate(-100px, -50px)';
        const box = document.getElementById('box'); box.style.margin = '60px 0 0 120px';
        const out = box.cloneNode(); out.style.margin = '0'; out.style.position = 'absolute'; document.body.appendChild(out);
        window.__shell.invoke('shell:part', { x: 100, y: 50, w: 160, h: 100 }); }`;
      await probe.send({ op: 'eval', label: 'main', script: show });
      await waitFor(async () => {
        const shot = await x.screenshot();
        return magenta(await x.pixel(60 + 125, 120 + 65, shot)) && await bare(60 + 20, 120 + 20, shot);
      }, { what: 'the square at its page place, the one outside the part not shown' });
      // Small steps, a frame each, each followed by the part asked again, as the stage does.
      const slide = `{ const box = document.getElementById('box'); let left = 120;
        const step = () => { left += 4; box.style.marginLeft = left + 'px';
          window.__shell.invoke('shell:part', { x: 100, y: 50, w: 160, h: 100 });
          if (left < 200) requestAnimationFrame(step); };
        requestAnimationFrame(step); }`;
      await probe.send({ op: 'eval', label: 'main', script: slide });
      await waitFor(async () => {
        const shot = await x.screenshot();
        return magenta(await x.pixel(60 + 205, 120 + 65, shot)) && await bare(60 + 125, 120 + 65, shot) && await bare(60 + 165, 120 + 65, shot);
      }, { what: 'the square moved on, the desktop bare where it was' });
    }));

  test('mouse pass-through lets a click reach the window below, and off the page gets it', { skip }, () =>
    onDesktop({}, async (x) => {
      const area = { x: 200, y: 150, w: 300, h: 200 };
      const probe = startProbe(x, {
        windows: [
          { label: 'below', page: 'click.html', top: false, ...area },
          { label: 'over', page: 'click.html', top: true, ignore: true, ...area },
        ],
      });
      await probe.report('below', (d) => d.clickReady);
      await probe.report('over', (d) => d.clickReady);
      const over = (await probe.send({ op: 'rect', label: 'over' })).inner;
      const below = (await probe.send({ op: 'rect', label: 'below' })).inner;
      assert.deepEqual(over, below);
      const [px, py] = [over[0] + 120, over[1] + 80];
      const clicks = () => probe.lines.filter((l) => l.kind === 'report' && l.data.click);

      await x.click(px, py);
      const first = await probe.report('below', (d) => d.click);
      assert.deepEqual(first.click, [120, 80]);
      assert.ok(!clicks().some((l) => l.label === 'over'));

      assert.equal((await probe.send({ op: 'ignore', label: 'over', on: false })).ok, true);
      const from = probe.lines.length;
      await waitFor(async () => {
        await x.click(px, py);
        return probe.lines.slice(from).some((l) => l.kind === 'report' && l.label === 'over' && l.data.click);
      }, { what: 'the click in the upper window' });
      const later = probe.lines.slice(from).filter((l) => l.kind === 'report' && l.data.click);
      assert.ok(later.every((l) => l.label === 'over'), JSON.stringify(later));
    }));

  test('a right-click on a page that leaves its context menu alone opens no menu of the web engine', { skip }, () =>
    onDesktop({}, async (x) => {
      const probe = startProbe(x, { windows: [{ label: 'over', page: 'click.html', x: 200, y: 150, w: 300, h: 200 }] });
      await probe.report('over', (d) => d.clickReady);
      const inner = (await probe.send({ op: 'rect', label: 'over' })).inner;
      for (let i = 0; i < 3; i++) {
        const from = probe.lines.length;
        await x.click(inner[0] + 60 + 40 * i, inner[1] + 50 + 30 * i, 3);
        await probe.report('over', (d) => d.contextmenu, { from });
        // the engine asks for its menu right after the page's event: two round trips through the
        // UI thread later it would be on the screen
        await probe.send({ op: 'rect', label: 'over' });
        await probe.send({ op: 'rect', label: 'over' });
        assert.deepEqual(await popupsShown(x), [], `right-click ${i + 1}`);
      }
    }));

  test('closures cross to the UI thread and their answers come back', { skip }, () =>
    onDesktop({}, async (x) => {
      const probe = startProbe(x, { windows: [{ label: 'events', page: 'events.html', x: 0, y: 0, w: 200, h: 100 }] });
      await probe.line((l) => l.kind === 'run' && l.event === 'ready');
      const call = await probe.send({ op: 'call' });
      assert.equal(call.callerOnUi, false);
      assert.equal(call.answer.onUi, true);
      assert.notEqual(call.answer.thread, call.caller);
      await probe.send({ op: 'post', tag: 99 });
      const posted = await probe.line((l) => l.kind === 'posted' && l.tag === 99);
      assert.equal(posted.onUi, true);

      // Events reach a page's listener, to all windows and to one.
      await probe.report('events', (d) => d.listening);
      await probe.send({ op: 'emit', event: 'probe-event', payload: { n: 1 } });
      await probe.send({ op: 'emit', to: 'events', event: 'probe-event', payload: { n: 2 } });
      await probe.send({ op: 'emit', to: 'nobody', event: 'probe-event', payload: { n: 3 } });
      await probe.report('events', (d) => d.payload && d.payload.n === 2);
      const got = probe.lines.filter((l) => l.kind === 'report' && l.data.gotEvent).map((l) => l.data.payload.n);
      assert.deepEqual(got, [1, 2]);
    }));

  for (const scale of [1, 2]) {
    test(`window facts, monitors and the pointer in physical pixels at scale ${scale}`, { skip }, () =>
      onDesktop({}, async (x) => {
        const probe = startProbe(x, {
          env: { GDK_SCALE: String(scale) },
          windows: [{ label: 'main', page: 'index.html', x: 30, y: 50, w: 240, h: 160, focusable: false }],
        });
        const s = (...v) => v.map((n) => n * scale);
        await probe.line((l) => l.kind === 'window' && l.label === 'main' && l.event === 'moved');
        const rect = await probe.send({ op: 'rect', label: 'main' });
        assert.deepEqual(rect.inner, s(30, 50, 240, 160));
        assert.deepEqual(rect.outer, rect.inner);
        assert.equal(rect.scale, scale);
        const monitors = await probe.send({ op: 'monitors' });
        assert.equal(monitors.monitors.length, 1);
        assert.deepEqual(monitors.monitors[0].rect, [0, 0, x.width, x.height]);
        assert.equal(monitors.monitors[0].scale, scale);
        assert.deepEqual(monitors.primary.rect, [0, 0, x.width, x.height]);

        await x.xdotool('mousemove', 112, 222);
        await waitFor(async () => JSON.stringify((await probe.send({ op: 'cursor' })).value) === '[112,222]',
          { what: 'the pointer at 112,222' });

        const from = probe.lines.length;
        assert.equal((await probe.send({ op: 'move', label: 'main', x: 300, y: 320 })).ok, true);
        await probe.line((l) => l.kind === 'window' && l.event === 'moved' && l.x === 300 && l.y === 320, { from });
        assert.equal((await probe.send({ op: 'size', label: 'main', w: 120, h: 90 })).ok, true);
        await probe.line((l) => l.kind === 'window' && l.event === 'resized' && l.x === 120 && l.y === 90, { from });
        assert.deepEqual((await probe.send({ op: 'rect', label: 'main' })).inner, [300, 320, 120, 90]);
        assert.equal((await probe.send({ op: 'protect', label: 'main' })).ok, true);
        assert.match((await probe.send({ op: 'theme', label: 'main' })).value, /^(light|dark)$/);
        assert.equal((await probe.send({ op: 'rect', label: 'nope' })).ok, false);
      }));
  }

  test('a tray icon without a tray host waits, and its menu texts and picture still change', { skip }, () =>
    onDesktop({}, async (x) => {
      const probe = startProbe(x, { windows: [{ label: 'main', x: 0, y: 0, w: 100, h: 100 }] });
      await probe.line((l) => l.kind === 'run' && l.event === 'ready');
      const tray = await probe.send({ op: 'tray' });
      assert.deepEqual([tray.ok, tray.has], [true, true]);
      assert.equal((await probe.send({ op: 'tray_text', item: 'two', text: 'Zwei' })).ok, true);
      assert.equal((await probe.send({ op: 'tray_text', item: 'none', text: 'x' })).ok, false);
      assert.equal((await probe.send({ op: 'tray_icon' })).ok, true);
      assert.deepEqual(fs.readdirSync(`${x.dirs.runtime}/org.mossbright.shell-probe/tray`), ['probe-2']);
      assert.deepEqual(fs.readdirSync(`${x.dirs.runtime}/org.mossbright.shell-probe/tray/probe-2`), ['probe-2.png']);
    }));

  test('closing the last window asks to exit without a code; the callback may refuse', { skip }, () =>
    onDesktop({}, async (x) => {
      const kept = startProbe(x, { flags: ['--prevent-exit'], windows: [{ label: 'main', x: 0, y: 0, w: 100, h: 100 }] });
      await kept.line((l) => l.kind === 'run' && l.event === 'ready');
      await kept.send({ op: 'destroy', label: 'main' });
      await kept.line((l) => l.kind === 'run' && l.event === 'exit' && l.code === null && l.prevented === true);
      await kept.line((l) => l.kind === 'window' && l.event === 'destroyed' && l.label === 'main');
      assert.deepEqual((await kept.send({ op: 'labels' })).value, []);
      assert.equal((await kept.exit(0)).code, 0);

      const ends = startProbe(x, { windows: [{ label: 'main', x: 0, y: 0, w: 100, h: 100 }] });
      await ends.line((l) => l.kind === 'run' && l.event === 'ready');
      ends.child.stdin.write(`${JSON.stringify({ id: 1, op: 'destroy', label: 'main' })}\n`);
      assert.deepEqual(await ends.exited, { code: 0, signal: null });

      const failing = startProbe(x, { flags: ['--fail-setup'] });
      assert.equal((await failing.exited).code, 1);
      assert.match(failing.child.err, /setup failed: the probe was asked to fail/);
    }));

  test('a tray icon in a tray host shows its picture and its menu calls back on the UI thread', { skip }, () =>
    onDesktop({}, async (x) => {
      x.spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '200', '--height', '32']);
      await waitFor(async () => /"panel": \("panel" "trayer"\)/.test(await x.run('xwininfo', ['-root', '-tree'])),
        { what: 'the tray host' });
      const probe = startProbe(x, { windows: [{ label: 'main', x: 0, y: 100, w: 100, h: 100 }] });
      await probe.line((l) => l.kind === 'run' && l.event === 'ready');
      assert.equal((await probe.send({ op: 'tray' })).ok, true);
      const icon = await waitFor(() => trayPlace(x, 'probe tray'), { what: 'the tray icon in the tray' });
      const colour = async (want) => waitFor(async () => JSON.stringify(await x.pixel(icon.cx, icon.cy)) === JSON.stringify(want),
        { what: `the tray icon in ${want}` });
      await colour([255, 0, 0]);
      assert.equal((await probe.send({ op: 'tray_icon' })).ok, true);
      await colour([255, 255, 255]);

      const visible = async () => (await x.run('xdotool', ['search', '--onlyvisible', '--class', 'shell_probe']).catch(() => ''))
        .split('\n').filter(Boolean).length;
      const before = await visible();
      await x.click(icon.cx, icon.cy);
      await waitFor(async () => (await visible()) > before, { what: 'the tray menu' });
      await x.xdotool('key', 'Down', 'Return');
      const menu = await probe.line((l) => l.kind === 'menu');
      assert.deepEqual([menu.item, menu.onUi], ['one', true]);
    }));
});
