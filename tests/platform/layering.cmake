# The include graph between all the program's folders, checked with the
# lowest layer's tests: no folder may include one that builds on it.
add_test(NAME layering COMMAND sh ${PROJECT_SOURCE_DIR}/tests/layering_test.sh ${PROJECT_SOURCE_DIR})
