# replace_bench: the Replace button of the offscreen dialog against talve-batch
# on 80,000 hit lines; it prints both times and their ratio.
if(TARGET talve_ui AND TARGET talve-batch)
  add_executable(replace_bench ${CMAKE_CURRENT_LIST_DIR}/replace_bench.cpp)
  target_link_libraries(replace_bench PRIVATE talve_ui)
  add_dependencies(replace_bench talve-batch)
endif()
