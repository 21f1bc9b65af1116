#!/usr/bin/env bash
# Fuzzes the GIF reader for a while (default 60 s).
#   lib/tests/gif/fuzz_gif.sh [seconds]
exec "$(dirname "${BASH_SOURCE[0]}")/../../../testkit/run_fuzzer.sh" gif_fuzzer "${1:-60}"
