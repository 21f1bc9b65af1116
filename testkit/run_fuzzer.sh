#!/usr/bin/env bash
# Builds one libFuzzer target with clang (AddressSanitizer and UBSan on) in the
# fuzz build folder and runs it over its corpus in the tree; new inputs that
# widen coverage are merged into that corpus. Each fuzz target's own script
# calls this with its target, binary, corpus and input limit.
#   testkit/run_fuzzer.sh <target> <binary under the build folder> <corpus> <max_len> [seconds] [libFuzzer options...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${LUMI_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
TARGET="$1" BINARY="$BUILD/$2" CORPUS="$ROOT/$3" MAX_LEN="$4"
SECONDS_TO_RUN="${5:-60}"
shift $(($# < 5 ? $# : 5))
FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g -O1"

export CCACHE_BASEDIR="$ROOT"
cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DLUMI_BUILD_GUI=OFF -DLUMI_FUZZ=ON -DLUMI_WERROR=OFF >/dev/null
cmake --build "$BUILD" --target "$TARGET"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# Undefined behaviour stops the run as an address error does.
UBSAN_OPTIONS=halt_on_error=1 "$BINARY" -max_total_time="$SECONDS_TO_RUN" -max_len="$MAX_LEN" \
  -timeout=10 -artifact_prefix="$WORK/" "$@" "$WORK" "$CORPUS"
# Keep the corpus small: merge what was found into the tree's corpus.
"$BINARY" -merge=1 "$CORPUS" "$WORK" >/dev/null 2>&1 || true
echo "corpus: $(ls "$CORPUS" | wc -l) inputs"
