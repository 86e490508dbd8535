# The crash test kills many replace runs; it carries its own label so that a
# quick run can leave it out (ctest -LE crash) and a long one can raise
# TALVE_CRASH_KILLS. It runs alone, so that a busy machine does not starve the
# kills it must count.
set_tests_properties(core_replace_crash_test PROPERTIES LABELS crash TIMEOUT 300 RUN_SERIAL TRUE)

# The batch replace test runs the built program.
add_dependencies(core_replace_batch_test talve-batch)
