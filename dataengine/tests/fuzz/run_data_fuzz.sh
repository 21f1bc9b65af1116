#!/usr/bin/env bash
# Fuzzes the reader of the DATA section for a while (default 60 s) with its
# dictionary of section words.
#   dataengine/tests/fuzz/run_data_fuzz.sh [seconds]
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec "$HERE/../../../testkit/run_fuzzer.sh" data_section_fuzz dataengine/tests/data_section_fuzz \
  dataengine/tests/data_fuzz_corpus 4096 "${1:-60}" -dict="$HERE/data.dict"
