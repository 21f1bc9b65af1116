#!/usr/bin/env bash
# Builds the format texts' libFuzzer target with clang (AddressSanitizer and
# UBSan on) in its own build folder and runs it on the corpus in the tree.
#   lib/tests/fuzz_formats.sh [seconds]      default 60
# New inputs that widen coverage are added to lib/tests/fuzz_format_corpus.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${LUMI_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_TO_RUN="${1:-60}"
CORPUS="$ROOT/lib/tests/fuzz_format_corpus"
FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g -O1"

export CCACHE_BASEDIR="$ROOT"
cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DLUMI_BUILD_GUI=OFF -DLUMI_FUZZ=ON >/dev/null
cmake --build "$BUILD" --target format_fuzzer

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# Undefined behaviour stops the run as an address error does.
UBSAN_OPTIONS=halt_on_error=1 "$BUILD/lib/tests/format_fuzzer" -max_total_time="$SECONDS_TO_RUN" -max_len=256 \
  -timeout=10 -artifact_prefix="$WORK/" "$WORK" "$CORPUS"
# Keep the corpus small: merge what was found into the tree's corpus.
"$BUILD/lib/tests/format_fuzzer" -merge=1 "$CORPUS" "$WORK" >/dev/null 2>&1 || true
echo "corpus: $(ls "$CORPUS" | wc -l) inputs"
