# add_unit_test(name SOURCES ... LIBS ... [QT] [LABELS ...])
# Registers one test executable with CTest. QT marks a widget test, which runs
# on the offscreen platform with a throw-away HOME; the others are GoogleTest
# programs and may use the helpers of tests/support. Every test keeps the
# replace journals it makes in a folder of its own in the build tree.

function(add_unit_test name)
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(T_QT)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TALVE_TEST_BINARY_DIR=${CMAKE_BINARY_DIR};XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state/${name}")
  else()
    target_link_libraries(${name} PRIVATE talve_test_support GTest::gtest GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "TALVE_TEST_BINARY_DIR=${CMAKE_BINARY_DIR};XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state/${name}")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# add_area_tests(prefix library)
# Every *_test.cpp of the calling folder becomes the test program
# <prefix>_<stem>, linked to `library`. A topic that needs more (test
# libraries, fixtures) adds a <topic>.cmake file beside its test.
function(add_area_tests prefix library)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(source IN LISTS tests)
    get_filename_component(stem ${source} NAME_WE)
    add_unit_test(${prefix}_${stem} SOURCES ${source} LIBS ${library})
  endforeach()
  file(GLOB extras CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  foreach(extra IN LISTS extras)
    include(${extra})
  endforeach()
endfunction()
