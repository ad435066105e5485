# Finds what the build needs and stops with the Debian package to install when
# something is missing.

find_package(OpenSSL QUIET COMPONENTS Crypto)
if(NOT OpenSSL_FOUND)
  message(FATAL_ERROR
    "Quarn.Base needs OpenSSL's libcrypto (MD5 for the node identifier). "
    "Install it with: apt-get install libssl-dev")
endif()

find_package(Threads REQUIRED)

if(QUARN_BUILD_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR
      "The tests need GoogleTest. Install it with: apt-get install libgtest-dev libgmock-dev "
      "(or configure with -DQUARN_BUILD_TESTS=OFF)")
  endif()
endif()
