# The settings store test fills the dialog's boxes through the test double.
if(TARGET settings_settings_store_test)
  target_link_libraries(settings_settings_store_test PRIVATE talve_headless)
endif()
