#!/usr/bin/env bash
# Fuzzes the report script loader for a while (default 60 s).
#   report/run/tests/fuzz/run_fuzz.sh [seconds]
exec "$(dirname "${BASH_SOURCE[0]}")/../../../../testkit/run_fuzzer.sh" report_script_fuzz "${1:-60}"
