# Runs inside cpack, after the files to package are staged: compresses the
# manual page as Debian policy wants it (gzip -9n, no name or time stamp).
find_program(GZIP_PROGRAM gzip)
if(NOT GZIP_PROGRAM)
  message(WARNING "gzip not found: the manual page is packaged uncompressed")
  return()
endif()
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/voltally.1")
foreach(page IN LISTS pages)
  execute_process(COMMAND ${GZIP_PROGRAM} -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed: ${status}")
  endif()
endforeach()
