# The batch test runs the built program, so it is built first.
add_dependencies(core_batch_test talve-batch)
# The version the program should print.
target_compile_definitions(core_batch_test PRIVATE
  TALVE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  TALVE_VERSION_MINOR=${PROJECT_VERSION_MINOR})
