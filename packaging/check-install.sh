#!/usr/bin/env bash
# check-install.sh BUILD PREFIX VERSION LIBDIR INCLUDEDIR BINDIR [MANDIR]
# Installs the build tree BUILD into PREFIX (emptied first) with
# `cmake --install`, then checks that exactly the expected files arrived at
# their GNUInstallDirs places (LIBDIR, INCLUDEDIR, BINDIR, MANDIR relative to
# PREFIX; MANDIR share/man unless given): the headers, the library with its
# SONAME links, the CMake package, the pkg-config file naming PREFIX, and
# quarn-id, which runs from there, with its compressed manual page
# (QUARN_WITH_TOOLS=0: a build without the command). QUARN_EMULATOR, when set,
# is the command (space-separated words) that runs the build's programs.
# QUARN_STATIC_LIBRARY=1: a static build (BUILD_SHARED_LIBS=OFF), whose
# library is libquarn-base.a and whose quarn-id needs no libquarn-base.so.
set -euo pipefail
build=$1
prefix=$2
version=$3
libdir=$4
includedir=$5
bindir=$6
mandir=${7:-share/man}
static=${QUARN_STATIC_LIBRARY:-0}
here=$(cd "$(dirname "$0")" && pwd)
major=${version%%.*}
fail() {
  echo "check-install: $*" >&2
  exit 1
}

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix"
prefix=$(realpath "$prefix")

expected=$(
  (cd "$here"/../include/Quarn && find . -name '*.h' | sed 's#^\./##') | while read -r header; do
    echo "$includedir/Quarn/$header"
  done
  echo "$includedir/Quarn/Version.h"  # written by the build
  if [[ $static == 1 ]]; then
    echo "$libdir/libquarn-base.a"
  else
    echo "$libdir/libquarn-base.so.$version"
    echo "$libdir/libquarn-base.so.$major"
    echo "$libdir/libquarn-base.so"
  fi
  echo "$libdir/cmake/QuarnBase/QuarnBaseConfig.cmake"
  echo "$libdir/cmake/QuarnBase/QuarnBaseConfigVersion.cmake"
  echo "$libdir/cmake/QuarnBase/QuarnBaseTargets.cmake"
  echo "$libdir/cmake/QuarnBase/QuarnBaseTargets-CONFIG.cmake"
  echo "$libdir/pkgconfig/quarn-base.pc"
  if [[ ${QUARN_WITH_TOOLS:-1} == 1 ]]; then
    echo "$bindir/quarn-id"
    echo "$mandir/man1/quarn-id.1.gz"
  fi
)
installed=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' |
  sed 's|QuarnBaseTargets-[a-z]*\.cmake$|QuarnBaseTargets-CONFIG.cmake|')
if ! diff -u <(sort <<<"$expected") <(sort <<<"$installed"); then
  fail "the installed files differ from the expected ones (- expected, + installed)"
fi

lib=$prefix/$libdir
if [[ $static == 1 ]]; then
  if readelf -d "$prefix/$bindir/quarn-id" 2>/dev/null | grep -q 'libquarn-base'; then
    fail "quarn-id of a static build needs libquarn-base dynamically"
  fi
else
  [[ -f $lib/libquarn-base.so.$version && ! -L $lib/libquarn-base.so.$version ]] ||
    fail "libquarn-base.so.$version is not a regular file"
  [[ $(readlink "$lib/libquarn-base.so.$major") == "libquarn-base.so.$version" ]] ||
    fail "libquarn-base.so.$major does not link to libquarn-base.so.$version"
  [[ $(readlink "$lib/libquarn-base.so") == "libquarn-base.so.$major" ]] ||
    fail "libquarn-base.so does not link to libquarn-base.so.$major"
  soname=$(readelf -d "$lib/libquarn-base.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [[ $soname == "libquarn-base.so.$major" ]] || fail "SONAME is '$soname'"
  dynamic=$(readelf -d "$lib/libquarn-base.so.$version")
  if [[ $dynamic == *"(RPATH)"* || $dynamic == *"(RUNPATH)"* ]]; then
    fail "the installed library keeps a run path"
  fi
fi

grep -qx "prefix=$prefix" "$lib/pkgconfig/quarn-base.pc" ||
  fail "quarn-base.pc does not name the prefix $prefix: $(cat "$lib/pkgconfig/quarn-base.pc")"
grep -qx "Version: $version" "$lib/pkgconfig/quarn-base.pc" ||
  fail "quarn-base.pc does not say Version: $version"

# The command runs from the prefix as it is, finding the library by itself.
if [[ ${QUARN_WITH_TOOLS:-1} == 1 ]]; then
  # shellcheck disable=SC2086 # QUARN_EMULATOR: a cross build's emulator, words
  out=$(env -u LD_LIBRARY_PATH ${QUARN_EMULATOR:-} "$prefix/$bindir/quarn-id" --version)
  [[ $out == "quarn-id (Quarn.Base) $version" ]] || fail "quarn-id --version says '$out'"
  gzip -dc "$prefix/$mandir/man1/quarn-id.1.gz" | grep -q '^\.TH QUARN-ID 1 ' ||
    fail "$mandir/man1/quarn-id.1.gz is not the manual page of quarn-id"
fi
echo "check-install: $(wc -l <<<"$installed") files under $prefix, as expected"
