// A screenshot of Dodozir eating from the bowl with her own generated model (the build's art),
// written to build/shots/bowl-eat.png, with the mouth measured against the bowl while she eats.
// Run by hand: her full model is slow in software WebGL, so the suite uses the small fixture.
//   node tests/web/bowl.shot.mjs [feed|water] [start x]
import path from 'node:path';
import { openPet, until, SCREEN, herArt } from './lib/petstage.mjs';
import { bowlProbe, bowlShot } from './lib/bowlprobe.mjs';

const word = process.argv[2] === 'water' ? 'water' : 'feed';
const startX = Number(process.argv[3]) || 850;
const clip = word === 'feed' ? 'Eating' : 'Drinking';
const { server, browser, shots } = await herArt();
const file = path.join(shots, word === 'feed' ? 'bowl-eat.png' : 'bowl-drink.png');
try {
  const pet = await openPet(browser, server, { query: `x=${startX}` });
  await pet.call('catScreen', SCREEN);
  await pet.waitLog(/started: screen/, 30000);
  await pet.call('catCommand', word);
  console.log(await pet.waitLog(/feed: at the bowl, mouth offset/, 120000));
  const seen = [];
  await until(async () => {
    const p = await bowlProbe(pet);
    if (p.clip === clip && p.mouth && p.dip > 0.02) seen.push(p);
    return seen.length >= 6;
  }, { timeout: 120000, interval: 200, what: 'her mouth lifted over the bowl' });
  for (const p of seen) console.log(`${p.clip} lift ${p.dip.toFixed(2)} rad, mouth ${p.mouth.r.toFixed(1)} pt from the centre, ${p.mouth.y.toFixed(1)} pt over the base, facing ${p.face}`);
  await bowlShot(pet, seen.at(-1), file, SCREEN);
  console.log(`wrote ${file}`);
  await pet.close();
} finally {
  await browser.close();
  await server.close();
}
