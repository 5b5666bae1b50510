// Screenshots of the open pet menu over a stand-in desktop, written to build/shots/ to be looked at.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer, launch, fakeShell, until, buildDir } from './lib/pages.mjs';

const W = 1280;
const H = 720;
const SCREEN = { w: W, h: H, floor: 40, menu: 0, left: 0, right: W, seamL: 0, seamR: 0 };
const CAT = [560, 660, 40, 142];
const DOG = [880, 990, 40, 150];

// A stand-in pet page that paints a desktop (wallpaper, a window, a taskbar) and a pet silhouette
// where its body box is, so the capsule's glass has something to show through.
function scenicPage(rect, { desktop }) {
  const [x0, x1, y0, y1] = rect;
  const style = `html,body{margin:0;height:100%;overflow:hidden}
${desktop ? `body{background:radial-gradient(circle at 20% 15%,#8fd3c8 0,#3d8f8a 38%,#24455e 75%,#1b2b44 100%)}
.win{position:absolute;left:150px;top:90px;width:780px;height:420px;background:#f7f7f9;border-radius:10px;box-shadow:0 18px 50px rgba(0,0,0,.35)}
.bar{height:34px;border-bottom:1px solid #e3e3e8;border-radius:10px 10px 0 0;background:#ececf1}
.line{height:10px;margin:22px 28px 0;border-radius:5px;background:#dcdde4}
.task{position:absolute;left:0;right:0;bottom:0;height:40px;background:rgba(20,22,30,.82)}` : 'body{background:transparent}'}
svg.pet{position:absolute;left:${x0}px;top:${H - y1}px;width:${x1 - x0}px;height:${y1 - y0}px}`;
  const desk = desktop ? `<div class="win"><div class="bar"></div>${'<div class="line"></div>'.repeat(6)}</div><div class="task"></div>` : '';
  return `<!doctype html><html><head><meta charset="utf-8"><style nonce="__SHELL_NONCE__">${style}</style></head><body>
${desk}<svg class="pet" viewBox="0 0 100 100" preserveAspectRatio="none"><g fill="${desktop ? '#2b2b33' : '#6b4a2f'}">
<ellipse cx="46" cy="70" rx="30" ry="22"/><circle cx="72" cy="40" r="16"/><path d="M60 30 L63 12 L71 26 Z M76 26 L84 12 L86 30 Z"/>
<rect x="24" y="80" width="8" height="20" rx="3"/><rect x="56" y="80" width="8" height="20" rx="3"/>
<path d="M18 66 C2 60 4 36 14 30" stroke="${desktop ? '#2b2b33' : '#6b4a2f'}" stroke-width="6" fill="none" stroke-linecap="round"/></g></svg>
<script src="../host.js"></script>
<script>for (const n of ['catScreen', 'catWindows', 'catMouse', 'catIdle']) window[n] = () => {}; __deskHost.post('ready', 1);</script>
</body></html>`;
}

test('screenshot of the open pet menu', async (t) => {
  const server = await startServer({
    overrides: {
      '/3d/cat-dodozir/index.html': { body: scenicPage(CAT, { desktop: true }) },
      '/3d/dog-beagle/index.html': { body: scenicPage(DOG, { desktop: false }) },
    },
  });
  const browser = await launch();
  t.after(async () => { await browser.close(); await server.close(); });
  const shots = path.join(buildDir, 'shots');
  fs.mkdirSync(shots, { recursive: true });

  for (const scheme of ['light', 'dark']) {
    const page = await browser.newPage({ viewport: { width: W, height: H }, colorScheme: scheme, deviceScaleFactor: 2 });
    await fakeShell(page);
    await page.addInitScript(() => {
      localStorage.setItem('coat', 'tuxedo');
      localStorage.setItem('looks:dog-beagle', JSON.stringify({ d: [['classic', 'Classic'], ['tri', 'Tricolour']], a: [['hat', 'Straw hat']] }));
      window.WendlefoxAppName = 'Mossbright';
    });
    await page.goto(`${server.origin}/stage.html`);
    await page.evaluate((s) => { stageScreen(s); stageCast(['cat-dodozir', 'dog-beagle']); }, SCREEN);
    await until(() => page.evaluate(() => [...WendlefoxStage.live.pets.values()].every((p) => p.ready)), { what: 'pets ready' });
    const id = scheme === 'light' ? 'cat-dodozir' : 'dog-beagle';
    const rect = scheme === 'light' ? CAT : DOG;
    await page.evaluate(([pet, r]) => { WendlefoxStage.live.pets.get(pet).rect = r; __stage.post(pet, 'menu', 1); }, [id, rect]);
    await until(() => page.evaluate(() => !!document.querySelector('.wf-capsule.shown')), { what: 'capsule shown' });
    // WebGL in software here: the glass goes without the blurred backdrop that would stall it.
    assert.deepEqual(await page.evaluate(() => [document.documentElement.classList.contains('wf-soft-gl'),
      getComputedStyle(document.querySelector('.wf-capsule')).backdropFilter]), [true, 'none']);
    if (scheme === 'dark') await page.click('.wf-capsule [aria-label="More"]');
    // Hover the third item through the stage's pointer, as the native side reports it.
    const at = await page.evaluate(() => {
      const r = document.querySelectorAll('.wf-capsule .wf-item')[2].getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    });
    await page.evaluate(([x, y]) => stagePointer(x, innerHeight - y, 0), at);
    await until(() => page.evaluate(() => getComputedStyle(document.querySelector('.wf-name')).opacity === '1'), { what: 'label shown' });
    const capsule = await page.evaluate(() => document.querySelector('.wf-capsule').getBoundingClientRect().toJSON());
    const clip = { x: Math.max(0, capsule.x - 150), y: Math.max(0, capsule.y - 60), width: 520, height: 300 };
    const file = path.join(shots, scheme === 'light' ? 'stage-menu.png' : 'stage-menu-dark.png');
    await page.screenshot({ path: file, clip });
    await page.screenshot({ path: file.replace('.png', '-full.png') });
    assert.ok(fs.statSync(file).size > 1000);
    await page.close();
  }
});
