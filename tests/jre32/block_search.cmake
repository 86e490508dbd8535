# The block search test reaches inside the library: it links the engine
# itself, through a probe that keeps Oniguruma's header away from GoogleTest's.
target_sources(jre32_block_search_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/engine_probe.cpp)
target_link_libraries(jre32_block_search_test PRIVATE jre32_engine)
