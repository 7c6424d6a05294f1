# ctest helper, run by the install and package checks and by the cross
# stage of scripts/test.sh: COPYRIGHT is a Debian machine-readable copyright
# file that gives the whole program LICENSE's holder and licence text.
#   -DCOPYRIGHT=<the copyright file> -DLICENSE=<the source tree's LICENSE>
if(NOT EXISTS "${COPYRIGHT}" OR IS_DIRECTORY "${COPYRIGHT}")
  message(FATAL_ERROR "no copyright file ${COPYRIGHT}")
endif()
file(READ "${COPYRIGHT}" copyright)
file(READ "${LICENSE}" license)
# Neither text has a semicolon; were one there, CMake's lists would split it.
foreach(text copyright license)
  if(${text} MATCHES ";")
    message(FATAL_ERROR "${text} has a semicolon, which this check cannot read")
  endif()
endforeach()

set(format "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
string(FIND "${copyright}" "${format}\n" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "${COPYRIGHT} does not begin with the line\n${format}\n:\n${copyright}")
endif()
# Paragraphs of fields, "Name: value", each continued by lines that begin
# with a space; a blank line between paragraphs.
string(REGEX MATCHALL "[^\n]*\n" lines "${copyright}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([A-Za-z][A-Za-z-]*: [^\n]*| [^\n]+|)\n$")
    message(FATAL_ERROR "${COPYRIGHT}: not a field, a continuation or a blank line: '${line}'")
  endif()
endforeach()

# The paragraph of every file: its holder as LICENSE names it, and the Expat
# (MIT) licence whose continuation lines, a lone " ." for a blank line, are
# LICENSE's text from the permission on.
if(NOT "\n${copyright}" MATCHES "\n\nFiles: \\*\n(([A-Za-z-]+: [^\n]*\n| [^\n]*\n)*)")
  message(FATAL_ERROR "${COPYRIGHT} has no paragraph for Files: *:\n${copyright}")
endif()
set(files "${CMAKE_MATCH_1}")
if(NOT files MATCHES "(^|\n)Copyright: ([^\n]+)\n")
  message(FATAL_ERROR "the Files: * paragraph has no Copyright field:\n${files}")
endif()
string(FIND "${license}" "Copyright (c) ${CMAKE_MATCH_2}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "Copyright: ${CMAKE_MATCH_2} is not the holder that LICENSE names")
endif()
if(NOT files MATCHES "(^|\n)License: Expat\n(( [^\n]*\n)+)")
  message(FATAL_ERROR "the Files: * paragraph has no License: Expat with its text:\n${files}")
endif()
string(REGEX REPLACE "(^|\n) \\.\n" "\\1\n" text "${CMAKE_MATCH_2}")
string(REGEX REPLACE "(^|\n) \\.\n" "\\1\n" text "${text}") # blank lines in a row
string(REGEX REPLACE "(^|\n) " "\\1" text "${text}")
string(FIND "${license}" "Permission is hereby granted" permission)
string(SUBSTRING "${license}" ${permission} -1 expected)
if(permission EQUAL -1 OR NOT text STREQUAL expected)
  message(FATAL_ERROR "the licence text of ${COPYRIGHT} is not LICENSE's:\n${text}")
endif()
