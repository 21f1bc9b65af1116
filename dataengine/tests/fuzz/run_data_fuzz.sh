#!/usr/bin/env bash
# Fuzzes the reader of the DATA section for a while (default 60 s) with its
# dictionary of section words.
#   dataengine/tests/fuzz/run_data_fuzz.sh [seconds]
exec "$(dirname "${BASH_SOURCE[0]}")/../../../testkit/run_fuzzer.sh" data_section_fuzz "${1:-60}"
