# The stand-in file manager serves the session bus through GIO itself.
target_link_libraries(desktop_file_manager_bus_test PRIVATE PkgConfig::TALVE_GIO)
