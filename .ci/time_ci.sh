#!/usr/bin/env bash
# Times the whole of .ci/run as CI runs it on a small machine: a fresh clone of
# one commit, two cores (taskset, so nproc, make and ctest see two), ccache
# off, CI=true and no standard input. Prints the wall time of each phase
# (packages and configure, each build, each test pass) and the ten slowest
# tests of all passes.
#   .ci/time_ci.sh [COMMIT]        (default HEAD)
# LUMI_TIME_CORES=0,1 picks the cores; LUMI_TIME_KEEP=1 keeps the clone and
# its log in /tmp. The packages phase is what apt-get does on this machine:
# on one that has every package already it is only dpkg's look-up.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
REV="${1:-HEAD}"
CORES="${LUMI_TIME_CORES:-0,1}"
WORK="$(mktemp -d /tmp/lumi-timeci.XXXXXX)"
[[ "${LUMI_TIME_KEEP:-0}" == 1 ]] || trap 'rm -rf "$WORK"' EXIT

git clone -q "$ROOT" "$WORK/src"
git -C "$WORK/src" checkout -q "$REV"
echo "CI of $(git -C "$WORK/src" rev-parse --short HEAD) on cores $CORES ($(taskset -c "$CORES" nproc) seen), ccache off, in $WORK"

(
  cd "$WORK/src"
  export CI=true CCACHE_DISABLE=1
  rc=0
  taskset -c "$CORES" bash .ci/run </dev/null 2>&1 || rc=$?
  echo "$rc" >"$WORK/rc"
) | python3 -u -c '
import sys, time
start = time.monotonic()
for line in sys.stdin:
    sys.stdout.write("%.1f %s" % (time.monotonic() - start, line))
 ' >"$WORK/ci.log"
status="$(cat "$WORK/rc")"

python3 - "$WORK/ci.log" "$status" <<'EOF'
import re, sys
log, status = sys.argv[1], int(sys.argv[2])
lines = []
for raw in open(log, encoding="utf-8", errors="replace"):
    stamp, _, text = raw.partition(" ")
    lines.append((float(stamp), text.rstrip("\n")))
end = lines[-1][0] if lines else 0.0

# Each suite.sh pass: packages (and cmake's configure, inside "Build took"),
# its build, its tests. A pass starts where the previous one's tests ended.
phases, tests, side = [], [], []
pass_start, pass_no, build_end = 0.0, 0, None
names = ["test", "asan", "tsan"]
for stamp, text in lines:
    # A tree built in the background beside the pass before it (.ci/run):
    # its whole build apart, and the part of it waited for after that pass.
    m = re.search(r"Build of the (.*?) \(beside (.*?)\) took (\d+) s", text)
    if m:
        side.append(("%s, built beside %s" % (m.group(1), m.group(2)), float(m.group(3))))
        name = names[pass_no] if pass_no < len(names) else "pass %d" % (pass_no + 1)
        phases.append((name + ": waiting for the end of its tree's build", stamp - pass_start))
        pass_start = stamp
        continue
    m = re.search(r"Build took (\d+) s", text)
    if m:
        took = int(m.group(1))
        name = names[pass_no] if pass_no < len(names) else "pass %d" % (pass_no + 1)
        # A tree built ahead of its tests (.ci/run) is looked at again, up to date.
        again = " (again)" if build_end is not None else ""
        since = build_end if build_end is not None else pass_start
        phases.append((name + ": packages" + again, max(0.0, stamp - took - since)))
        phases.append((name + ": configure and build" + again, float(took)))
        build_end = stamp
        continue
    m = re.search(r"Test\s+#\d+: (\S+) \.+\s*(.*?)\s+([\d.]+) sec", text)
    if m:
        tests.append((float(m.group(3)), names[pass_no] if pass_no < len(names) else "?", m.group(1), m.group(2).strip("* ")))
        continue
    if re.search(r"Total Test time \(real\)", text) and build_end is not None:
        name = names[pass_no] if pass_no < len(names) else "pass %d" % (pass_no + 1)
        phases.append((name + ": tests", stamp - build_end))
        pass_start, pass_no, build_end = stamp, pass_no + 1, None
if build_end is not None:
    phases.append(("last pass: tests (unfinished)", end - build_end))

print("\n| phase | wall |\n|---|---:|")
for name, secs in phases:
    print("| %s | %d min %02d s |" % (name, secs // 60, secs % 60))
print("| **whole .ci/run** | **%d min %02d s** |" % (end // 60, end % 60))
for name, secs in side:
    print("| (the %s at the lowest priority: %d min %02d s) | |" % (name, secs // 60, secs % 60))
print("\nTen slowest tests:\n| test | pass | result | wall |\n|---|---|---|---:|")
for secs, where, name, result in sorted(tests, reverse=True)[:10]:
    print("| %s | %s | %s | %.1f s |" % (name, where, result, secs))
failed = [t for t in tests if not t[3].startswith("Passed") and "Skipped" not in t[3]]
print("\n%d tests, %d not passed; .ci/run exited %d" % (len(tests), len(failed), status))
for _, where, name, result in failed:
    print("  %s (%s): %s" % (name, where, result))
print("CI on two cores: %d min" % round(end / 60))
EOF
exit "$status"
