// node --test for scripts/test, with the files started longest first (the command line's --test
// sorts them by name), so that the last to end is a short one:
//   node run-tests.mjs CONCURRENCY TIMES FILE...
// prints node's usual test report and writes to TIMES one line per finished file and top-level test,
// "file|test <tab> seconds <tab> file <tab> name", for scripts/test's list of the slowest, and a
// copy of its files' lines into the folder $WF_TEST_LENGTHS, if set, where the next run finds each
// file's length.
// A fresh clone has no such copy yet: it takes tests/lengths/ (an earlier run's lengths, kept in the
// repository, file paths from its top), and weighs a file in neither by its size, a page test's (a
// browser) counting three times.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { run } from 'node:test';
import { spec as NodeReport } from 'node:test/reporters';

const [concurrency, times, ...args] = process.argv.slice(2);
const files = args.map((f) => path.resolve(f));
const kept = process.env.WF_TEST_LENGTHS && path.join(process.env.WF_TEST_LENGTHS, path.basename(times));
const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const seed = path.join(top, 'tests', 'lengths', path.basename(times));
// each file's length by its path from the repository's top
const before = new Map();
for (const from of [kept, seed]) {
  try {
    for (const line of fs.readFileSync(from, 'utf8').split('\n')) {
      const [kind, s, file] = line.split('\t');
      if (kind === 'file') before.set(path.relative(top, path.resolve(top, file)), Number(s));
    }
    break;
  } catch { /* no such run */ }
}
const guess = (f) => fs.statSync(f).size / 1000 * (/\.(page|shot)\.test\.mjs$/.test(f) ? 3 : 1);
const length = (f) => before.get(path.relative(top, f)) ?? guess(f);
files.sort((a, b) => length(b) - length(a));

const out = fs.createWriteStream(times);
if (kept) {
  out.on('close', () => {
    fs.mkdirSync(path.dirname(kept), { recursive: true });
    // the files' lengths, their paths from the repository's top: a copy serves any clone
    const lines = fs.readFileSync(times, 'utf8').split('\n').filter((l) => l.startsWith('file\t'))
      .map((l) => { const [kind, s, file] = l.split('\t'); return `${kind}\t${s}\t${path.relative(top, file)}\n`; });
    fs.writeFileSync(kept, lines.join(''));
  });
}
const stream = run({ files, concurrency: Number(concurrency) });
stream.on('test:complete', (data) => {
  if (data.nesting !== 0 || !data.details) return;
  const kind = data.name === data.file ? 'file' : 'test';
  out.write(`${kind}\t${(data.details.duration_ms / 1000).toFixed(1)}\t${data.file ?? ''}\t${kind === 'file' ? '' : data.name}\n`);
});
// as node --test: a failure that is not a todo fails the run
stream.on('test:fail', (data) => { if (!data.todo) process.exitCode = 1; });
stream.on('end', () => out.end());
stream.compose(new NodeReport()).pipe(process.stdout);
