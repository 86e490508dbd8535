# Test libraries for the binding, built from one small source: a good one, one
# lacking each entry point in turn, one without the optional code-page call,
# one from before byte lines and one whose open fails. They go to a folder of
# their own, away from bin/.
set(FAKE_JRE32_DIR ${CMAKE_CURRENT_BINARY_DIR}/fake_jre32)
set(FAKE_JRE32_VARIANTS good open_fails before_byte_lines no_JreSetCodePage)
foreach(entry Jre2Open Jre2Compile Jre2GetMatchInfo Jre2Close JreGetVersion GetJreMessage)
  list(APPEND FAKE_JRE32_VARIANTS no_${entry})
endforeach()

foreach(variant IN LISTS FAKE_JRE32_VARIANTS)
  set(target fake_jre32_${variant})
  add_library(${target} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/fake_jre32.cpp)
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${FAKE_JRE32_DIR})
  if(variant STREQUAL "open_fails")
    target_compile_definitions(${target} PRIVATE FAKE_OPEN_FAILS)
  elseif(variant STREQUAL "before_byte_lines")
    target_compile_definitions(${target} PRIVATE FAKE_BEFORE_BYTE_LINES)
  elseif(variant MATCHES "^no_(.*)$")
    target_compile_definitions(${target} PRIVATE FAKE_OMIT_${CMAKE_MATCH_1})
  endif()
  add_dependencies(search_regex_binding_test ${target})
endforeach()

target_compile_definitions(search_regex_binding_test PRIVATE
  FAKE_JRE32_DIR="${FAKE_JRE32_DIR}")
# The real library, found beside the test program as the dialog finds it.
add_dependencies(search_regex_binding_test jre32)
target_compile_definitions(search_regex_binding_test PRIVATE HAVE_REAL_JRE32)
