# quarn_add_test(NAME SOURCES... [INTERNAL] [LIBS libs...] [LABELS labels...])
# Builds a GoogleTest program from SOURCES and registers its cases with CTest.
# Tests link the shared library as users do; INTERNAL tests link the static
# build of the same objects to reach private helpers. LABELS become CTest
# labels of every case (ctest -L / -LE select by them).
#
# Label concurrency: the cases that run several threads, forked children or
# processes, picked by name (a GoogleTest filter over Suite.Case) so that a
# new case named that way, in any program, joins them. The tsan preset runs
# exactly these.
set(QUARN_CONCURRENCY_CASES "*Thread*:*Fork*:*Process*")
# The same as a regular expression over a case's CTest name (Suite.Case, with
# "  # GetParam() = ..." after a parameterised one's, which it ignores).
string(REGEX REPLACE "([.+^$()])" "\\\\\\1" QUARN_CONCURRENCY_REGEX "${QUARN_CONCURRENCY_CASES}")
string(REPLACE "*" ".*" QUARN_CONCURRENCY_REGEX "${QUARN_CONCURRENCY_REGEX}")
string(REPLACE "?" "." QUARN_CONCURRENCY_REGEX "${QUARN_CONCURRENCY_REGEX}")
string(REPLACE ":" "|" QUARN_CONCURRENCY_REGEX "${QUARN_CONCURRENCY_REGEX}")
set(QUARN_CONCURRENCY_REGEX "^(${QUARN_CONCURRENCY_REGEX})( +#.*)?$")

# The prefix the install tests install this tree under (packaging/, test
# install.tree, fixture quarn_installed); tools/ runs the installed quarn-id
# from there.
set(QUARN_TEST_INSTALL_PREFIX "${PROJECT_BINARY_DIR}/test-install")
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
  if(NOT WIN32)
    # Programs the test starts go through ExecProgram (testing/ExecProgram.h).
    target_link_libraries(${name} PRIVATE quarn_test_exec)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # The cases are discovered once per program as it is built (POST_BUILD,
  # beside the rest of the build; under the build's emulator in a cross
  # build), so that CTest starts the first case at once. A CTest script
  # included after the discovered cases then labels them: those whose names
  # match QUARN_CONCURRENCY_CASES get the label concurrency besides LABELS
  # (gtest_discover_tests' own PROPERTIES cannot carry a list such as
  # "stress;concurrency").
  gtest_discover_tests(${name} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_cases)
  # The stress cases run alone (RUN_SERIAL): each keeps every processor busy
  # with 8 to 16 threads, so that beside them the cases with deadlines (the
  # fork and process cases) could miss theirs on a small machine.
  set(alone "")
  if("stress" IN_LIST ARG_LABELS)
    set(alone " RUN_SERIAL TRUE")
  endif()
  set(concurrency_labels ${ARG_LABELS} concurrency)
  set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_script}"
    "foreach(case IN LISTS ${name}_cases)\n"
    "  if(case MATCHES [==[${QUARN_CONCURRENCY_REGEX}]==])\n"
    "    set_tests_properties(\"\${case}\" PROPERTIES LABELS \"${concurrency_labels}\"${alone})\n")
  if(ARG_LABELS)
    file(APPEND "${labels_script}"
      "  else()\n"
      "    set_tests_properties(\"\${case}\" PROPERTIES LABELS \"${ARG_LABELS}\"${alone})\n")
  endif()
  file(APPEND "${labels_script}" "  endif()\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
endfunction()

# quarn_check_cxx20(VAR SOURCE CASE REASON)
# Compiles SOURCE as C++20 with the project's public headers and sets VAR to
# whether it compiled; when it does not, the configure output says that the
# test case CASE, which needs what SOURCE checks, is left out and why.
function(quarn_check_cxx20 var source case reason)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "${CMAKE_CXX20_STANDARD_COMPILE_OPTION}")
  set(CMAKE_REQUIRED_INCLUDES "${PROJECT_SOURCE_DIR}/include")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("${source}" ${var})
  if(NOT ${var})
    message(STATUS "Test case ${case} left out: ${reason}")
  endif()
endfunction()
