// A node --test reporter that writes one line per finished file and top-level test:
// "file|test <tab> seconds <tab> file <tab> name", for scripts/test's list of the slowest.
export default async function* durations(source) {
  for await (const { type, data } of source) {
    if (type !== 'test:complete' || data.nesting !== 0 || !data.details) continue;
    const kind = data.name === data.file ? 'file' : 'test';
    const s = (data.details.duration_ms / 1000).toFixed(1);
    yield `${kind}\t${s}\t${data.file ?? ''}\t${kind === 'file' ? '' : data.name}\n`;
  }
}
