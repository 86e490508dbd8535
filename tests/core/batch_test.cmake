# The batch test runs the built program, so it is built first.
if(TARGET talve-batch AND TARGET core_batch_test)
  add_dependencies(core_batch_test talve-batch)
endif()
