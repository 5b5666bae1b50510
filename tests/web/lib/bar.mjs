// Opens the bar page in headless Chromium with a fake native side: the stage's away list lives in
// the page, `window.__fail` makes a command reject with a text, and local storage can be seeded.
import { startServer, launch, fakeShell, until } from './pages.mjs';

export async function barServer() {
  return startServer({ stage: false });
}

export { launch, until };

export async function openBar(browser, server, {
  word = null, storage = {}, answers = {}, fail = {}, width = 700, height = 82, art = null,
} = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  await fakeShell(page, { label: 'team', answers });
  await page.addInitScript(({ storage, fail, art }) => {
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
    }
    window.__fail = { ...fail };
    window.__away = [];
    const inner = window.__shell.invoke;
    window.__shell.invoke = (name, args) => {
      if (window.__fail[name]) {
        window.__invokes.push({ name, args: JSON.parse(JSON.stringify(args ?? {})), at: Date.now() });
        return Promise.reject(window.__fail[name]);
      }
      if (name === 'stage_away') {
        window.__away = window.__away.filter((id) => id !== args.id);
        if (args.away) window.__away.push(args.id);
      }
      if (name === 'art_state' && art) {
        window.__invokes.push({ name, args: {}, at: Date.now() });
        return Promise.resolve(art);
      }
      if (name === 'stage_state' || name === 'stage_away') {
        window.__invokes.push({ name, args: JSON.parse(JSON.stringify(args ?? {})), at: Date.now() });
        return Promise.resolve({ wanted: true, away: [...window.__away] });
      }
      return inner(name, args);
    };
  }, { storage, fail, art });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const query = word === null ? '' : `?page=${encodeURIComponent(word)}`;
  await page.goto(`${server.origin}/team.html${query}`);
  await page.waitForFunction(() => document.getElementById('bar-content').children.length > 0);
  return { page, context, errors };
}

export const invokes = (page, name) =>
  page.evaluate((name) => window.__invokes.filter((i) => !name || i.name === name), name);

export const pageName = (page) => page.evaluate(() => document.body.dataset.page);

// As a user presses: once the shelf has settled, so the button is not carried away under the click.
export async function press(page, label) {
  await shelfStill(page);
  const b = page.locator(`#bar-content button[aria-label="${label}"]`);
  await b.first().click();
}

export async function waitPage(page, name) {
  await until(async () => (await pageName(page)) === name, { what: `page ${name}` });
}

// Until the shelf has stopped growing or shrinking to a new page's length: its buttons move with it.
export async function shelfStill(page) {
  await until(() => page.evaluate(() => document.getElementById('team-shelf').getAnimations({ subtree: true }).length === 0),
    { what: 'the shelf to settle' });
}

// Sizes the page's window as the native side does for the page's last placing (the shelf's length
// and 82 px across, plus 18), and waits for the shelf to settle in it.
export async function fitWindow(page) {
  const place = await until(async () => (await invokes(page, 'team_place')).at(-1)?.args, { what: 'a placing' });
  const upright = place.dock === 'left' || place.dock === 'right';
  await page.setViewportSize(upright ? { width: 82, height: place.length + 18 } : { width: place.length + 18, height: 82 });
  await shelfStill(page);
}
