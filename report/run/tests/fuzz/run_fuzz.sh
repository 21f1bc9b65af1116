#!/usr/bin/env bash
# Fuzzes the report script loader for a while (default 60 s).
#   report/run/tests/fuzz/run_fuzz.sh [seconds]
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec "$HERE/../../../../testkit/run_fuzzer.sh" report_script_fuzz report/run/tests/report_script_fuzz \
  report/run/tests/fuzz_corpus 4096 "${1:-60}"
