# The open-hit test drives the dialog's boxes through the in-memory double.
if(TARGET results_open_hit_test)
  target_link_libraries(results_open_hit_test PRIVATE talve_headless)
endif()
