#!/usr/bin/env bash
# Fuzzes the file connectors' readers, each for a while over its corpus in the
# tree (new inputs are merged there).
#   connectors/file/tests/fuzz/run_fuzz.sh [seconds per target]   (default 60)
# LUMI_FUZZ_TARGETS="cvn text" picks some of them.
set -euo pipefail
RUN="$(dirname "${BASH_SOURCE[0]}")/../../../../testkit/run_fuzzer.sh"
for kind in ${LUMI_FUZZ_TARGETS:-cvn text xlsx packet hfanalysis hftables}; do
  "$RUN" "${kind}_fuzz" "${1:-60}"
done
