# The crash test kills many replace runs; it carries its own label so that a
# quick run can leave it out (ctest -LE crash) and a long one can raise
# TALVE_CRASH_KILLS. It runs alone, so that a busy machine does not starve the
# kills it must count.
set_tests_properties(replace_replace_crash_test PROPERTIES LABELS crash TIMEOUT 300 RUN_SERIAL TRUE)


# The undo test sets the journal's bounds through the settings record.
target_link_libraries(replace_undo_job_test PRIVATE talve_settings)
