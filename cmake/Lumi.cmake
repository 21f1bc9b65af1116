# Helpers shared by every folder's CMakeLists.

# lumi_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest binary and registers each of its tests with CTest.
# Test binaries stay in their own build folder (not in the suite's bin).
function(lumi_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_compile_definitions(${name} PRIVATE
    LUMI_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    LUMI_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    LUMI_SUITE_DIR="${LUMI_SUITE_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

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
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()
