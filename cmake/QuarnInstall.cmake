# Installation under GNUInstallDirs paths, in three components that the
# Debian packages follow (cmake/QuarnPackaging.cmake):
#
#   Runtime      lib/libquarn-base.so.1.1.0 and its SONAME link libquarn-base.so.1
#   Development  include/Quarn/*.h (Version.h written by the build), the
#                link libquarn-base.so,
#                lib/cmake/QuarnBase/ (find_package(QuarnBase CONFIG) giving
#                Quarn::Base, with a SameMajorVersion version file) and
#                lib/pkgconfig/quarn-base.pc
#   Tools        bin/quarn-id and its manual page share/man/man1/quarn-id.1.gz
#
# `cmake --install <build> [--prefix <dir>]` installs all three.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUARN_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/QuarnBase"
  CACHE STRING "Where the CMake package files go, under the prefix")
set(QUARN_PKGCONFIG_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  CACHE STRING "Where quarn-base.pc goes, under the prefix")
mark_as_advanced(QUARN_CMAKE_INSTALL_DIR QUARN_PKGCONFIG_INSTALL_DIR)

# quarn-base holds the objects of quarn_sources and links libmd and
# libsodium privately: the export set holds quarn-base alone, and consumers
# of the shared library need neither (those of a static one link both,
# found by the package). Its
# include directories are the $<INSTALL_INTERFACE:include> of its own, and
# another include directory is added to them here.
set(quarn_includes)
if(NOT CMAKE_INSTALL_INCLUDEDIR STREQUAL "include")
  set(quarn_includes INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
install(TARGETS quarn-base
  EXPORT QuarnBaseTargets
  LIBRARY
    DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT Runtime
    NAMELINK_COMPONENT Development
  RUNTIME
    DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT Runtime
  ARCHIVE
    DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT Development
  ${quarn_includes})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/Quarn
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development
  FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/Quarn/Version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Quarn
  COMPONENT Development)

# The CMake package: relocatable, since the targets file finds its prefix from
# its own place.
install(EXPORT QuarnBaseTargets
  NAMESPACE Quarn::
  FILE QuarnBaseTargets.cmake
  DESTINATION ${QUARN_CMAKE_INSTALL_DIR}
  COMPONENT Development)
# A static library's dependencies come with it: the CMake package checks
# that libmd and libsodium are there (the target links them by name) and
# the pkg-config file requires them (on Windows links bcrypt), and its
# consumers compile with QUARN_STATIC (the CMake target carries that itself).
set(QUARN_CONFIG_DEPENDENCIES "")
set(QUARN_PC_REQUIRES "")
set(QUARN_PC_LIBS "")
set(QUARN_PC_CFLAGS "")
if(NOT QUARN_SHARED)
  set(QUARN_PC_CFLAGS " -DQUARN_STATIC")
  if(WIN32)
    set(QUARN_PC_LIBS " -lbcrypt")
  else()
    string(CONCAT QUARN_CONFIG_DEPENDENCIES
      "find_library(QUARN_MD_LIBRARY NAMES md)\n"
      "mark_as_advanced(QUARN_MD_LIBRARY)\n"
      "if(NOT QUARN_MD_LIBRARY)\n"
      "  set(QuarnBase_FOUND FALSE)\n"
      "  set(QuarnBase_NOT_FOUND_MESSAGE \"the static Quarn.Base needs libmd (the libmd-dev package)\")\n"
      "  return()\n"
      "endif()\n")
    set(QUARN_PC_REQUIRES "Requires: libmd\n")
  endif()
endif()
# libsodium likewise (Linux).
if(NOT QUARN_SHARED AND NOT WIN32)
  string(CONCAT QUARN_CONFIG_DEPENDENCIES "${QUARN_CONFIG_DEPENDENCIES}"
    "find_library(QUARN_SODIUM_LIBRARY NAMES sodium)\n"
    "mark_as_advanced(QUARN_SODIUM_LIBRARY)\n"
    "if(NOT QUARN_SODIUM_LIBRARY)\n"
    "  set(QuarnBase_FOUND FALSE)\n"
    "  set(QuarnBase_NOT_FOUND_MESSAGE \"the static Quarn.Base needs libsodium (the libsodium-dev package)\")\n"
    "  return()\n"
    "endif()\n")
  set(QUARN_PC_REQUIRES "Requires: libmd libsodium\n")
endif()
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/QuarnBaseConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuarnBaseConfig.cmake
  INSTALL_DESTINATION ${QUARN_CMAKE_INSTALL_DIR}
  NO_SET_AND_CHECK_MACRO)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/QuarnBaseConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/QuarnBaseConfig.cmake
    ${PROJECT_BINARY_DIR}/QuarnBaseConfigVersion.cmake
  DESTINATION ${QUARN_CMAKE_INSTALL_DIR}
  COMPONENT Development)

# The pkg-config file names its prefix in full, as pkg-config files do. It is
# written while installing, from the prefix of that installation (the one of
# `cmake --install --prefix`, or /usr when CPack builds the packages), so that
# one build tree installs correctly anywhere. Consumers of an unpacked copy
# that has moved pass --define-prefix (or --define-variable=prefix=...).
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(QUARN_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(QUARN_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(QUARN_PC_PREFIX "@QUARN_PC_PREFIX@")  # filled in while installing
configure_file(${PROJECT_SOURCE_DIR}/cmake/quarn-base.pc.in
  ${PROJECT_BINARY_DIR}/quarn-base.pc.in @ONLY)
install(CODE "
  # A relative --prefix counts from the working directory, as cmake --install
  # takes it.
  get_filename_component(quarn_prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  set(pc \"\$ENV{DESTDIR}\${quarn_prefix}/${QUARN_PKGCONFIG_INSTALL_DIR}/quarn-base.pc\")
  if(IS_ABSOLUTE \"${QUARN_PKGCONFIG_INSTALL_DIR}\")
    set(pc \"\$ENV{DESTDIR}${QUARN_PKGCONFIG_INSTALL_DIR}/quarn-base.pc\")
  endif()
  message(STATUS \"Installing: \${pc}\")
  file(READ \"${PROJECT_BINARY_DIR}/quarn-base.pc.in\" text)
  string(REPLACE \"@QUARN_PC_PREFIX@\" \"\${quarn_prefix}\" text \"\${text}\")
  file(WRITE \"\${pc}\" \"\${text}\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")
  " COMPONENT Development)

if(TARGET quarn-id)
  # The command holds the library's objects it calls (tools/CMakeLists.txt),
  # so it needs no run path to find the library.
  install(TARGETS quarn-id
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT Tools)
  install(FILES ${QUARN_ID_MANPAGE}
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT Tools)
endif()
