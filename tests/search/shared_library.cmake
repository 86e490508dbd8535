# The probe library lands in bin/ beside the test program, where the loader
# looks first; the system search would not find it.
add_library(talve_search_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/probe_library.cpp)
add_dependencies(search_shared_library_test talve_search_probe)
