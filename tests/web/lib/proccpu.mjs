// CPU seconds (user + system) used so far by a process and all its descendants, from /proc.
import fs from 'node:fs';

export function treeCpu(root, { self = true } = {}) {
  const kids = new Map();
  const cpu = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const st = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = st.slice(st.lastIndexOf(')') + 2).split(' ');
      cpu.set(Number(d), Number(f[11]) + Number(f[12]));
      if (!kids.has(Number(f[1]))) kids.set(Number(f[1]), []);
      kids.get(Number(f[1])).push(Number(d));
    } catch { /* gone meanwhile */ }
  }
  let sum = self ? cpu.get(root) || 0 : 0;
  const walk = (p) => { for (const k of kids.get(p) || []) { sum += cpu.get(k) || 0; walk(k); } };
  walk(root);
  return sum / 100;   // USER_HZ
}
