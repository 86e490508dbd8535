# The corpus generator and the peak-memory wrapper used by bench/compare.sh.
add_executable(talve-corpus ${CMAKE_CURRENT_LIST_DIR}/corpus_generator.cpp)
add_executable(talve-peak-rss ${CMAKE_CURRENT_LIST_DIR}/peak_rss.cpp)
