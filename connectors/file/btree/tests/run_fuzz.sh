#!/usr/bin/env bash
# Builds the key file's libFuzzer target with clang (AddressSanitizer and
# UBSan on) in its own build folder and runs it over its corpus in the tree,
# which starts from sound key files (new inputs that widen coverage are
# merged into it).
#   connectors/file/btree/tests/run_fuzz.sh [seconds]   (default 60)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)"
BUILD="${LUMI_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
CORPUS="$ROOT/connectors/file/btree/tests/fuzz_corpus"
FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g -O1"
export CCACHE_BASEDIR="$ROOT"
cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DLUMI_BUILD_GUI=OFF -DLUMI_FUZZ=ON >/dev/null
cmake --build "$BUILD" --target key_file_fuzz
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK" /tmp/key_file_fuzz_*' EXIT
UBSAN_OPTIONS=halt_on_error=1 "$BUILD/connectors/file/btree/tests/key_file_fuzz" \
  -max_total_time="${1:-60}" -max_len=32768 -timeout=10 -artifact_prefix="$WORK/" "$WORK" "$CORPUS"
"$BUILD/connectors/file/btree/tests/key_file_fuzz" -merge=1 "$CORPUS" "$WORK" >/dev/null 2>&1 || true
echo "corpus: $(ls "$CORPUS" | wc -l) inputs"
