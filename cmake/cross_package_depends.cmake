# Runs inside cpack in a cross build, after the files to package are staged:
# dpkg-shlibdeps cannot look into the target's libraries there, so the
# package's dependencies are read off the staged program itself. Each shared
# library it needs is mapped to its Debian package; the C library's least
# version is the newest GLIBC_ version the program asks for, which is what
# the target's loader checks before it starts it.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/voltally")
if(NOT programs)
  message(FATAL_ERROR "no voltally staged under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
execute_process(COMMAND ${CPACK_VOLTALLY_READELF} --dynamic --version-info ${programs}
                RESULT_VARIABLE status OUTPUT_VARIABLE elf ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CPACK_VOLTALLY_READELF} failed (${status}): ${errors}")
endif()

set(glibc 0)
string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" needs "${elf}")
foreach(need IN LISTS needs)
  string(REGEX REPLACE "Name: GLIBC_" "" version "${need}")
  if(version VERSION_GREATER glibc)
    set(glibc ${version})
  endif()
endforeach()

set(depends "")
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" libraries "${elf}")
foreach(library IN LISTS libraries)
  string(REGEX REPLACE "Shared library: \\[(.+)\\]" "\\1" library "${library}")
  if(library MATCHES "^(libc|libm|libpthread|libdl|librt|ld|ld64|ld-linux[-a-z0-9_]*)\\.so\\.[0-9]+$")
    set(package "libc6 (>= ${glibc})")
  elseif(library STREQUAL "libstdc++.so.6")
    set(package "libstdc++6 (>= ${CPACK_VOLTALLY_COMPILER_MAJOR})")
  elseif(library STREQUAL "libgcc_s.so.1")
    set(package "libgcc-s1")
  else()
    message(FATAL_ERROR "no Debian package is known for ${library}, which voltally needs")
  endif()
  list(APPEND depends "${package}")
endforeach()
list(REMOVE_DUPLICATES depends)
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
message(STATUS "voltally depends on: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
