# Cross-building for 64-bit Windows from Debian with MinGW-w64 (the posix
# threads flavour, g++-mingw-w64-x86-64-posix), running the built programs
# under Wine (wine). `cmake --workflow --preset windows` uses this file.
#
# The GCC runtime (libstdc++, libgcc, winpthread) is linked statically into
# quarn-base.dll and into every program, so that neither needs a DLL beside
# it; the two share the C runtime's heap (msvcrt.dll).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUARN_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(QUARN_MINGW_CXX ${QUARN_MINGW_TRIPLE}-g++-posix)
find_program(QUARN_MINGW_CC ${QUARN_MINGW_TRIPLE}-gcc-posix)
find_program(QUARN_MINGW_WINDRES ${QUARN_MINGW_TRIPLE}-windres)
if(NOT QUARN_MINGW_CXX OR NOT QUARN_MINGW_CC)
  message(FATAL_ERROR
    "The Windows build needs MinGW-w64's C++ compiler (${QUARN_MINGW_TRIPLE}-g++-posix). "
    "Install it with: apt-get install g++-mingw-w64-x86-64-posix")
endif()
set(CMAKE_CXX_COMPILER ${QUARN_MINGW_CXX})
set(CMAKE_C_COMPILER ${QUARN_MINGW_CC})  # GoogleTest's project enables C
if(QUARN_MINGW_WINDRES)
  set(CMAKE_RC_COMPILER ${QUARN_MINGW_WINDRES})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${QUARN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages also from prefixes outside the MinGW root (an installed Quarn.Base).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Programs run under Wine with a prefix of their own for each build directory
# (made on the first run), without Wine's debug output. On a Windows host
# they run as they are. The prefix is kept outside the source tree, in the
# user's cache ($XDG_CACHE_HOME or ~/.cache), since its drive Z: is a link to
# the whole file system: a tool that walks the tree (gcovr, grep -r, find)
# would walk everything from there.
if(NOT CMAKE_HOST_WIN32)
  find_program(QUARN_WINE wine)
  if(NOT QUARN_WINE)
    message(FATAL_ERROR
      "The Windows build runs its tests under Wine. Install it with: apt-get install wine")
  endif()
  if(NOT DEFINED QUARN_WINEPREFIX)
    if(DEFINED ENV{XDG_CACHE_HOME} AND IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
      set(cache "$ENV{XDG_CACHE_HOME}")
    elseif(DEFINED ENV{HOME} AND IS_ABSOLUTE "$ENV{HOME}")
      set(cache "$ENV{HOME}/.cache")
    else()
      set(cache "/tmp")
    endif()
    string(SHA1 build_hash "${CMAKE_BINARY_DIR}")
    string(SUBSTRING "${build_hash}" 0 16 build_hash)
    set(QUARN_WINEPREFIX "${cache}/quarn-base/wine-${build_hash}")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${QUARN_WINEPREFIX}")
endif()
