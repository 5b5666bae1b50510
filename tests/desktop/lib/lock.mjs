// The program's running lock, as the desktop tests look at it.
import fs from 'node:fs';
import path from 'node:path';

export const lockFileIn = (dataHome) => path.join(dataHome, 'com.wendlefox.app', 'running.lock');

// Whether some process holds the lock, read from the kernel's table of locks. Trying the lock would
// take it for a moment, and a copy starting in that moment would leave.
export function lockHeld(file) {
  let st;
  try {
    st = fs.statSync(file);
  } catch {
    return false;
  }
  const hex = (v) => v.toString(16).padStart(2, '0');
  const dev = `${hex((st.dev >> 8) & 0xfff)}:${hex((st.dev & 0xff) | ((st.dev >> 12) & 0xfff00))}`;
  // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:123456 0 EOF"; a waiter's line has "->" after the number.
  return fs.readFileSync('/proc/locks', 'utf8').split('\n').some((line) => {
    const f = line.trim().split(/\s+/);
    return f[1] === 'FLOCK' && f[5] === `${dev}:${st.ino}`;
  });
}
