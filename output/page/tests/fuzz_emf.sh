#!/usr/bin/env bash
# Fuzzes the EMF reader for a while (default 60 s).
#   output/page/tests/fuzz_emf.sh [seconds]
exec "$(dirname "${BASH_SOURCE[0]}")/../../../testkit/run_fuzzer.sh" emf_fuzzer output/page/tests/emf_fuzzer \
  output/page/tests/fuzz_emf_corpus 65536 "${1:-60}"
