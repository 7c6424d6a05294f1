# ctest script: the manual page renders with no warning, both through groff
# with every warning on and through man -l as an operator reads it.
#   -DMAN_PAGE=<path of voltally.1>
find_program(GROFF groff)
if(NOT GROFF)
  message("SKIPPED: groff is not installed, so the manual page cannot be checked")
  return()
endif()

function(expect_silent what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "${what} (status ${status}) warned:\n${err}")
  endif()
  set(rendered "${out}" PARENT_SCOPE)
endfunction()

expect_silent("groff -ww -z -man" ${GROFF} -ww -z -man ${MAN_PAGE})

find_program(MAN man)
if(MAN)
  set(ENV{MANWIDTH} 80)
  set(ENV{MANPAGER} cat)
  set(ENV{LC_ALL} C.UTF-8)
  expect_silent("man -l" ${MAN} --warnings -l ${MAN_PAGE})
  foreach(section NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES BUGS)
    if(NOT rendered MATCHES "\n${section}\n")
      message(FATAL_ERROR "man -l shows no ${section} section:\n${rendered}")
    endif()
  endforeach()
else()
  message("man is not installed: only groff checked the page")
endif()
