# The walk tests once more at fixed numbers of searcher threads. They pin
# what a walk that searches one file after another gives, so each of them
# also shows that more threads change nothing.
foreach(threads 1 2 8)
  foreach(test search_walk_tree_test search_walk_matching_test search_walk_search_test
      search_walk_encodings_test)
    add_test(NAME ${test}_${threads}_threads COMMAND ${test})
    set_tests_properties(${test}_${threads}_threads PROPERTIES
      ENVIRONMENT "TALVE_WALK_THREADS=${threads};TALVE_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}"
      TIMEOUT 600)
  endforeach()
endforeach()
