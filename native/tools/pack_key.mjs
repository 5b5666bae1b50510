#!/usr/bin/env node
// The build's own pack-list key: made once into DIR (an Ed25519 seed as 64 hex digits in
// DIR/secret, readable by its owner only), then kept. Prints the public key as 64 hex digits.
//
//   node pack_key.mjs DIR
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

// PKCS #8 wrapping of a bare Ed25519 seed (RFC 8410).
const SEED_PREFIX = Buffer.from('302e020100300506032b657004220420', 'hex');

export function publicKeyOfSeed(seedHex) {
  const key = crypto.createPrivateKey({
    key: Buffer.concat([SEED_PREFIX, Buffer.from(seedHex, 'hex')]), format: 'der', type: 'pkcs8',
  });
  return Buffer.from(crypto.createPublicKey(key).export({ format: 'jwk' }).x, 'base64url').toString('hex');
}

function main() {
  const dir = process.argv[2];
  if (!dir) throw new Error('usage: pack_key.mjs DIR');
  const secret = path.join(dir, 'secret');
  if (!fs.existsSync(secret)) {
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    // wx: two builds starting at once never overwrite each other's key.
    try {
      fs.writeFileSync(secret, `${crypto.randomBytes(32).toString('hex')}\n`, { flag: 'wx', mode: 0o600 });
    } catch (e) {
      if (e.code !== 'EEXIST') throw e;
    }
  }
  const seed = fs.readFileSync(secret, 'utf8').trim();
  if (!/^[0-9a-f]{64}$/.test(seed)) throw new Error(`${secret} does not hold 64 hex digits`);
  process.stdout.write(`${publicKeyOfSeed(seed)}\n`);
}

if (import.meta.url === `file://${process.argv[1]}`) main();
