#!/usr/bin/env bash
# "./suite.sh fuzz": builds every libFuzzer target in a clang tree and runs
# each a few seconds from its stored corpus (the corpus is left as it is).
# Exits 125 where clang or its libFuzzer runtime is missing. Crash inputs are
# kept in <build folder>/crashes. (CI replays the stored corpora in the
# sanitized tree: the fuzz_replay_* tests.)
#   testkit/check_fuzzers.sh <build folder> [seconds per target] [build jobs]   (3 s, 4 jobs)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$1"
SECONDS_EACH="${2:-3}"
JOBS="${3:-4}"
source "$ROOT/testkit/fuzz_tree.sh"

if ! command -v clang++ >/dev/null; then
  echo "clang++ is not installed: the fuzz targets are not built"
  exit 125
fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# libFuzzer and the sanitizer runtimes come in a package of their own
# (libclang-rt-<version>-dev), which clang only recommends.
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$WORK/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$WORK/probe.cpp" -o "$WORK/probe" >"$WORK/probe.log" 2>&1; then
  cat "$WORK/probe.log"
  echo "clang++ cannot link a libFuzzer program: the fuzz targets are not built"
  exit 125
fi

configure_fuzz_tree "$ROOT" "$BUILD"
cmake --build "$BUILD" -j "$JOBS" --target fuzzers

failed=()
while IFS=$'\t' read -r target _; do
  fuzz_entry "$BUILD" "$target"
  mkdir -p "$WORK/$target/found" "$WORK/$target/scratch"
  if run_fuzz_target "$SECONDS_EACH" "$WORK/$target/found" "$WORK/$target/scratch" \
    </dev/null >"$WORK/$target.log" 2>&1; then
    echo "$target: $(grep -o 'Done [0-9]* runs' "$WORK/$target.log" || echo done)"
  else
    tail -n 60 "$WORK/$target.log"
    mkdir -p "$BUILD/crashes"
    cp "$WORK/$target"/scratch/{crash,leak,timeout,oom}-* "$BUILD/crashes/" 2>/dev/null || true
    echo "$target: FAILED"
    failed+=("$target")
  fi
done <"$BUILD/fuzzers.txt"
if ((${#failed[@]})); then
  echo "failed: ${failed[*]} (inputs in $BUILD/crashes)"
  exit 1
fi
