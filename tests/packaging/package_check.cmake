# ctest script: `cpack -G DEB` builds voltally_<version>_<arch>.deb holding the
# program, the compressed manual page and the licence as Debian's copyright
# file, with the package's control fields, and the program unpacked from it
# runs.
#   -DCPACK=<cpack> -DBUILD_DIR=<build tree> -DWORK_DIR=<scratch folder>
#   -DVERSION=<project version> -DLICENSE=<the source tree's LICENSE>
#   -DARCHITECTURE=<a cross build's Debian architecture; else the host's>
#   -DEMULATOR=<a cross build's emulator, "|" between its parts, or empty>
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message("SKIPPED: dpkg-deb is not installed, so the package cannot be listed")
  return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
string(REPLACE "|" ";" emulator "${EMULATOR}")
if(NOT ARCHITECTURE)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed (${status}):\n${out}")
endif()
file(GLOB packages ${WORK_DIR}/voltally_${VERSION}_*.deb)
if(NOT packages STREQUAL "${WORK_DIR}/voltally_${VERSION}_${ARCHITECTURE}.deb")
  message(FATAL_ERROR "expected voltally_${VERSION}_${ARCHITECTURE}.deb alone, found [${packages}]:\n${out}")
endif()

execute_process(COMMAND ${DPKG_DEB} -c ${packages} RESULT_VARIABLE status OUTPUT_VARIABLE listing)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c failed (${status})")
endif()
foreach(entry ./usr/bin/voltally ./usr/share/man/man1/voltally.1.gz ./usr/share/doc/voltally/copyright)
  string(REPLACE "." "\\." pattern "${entry}")
  if(NOT listing MATCHES " ${pattern}\n")
    message(FATAL_ERROR "${entry} is not in the package:\n${listing}")
  endif()
endforeach()

foreach(field_value "Package=voltally" "Version=${VERSION}" "Architecture=${ARCHITECTURE}")
  string(REPLACE "=" ";" pair "${field_value}")
  list(GET pair 0 field)
  list(GET pair 1 expected)
  execute_process(COMMAND ${DPKG_DEB} -f ${packages} ${field} OUTPUT_VARIABLE value
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT value STREQUAL expected)
    message(FATAL_ERROR "${field} is '${value}', not '${expected}'")
  endif()
endforeach()
foreach(field Maintainer Description)
  execute_process(COMMAND ${DPKG_DEB} -f ${packages} ${field} OUTPUT_VARIABLE value)
  if(value STREQUAL "")
    message(FATAL_ERROR "the package has no ${field} field")
  endif()
endforeach()
# The C library, with the least version the program needs where dpkg-dev or
# the cross build could read it off the program.
execute_process(COMMAND ${DPKG_DEB} -f ${packages} Depends OUTPUT_VARIABLE depends
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT depends MATCHES "(^|, )libc6( \\(>= [0-9][0-9.]*\\))?(,|$)")
  message(FATAL_ERROR "Depends does not name the C library: '${depends}'")
endif()

# What the package holds is the program: it answers as the built one does.
execute_process(COMMAND ${DPKG_DEB} -x ${packages} ${WORK_DIR}/unpacked RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed (${status})")
endif()
execute_process(COMMAND ${emulator} ${WORK_DIR}/unpacked/usr/bin/voltally --version
                OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version STREQUAL "voltally 1.5 (02/15/92)\n")
  message(FATAL_ERROR "the packaged voltally answered ${status}: ${version}")
endif()
set(COPYRIGHT ${WORK_DIR}/unpacked/usr/share/doc/voltally/copyright)
include(${CMAKE_CURRENT_LIST_DIR}/copyright_check.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
