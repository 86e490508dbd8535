# add_unit_test(name SOURCES ... LIBS ... [QT] [X11] [LABELS ...])
# Registers one test executable with CTest. QT marks a widget test, which runs
# on the offscreen platform with a throw-away HOME; X11 a widget test that
# runs on an X server of its own with a window manager
# (tests/support/x11_desktop.sh), skipped where Xvfb or openbox is missing.
# The others are GoogleTest programs and may use the helpers of
# tests/support. Every test keeps the replace journals it makes in a folder of
# its own in the build tree.

function(add_unit_test name)
  cmake_parse_arguments(T "QT;X11" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(T_X11)
    add_test(NAME ${name}
             COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/x11_desktop.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;TALVE_TEST_BINARY_DIR=${CMAKE_BINARY_DIR};XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state/${name}"
      SKIP_RETURN_CODE 77)
  elseif(T_QT)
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

# add_full_desktop_run(name)
# Runs the test program `name` once more, as the test <name>_on_a_full_desktop,
# as if the machine had the line-jumping editors on PATH and a default text
# editor among its desktop entries and MIME defaults: a test that keeps to an
# environment of its own gives the same result there.
function(add_full_desktop_run name)
  set(desktop ${CMAKE_BINARY_DIR}/full-desktop)
  foreach(program IN ITEMS code gedit kate mousepad xdg-open)
    file(CONFIGURE OUTPUT ${desktop}/bin/${program} CONTENT "#!/bin/sh\nexit 0\n")
    file(CHMOD ${desktop}/bin/${program}
         PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  endforeach()
  file(CONFIGURE OUTPUT ${desktop}/share/applications/full-desktop-editor.desktop
       CONTENT "[Desktop Entry]\nType=Application\nName=Editor\nExec=gedit %U\nMimeType=text/plain;\n")
  foreach(folder IN ITEMS share/applications config)
    file(CONFIGURE OUTPUT ${desktop}/${folder}/mimeapps.list
         CONTENT "[Default Applications]\ntext/plain=full-desktop-editor.desktop\n")
  endforeach()
  add_test(NAME ${name}_on_a_full_desktop COMMAND ${name})
  get_test_property(${name} ENVIRONMENT environment)
  list(FILTER environment EXCLUDE REGEX "^XDG_STATE_HOME=")
  list(APPEND environment "XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state/${name}_on_a_full_desktop")
  set_tests_properties(${name}_on_a_full_desktop PROPERTIES
    ENVIRONMENT "${environment}"
    ENVIRONMENT_MODIFICATION
      "PATH=path_list_prepend:${desktop}/bin"
      "XDG_DATA_DIRS=set:${desktop}/share:/usr/local/share:/usr/share"
      "XDG_CONFIG_DIRS=set:${desktop}/config:/etc/xdg"
    TIMEOUT 600)
endfunction()
