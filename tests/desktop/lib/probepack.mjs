// A signed pack store for the probe pet, for the desktop tests that watch a pack pet's page
// plumbing: its page is built into the test builds (a pack never carries one), its designs.json
// comes from this store, written and signed here with the tests' pack-list key.
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';

export const PACK_SEED = '5a'.repeat(32); // its public key is the one wendlefox_testkey trusts

// Writes <art>/list and <art>/files/<fingerprint> for one pet whose base files are `dir`'s files.
export function writeProbeStore(art, id, dir) {
  fs.mkdirSync(path.join(art, 'files'), { recursive: true });
  const base = fs.readdirSync(dir).sort().map((name) => {
    const data = fs.readFileSync(path.join(dir, name));
    const fp = crypto.createHash('sha256').update(data).digest('hex');
    fs.writeFileSync(path.join(art, 'files', fp), data);
    return [name, fp, data.length];
  });
  const body = Buffer.from(JSON.stringify({ v: 1, n: 1, t: 1, pets: { [id]: { base, designs: [['default', []]], first: 'default' } } }));
  const key = crypto.createPrivateKey({ key: Buffer.concat([Buffer.from('302e020100300506032b657004220420', 'hex'), Buffer.from(PACK_SEED, 'hex')]), format: 'der', type: 'pkcs8' });
  const sig = crypto.sign(null, body, key).toString('base64url');
  fs.writeFileSync(path.join(art, 'list'), Buffer.concat([Buffer.from(`${sig}\n`), body]));
}
