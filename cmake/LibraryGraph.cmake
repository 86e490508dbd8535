# Writes build/library_graph.txt: one line per target of the program's own
# folders (src/*, tools/*), tab-separated: the target, its source folder, the
# libraries it links, and every folder its sources may include from (its own
# and those its links give it). The layering test checks the sources against
# this graph, so the graph is never written down a second time.
function(talve_write_library_graph)
  get_property(folders DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  set(graph "")
  foreach(folder IN LISTS folders)
    if(NOT folder MATCHES "^${PROJECT_SOURCE_DIR}/(src|tools)/")
      continue()
    endif()
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      string(APPEND graph "${target}\t${folder}\t"
             "$<JOIN:$<TARGET_PROPERTY:${target},LINK_LIBRARIES>, >\t"
             "$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>, >\n")
    endforeach()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/library_graph.txt CONTENT "${graph}")
endfunction()
