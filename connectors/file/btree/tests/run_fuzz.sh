#!/usr/bin/env bash
# Fuzzes the key files for a while (default 60 s), starting from the sound key
# files of the corpus.
#   connectors/file/btree/tests/run_fuzz.sh [seconds]
trap 'rm -rf /tmp/key_file_fuzz_*' EXIT
"$(dirname "${BASH_SOURCE[0]}")/../../../../testkit/run_fuzzer.sh" key_file_fuzz \
  connectors/file/btree/tests/key_file_fuzz connectors/file/btree/tests/fuzz_corpus 32768 "${1:-60}"
