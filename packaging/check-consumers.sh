#!/usr/bin/env bash
# check-consumers.sh PREFIX WORKDIR
# Builds the outside consumer (packaging/consumer) against the Quarn.Base
# found under PREFIX, once with CMake's find_package(QuarnBase CONFIG) and once
# with pkg-config, and runs both. CXX and CXXFLAGS name the compiler and its
# flags (the tests pass those of the build under test); EXPECTED_VERSION is
# the version both must report. With PKG_CONFIG_PREFIX set, pkg-config is told
# the package's prefix (for an unpacked copy of /usr). A cross build sets
# QUARN_TOOLCHAIN_FILE (the consumers are configured with it) and
# QUARN_EMULATOR (the space-separated command that runs their programs).
# QUARN_STATIC_LIBRARY=1: the library is static, and no consumer may need
# libquarn-base.so.
set -euo pipefail
prefix=$(realpath "$1")
work=$2
here=$(cd "$(dirname "$0")" && pwd)
cxx=${CXX:-c++}
cxxflags=${CXXFLAGS:-}
expected=${EXPECTED_VERSION:-}
read -ra emulator <<<"${QUARN_EMULATOR:-}"
rm -rf "$work"
mkdir -p "$work"

echo "== consumer with find_package(QuarnBase CONFIG), CMAKE_PREFIX_PATH=$prefix"
cmake -S "$here/consumer" -B "$work/cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_BUILD_TYPE=Release \
  -DEXPECTED_PREFIX="$prefix" \
  ${QUARN_TOOLCHAIN_FILE:+-DCMAKE_TOOLCHAIN_FILE="$QUARN_TOOLCHAIN_FILE"} \
  ${expected:+-DEXPECTED_VERSION="$expected"}
cmake --build "$work/cmake"
# CMake links with a run path to the imported library: no LD_LIBRARY_PATH.
env -u LD_LIBRARY_PATH "${emulator[@]}" "$work/cmake/consumer"
needs_shared() { readelf -d "$1" | grep -q 'NEEDED.*libquarn-base'; }
if [[ ${QUARN_STATIC_LIBRARY:-0} == 1 ]] && needs_shared "$work/cmake/consumer"; then
  echo "check-consumers: the consumer of a static build needs libquarn-base.so" >&2
  exit 1
fi

echo "== consumer with pkg-config"
pc=$(find "$prefix" -path '*/pkgconfig/quarn-base.pc' -print -quit)
if [[ -z $pc ]]; then
  echo "check-consumers: no pkgconfig/quarn-base.pc under $prefix" >&2
  exit 1
fi
# Only this copy's pkg-config files, not the system's; a static library's
# also the system's after them, for the libraries it requires.
export PKG_CONFIG_LIBDIR=$(dirname "$pc")
if [[ ${QUARN_STATIC_LIBRARY:-0} == 1 ]]; then
  PKG_CONFIG_LIBDIR+=:$(env -u PKG_CONFIG_LIBDIR pkg-config --variable pc_path pkg-config)
fi
unset PKG_CONFIG_PATH
options=()
if [[ -n ${PKG_CONFIG_PREFIX:-} ]]; then
  options=(--define-variable=prefix="$PKG_CONFIG_PREFIX")
fi
version=$(pkg-config "${options[@]}" --modversion quarn-base)
includedir=$(pkg-config "${options[@]}" --variable=includedir quarn-base)
libdir=$(pkg-config "${options[@]}" --variable=libdir quarn-base)
echo "quarn-base $version: includedir $includedir, libdir $libdir"
if [[ -n $expected && $version != "$expected" ]]; then
  echo "check-consumers: pkg-config says version $version, $expected expected" >&2
  exit 1
fi
for dir in "$includedir" "$libdir"; do
  if [[ $(realpath "$dir") != "$prefix"/* ]]; then
    echo "check-consumers: $dir is not under $prefix" >&2
    exit 1
  fi
done
mkdir -p "$work/pkg-config"
# shellcheck disable=SC2046,SC2086 # the flags are words
"$cxx" -std=c++17 $cxxflags $(pkg-config "${options[@]}" --cflags quarn-base) \
  "$here/consumer/consumer.cpp" -o "$work/pkg-config/consumer" \
  $(pkg-config "${options[@]}" --libs quarn-base) -Wl,-rpath,"$libdir"
env -u LD_LIBRARY_PATH "${emulator[@]}" "$work/pkg-config/consumer"
if [[ ${QUARN_STATIC_LIBRARY:-0} == 1 ]] && needs_shared "$work/pkg-config/consumer"; then
  echo "check-consumers: the pkg-config consumer of a static build needs libquarn-base.so" >&2
  exit 1
fi
echo "check-consumers: both consumers built and ran"
