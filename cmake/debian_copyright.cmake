# Runs at build time for the install rules: writes LICENSE as Debian's
# machine-readable copyright file, which a package installs as
# /usr/share/doc/<package>/copyright.
#   -DLICENSE=<LICENSE, an MIT licence> -DNAME=<the project's name> -DOUT=<file>
file(READ ${LICENSE} license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "${LICENSE} has no line \"Copyright (c) <year> <holder>\"")
endif()
set(holder "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" permission)
if(permission EQUAL -1)
  message(FATAL_ERROR "${LICENSE} is not the MIT licence: no \"Permission is hereby granted\"")
endif()
string(SUBSTRING "${license}" ${permission} -1 text)

# The licence's text as the continuation of its field: each line after a
# space, a blank line as " .".
string(REGEX REPLACE "\n$" "" text "${text}")
string(REPLACE "\n" "\n " text " ${text}")
string(REGEX REPLACE "\n \n" "\n .\n" text "${text}\n")
string(REGEX REPLACE "\n \n" "\n .\n" text "${text}") # blank lines in a row

# Debian's name for the MIT licence of this wording is Expat.
file(WRITE ${OUT} "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${NAME}

Files: *
Copyright: ${holder}
License: Expat
${text}")
