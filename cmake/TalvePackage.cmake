# The Debian package, built by `cpack` in a build folder (scripts/dev.sh
# package): everything the install rules put under /usr, with the run-time
# dependencies read from the libraries the programs link.
set(TALVE_PACKAGE_MAINTAINER "The talve developers <talve@users.noreply.github.com>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talve)
set(CPACK_PACKAGE_VENDOR "The talve developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION} (文字列の検索と置換)")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALVE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# What no library link shows: the dialog's Japanese font (Noto draws the
# backslash as one, IPAGothic as a yen sign, so it comes first) and Qt's own
# Japanese texts (qtbase_ja.qm), which the program loads whatever the locale.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-ipafont-gothic, qt6-translations-l10n")
# The rest comes from the libraries the programs link (see the script).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/TalvePackageDepends.cmake)
set(CPACK_TALVE_SHLIBDEPS_DIR ${CMAKE_BINARY_DIR}/shlibdeps)
set(CPACK_TALVE_ELF_FILES ${CMAKE_BINARY_DIR}/bin/talve-batch ${CMAKE_BINARY_DIR}/bin/libjre32.so)
if(TALVE_BUILD_UI)
  list(APPEND CPACK_TALVE_ELF_FILES ${CMAKE_BINARY_DIR}/bin/talve)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
