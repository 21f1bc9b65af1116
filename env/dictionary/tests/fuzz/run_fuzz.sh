#!/usr/bin/env bash
# Fuzzes the ".dic" reader for a while (default 60 s) with its dictionary of words.
#   env/dictionary/tests/fuzz/run_fuzz.sh [seconds]
exec "$(dirname "${BASH_SOURCE[0]}")/../../../../testkit/run_fuzzer.sh" dic_fuzz "${1:-60}"
