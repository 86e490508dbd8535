# regex_budget_bench: the time libjre32.so spends on one line, for expressions
# that backtrack without end and for ordinary ones, with the match status.
if(TARGET jre32)
  add_executable(regex_budget_bench ${CMAKE_CURRENT_LIST_DIR}/regex_budget_bench.cpp)
  target_link_libraries(regex_budget_bench PRIVATE jre32)
endif()
