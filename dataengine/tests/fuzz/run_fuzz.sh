#!/usr/bin/env bash
# Builds the parser's libFuzzer target with clang in its own build folder and
# runs it for a while over the corpus in the tree (new inputs are added there).
#   dataengine/tests/fuzz/run_fuzz.sh [seconds]   (default 60)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
BUILD="${LUMI_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMI_BUILD_GUI=OFF -DLUMI_FUZZ=ON -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$BUILD" --target sqlparse_fuzz
CORPUS="$ROOT/dataengine/tests/fuzz_corpus"
"$BUILD/dataengine/tests/sqlparse_fuzz" -max_total_time="${1:-60}" -max_len=2048 \
  -dict="$ROOT/dataengine/tests/fuzz/sql.dict" "$CORPUS"
