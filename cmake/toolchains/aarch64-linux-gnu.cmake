# Cross-building for 64-bit ARM Linux (aarch64) from Debian with
# g++-aarch64-linux-gnu, libmd from libmd-dev:arm64 (after
# `dpkg --add-architecture arm64`), and the built programs run under
# qemu-user (qemu-aarch64) with the cross C library's root. `cmake --workflow
# --preset arm64` uses this file; any cross-build for aarch64 can:
#
#   cmake -S . -B out -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUARN_CROSS_TRIPLE aarch64-linux-gnu)
find_program(QUARN_CROSS_CXX ${QUARN_CROSS_TRIPLE}-g++)
find_program(QUARN_CROSS_CC ${QUARN_CROSS_TRIPLE}-gcc)
if(NOT QUARN_CROSS_CXX OR NOT QUARN_CROSS_CC)
  message(FATAL_ERROR
    "The aarch64 build needs the cross compiler ${QUARN_CROSS_TRIPLE}-g++. "
    "Install it with: apt-get install g++-aarch64-linux-gnu")
endif()
set(CMAKE_CXX_COMPILER ${QUARN_CROSS_CXX})
set(CMAKE_C_COMPILER ${QUARN_CROSS_CC})  # GoogleTest's project enables C

# The cross C library lives in /usr/aarch64-linux-gnu; the arm64 packages of
# Debian's multiarch (libmd-dev:arm64) in /usr/lib/aarch64-linux-gnu and
# /usr/include/aarch64-linux-gnu, which the cross compiler searches itself.
set(CMAKE_LIBRARY_ARCHITECTURE ${QUARN_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${QUARN_CROSS_TRIPLE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the arm64 packages' files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${QUARN_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
# libmd's headers are the same for every architecture; its arm64 library is
# what the host's libmd-dev does not bring.
if(NOT EXISTS /usr/lib/${QUARN_CROSS_TRIPLE}/libmd.so)
  message(FATAL_ERROR
    "The aarch64 build needs libmd's arm64 library. Install it with: "
    "dpkg --add-architecture arm64; apt-get update; apt-get install libmd-dev:arm64")
endif()
# libsodium likewise.
if(NOT EXISTS /usr/lib/${QUARN_CROSS_TRIPLE}/libsodium.so)
  message(FATAL_ERROR
    "The aarch64 build needs libsodium's arm64 library. Install it with: "
    "dpkg --add-architecture arm64; apt-get update; apt-get install libsodium-dev:arm64")
endif()

# Every program the build runs (the tests' discovery, the tests, and through
# the tests' ExecProgram every program they start) runs under qemu-user, with
# the cross C library's root for the dynamic loader. The loader and the C
# library must come from the same build: the cross root's loader would
# otherwise take the C library of libc6:arm64 (which libmd0:arm64 brings,
# often of a newer point release) from the host's loader cache, and then the
# first thread a program starts hangs. LD_LIBRARY_PATH, set for the emulated
# program alone (-E), puts the cross root's C and C++ libraries first.
find_program(QUARN_QEMU_AARCH64 qemu-aarch64)
if(NOT QUARN_QEMU_AARCH64)
  message(FATAL_ERROR
    "The aarch64 build runs its programs under qemu-user. Install it with: apt-get install qemu-user")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
  "${QUARN_QEMU_AARCH64};-L;/usr/${QUARN_CROSS_TRIPLE};-E;LD_LIBRARY_PATH=/usr/${QUARN_CROSS_TRIPLE}/lib")
