// The page-test harness serves under the program's policy: a hashed inline script runs, an
// unhashed one does not, and a script-made style element gets no styling.
import test from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, fakeShell } from './pages.mjs';

test('content policy in page tests matches the shell', async () => {
  const html = `<!doctype html><style nonce="__SHELL_NONCE__">#a{color:rgb(1,2,3)}</style>
<div id="a">a</div><div id="b">b</div>
<script>window.ran = true; const s = document.createElement('style'); s.textContent = '#b{color:rgb(4,5,6)}'; document.head.append(s);</script>`;
  const server = await startServer({ overrides: { '/t.html': { body: html } } });
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await fakeShell(page);
    await page.goto(`${server.origin}/t.html`);
    assert.equal(await page.evaluate(() => window.ran), true);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('a')).color), 'rgb(1, 2, 3)');
    assert.notEqual(await page.evaluate(() => getComputedStyle(document.getElementById('b')).color), 'rgb(4, 5, 6)');
    await page.evaluate(() => { const s = document.createElement('script'); s.textContent = 'window.injected = 1'; document.body.append(s); });
    assert.equal(await page.evaluate(() => window.injected), undefined);
  } finally {
    await browser.close();
    await server.close();
  }
});
