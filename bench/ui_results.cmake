# ui_results_bench: 100,000 results lines arrive from a worker while the
# user-interface thread is timed; it reports its longest stall.
if(TALVE_BUILD_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(ui_results_bench ${CMAKE_CURRENT_LIST_DIR}/ui_results_bench.cpp)
  target_link_libraries(ui_results_bench PRIVATE talve_results Qt6::Widgets)
endif()
