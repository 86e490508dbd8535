# The fuzz target's checks, run once on each seed with a plain driver, so that
# every build compiles the target and every test run checks its seeds.
add_executable(settings_fuzz_seeds
  ${CMAKE_CURRENT_LIST_DIR}/fuzz/settings_fuzz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fuzz/replay_main.cpp)
target_link_libraries(settings_fuzz_seeds PRIVATE talve_settings)
add_test(NAME settings_fuzz_seeds
  COMMAND settings_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz/seeds)
