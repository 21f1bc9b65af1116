# Qt's widget headers are most of what a window's file costs to compile
# (about four of six seconds for a test file), read again by every unity
# batch of every GUI library, program and test. After every folder is read,
# the targets that compile against Qt Widgets share two precompiled headers of
# them: one for the optimized code, one for the unoptimized test code (the
# optimization level is part of what a precompiled header must agree on).
# A target whose flags differ from its header's is caught by -Winvalid-pch
# (an error under LUMI_WERROR) rather than compiled slowly without a word.

set(LUMI_QT_PCH_HEADERS
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGroupBox> <QHBoxLayout>
  <QHeaderView> <QImage> <QLabel> <QLineEdit> <QListWidget> <QMenu> <QMouseEvent> <QPainter>
  <QPlainTextEdit> <QPointer> <QPushButton> <QRadioButton> <QScreen> <QScrollArea> <QScrollBar>
  <QSpinBox> <QStackedWidget> <QTabWidget> <QTableWidget> <QTimer> <QToolBar> <QToolButton>
  <QTreeWidget> <QVBoxLayout> <QWidget>
  <algorithm> <cstdint> <cstring> <filesystem> <functional> <map> <memory> <string>
  <string_view> <vector>)

# Whether the target's compile sees Qt Widgets: linked directly, or through
# the usage requirements of what it links (not what a static library links
# privately, which reaches only the linker).
function(lumi_sees_qt_widgets target result)
  set(seen "")
  get_target_property(pending ${target} LINK_LIBRARIES)
  if(NOT pending)
    set(pending "")
  endif()
  set(found OFF)
  while(pending)
    list(POP_FRONT pending item)
    if(item MATCHES "^\\$<LINK_ONLY:" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item STREQUAL "Qt6::Widgets")
      set(found ON)
      break()
    endif()
    if(TARGET ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        list(APPEND pending ${aliased})
        continue()
      endif()
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(next ${item} INTERFACE_LINK_LIBRARIES)
      if(next)
        list(APPEND pending ${next})
      endif()
    endif()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

function(lumi_targets_of folder result)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subfolders)
    lumi_targets_of(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

function(lumi_share_qt_headers)
  if(NOT TARGET Qt6::Widgets)
    return()
  endif()
  # The owners of the two headers; never run.
  add_executable(lumi_qt_pch ${PROJECT_SOURCE_DIR}/cmake/test_pch_main.cpp)
  target_link_libraries(lumi_qt_pch PRIVATE Qt6::Widgets)
  target_precompile_headers(lumi_qt_pch PRIVATE ${LUMI_QT_PCH_HEADERS})
  add_executable(lumi_qt_test_pch ${PROJECT_SOURCE_DIR}/cmake/test_pch_main.cpp)
  target_link_libraries(lumi_qt_test_pch PRIVATE Qt6::Widgets GTest::gtest)
  target_precompile_headers(lumi_qt_test_pch PRIVATE ${LUMI_QT_PCH_HEADERS} <gtest/gtest.h>)
  lumi_test_code_options(lumi_qt_test_pch)
  set_target_properties(lumi_qt_pch lumi_qt_test_pch PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} UNITY_BUILD OFF)

  lumi_targets_of(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    if(target MATCHES "^lumi_(qt_)?(test_)?pch$")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    lumi_sees_qt_widgets(${target} widgets)
    if(NOT widgets)
      continue()
    endif()
    # A target with a header list of its own keeps it.
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    if(own)
      continue()
    endif()
    get_target_property(is_test ${target} LUMI_TEST)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(is_test)
      set(owner lumi_qt_test_pch)
    elseif("GTest::gtest" IN_LIST links OR "GTest::gtest_main" IN_LIST links)
      # A test program of its own making: its flags are neither the
      # libraries' nor the tests'.
      continue()
    else()
      set(owner lumi_qt_pch)
    endif()
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${owner})
    # Read from a precompiled header, the standard library's inlined string
    # copies are no longer taken for a system header's, and g++ 12 reports its
    # impossible sizes there (GCC bugs 105651, 106199): false alarms only, as
    # in the tests.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE
        -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
    endif()
  endforeach()
endfunction()
