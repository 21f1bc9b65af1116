#!/usr/bin/env bash
# Fuzzes the number and date-time format texts for a while (default 60 s).
#   lib/tests/fuzz_formats.sh [seconds]
exec "$(dirname "${BASH_SOURCE[0]}")/../../testkit/run_fuzzer.sh" format_fuzzer "${1:-60}"
