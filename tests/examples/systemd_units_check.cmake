# ctest script: the systemd user units under examples/systemd/ pass
# `systemd-analyze --user verify` without a word. verify looks for the
# program that the service starts, but never runs it, and opens the manual
# page that it names with man: the check gives the user manager a home and
# a runtime folder of their own, with the built program where the service
# looks for it, and man the source tree's page.
#   -DUNITS=<examples/systemd> -DPROGRAM=<the built voltally>
#   -DMAN_PAGE=<man/voltally.1> -DWORK_DIR=<scratch folder>
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(NOT SYSTEMD_ANALYZE)
  message("SKIPPED: systemd-analyze is not installed, so the systemd units cannot be verified")
  return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/home/.local/bin ${WORK_DIR}/runtime)
file(CREATE_LINK ${PROGRAM} ${WORK_DIR}/home/.local/bin/voltally SYMBOLIC)
set(ENV{HOME} ${WORK_DIR}/home)
set(ENV{XDG_RUNTIME_DIR} ${WORK_DIR}/runtime)
unset(ENV{XDG_CONFIG_HOME})
find_program(MAN man)
if(MAN)
  file(MAKE_DIRECTORY ${WORK_DIR}/man/man1)
  file(CREATE_LINK ${MAN_PAGE} ${WORK_DIR}/man/man1/voltally.1 SYMBOLIC)
  set(ENV{MANPATH} ${WORK_DIR}/man)
  set(man_check "")
else()
  message("man is not installed: the units' manual page is not looked up")
  set(man_check --man=no)
endif()

execute_process(COMMAND ${SYSTEMD_ANALYZE} --user verify ${man_check}
                        ${UNITS}/voltally.service ${UNITS}/voltally.timer
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "systemd-analyze --user verify (status ${status}) found:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
