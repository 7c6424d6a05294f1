# Toolchain file for 64-bit IBM Z Linux (Debian s390x) with Debian's cross
# compiler (g++-s390x-linux-gnu): a big-endian target, built and tested under
# qemu-s390x (qemu-user) so that no part of the program takes its byte order
# for granted:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(VOLTALLY_CROSS_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VOLTALLY_CROSS_LOADER ld64.so.1)
set(VOLTALLY_QEMU qemu-s390x)
set(VOLTALLY_DEB_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
