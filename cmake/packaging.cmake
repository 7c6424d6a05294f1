# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` builds from the same install rules. A Windows build packs a
# zip instead.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging_windows.cmake)
  return()
endif()

include(GNUInstallDirs)

# The licence, as Debian wants it in every package: share/doc/voltally/copyright.
set(VOLTALLY_COPYRIGHT ${CMAKE_BINARY_DIR}/copyright)
add_custom_command(
  OUTPUT ${VOLTALLY_COPYRIGHT}
  COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DNAME=${PROJECT_NAME}
          -DOUT=${VOLTALLY_COPYRIGHT} -P ${CMAKE_CURRENT_LIST_DIR}/debian_copyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_LIST_DIR}/debian_copyright.cmake)
add_custom_target(voltally_copyright ALL DEPENDS ${VOLTALLY_COPYRIGHT})

install(TARGETS voltally RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/voltally.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VOLTALLY_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME voltally)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "voltally maintainers <voltally@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "byte and file statistics report of a bulletin board's file directories")
set(CPACK_PACKAGE_DESCRIPTION
    "voltally reads a bulletin board's configuration, its fixed-record directory list and
every directory's listing, and writes a 75-column code page 437 report of the bytes
and the number of archive, program and picture files in each directory, with
running totals, for redirecting into a display file that the board shows.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debian ships manual pages gzip-compressed; the plain install keeps voltally.1.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_man_page.cmake)
find_program(VOLTALLY_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CMAKE_CROSSCOMPILING)
  # The toolchain file names the target as Debian does (arm64, armhf); the
  # dependencies come from the staged program (see the script).
  if(VOLTALLY_DEB_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VOLTALLY_DEB_ARCHITECTURE})
  endif()
  set(CPACK_VOLTALLY_READELF ${CMAKE_READELF})
  string(REGEX MATCH "^[0-9]+" CPACK_VOLTALLY_COMPILER_MAJOR ${CMAKE_CXX_COMPILER_VERSION})
  list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cross_package_depends.cmake)
elseif(VOLTALLY_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-dev the dependencies cannot be read off the binary.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
