#!/usr/bin/env bash
# Builds the file connectors' libFuzzer targets with clang in their own build
# folder and runs each for a while over its corpus in the tree (new inputs are
# added there).
#   connectors/file/tests/fuzz/run_fuzz.sh [seconds per target]   (default 60)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)"
BUILD="${LUMI_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMI_BUILD_GUI=OFF -DLUMI_FUZZ=ON -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link" >/dev/null
cmake --build "$BUILD" --target cvn_fuzz text_fuzz xlsx_fuzz packet_fuzz hfanalysis_fuzz hftables_fuzz
CORPUS="$ROOT/connectors/file/tests/fuzz_corpus"
for target in ${LUMI_FUZZ_TARGETS:-cvn text xlsx packet hfanalysis hftables}; do
  echo "== ${target}_fuzz"
  # HyperFile files hold their structures far into the file (index pages).
  case "$target" in hf*) max_len=32768 ;; *) max_len=4096 ;; esac
  "$BUILD/connectors/file/tests/${target}_fuzz" -max_total_time="${1:-60}" -max_len=$max_len -timeout=10 \
    "$CORPUS/$target"
done
