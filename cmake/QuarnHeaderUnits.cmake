# Every installed header stands alone: one unit per header of include/Quarn/
# (Version.h, written by the build, too), which includes it twice and
# nothing else, compiled with the project's warnings as C++17 and, where the
# compiler has it, as C++20. A header that needs another one included before
# it, or that its include guard does not cover, fails the build. With the
# tests only.

file(GLOB_RECURSE quarn_installed_headers CONFIGURE_DEPENDS
  RELATIVE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/include/Quarn/*.h)
list(APPEND quarn_installed_headers Quarn/Version.h)
set(quarn_header_units)
foreach(header ${quarn_installed_headers})
  string(MAKE_C_IDENTIFIER "${header}" unit)
  set(source ${PROJECT_BINARY_DIR}/header-units/${unit}.cpp)
  # Written only when it changes, so that a new configure rebuilds nothing.
  file(CONFIGURE OUTPUT ${source} CONTENT "#include <${header}>\n#include <${header}>\n" @ONLY)
  list(APPEND quarn_header_units ${source})
endforeach()

set(quarn_header_standards 17)
if("cxx_std_20" IN_LIST CMAKE_CXX_COMPILE_FEATURES)
  list(APPEND quarn_header_standards 20)
endif()
foreach(standard ${quarn_header_standards})
  add_library(quarn_header_units_cxx${standard} OBJECT ${quarn_header_units})
  set_target_properties(quarn_header_units_cxx${standard} PROPERTIES
    CXX_STANDARD ${standard} CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  target_include_directories(quarn_header_units_cxx${standard} PRIVATE
    ${PROJECT_SOURCE_DIR}/include ${PROJECT_BINARY_DIR}/include)
  target_link_libraries(quarn_header_units_cxx${standard} PRIVATE quarn_warnings)
endforeach()
