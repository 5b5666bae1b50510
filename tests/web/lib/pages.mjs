// Page tests: serves a staged asset root over loopback under the program's content policy, and
// launches headless Chromium. The native side is faked per test with `fakeShell`.
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';
import os from 'node:os';
import { chromium } from 'playwright-core';

const here = path.dirname(new URL(import.meta.url).pathname);
export const repo = path.resolve(here, '../../..');
export const buildDir = process.env.WF_BUILD_DIR || path.join(repo, 'build');
// The staged asset root the build made (web/ plus generated art plus three.js).
export const assetRoot = path.join(buildDir, 'assets');

const BASE = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'";
const MIME = {
  '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.json': 'application/json', '.glb': 'model/gltf-binary', '.webp': 'image/webp', '.png': 'image/png',
  '.svg': 'image/svg+xml', '.m4a': 'audio/mp4', '.wasm': 'application/wasm',
};

function hash(text) {
  return `'sha256-${crypto.createHash('sha256').update(text).digest('base64')}'`;
}

function walk(dir, out = []) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) walk(p, out);
    else out.push(p);
  }
  return out;
}

// The stage windows' widening of every response's policy (wasm, blob: fetches and images).
export function widenStagePolicy(csp) {
  return csp
    .replace(/script-src ([^;]*)/, "script-src $1 'wasm-unsafe-eval'")
    .replace(/connect-src ([^;]*)/, 'connect-src $1 blob:')
    .replace(/img-src ([^;]*)/, 'img-src $1 blob:');
}

// Serves `root` as the program's shell does: pages get script-src with every script file's hash,
// their inline scripts' hashes and a nonce, and style-src a nonce written into placeholder tags.
// `overrides` maps URL paths to {body, type} served instead (stub pages, fixtures). `packs`, a
// folder of pack folders (packs/<id>/, as the generator writes them), stands in for the pack store:
// a /3d/<id>/<file> the built-in files lack is served from packs/<id>/<file>, never a hidden file.
export async function startServer({ root = assetRoot, stage = true, overrides = {}, packs = null } = {}) {
  const scriptHashes = walk(root).filter((f) => /\.m?js$/.test(f)).map((f) => hash(fs.readFileSync(f)));
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let rel = decodeURIComponent(url.pathname);
    let body;
    let type;
    let status = 200;
    if (overrides[rel]) {
      status = overrides[rel].status || 200;
      body = Buffer.from(overrides[rel].body);
      type = overrides[rel].type || MIME[path.extname(rel)] || 'application/octet-stream';
    } else {
      let file = path.join(root, rel);
      const there = (f) => fs.existsSync(f) && fs.statSync(f).isFile();
      if (packs && !there(file)) {
        const m = /^\/3d\/([a-z0-9-]+)\/(.+)$/.exec(rel);
        if (m && !m[2].split('/').some((seg) => seg.startsWith('.'))) file = path.join(packs, m[1], m[2]);
        if (!file.startsWith(packs)) file = path.join(root, rel);
      }
      if (!(file.startsWith(root) || (packs && file.startsWith(packs))) || !there(file)) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        return res.end('not found');
      }
      body = fs.readFileSync(file);
      type = MIME[path.extname(file)] || 'application/octet-stream';
    }
    const headers = { 'Content-Type': type, 'Cache-Control': 'no-store' };
    if (type === 'text/html') {
      const scriptNonce = crypto.randomBytes(16).toString('base64');
      const styleNonce = crypto.randomBytes(16).toString('base64');
      let html = body.toString('utf8').replaceAll('nonce="__SHELL_NONCE__"', `nonce="${styleNonce}"`);
      const inline = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi)]
        .filter((m) => !/\bsrc\s*=/i.test(m[1]))
        .map((m) => hash(m[2].replace(/\r\n?/g, '\n')));
      let csp = BASE.replace("style-src 'self' 'unsafe-inline'", `style-src 'self' 'unsafe-inline' 'nonce-${styleNonce}'`);
      csp += `; script-src 'self' ${[...scriptHashes, ...inline].join(' ')} 'nonce-${scriptNonce}'`;
      headers['Content-Security-Policy'] = stage ? widenStagePolicy(csp) : csp;
      body = Buffer.from(html);
    }
    res.writeHead(status, headers);
    res.end(body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, close: () => new Promise((r) => server.close(r)) };
}

// The old headless shell, the page composited in software: all the page tests took 3,600 CPU s
// in the whole browser, 1,700 in this.
export async function launch() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium-headless-shell',
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-gpu-compositing', '--no-sandbox',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-quic'],
  });
}

// A page-side stand-in for the shell's API (`window.__shell`), installed before the page runs.
// Every invoke is recorded in window.__invokes; `answers` maps command names to a value to resolve
// with (a function body string may compute it from `args`). Events: window.__shell.__deliver.
export async function fakeShell(page, { label = 'stage', answers = {}, parts = false } = {}) {
  await page.addInitScript(({ label, answers, parts }) => {
    const listeners = new Map();
    let next = 1;
    window.__invokes = [];
    window.__shell = {
      metadata: { label, parts },
      invoke(name, args) {
        window.__invokes.push({ name, args: JSON.parse(JSON.stringify(args ?? {})), at: Date.now() });
        if (name in answers) return Promise.resolve(answers[name]);
        return Promise.resolve(null);
      },
      event: {
        emit(event, payload) { window.__invokes.push({ name: 'shell:emit', args: { event, payload } }); return Promise.resolve(null); },
        emitTo(target, event, payload) { window.__invokes.push({ name: 'shell:emit_to', args: { target, event, payload } }); return Promise.resolve(null); },
        listen(event, handler) { const id = next++; listeners.set(id, { event, handler }); return Promise.resolve(id); },
        unlisten(id) { listeners.delete(id); return Promise.resolve(null); },
      },
      window: { close() { window.__invokes.push({ name: 'shell:close', args: {} }); return Promise.resolve(null); } },
      __deliver({ event, payload }) {
        for (const l of listeners.values()) if (l.event === event) l.handler({ event, payload });
      },
    };
  }, { label, answers, parts });
}

// How many times slower than an idle machine this one runs now: its load per core, at least 1.
export const loadFactor = () => Math.max(1, os.loadavg()[0] / os.cpus().length);

// Waits for a condition in node with a deadline (never a fixed sleep). The default deadline only
// ends a hung test; a loaded machine loads and draws pages slowly, so the deadline stretches with
// the machine's load while it waits (never shrinking; `forLoad: false` holds it to the wall's).
// `behind`, asked once the deadline has passed, keeps the wait going while it says so (a page
// whose own clock has not yet run the time asked), up to `cap` ms in all.
export async function until(fn, { timeout = 30000, interval = 25, what = 'condition', forLoad = true, behind = null, cap = 8 * timeout } = {}) {
  const start = Date.now();
  let end = start + timeout;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (forLoad) end = Math.max(end, start + timeout * loadFactor());
    const now = Date.now();
    if (now > end && !(behind && now - start < cap && (await behind()))) {
      throw new Error(`timed out waiting for ${what} (${((now - start) / 1000).toFixed(0)} s, load ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores)`);
    }
    await new Promise((r) => setTimeout(r, interval));
  }
}

// A pet page's last 'drawn' post is its canvas's box in page points (y up), within a pixel: what
// the stage window shows round. `page`: a fake stage's, with its pages' frames in `__frames` or its
// one page's in `__frame`.
export async function assertDrawnIsCanvas(page, id) {
  const [drawn, canvas] = await page.evaluate((i) => {
    const f = window.__frames ? window.__frames[i] : window.__frame;
    const r = f.contentDocument.querySelector('canvas').getBoundingClientRect();
    const H = f.contentWindow.innerHeight;
    const last = window.__posts.filter((q) => q.id === i && q.name === 'drawn').at(-1);
    return [last && last.v, [r.left, r.right, H - r.bottom, H - r.top]];
  }, id);
  assert.ok(canvas[1] - canvas[0] >= 1 && canvas[3] - canvas[2] >= 1, `the canvas ${canvas}`);
  assert.ok(Array.isArray(drawn) && drawn.every((v, k) => Math.abs(v - canvas[k]) <= 1), `drawn ${JSON.stringify(drawn)} is the canvas ${canvas}`);
}
