# The batch test runs the built program, so it is built first.
add_dependencies(core_batch_test talve-batch)
