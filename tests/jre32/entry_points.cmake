# The entry-point tests call libjre32.so directly.
target_link_libraries(jre32_entry_points_test PRIVATE jre32)
