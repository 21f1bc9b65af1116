#!/usr/bin/env bash
# Fuzzes the script reader for a while (default 60 s).
#   lib/tests/fuzz_script.sh [seconds]
exec "$(dirname "${BASH_SOURCE[0]}")/../../testkit/run_fuzzer.sh" script_fuzzer lib/tests/script_fuzzer \
  lib/tests/fuzz_script_corpus 4096 "${1:-60}"
