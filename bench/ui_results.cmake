# ui_results_bench: a search with millions of results lines in the dialog,
# shown offscreen, against talve-batch on the same tree: end-to-end time,
# the longest user-interface stall, peak memory and the list's operations.
if(TALVE_BUILD_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(ui_results_bench ${CMAKE_CURRENT_LIST_DIR}/ui_results_bench.cpp)
  target_link_libraries(ui_results_bench PRIVATE talve_ui Qt6::Widgets)
  add_dependencies(ui_results_bench talve-batch)
endif()
