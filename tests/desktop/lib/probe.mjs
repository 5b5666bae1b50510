// Drives build/shell_probe (the shell's test program) on a virtual desktop: its JSON lines out,
// its commands in.
import path from 'node:path';
import { buildDir, waitFor } from './xenv.mjs';

export const probePath = path.join(buildDir, 'shell_probe');

export function startProbe(x, { windows = [], flags = [], env = {} } = {}) {
  const args = [...flags];
  for (const w of windows) args.push('--window', JSON.stringify(w));
  const child = x.spawn(probePath, args, { env });
  const lines = [];
  let partial = '';
  child.stdout.on('data', (d) => {
    partial += d;
    let at;
    while ((at = partial.indexOf('\n')) >= 0) {
      const text = partial.slice(0, at);
      partial = partial.slice(at + 1);
      try { lines.push(JSON.parse(text)); } catch { lines.push({ kind: 'text', text }); }
    }
  });
  let nextId = 1;
  const probe = {
    child,
    lines,
    exited: child.exited,

    // The first line (at or after `from`) matching the predicate, waiting for it.
    async line(pred, { timeout, what = 'a probe line', from = 0 } = {}) {
      return waitFor(() => {
        const found = lines.slice(from).find(pred);
        if (!found && (child.exitCode !== null || child.signalCode !== null)) {
          throw Object.assign(new Error(`the probe exited (${child.exitCode ?? child.signalCode}) first: ${child.err}`), { fatal: true });
        }
        return found;
      }, {
        timeout,
        what: () => `${what}\nlast lines: ${lines.slice(-5).map((l) => JSON.stringify(l)).join('\n')}\nstderr: ${child.err.slice(-2000)}`,
      });
    },

    report(label, pred = () => true, opts = {}) {
      // opts.from: only lines at or after this index count.
      return probe.line((l) => l.kind === 'report' && l.label === label && pred(l.data), { what: `a report from ${label}`, ...opts })
        .then((l) => l.data);
    },

    // Asks the probe to exit with a code (from its reader thread); its exit status.
    async exit(code) {
      child.stdin.write(`${JSON.stringify({ id: 0, op: 'exit', code })}\n`);
      return child.exited;
    },

    // Sends one command and waits for its reply.
    async send(op, opts = {}) {
      const id = nextId++;
      child.stdin.write(`${JSON.stringify({ id, ...op })}\n`);
      return probe.line((l) => l.kind === 'reply' && l.id === id, { what: `the reply to ${op.op}`, ...opts });
    },
  };
  return probe;
}
