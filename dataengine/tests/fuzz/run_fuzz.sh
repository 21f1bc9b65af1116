#!/usr/bin/env bash
# Fuzzes the SQL parser for a while (default 60 s) with its dictionary of SQL words.
#   dataengine/tests/fuzz/run_fuzz.sh [seconds]
exec "$(dirname "${BASH_SOURCE[0]}")/../../../testkit/run_fuzzer.sh" sqlparse_fuzz "${1:-60}"
