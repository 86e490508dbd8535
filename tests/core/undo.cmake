# The batch undo test runs the built program.
add_dependencies(core_undo_batch_test talve-batch)
