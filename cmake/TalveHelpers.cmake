# add_unit_test(name SOURCES ... LIBS ... [QT] [LABELS ...])
# Registers one test executable with CTest. QT marks a widget test, which runs
# on the offscreen platform with a throw-away HOME.
find_package(GTest REQUIRED)

function(add_unit_test name)
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(T_QT)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TALVE_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "TALVE_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
