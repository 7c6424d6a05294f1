# ctest script: `cmake --install --strip`, as the README installs, into a
# fresh prefix gives bin/voltally without its debug information, which runs
# like the built program, the manual page as written, and the licence in the
# Debian copyright format.
#   -DBUILD_DIR=<build tree> -DSOURCE_DIR=<source tree> -DWORK_DIR=<scratch folder>
#   -DEMULATOR=<a cross build's emulator, "|" between its parts, or empty>
file(REMOVE_RECURSE ${WORK_DIR})
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(prefix ${WORK_DIR}/prefix)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --strip
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}")
endif()

foreach(installed bin/voltally share/man/man1/voltally.1 share/doc/voltally/copyright)
  if(NOT EXISTS ${prefix}/${installed} OR IS_DIRECTORY ${prefix}/${installed})
    message(FATAL_ERROR "${installed} is not under the prefix; installed:\n${out}")
  endif()
endforeach()
# The section names of the debug information are gone with it.
file(STRINGS ${prefix}/bin/voltally debug_sections REGEX "^\\.debug_")
if(debug_sections)
  message(FATAL_ERROR "the installed voltally keeps its debug information: ${debug_sections}")
endif()
set(COPYRIGHT ${prefix}/share/doc/voltally/copyright)
set(LICENSE ${SOURCE_DIR}/LICENSE)
include(${CMAKE_CURRENT_LIST_DIR}/copyright_check.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE_DIR}/man/voltally.1
                        ${prefix}/share/man/man1/voltally.1 RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the installed manual page differs from man/voltally.1")
endif()

# The installed program, run on the sample board, writes the same report as
# the built one.
foreach(program built installed)
  file(COPY ${SOURCE_DIR}/examples/board DESTINATION ${WORK_DIR}/${program})
endforeach()
execute_process(COMMAND ${emulator} ${BUILD_DIR}/voltally WORKING_DIRECTORY ${WORK_DIR}/built/board
                OUTPUT_FILE ${WORK_DIR}/built.report INPUT_FILE /dev/null)
execute_process(COMMAND ${emulator} ${prefix}/bin/voltally WORKING_DIRECTORY ${WORK_DIR}/installed/board
                OUTPUT_FILE ${WORK_DIR}/installed.report INPUT_FILE /dev/null
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed voltally ended with ${status}")
endif()
# Read as hex: the report is code page 437 with CR LF, which CMake's strings
# do not keep byte for byte.
file(READ ${WORK_DIR}/installed.report report HEX)
if(NOT report MATCHES "405846460d0a$") # "@XFF" CR LF
  file(READ ${WORK_DIR}/installed.report report)
  message(FATAL_ERROR "the installed voltally wrote no whole report:\n${report}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/built.report
                        ${WORK_DIR}/installed.report RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the installed voltally's report differs from the built one's")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
