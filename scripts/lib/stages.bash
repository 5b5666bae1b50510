# Stage timings for the test scripts. `stage NAME CMD...` runs CMD and writes down its wall time, the
# CPU seconds of all it ran (user+sys of every process below it: a command that is not a shell
# function runs under scripts/lib/reap, which also reaps what a process left behind, as Chromium
# leaves its renderers) and the load as it ended; it may run in the background (`stage ... &`).
# `stage_table` prints the rows with the core count. CPU seconds are the figure to compare on a
# machine others share: its load stretches wall time.
STAGE_ROWS=$(mktemp)
STAGE_REAP=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/reap
# before setup has run, a fresh machine may lack perl: the stage then runs its command directly
perl -MPOSIX -MTime::HiRes -e1 2>/dev/null || STAGE_REAP=

stage_add() { echo "$1|$2|$3|${4:-$(cut -d' ' -f1 /proc/loadavg)}" >>"$STAGE_ROWS"; }

stage() {
  local name=$1 t0 rc f u s
  shift
  f=$(mktemp); t0=$(date +%s.%N)
  # a subshell of its own, whose `times` counts only what this stage ran
  ( if declare -F "$1" >/dev/null || [ -z "$STAGE_REAP" ]; then "$@"; else "$STAGE_REAP" "$@"; fi && rc=0 || rc=$?
    times >"$f"; exit $rc ) && rc=0 || rc=$?
  { read -r _; read -r u s; } <"$f" || true
  rm -f "$f"
  [ $rc = 0 ] || name+=" (failed)"
  stage_add "$name" "$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')" \
    "$(awk -v u="$u" -v s="$s" 'function sec(t,  m) { m = t; sub(/m.*/, "", m); sub(/^[0-9]+m/, "", t); sub(/s$/, "", t); return m * 60 + t }
      BEGIN { printf "%.1f", sec(u) + sec(s) }')"
  return $rc
}

stage_table() {
  echo "== timings: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-34s %8s %8s %7s\n' stage 'wall s' 'CPU s' load
  local name wall cpu load
  while IFS='|' read -r name wall cpu load; do
    printf '%-34s %8s %8s %7s\n' "$name" "$wall" "$cpu" "$load"
  done <"$STAGE_ROWS"
}
