# Finds what the build needs and stops with the Debian package to install when
# something is missing.

# MD5 and SHA-1 (the node identifier, name-based keys): libmd on Linux, the
# system's own CNG (bcrypt) on Windows. QUARN_CRYPTO_LIBRARIES names what to
# link: in the build tree the library found here, in an installed static
# build's link interface libmd by name (the linker's search path finds it).
if(WIN32)
  set(QUARN_CRYPTO_LIBRARIES bcrypt)
else()
  find_path(QUARN_MD_INCLUDE_DIR NAMES md5.h sha1.h)
  find_library(QUARN_MD_LIBRARY NAMES md)
  mark_as_advanced(QUARN_MD_INCLUDE_DIR QUARN_MD_LIBRARY)
  if(NOT QUARN_MD_INCLUDE_DIR OR NOT EXISTS "${QUARN_MD_INCLUDE_DIR}/sha1.h" OR
     NOT QUARN_MD_LIBRARY)
    message(FATAL_ERROR
      "Quarn.Base needs libmd (MD5 and SHA-1: the node identifier, name-based keys). "
      "Install it with: apt-get install libmd-dev")
  endif()
  set(QUARN_CRYPTO_LIBRARIES "$<BUILD_INTERFACE:${QUARN_MD_LIBRARY}>" "$<INSTALL_INTERFACE:md>")
endif()

# Randomness on Linux: libsodium's ChaCha20 streams the per-thread buffers
# of identity/Random.h (Windows fills them from CNG). QUARN_RANDOM_LIBRARIES
# names what to link, as QUARN_CRYPTO_LIBRARIES does.
set(QUARN_RANDOM_LIBRARIES "")
if(NOT WIN32)
  find_path(QUARN_SODIUM_INCLUDE_DIR NAMES sodium.h)
  find_library(QUARN_SODIUM_LIBRARY NAMES sodium)
  mark_as_advanced(QUARN_SODIUM_INCLUDE_DIR QUARN_SODIUM_LIBRARY)
  if(NOT QUARN_SODIUM_INCLUDE_DIR OR NOT QUARN_SODIUM_LIBRARY)
    message(FATAL_ERROR
      "Quarn.Base needs libsodium (the random streams of random and time-ordered keys). "
      "Install it with: apt-get install libsodium-dev")
  endif()
  set(QUARN_RANDOM_LIBRARIES "$<BUILD_INTERFACE:${QUARN_SODIUM_LIBRARY}>" "$<INSTALL_INTERFACE:sodium>")
endif()

find_package(Threads REQUIRED)

# GoogleTest: built from its source with QUARN_GTEST_FROM_SOURCE (CMakeLists.txt).
if(QUARN_BUILD_TESTS AND QUARN_GTEST_FROM_SOURCE)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR
      "QUARN_GTEST_FROM_SOURCE needs GoogleTest's source. Install it with: "
      "apt-get install googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(target gtest gtest_main gmock gmock_main)
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
    if(NOT TARGET GTest::${target})
      add_library(GTest::${target} ALIAS ${target})
    endif()
  endforeach()
  set(GTest_FOUND TRUE)
elseif(QUARN_BUILD_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR
      "The tests need GoogleTest. Install it with: apt-get install libgtest-dev libgmock-dev "
      "(or configure with -DQUARN_BUILD_TESTS=OFF)")
  endif()
endif()
