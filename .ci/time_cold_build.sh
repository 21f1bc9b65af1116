#!/usr/bin/env bash
# Times a cold build of two commits on two cores, back to back, without ccache:
# each commit is exported with git archive into a fresh folder under /tmp and
# configured and built as "./suite.sh test" does (Release, GUI and tests on).
#   .ci/time_cold_build.sh [OLD [NEW]]     (defaults: 96c4507 and HEAD)
# Prints the wall time of configure + build for each, and the saving.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OLD="${1:-96c4507}"
NEW="${2:-HEAD}"
CORES="${LUMI_TIME_CORES:-0,1}"
WORK="$(mktemp -d /tmp/lumi-coldbuild.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT

# Same configuration as suite.sh's build(): read from the checked-out tree so
# that each commit is built with its own flags.
cold_build() {
  local rev="$1" dir="$WORK/$2"
  mkdir -p "$dir/src"
  git -C "$ROOT" archive "$rev" | tar -x -C "$dir/src"
  local start end
  start=$(date +%s.%N)
  (
    cd "$dir/src"
    export CCACHE_DISABLE=1
    # The flags suite.sh passes in its build(), extracted from the commit's own script.
    mapfile -t extra < <(sed -n 's/^[[:space:]]*\(-D[A-Z_]*=\)"\${[A-Z_]*:-\([^}]*\)}".*/\1\2/p' suite.sh)
    taskset -c "$CORES" cmake -S . -B "$dir/build" -G Ninja "${extra[@]}" >/dev/null
    taskset -c "$CORES" cmake --build "$dir/build" -j 2 >"$dir/build.log" 2>&1 \
      || { tail -40 "$dir/build.log" >&2; exit 1; }
  )
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

echo "Cold build on cores $CORES, ccache off, fresh folders in $WORK"
t_old=$(cold_build "$OLD" old)
echo "  $OLD: ${t_old} s"
t_new=$(cold_build "$NEW" new)
echo "  $NEW: ${t_new} s"
echo "  faster by $(echo "scale=1; 100 * ($t_old - $t_new) / $t_old" | bc) %"
