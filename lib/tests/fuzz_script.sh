#!/usr/bin/env bash
# Fuzzes the script reader for a while (default 60 s).
#   lib/tests/fuzz_script.sh [seconds]
exec "$(dirname "${BASH_SOURCE[0]}")/../../testkit/run_fuzzer.sh" script_fuzzer "${1:-60}"
