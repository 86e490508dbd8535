# Read by cpack (CPACK_PROJECT_CONFIG_FILE) before it builds the package:
# adds to Depends the packages of the shared libraries the programs link, as
# dpkg-shlibdeps works them out from the built programs.
#
# CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS would do the same, but it then
# also adds ldconfig maintainer scripts for any library below /usr/lib, even
# our private one, and a package with a postrm script stays registered after
# `apt remove`.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(work ${CPACK_TALVE_SHLIBDEPS_DIR})
file(REMOVE_RECURSE ${work})
# dpkg-shlibdeps reads debian/control of a source package; an empty one does.
file(WRITE ${work}/debian/control "")
execute_process(
  COMMAND dpkg-shlibdeps -O ${CPACK_TALVE_ELF_FILES}
  WORKING_DIRECTORY ${work}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE found
  ERROR_VARIABLE messages)
if(NOT status EQUAL 0 OR NOT found MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps failed (${status}):\n${messages}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${CMAKE_MATCH_1}")
