// A pack host for desktop tests: HTTPS on the loopback address under a throwaway certificate
// authority, answering for the site, www and download hosts, serving a make_pack folder at
// /packs/list and /packs/<fingerprint>. A test can make any request answer otherwise (a status, a
// body cut short, a stall, a redirect, other bytes) and can take the host down and up again.
//
//   const ca = makeAuthority(dir);
//   const host = await startPackHost(ca, packFolder);
//   host.plan = (req) => (req.path === '/packs/list' ? { status: 500 } : null);
//   ... program env: host.env ... ; await host.close();
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';

export const HOSTS = ['mossbright.example', 'www.mossbright.example', 'download.mossbright.example'];

function must(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${r.stderr}`);
}

// A certificate authority made for this run, and a certificate it signed for the three hosts.
export function makeAuthority(dir) {
  const f = (name) => path.join(dir, name);
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  must('openssl', ['req', '-x509', ...ec, '-days', '1', '-subj', '/CN=Mossbright test authority',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign',
    '-keyout', f('ca.key'), '-out', f('ca.pem')]);
  must('openssl', ['req', ...ec, '-subj', '/CN=download.mossbright.example', '-keyout', f('host.key'), '-out', f('host.csr')]);
  fs.writeFileSync(f('host.ext'), `subjectAltName=${HOSTS.map((h) => `DNS:${h}`).join(',')}\n`);
  must('openssl', ['x509', '-req', '-in', f('host.csr'), '-CA', f('ca.pem'), '-CAkey', f('ca.key'), '-CAcreateserial',
    '-days', '1', '-extfile', f('host.ext'), '-out', f('host.pem')]);
  return { ca: f('ca.pem'), cert: f('host.pem'), key: f('host.key') };
}

// What an answer can be, from a plan:
//   null/undefined         the folder's file (or 404 when it has none)
//   { status }             that status, no body
//   { redirect }           302 to that address
//   { body }               these bytes, whole
//   { body, cut }          a length header for the whole body, the first `cut` bytes, then the
//                          connection closes
//   { body, stall }        the first `stall` bytes, then nothing until host.release() sends the rest
//                          (close() cuts it instead)
export async function startPackHost(authority, folder) {
  const requests = [];
  const connections = [];
  const held = new Set();
  const host = {
    requests,      // { host, path, auth, at } of every request, in order
    connections,   // the time of every connection attempt, in order
    down: false,   // while true, every connection is closed at once
    plan: () => null,
    folder,
    port: 0,
    env: {},
    // The folder's bytes for a path, or null.
    file(p) {
      const rel = p === '/packs/list' ? 'list' : p.startsWith('/packs/') ? path.join('files', p.slice(7)) : null;
      if (!rel || rel.includes('..')) return null;
      try { return fs.readFileSync(path.join(host.folder, rel)); } catch { return null; }
    },
    release(cut = false) {
      for (const r of held) r(cut);
      held.clear();
    },
    async close() {
      host.release(true);
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
  };

  const server = https.createServer({ cert: fs.readFileSync(authority.cert), key: fs.readFileSync(authority.key) },
    (req, res) => {
      const seen = { host: String(req.headers.host || '').toLowerCase(), path: req.url, auth: req.headers.authorization || '', at: Date.now() };
      requests.push(seen);
      const plan = host.plan(seen);
      if (plan?.status) {
        res.statusCode = plan.status;
        return res.end();
      }
      if (plan?.redirect) {
        res.writeHead(302, { location: plan.redirect });
        return res.end();
      }
      const body = plan?.body ?? host.file(seen.path);
      if (!body) {
        res.statusCode = 404;
        return res.end();
      }
      res.writeHead(200, { 'content-length': body.length, 'content-type': 'application/octet-stream' });
      if (plan?.cut !== undefined) {
        res.write(body.subarray(0, plan.cut), () => setTimeout(() => res.socket?.destroy(), 50));
        return undefined;
      }
      if (plan?.stall !== undefined) {
        res.write(body.subarray(0, plan.stall));
        held.add((cut) => (cut ? res.socket?.destroy() : res.end(body.subarray(plan.stall))));
        return undefined;
      }
      return res.end(body);
    });
  server.on('connection', (socket) => {
    connections.push(Date.now());
    if (host.down) socket.destroy();
  });
  server.keepAliveTimeout = 500;
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  host.port = server.address().port;
  host.env = {
    WF_TEST_CA: authority.ca,
    WF_TEST_CONNECT_TO: HOSTS.map((h) => `${h}:443:127.0.0.1:${host.port}`).join(','),
  };
  return host;
}
