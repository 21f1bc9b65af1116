#!/usr/bin/env bash
# Fuzzes the key files for a while (default 60 s), starting from the sound key
# files of the corpus.
#   connectors/file/btree/tests/run_fuzz.sh [seconds]
exec "$(dirname "${BASH_SOURCE[0]}")/../../../../testkit/run_fuzzer.sh" key_file_fuzz "${1:-60}"
