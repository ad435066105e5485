# Debian packages with CPack, one per install component
# (cmake/QuarnInstall.cmake):
#
#   libquarn-base1     Runtime      the shared library and its SONAME link;
#                                   named after the SONAME, with a shlibs file
#   libquarn-base-dev  Development  headers, the .so link, the CMake and
#                                   pkg-config files; depends on the runtime
#   quarn-id           Tools        the command and its manual page; depends
#                                   on the runtime
#
# `cmake --workflow --preset package` builds them into build-package/ from a
# tree configured for /usr; `cpack -G DEB` in any build tree does the same.
# The runtime package's name follows the SONAME (libquarn-base<SOVERSION>), so
# an incompatible release that raises the SONAME installs beside the old one.
# Each package also holds /usr/share/doc/<package>/copyright and
# changelog.Debian.gz from packaging/debian/, and the runtime package its
# lintian overrides in /usr/share/lintian/overrides/<package>, each with its
# reason; `lintian` finds no error and no warning that is not overridden,
# and no override that is not used.

get_target_property(QUARN_SOVERSION quarn-base SOVERSION)

# packaging/debian/changelog holds one entry per release; its top entry must
# name this version, and its maintainer is the packages' Maintainer.
set(QUARN_DEBIAN_DIR "${PROJECT_SOURCE_DIR}/packaging/debian")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
file(STRINGS "${QUARN_DEBIAN_DIR}/changelog" quarn_changelog_top LIMIT_COUNT 1)
file(STRINGS "${QUARN_DEBIAN_DIR}/changelog" quarn_changelog_signature REGEX "^ -- " LIMIT_COUNT 1)
set(quarn_package_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
if(NOT quarn_changelog_top MATCHES "^quarn-base \\(${quarn_package_version}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the top entry is '${quarn_changelog_top}'; "
    "add an entry for ${quarn_package_version} (project version - CPACK_DEBIAN_PACKAGE_RELEASE)")
endif()
string(REGEX REPLACE "^ -- (.*>)  .*$" "\\1" quarn_package_maintainer "${quarn_changelog_signature}")

set(CPACK_PACKAGE_NAME "quarn-base")
set(CPACK_PACKAGE_VENDOR "Quarn")
set(CPACK_PACKAGE_CONTACT "${quarn_package_maintainer}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
# Packaged binaries are stripped; the build tree keeps the debug information
# (the ABI check reads it there).
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
if(TARGET quarn-id)
  list(APPEND CPACK_COMPONENTS_ALL Tools)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The first line of each description is the package's synopsis; an empty
# summary keeps CPack from putting the project's description before it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")

set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Quarn.Base: identities, collections and identified objects
The base library of the Quarn framework: 16-byte identities (time-based,
time-ordered, random and name-based keys) with their Base64, hyphenated,
integer and standard UUID texts, ordered containers keyed by identity, and a
registry of identified objects. This package holds the shared library.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "libquarn-base${QUARN_SOVERSION}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# A shlibs file, so that dpkg-shlibdeps of the modules linking the library
# finds their dependency on this package, and the ldconfig trigger, so that
# dpkg refreshes the linker cache once after installing or removing it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# (CPack still writes a postinst and postrm that call ldconfig as well, as
# it does for every package with a library in /usr/lib, unless the package
# brings scripts of its own; the package's lintian overrides say why that
# call stays: packaging/debian/runtime.lintian-overrides.in.)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${QUARN_DEBIAN_DIR}/triggers")

set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Quarn.Base: development files
The headers (Quarn/Base.h), the CMake package QuarnBase (target
Quarn::Base) and the pkg-config file quarn-base.pc of the Quarn.Base
library.")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME "libquarn-base-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)

set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Quarn.Base identities on the command line
Prints fresh identities of every kind (time-based, time-ordered, random,
name-based), converts identities between their Base64, hyphenated, integer
and standard UUID texts (also as a stream, one per line) and shows what a
key holds: its version, variant, time, clock sequence and node.")
# quarn-id is linked with the library's code (tools/CMakeLists.txt), so it
# needs no runtime package: dpkg-shlibdeps gives its Depends.
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME "quarn-id")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)

# Each package's /usr/share/doc/<package>: the copyright file and the Debian
# changelog (gzip -9n); and the runtime package's lintian overrides,
# /usr/share/lintian/overrides/<package>, from
# packaging/debian/runtime.lintian-overrides.in (the other packages need
# none). Only the packages get them: EXCLUDE_FROM_ALL
# keeps them out of a plain `cmake --install`, which installs no component by
# name.
set(quarn_changelog_gz "${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz")
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/packaging")
execute_process(COMMAND gzip -9nc "${QUARN_DEBIAN_DIR}/changelog"
  OUTPUT_FILE "${quarn_changelog_gz}" RESULT_VARIABLE quarn_gzip_result)
if(NOT quarn_gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip -9n of packaging/debian/changelog failed: ${quarn_gzip_result}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUARN_DEBIAN_DIR}/changelog"
  "${QUARN_DEBIAN_DIR}/runtime.lintian-overrides.in")
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  install(FILES "${QUARN_DEBIAN_DIR}/copyright" "${quarn_changelog_gz}"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}"
    COMPONENT ${component}
    EXCLUDE_FROM_ALL)
  if(component STREQUAL "Runtime")
    file(READ "${QUARN_DEBIAN_DIR}/runtime.lintian-overrides.in" overrides)
    string(CONFIGURE "${overrides}" overrides @ONLY)
    file(WRITE "${PROJECT_BINARY_DIR}/packaging/lintian/${package}" "${overrides}")
    install(FILES "${PROJECT_BINARY_DIR}/packaging/lintian/${package}"
      DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
      COMPONENT ${component}
      EXCLUDE_FROM_ALL)
  endif()
endforeach()

include(CPack)
