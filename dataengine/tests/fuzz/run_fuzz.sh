#!/usr/bin/env bash
# Fuzzes the SQL parser for a while (default 60 s) with its dictionary of SQL words.
#   dataengine/tests/fuzz/run_fuzz.sh [seconds]
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec "$HERE/../../../testkit/run_fuzzer.sh" sqlparse_fuzz dataengine/tests/sqlparse_fuzz \
  dataengine/tests/fuzz_corpus 2048 "${1:-60}" -dict="$HERE/sql.dict"
