# The crash test kills many replace runs; it carries its own label so that a
# quick run can leave it out (ctest -LE crash) and a long one can raise
# TALVE_CRASH_KILLS. It runs alone, so that a busy machine does not starve the
# kills it must count.
if(TEST core_replace_crash_test)
  set_tests_properties(core_replace_crash_test PROPERTIES LABELS crash TIMEOUT 300 RUN_SERIAL TRUE)
endif()

# The batch replace test runs the built program.
if(TARGET talve-batch AND TARGET core_replace_batch_test)
  add_dependencies(core_replace_batch_test talve-batch)
endif()
