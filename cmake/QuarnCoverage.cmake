# Coverage report (the coverage preset): line and branch figures of the
# library's own sources, the public headers' inline code included, after the
# tests have run. Left out: branches that only an exception thrown from the
# standard library takes (--exclude-throw-branches), branches the compiler
# marks unreachable, and the branches a compiler makes by itself on a line
# whose only work is a new-expression (the cleanup if a constructor throws),
# a delete-expression (its null test) or a function-local static (its guard),
# as long as the line holds no decision of its own (no if, loop, ?:, && or
# ||). The library builds that the install and package tests make inside the
# build directory (test-*) are not counted. gcovr looks for the coverage data
# in this build directory alone (its search path), never in the source tree,
# which may hold other builds and what they link to.
if(CMAKE_CXX_FLAGS MATCHES "--coverage")
  find_program(QUARN_GCOVR gcovr)
  if(NOT QUARN_GCOVR)
    message(FATAL_ERROR "The coverage report needs gcovr. Install it with: apt-get install gcovr")
  endif()
  set(source_regex "${PROJECT_SOURCE_DIR}/(platform|identity|collections|objects)/[A-Za-z]+\\.(cpp|h)$")
  add_custom_target(coverage
    COMMAND ${QUARN_GCOVR} --root ${PROJECT_SOURCE_DIR} --object-directory ${CMAKE_BINARY_DIR}
      --filter "${source_regex}" --filter "${PROJECT_SOURCE_DIR}/include/Quarn/.*\\.h$"
      --exclude ".*_test\\.cpp$" --exclude ".*/GeneratorProbe\\.cpp$"
      --exclude "${PROJECT_SOURCE_DIR}/testing/.*"
      --exclude-throw-branches --exclude-unreachable-branches
      --exclude-branches-by-pattern "(?!.*(\\?|\\bif\\b|\\bwhile\\b|\\bfor\\b|&&|\\|\\|)).*\\b(new [A-Z]\\w*|delete \\w+;|static [A-Z]\\w* \\w+;)"
      --exclude-directories "${CMAKE_BINARY_DIR}/test-[a-z]+"
      --txt --print-summary
      ${CMAKE_BINARY_DIR}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    USES_TERMINAL VERBATIM)
endif()
