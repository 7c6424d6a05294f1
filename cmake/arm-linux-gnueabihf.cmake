# Toolchain file for 32-bit ARM Linux with hardware floating point (the
# 32-bit Raspberry Pi OS, Debian armhf) with Debian's cross compiler
# (g++-arm-linux-gnueabihf); ctest runs the tests under qemu-arm (qemu-user):
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(VOLTALLY_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VOLTALLY_CROSS_LOADER ld-linux-armhf.so.3)
set(VOLTALLY_QEMU qemu-arm)
set(VOLTALLY_DEB_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
