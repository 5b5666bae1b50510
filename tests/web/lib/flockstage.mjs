// A fake stage for the flock pages: frames one or more pet pages over the whole window, stands in
// for the stage's side of the page bridge (`__stage`), records every post, and serves the packs'
// generated files the way the pack store does (after the built-in files).
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch, fakeShell, until, buildDir } from './pages.mjs';

export const packsDir = path.join(buildDir, 'art', 'packs');
export const haveFlockArt = (id) => fs.existsSync(path.join(packsDir, id));

const STAGE = `<!doctype html><html><head><meta charset="utf-8"><style nonce="__SHELL_NONCE__">
html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: #3b6d8f; }
iframe { position: fixed; left: 0; top: 0; width: 100%; height: 100%; border: 0; background: transparent; }
</style></head><body><script>
window.__posts = [];
window.__stage = Object.freeze({
  post(id, name, v, from) { window.__posts.push({ id, name, v, t: performance.now() }); },
  frameCap() { return 0; },
});
const q = new URLSearchParams(location.search);
window.__frames = {};
for (const id of (q.get('pets') || '').split(',').filter(Boolean)) {
  const f = document.createElement('iframe');
  f.src = '/3d/' + id + '/index.html' + (location.hash ? '?' + location.hash.slice(1) : '');
  document.body.appendChild(f);
  window.__frames[id] = f;
}
</script></body></html>`;

export async function flockServer({ overrides = {} } = {}) {
  return startServer({ packs: packsDir, overrides: { '/fake-stage.html': { body: STAGE, type: 'text/html' }, ...overrides } });
}

// Opens the fake stage with the given pets; query goes to every pet page's address; scale: the
// screen's pixels per point.
export async function openFlock(browser, server, { pets, query = '', w = 1000, h = 600, scale = 1, ready = true, readyTimeout = 30000 } = {}) {
  const ctx = await browser.newContext({ viewport: { width: w, height: h }, deviceScaleFactor: scale });
  const page = await ctx.newPage();
  await fakeShell(page);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error' && !/status of 404/.test(m.text())) errors.push(m.text()); });
  page.on('response', (r) => { if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) errors.push(`${r.status()} ${r.url()}`); });
  await page.goto(`${server.origin}/fake-stage.html?pets=${pets.join(',')}${query ? `#${query}` : ''}`);
  const frameOf = (id) => page.frames().find((f) => f.url().includes(`/3d/${id}/`));
  const s = {
    page, ctx, errors,
    frame: (id = pets[0]) => until(() => frameOf(id), { what: `the frame of ${id}` }),
    posts: (name, id) => page.evaluate(([n, i]) => window.__posts.filter((p) => (!n || p.name === n) && (!i || p.id === i)).map((p) => ({ id: p.id, name: p.name, v: p.v })), [name, id]),
    logs: async (id) => (await s.posts('log', id)).map((p) => p.v),
    waitLog: (re, timeout = 20000) => until(async () => (await s.logs()).find((l) => re.test(l)), { timeout, what: `a log line ${re}` }),
    eval: async (id, fn, arg) => (await s.frame(id)).evaluate(fn, arg),
    close: () => ctx.close(),
  };
  if (ready) {
    for (const id of pets) await until(async () => (await s.posts('ready', id)).length > 0, { timeout: readyTimeout, what: `ready from ${id}` });
  }
  return s;
}

// A pack's glb with its JSON changed by edit(json) (the binary chunk kept as it is): a model the
// generator does not make, such as one missing a bone or with clips that move more than they should.
export function reworkGlb(id, file, edit) {
  const buf = fs.readFileSync(path.join(packsDir, id, file));
  const jsLen = buf.readUInt32LE(12);
  const json = JSON.parse(buf.subarray(20, 20 + jsLen).toString('utf8'));
  const bin = buf.subarray(20 + jsLen);
  edit(json);
  let js = Buffer.from(JSON.stringify(json));
  js = Buffer.concat([js, Buffer.alloc((4 - (js.length % 4)) % 4, 0x20)]);
  const head = Buffer.alloc(20);
  head.writeUInt32LE(0x46546c67, 0); head.writeUInt32LE(2, 4); head.writeUInt32LE(20 + js.length + bin.length, 8);
  head.writeUInt32LE(js.length, 12); head.writeUInt32LE(0x4e4f534a, 16);
  return Buffer.concat([head, js, bin]);
}

export { launch, until };
export const SCREEN = { w: 1000, h: 600, floor: 40, menu: 25, left: 0, right: 1000, seamL: 0, seamR: 0 };
