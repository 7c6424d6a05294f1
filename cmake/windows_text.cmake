# Runs at build time for the Windows package: writes a text file with CR LF
# line ends, the way Windows programs read text.
#   -DIN=<README.md or a manual page> -DOUT=<file> [-DGROFF=<groff>]
# With GROFF, IN is a manual page and is rendered as plain text first.
if(GROFF)
  execute_process(COMMAND ${GROFF} -t -man -Tascii -P-cbou ${IN}
                  OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR errors)
    message(FATAL_ERROR "groff could not render ${IN} (${status}):\n${errors}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
