# quarn_add_test(NAME SOURCES... [INTERNAL] [LIBS libs...] [LABELS labels...])
# Builds a GoogleTest program from SOURCES and registers its cases with CTest.
# Tests link the shared library as users do; INTERNAL tests link the static
# build of the same objects to reach private helpers. LABELS become CTest
# labels of every case (ctest -L / -LE select by them).
function(quarn_add_test name)
  if(NOT QUARN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "INTERNAL" "" "LIBS;LABELS" ${ARGN})
  # A program's own global allocation functions do not reach the allocations
  # of a Windows DLL: there, the tests that count or fail allocations link the
  # library's objects statically.
  if(WIN32 AND "quarn_test_allocation" IN_LIST ARG_LIBS)
    set(ARG_INTERNAL TRUE)
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_INTERNAL)
    target_link_libraries(${name} PRIVATE quarn-base-internal)
  else()
    target_link_libraries(${name} PRIVATE Quarn::Base)
  endif()
  target_link_libraries(${name} PRIVATE quarn_warnings GTest::gtest GTest::gtest_main
    Threads::Threads ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set(properties)
  if(ARG_LABELS)
    set(properties PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${properties})
endfunction()
