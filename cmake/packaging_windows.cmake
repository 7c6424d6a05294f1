# What the Windows build installs, and the zip that `cpack -G ZIP` builds from
# the same rules: voltally-<version>-win64.zip with voltally.exe, README.txt,
# LICENSE.txt and the manual page as plain text (voltally-manual.txt), all
# with CR LF line ends, in one folder.
set(VOLTALLY_TEXT_DIR ${CMAKE_BINARY_DIR}/windows-text)
set(VOLTALLY_WINDOWS_TEXTS "")
foreach(source_text README.md LICENSE)
  get_filename_component(text_name ${source_text} NAME_WE)
  list(APPEND VOLTALLY_WINDOWS_TEXTS ${VOLTALLY_TEXT_DIR}/${text_name}.txt)
  add_custom_command(
    OUTPUT ${VOLTALLY_TEXT_DIR}/${text_name}.txt
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${source_text}
            -DOUT=${VOLTALLY_TEXT_DIR}/${text_name}.txt -P ${CMAKE_CURRENT_LIST_DIR}/windows_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${source_text} ${CMAKE_CURRENT_LIST_DIR}/windows_text.cmake)
endforeach()

# The manual page is rendered on the build host, as the cross build does.
find_program(VOLTALLY_GROFF groff)
if(VOLTALLY_GROFF)
  list(APPEND VOLTALLY_WINDOWS_TEXTS ${VOLTALLY_TEXT_DIR}/voltally-manual.txt)
  add_custom_command(
    OUTPUT ${VOLTALLY_TEXT_DIR}/voltally-manual.txt
    COMMAND ${CMAKE_COMMAND} -DGROFF=${VOLTALLY_GROFF} -DIN=${PROJECT_SOURCE_DIR}/man/voltally.1
            -DOUT=${VOLTALLY_TEXT_DIR}/voltally-manual.txt
            -P ${CMAKE_CURRENT_LIST_DIR}/windows_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/man/voltally.1 ${CMAKE_CURRENT_LIST_DIR}/windows_text.cmake)
else()
  message(WARNING "groff not found: the Windows package is built without the manual page")
endif()
add_custom_target(voltally_windows_texts ALL DEPENDS ${VOLTALLY_WINDOWS_TEXTS})

install(TARGETS voltally RUNTIME DESTINATION .)
install(FILES ${VOLTALLY_WINDOWS_TEXTS} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME voltally)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME voltally-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)

include(CPack)
