#!/usr/bin/env bash
# Fuzzes the EMF reader for a while (default 60 s).
#   output/page/tests/fuzz_emf.sh [seconds]
exec "$(dirname "${BASH_SOURCE[0]}")/../../../testkit/run_fuzzer.sh" emf_fuzzer "${1:-60}"
