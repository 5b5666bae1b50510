// Loaded into every node process of a scripts/test run (NODE_OPTIONS): a test file's process notes
// at its exit the CPU seconds it and every child it waited for took, a figure the machine's load
// stretches far less than its wall time. Chromium's renderer and GPU processes are not reaped
// through that chain, so a page test's figure leaves most of its browser out (about two thirds).
const fs = require('node:fs');

const file = process.argv[1] || '';
if (process.env.WF_CPU_NOTES && /\.test\.mjs$/.test(file) && !process.execArgv.includes('--test')) {
  process.on('exit', () => {
    const stat = fs.readFileSync('/proc/self/stat', 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const cpu = [11, 12, 13, 14].reduce((a, i) => a + Number(f[i]), 0) / 100;
    fs.appendFileSync(process.env.WF_CPU_NOTES, `cpu\t${cpu.toFixed(1)}\t${file}\t\n`);
  });
}
