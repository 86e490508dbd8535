# The batch tests run the built program, so it is built first.
foreach(test IN ITEMS batch_search_test batch_replace_test batch_undo_test)
  add_dependencies(${test} talve-batch)
endforeach()
# The version the program should print.
target_compile_definitions(batch_search_test PRIVATE
  TALVE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  TALVE_VERSION_MINOR=${PROJECT_VERSION_MINOR})
