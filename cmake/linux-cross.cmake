# The part that the Linux cross toolchain files share: Debian's cross
# compiler for VOLTALLY_CROSS_TRIPLET, the target's headers and libraries
# under /usr/<triplet>, and qemu-user to run what the build made, so that ctest
# runs the whole suite. The toolchain file sets VOLTALLY_CROSS_TRIPLET,
# CMAKE_SYSTEM_PROCESSOR, VOLTALLY_CROSS_LOADER (the target's dynamic loader),
# VOLTALLY_QEMU (qemu-<arch>) and VOLTALLY_DEB_ARCHITECTURE (Debian's name for
# the target) first.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${VOLTALLY_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VOLTALLY_CROSS_TRIPLET}-g++)

set(VOLTALLY_CROSS_ROOT /usr/${VOLTALLY_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${VOLTALLY_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu starts the target's loader, which loads the program with the target's
# libraries. "-L /" keeps qemu from looking up every path under a prefix of
# the target's first: the program sees the host's folders and devices as it
# would on the target itself ("-L /usr/<triplet>" would show it that folder
# as "/").
find_program(VOLTALLY_QEMU_PROGRAM ${VOLTALLY_QEMU})
if(VOLTALLY_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOLTALLY_QEMU_PROGRAM} -L /
      ${VOLTALLY_CROSS_ROOT}/lib/${VOLTALLY_CROSS_LOADER} --library-path ${VOLTALLY_CROSS_ROOT}/lib)
endif()
