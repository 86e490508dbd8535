# encoding_detect_bench: what deciding a file's encoding costs per block, and
# what converting a UTF-16 file costs (Google Benchmark).
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(encoding_detect_bench ${CMAKE_CURRENT_LIST_DIR}/encoding_detect_bench.cpp)
  target_link_libraries(encoding_detect_bench PRIVATE talve_text benchmark::benchmark)
endif()
