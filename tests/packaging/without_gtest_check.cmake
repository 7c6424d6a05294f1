# ctest script: on a machine without GoogleTest the project still configures
# and builds the program, saying in one line that the tests are left out.
#   -DSOURCE_DIR=<source tree> -DWORK_DIR=<scratch folder> -DCXX=<compiler>
#   -DTOOLCHAIN=<a cross build's toolchain file, or empty>
#   -DEMULATOR=<a cross build's emulator, "|" between its parts, or empty>
file(REMOVE_RECURSE ${WORK_DIR})
string(REPLACE "|" ";" emulator "${EMULATOR}")
if(TOOLCHAIN)
  set(compiler -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
else()
  set(compiler -DCMAKE_CXX_COMPILER=${CXX})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}
                        ${compiler} -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring without GoogleTest failed (${status}):\n${out}")
endif()
if(NOT out MATCHES "GoogleTest not found: the tests are not built")
  message(FATAL_ERROR "no line said that the tests are left out:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} --target voltally -j 4
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building without GoogleTest failed (${status}):\n${out}")
endif()
execute_process(COMMAND ${emulator} ${WORK_DIR}/voltally --version OUTPUT_VARIABLE version
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version STREQUAL "voltally 1.5 (02/15/92)\n")
  message(FATAL_ERROR "the program built without GoogleTest answered ${status}: ${version}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
