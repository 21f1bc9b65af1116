#!/usr/bin/env bash
# Builds one libFuzzer target with clang (AddressSanitizer and UBSan on) in the
# fuzz build folder and runs it over its corpus in the tree; new inputs that
# widen coverage are merged into that corpus. The target's corpus, input limit
# and dictionary come from its lumi_add_fuzzer call.
#   testkit/run_fuzzer.sh <target> [seconds] [libFuzzer options...]     (default 60 s)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LUMI_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
TARGET="$1"
SECONDS_TO_RUN="${2:-60}"
shift $(($# < 2 ? $# : 2))
source "$ROOT/testkit/fuzz_tree.sh"

configure_fuzz_tree "$ROOT" "$BUILD"
cmake --build "$BUILD" --target "$TARGET"
fuzz_entry "$BUILD" "$TARGET"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/found" "$WORK/scratch"
echo "== $TARGET"
status=0
run_fuzz_target "$SECONDS_TO_RUN" "$WORK/found" "$WORK/scratch" "$@" || status=$?
if ((status)); then
  mkdir -p "$BUILD/crashes"
  cp "$WORK"/scratch/crash-* "$WORK"/scratch/leak-* "$WORK"/scratch/timeout-* "$WORK"/scratch/oom-* \
    "$BUILD/crashes/" 2>/dev/null || true
  echo "$TARGET failed; its input is kept in $BUILD/crashes" >&2
  exit "$status"
fi
# Keep the corpus small: merge what was found into the tree's corpus.
TMPDIR="$WORK/scratch" "$PROGRAM" -merge=1 "$CORPUS" "$WORK/found" >/dev/null 2>&1 || true
echo "corpus: $(ls "$CORPUS" | wc -l) inputs"
