# Toolchain file for 64-bit ARM Linux (the 64-bit Raspberry Pi OS, Debian
# arm64) with Debian's cross compiler (g++-aarch64-linux-gnu); ctest runs the
# tests under qemu-aarch64 (qemu-user):
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(VOLTALLY_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VOLTALLY_CROSS_LOADER ld-linux-aarch64.so.1)
set(VOLTALLY_QEMU qemu-aarch64)
set(VOLTALLY_DEB_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
