# Builds one code block of the documents against the library and runs it
# (docs/CMakeLists.txt). -D arguments: CXX, CXXFLAGS (the build's flags, so
# that a sanitizer or checked build links), INCLUDES, FMT_INCLUDES and
# FMT_DEFINITIONS ("|"-separated), LIBRARY, KIND (program, fragment or unit),
# SOURCE, and EXPECTED (the output a program must print, when that file
# exists).
separate_arguments(flags UNIX_COMMAND "${CXXFLAGS}")
list(APPEND flags -std=c++17 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror)
if(KIND STREQUAL "fragment")
  # A fragment names values to show them; it need not use them.
  list(APPEND flags -Wno-unused-variable -Wno-unused-but-set-variable)
endif()
string(REPLACE "|" ";" includes "${INCLUDES};${FMT_INCLUDES}")
foreach(include IN LISTS includes)
  if(include)
    list(APPEND flags -I${include})
  endif()
endforeach()
string(REPLACE "|" ";" definitions "${FMT_DEFINITIONS}")
foreach(definition IN LISTS definitions)
  list(APPEND flags -D${definition})
endforeach()

get_filename_component(stem "${SOURCE}" NAME_WLE)
get_filename_component(directory "${SOURCE}" DIRECTORY)
if(KIND STREQUAL "unit")
  set(output ${directory}/${stem}.o)
  set(command ${CXX} ${flags} -c ${SOURCE} -o ${output})
else()
  set(output ${directory}/${stem})
  get_filename_component(library_directory "${LIBRARY}" DIRECTORY)
  set(command ${CXX} ${flags} ${SOURCE} -o ${output} ${LIBRARY}
    -Wl,-rpath,${library_directory} -pthread)
endif()
file(REMOVE ${output})
execute_process(COMMAND ${command} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "The block ${SOURCE} does not compile")
endif()
if(KIND STREQUAL "unit")
  return()
endif()

execute_process(COMMAND ${output} WORKING_DIRECTORY ${directory}
  RESULT_VARIABLE status OUTPUT_VARIABLE printed)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The block ${SOURCE} ran and ended with ${status}; it printed:\n${printed}")
endif()
if(EXISTS "${EXPECTED}")
  file(READ "${EXPECTED}" expected)
  if(NOT printed STREQUAL expected)
    message(FATAL_ERROR "The block ${SOURCE} printed\n${printed}\nbut its document shows\n${expected}")
  endif()
endif()
