# Toolchain file for a 64-bit Windows build with Debian's mingw-w64 cross
# compiler (g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The -posix threading variant, since GoogleTest needs std::mutex. Where Wine
# is installed, ctest runs the Windows programs under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VOLTALLY_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VOLTALLY_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOLTALLY_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VOLTALLY_MINGW_TRIPLET}-windres)

# Headers and libraries of the target only; programs of the build host.
set(CMAKE_FIND_ROOT_PATH /usr/${VOLTALLY_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VOLTALLY_WINE NAMES wine wine64)
if(VOLTALLY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOLTALLY_WINE})
endif()
