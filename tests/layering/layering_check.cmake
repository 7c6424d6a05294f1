# Checks that the folders of the sources include downward only:
#
#   cmake -DSOURCE_DIR=<the src folder> -P layering_check.cmake
#
# From the bottom: platform, text, input, report, tally, check, run, then
# main.cpp. A folder's code includes its own folder's headers and those of
# the folders below it; none includes testing/, the stand-ins that only
# tests use; and none but platform/ includes the system's own headers. Tests
# (*_test.cpp) and testing/ itself may include anything. Every include out
# of place is printed as FILE:LINE: what is wrong, then their number.
cmake_minimum_required(VERSION 3.20)

set(layers platform text input report tally check run)
# The system's headers: the operating system is called in platform/ alone.
set(system_header
    "^(unistd|windows|fcntl|termios|pthread|signal|dirent|poll|io|shellapi)\\.h$|^csignal$|^(sys|asm)/")

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)
set(out_of_place 0)
set(checked 0)
foreach(source IN LISTS sources)
  if(source MATCHES "_test\\.cpp$" OR source MATCHES "^testing/")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  if(source MATCHES "^([a-z_]+)/")
    set(folder ${CMAKE_MATCH_1})
    list(FIND layers ${folder} rank)
    if(rank LESS 0)
      message("${source}: the folder ${folder} has no place among the layers")
      math(EXPR out_of_place "${out_of_place} + 1")
      continue()
    endif()
  else()
    set(folder "")
    list(LENGTH layers rank)  # main.cpp stands above them all
  endif()

  file(STRINGS "${SOURCE_DIR}/${source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/")
      set(included ${CMAKE_MATCH_1})
      list(FIND layers ${included} included_rank)
      if(included STREQUAL "testing")
        message("${source}:${number}: includes testing/, which only tests may")
        math(EXPR out_of_place "${out_of_place} + 1")
      elseif(included_rank LESS 0)
        message("${source}:${number}: includes ${included}/, which is no layer")
        math(EXPR out_of_place "${out_of_place} + 1")
      elseif(included_rank GREATER rank)
        message("${source}:${number}: includes ${included}/, above ${folder}/")
        math(EXPR out_of_place "${out_of_place} + 1")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>" AND NOT folder STREQUAL "platform")
      set(header ${CMAKE_MATCH_1})
      if(header MATCHES "${system_header}")
        message("${source}:${number}: includes <${header}>, a system header outside platform/")
        math(EXPR out_of_place "${out_of_place} + 1")
      endif()
    endif()
  endforeach()
endforeach()

if(out_of_place GREATER 0)
  message(FATAL_ERROR "${out_of_place} includes out of place")
endif()
message("${checked} files besides the tests, every include in its place")
