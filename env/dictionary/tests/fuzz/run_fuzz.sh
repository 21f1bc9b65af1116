#!/usr/bin/env bash
# Fuzzes the ".dic" reader for a while (default 60 s).
#   env/dictionary/tests/fuzz/run_fuzz.sh [seconds]
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec "$HERE/../../../../testkit/run_fuzzer.sh" dic_fuzz env/dictionary/tests/dic_fuzz \
  env/dictionary/tests/fuzz_corpus 4096 "${1:-60}" -dict="$HERE/dic.dict"
