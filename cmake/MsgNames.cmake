# Message numbers by name: turns support/lang/msg_names.tsv into two headers
# below <build>/generated:
#   lib/msg_names.h       qy::Msg::<Name> constants, included by lib/messages.h;
#   lib/msg_name_table.h  every (number, name) pair, for the checks of the table.
# Generated while configuring, so every target can include them without a
# build-order dependency; the table is a configure dependency, so editing it
# regenerates them on the next build. Files are rewritten only when their
# content changes, which keeps unchanged builds from recompiling.

set(LUMI_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

function(lumi_generate_msg_names table)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} lines ENCODING UTF-8)
  set(constants "")
  set(rows "")
  set(names "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([0-9]+)\t([A-Z][A-Za-z0-9]*)$")
      message(FATAL_ERROR "${table}: expected <number><TAB><CamelCaseName>, got \"${line}\"")
    endif()
    set(number ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(number GREATER 65535)
      message(FATAL_ERROR "${table}: ${number} is not a text number (0 to 65535)")
    endif()
    # A repeated name would not compile; say which line instead. Repeated or
    # unordered numbers are left to the test of the table.
    if(name IN_LIST names)
      message(FATAL_ERROR "${table}: the name ${name} is given twice")
    endif()
    list(APPEND names ${name})
    string(APPEND constants "  static constexpr std::int32_t ${name} = ${number};\n")
    string(APPEND rows "    {${number}, \"${name}\"},\n")
  endforeach()

  set(header "// Generated from support/lang/msg_names.tsv: edit the table, not this file.
#pragma once

#include <cstdint>

namespace qy {

// Message and text numbers by name: RaiseError(Msg::FileNotFound, path).
// A struct rather than a namespace, because the function Msg(number) shares
// its name; qualified lookup of Msg:: finds the struct all the same.
struct Msg {
  Msg() = delete;
${constants}};

}  // namespace qy
")
  set(table_header "// Generated from support/lang/msg_names.tsv: edit the table, not this file.
#pragma once

#include <cstdint>

namespace qy {

struct MsgNameRow {
  std::int32_t number;
  const char* name;
};

// Every named number, in the table's order.
inline constexpr MsgNameRow kMsgNameRows[] = {
${rows}};

}  // namespace qy
")
  file(CONFIGURE OUTPUT ${LUMI_GENERATED_DIR}/lib/msg_names.h CONTENT "${header}" @ONLY)
  file(CONFIGURE OUTPUT ${LUMI_GENERATED_DIR}/lib/msg_name_table.h CONTENT "${table_header}" @ONLY)
endfunction()

lumi_generate_msg_names(${PROJECT_SOURCE_DIR}/support/lang/msg_names.tsv)
include_directories(${LUMI_GENERATED_DIR})
