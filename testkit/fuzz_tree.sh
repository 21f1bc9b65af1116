# Shared by run_fuzzer.sh and check_fuzzers.sh (sourced, not run): the clang
# tree the libFuzzer targets build in, and how one target runs.

# configure_fuzz_tree <source root> <build folder>
# Each source is compiled on its own (no unity batches), so that a file
# missing an include fails here as well.
configure_fuzz_tree() {
  export CCACHE_BASEDIR="$1"
  cmake -S "$1" -B "$2" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g -O1" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DLUMI_BUILD_GUI=OFF -DLUMI_FUZZ=ON -DLUMI_UNITY_BUILD=OFF -DLUMI_WERROR=OFF >/dev/null
}

# fuzz_entry <build folder> <target>: sets PROGRAM, CORPUS, MAX_LEN and DICT
# from the tree's list of fuzz targets (written by lumi_add_fuzzer).
fuzz_entry() {
  local name
  while IFS=$'\t' read -r name PROGRAM CORPUS MAX_LEN DICT; do
    [[ "$name" == "$2" ]] && return 0
  done <"$1/fuzzers.txt"
  echo "no fuzz target $2 in $1/fuzzers.txt" >&2
  return 1
}

# run_fuzz_target <seconds> <new inputs folder> <scratch folder> [libFuzzer options...]
# Runs the target of the last fuzz_entry over its corpus. New inputs go to the
# first folder; crash inputs and the target's own files go to the scratch
# folder. Undefined behaviour stops the run as an address error does.
run_fuzz_target() {
  local seconds="$1" found="$2" scratch="$3"
  shift 3
  local dict=()
  [[ -n "$DICT" ]] && dict=(-dict="$DICT")
  TMPDIR="$scratch" UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$(dirname "${BASH_SOURCE[0]}")/../cmake/lsan.supp" \
    "$PROGRAM" -max_total_time="$seconds" -max_len="$MAX_LEN" -timeout=10 \
    -artifact_prefix="$scratch/" "${dict[@]}" "$@" "$found" "$CORPUS"
}
