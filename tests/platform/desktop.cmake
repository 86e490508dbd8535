# The tests of the desktop's services link that library too.
foreach(test IN ITEMS mime_associations desktop_programs file_manager_bus)
  target_link_libraries(platform_${test}_test PRIVATE talve_desktop)
endforeach()
