# The corpus generator and the peak-memory wrapper used by bench/compare.sh.
add_executable(talve-corpus ${CMAKE_CURRENT_LIST_DIR}/corpus_generator.cpp)
add_executable(talve-peak-rss ${CMAKE_CURRENT_LIST_DIR}/peak_rss.cpp)
# walk_hits_bench: the walk and the printer on a corpus where every other line
# is a hit, into a sink that only counts.
add_executable(walk_hits_bench ${CMAKE_CURRENT_LIST_DIR}/walk_hits_bench.cpp)
target_link_libraries(walk_hits_bench PRIVATE talve_dialog)
