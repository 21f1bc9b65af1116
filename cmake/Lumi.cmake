# Helpers shared by every folder's CMakeLists.

# Test code is not optimized, in every tree: the libraries under test keep
# their own optimization, and the test bodies and gtest's expanded assertions
# compile in two thirds of the time they take at -O1 (under the sanitizers, in
# about a third), while they are a small part of what a test runs.
#
# Under the sanitizers the test bodies keep AddressSanitizer but not UBSan:
# the undefined-behaviour checks of gtest's expanded assertions double what
# a test file costs to compile (54 s against 29 s for the designer's tests),
# while the code they check, the suite's libraries, keeps both.
function(lumi_test_code_options target)
  target_compile_options(${target} PRIVATE -O0)
  if(LUMI_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# The headers nearly every test reads, compiled once into a precompiled
# header that the test binaries share (their compile flags are the same).
add_executable(lumi_test_pch ${CMAKE_CURRENT_LIST_DIR}/test_pch_main.cpp)
target_link_libraries(lumi_test_pch PRIVATE GTest::gtest)
set(LUMI_TEST_PCH_HEADERS
  <gtest/gtest.h> <algorithm> <cstdint> <cstring> <filesystem> <fstream> <map> <memory>
  <sstream> <string> <string_view> <vector>)
target_precompile_headers(lumi_test_pch PRIVATE ${LUMI_TEST_PCH_HEADERS})
lumi_test_code_options(lumi_test_pch)
set_target_properties(lumi_test_pch PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} UNITY_BUILD OFF)

# lumi_add_test(<name> [OWN_PCH] SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest binary and registers each of its tests with CTest.
# Test binaries stay in their own build folder (not in the suite's bin).
# OWN_PCH: the target's flags differ from the other tests' (Qt makes them
# position-independent), so it cannot share their precompiled header; in the
# GUI's trees the Qt tests share one of Qt's headers instead (QtPch.cmake).
function(lumi_add_test name)
  cmake_parse_arguments(T "OWN_PCH" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES LUMI_TEST ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # g++ 12 sees impossible sizes in std::string copies that it inlines into
  # long test bodies (GCC bugs 105651, 106199): false alarms only.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
  endif()
  lumi_test_code_options(${name})
  if(T_OWN_PCH)
    # A header of its own pays only over many compiles: in a unity build the
    # target is one or two batches, which read the headers in well under the
    # five seconds the header itself takes to compile.
    if(NOT LUMI_UNITY_BUILD)
      target_precompile_headers(${name} PRIVATE ${LUMI_TEST_PCH_HEADERS})
    endif()
  else()
    target_precompile_headers(${name} REUSE_FROM lumi_test_pch)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_compile_definitions(${name} PRIVATE
    LUMI_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    LUMI_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    LUMI_SUITE_DIR="${LUMI_SUITE_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# A plugin is linked with every symbol resolved, except under clang's
# sanitizers: clang puts their runtime in the executable only, and the plugin
# finds it there once loaded.
set(LUMI_PLUGIN_NO_UNDEFINED -Wl,--no-undefined)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang"
   AND (LUMI_SANITIZE OR LUMI_TSAN OR CMAKE_CXX_FLAGS MATCHES "-fsanitize="))
  set(LUMI_PLUGIN_NO_UNDEFINED "")
endif()

# lumi_add_plugin(<name> OUTPUT_DIR <dir> OUTPUT_NAME <file name without .so> SOURCES ... LIBS ...)
# A shared object loaded at run time with dlopen (connector, language and add-in
# libraries). Only the extern "C" exports are visible.
function(lumi_add_plugin name)
  cmake_parse_arguments(P "" "OUTPUT_DIR;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${P_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE ${LUMI_PLUGIN_NO_UNDEFINED}
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/plugin_exports.map)
endfunction()

# lumi_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> CORPUS <folder>
#                 MAX_LEN <bytes> [DICT <file>])
# A libFuzzer target, built in a clang tree configured with -DLUMI_FUZZ=ON
# (testkit/run_fuzzer.sh makes one). The corpus and dictionary are relative
# to the calling folder. Each target adds a line to the tree's fuzzers.txt
# (name, program, corpus, input limit, dictionary, tab-separated), from which
# the scripts take what to run.
# In the sanitized tree (LUMI_FUZZ_TARGETS without LUMI_FUZZ) the same sources
# are linked with a main that replays the stored corpus instead, and the test
# fuzz_replay_<name> runs it: every stored input under the sanitizers.
function(lumi_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;MAX_LEN;DICT" "SOURCES;LIBS" ${ARGN})
  cmake_path(ABSOLUTE_PATH F_CORPUS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT LUMI_FUZZ)
    target_link_libraries(${name} PRIVATE lumi_fuzz_replay)
    add_test(NAME fuzz_replay_${name} COMMAND ${name} -max_len=${F_MAX_LEN} ${F_CORPUS})
    set_tests_properties(fuzz_replay_${name} PROPERTIES
      ENVIRONMENT "TMPDIR=${CMAKE_CURRENT_BINARY_DIR}/${name}_scratch")
    return()
  endif()
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(F_DICT)
    cmake_path(ABSOLUTE_PATH F_DICT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set_property(GLOBAL APPEND PROPERTY LUMI_FUZZER_TARGETS ${name})
  set_property(GLOBAL APPEND_STRING PROPERTY LUMI_FUZZER_LINES
    "${name}\t$<TARGET_FILE:${name}>\t${F_CORPUS}\t${F_MAX_LEN}\t${F_DICT}\n")
endfunction()

# After every folder: the list of fuzz targets, and one target building them all.
function(lumi_write_fuzzer_list)
  get_property(targets GLOBAL PROPERTY LUMI_FUZZER_TARGETS)
  get_property(lines GLOBAL PROPERTY LUMI_FUZZER_LINES)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${lines}")
  add_custom_target(fuzzers DEPENDS ${targets})
endfunction()
